#pragma once
#include <string>
#include <string_view>

namespace talvern {

bool is_valid_utf8(std::string_view bytes);
// Every maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes one scalar value at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

}  // namespace talvern
