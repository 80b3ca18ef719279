#pragma once
#include <string>
#include <string_view>

namespace talvern {

// "%" and two hex digits become that byte; everything else, "+" and a lone
// "%" included, stays as it is.
std::string percent_decode_bytes(std::string_view value);
// The decoded bytes read as UTF-8, invalid subparts replaced by U+FFFD.
std::string percent_decode(std::string_view value);

}  // namespace talvern
