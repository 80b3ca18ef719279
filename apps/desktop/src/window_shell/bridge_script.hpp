#pragma once
#include <string>

namespace talvern::window_shell {

// Defines window.__WINDOW_SHELL__ (core.invoke, event.listen/emit) and
// window.__WINDOW_SHELL_INTERNALS__ (invoke, and the shell's event dispatch).
// Every call is a fetch POST to ipc://localhost/<command>, so the engine
// stamps it with the calling frame's own Origin; the wire's literals come
// from wire.hpp.
std::string bridge_script();

}  // namespace talvern::window_shell
