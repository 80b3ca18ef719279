#pragma once
#include <string_view>

namespace talvern::window_shell {

// The script that defines the bridge object in every page.
std::string_view bridge_script();

}  // namespace talvern::window_shell
