#pragma once
#include <filesystem>
#include <string_view>

namespace talvern {

// The check's one message, whatever made it fail.
inline constexpr std::string_view SEAL_CHECK_FAILED =
    "the downloaded application did not pass its code-signature check";

// True only when the bundle is a real folder, its seal verifies under the key
// it ships, that key's identity is `expected_identity` (never empty), and the
// tree equals the sealed manifest.
bool seal_holds(std::filesystem::path const& bundle, std::string_view expected_identity);

}  // namespace talvern
