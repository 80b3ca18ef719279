#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace talvern {

// The runs of ASCII digits of a version text, read as numbers; runs above
// 2^32 - 1 are dropped.
std::vector<std::uint32_t> ver_parts(std::string_view version);

// Number by number from the left; when one list is the other followed by
// more numbers, the longer is greater.
bool version_greater(std::vector<std::uint32_t> const& a, std::vector<std::uint32_t> const& b);

}  // namespace talvern
