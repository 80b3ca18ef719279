/*
 * Reads version texts as lists of numbers, ignoring anything between the digits, and orders those
 * lists.
 */
#include "update/version_order.hpp"

#include <algorithm>

#include "support/ascii.hpp"

namespace talvern {

std::vector<std::uint32_t> ver_parts(std::string_view version) {
    std::vector<std::uint32_t> parts;
    std::size_t k = 0;
    while (k < version.size()) {
        if (!is_ascii_digit(version[k])) {
            ++k;
            continue;
        }
        std::uint64_t value = 0;
        bool too_large = false;
        for (; k < version.size() && is_ascii_digit(version[k]); ++k) {
            value = value * 10 + static_cast<std::uint64_t>(version[k] - '0');
            // Past 2^32 - 1 the value is pinned just above it, so more digits cannot wrap it; the
            // run is then dropped.
            if (value > UINT32_MAX) too_large = true;
            if (too_large) value = UINT32_MAX + std::uint64_t{1};  // keeps it from wrapping
        }
        if (!too_large) parts.push_back(static_cast<std::uint32_t>(value));
    }
    return parts;
}

bool version_greater(std::vector<std::uint32_t> const& a, std::vector<std::uint32_t> const& b) {
    // The arguments are swapped: equal lists give false, and [1,2] is greater than [1].
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace talvern
