#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace talvern::window_shell {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // after "-", empty when none
    std::string build;  // after "+", empty when none
    bool operator==(SemVer const&) const = default;
};

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-PRE][+BUILD], no leading zeros.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace talvern::window_shell
