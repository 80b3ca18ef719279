#pragma once
#include <chrono>
#include <filesystem>
#include <string_view>

#include "support/result.hpp"

namespace talvern {

// Copies the checked bundle to a hidden sibling of the install path, checks
// the copy there and only then puts it in the install path's place by
// rename. Any failure leaves what stood at the install path as it was and
// removes the sibling. Where no sibling can be made, what stands at the
// install path is replaced in place, and the copy is checked there.
Result<void> put_in_place(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                          std::string_view identity, std::chrono::milliseconds copy_timeout);

}  // namespace talvern
