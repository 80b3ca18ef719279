#pragma once
#include <string>
#include <string_view>

namespace talvern::window_shell {

// `text` as a JavaScript string literal in double quotes.
std::string js_string_literal(std::string_view text);

}  // namespace talvern::window_shell
