#pragma once
#include <string_view>

namespace talvern {

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);
// Trims white space from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// Removes every trailing "/".
std::string_view strip_trailing_slashes(std::string_view text);

}  // namespace talvern
