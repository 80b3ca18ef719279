#include "window_shell/bridge_script.hpp"

namespace talvern::window_shell {

// FIXME: a placeholder; the shell's transport brings the real bridge.
std::string_view bridge_script() { return "window.__WINDOW_SHELL__ = window.__WINDOW_SHELL__ || {};\n"; }

}  // namespace talvern::window_shell
