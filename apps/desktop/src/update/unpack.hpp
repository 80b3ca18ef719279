#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "support/result.hpp"
#include "update/zip_listing.hpp"

namespace talvern {

// Unpacks the archive into `out` with unzip, writing no more than its
// listing declares: no file past the largest declared entry, nothing in all
// past the declared total, which may not pass `bound`. Answers what the
// listing declares; none when the listing is refused, the archive unpacks to
// other sizes than it declares or unzip fails; what a failed unpack wrote is
// removed. The system's text when unzip cannot be run or `out` cannot be made.
Result<std::optional<ZipDeclared>> unpack_as_declared(std::filesystem::path const& archive,
                                                      std::filesystem::path const& out, std::uint64_t bound,
                                                      std::chrono::milliseconds timeout);

}  // namespace talvern
