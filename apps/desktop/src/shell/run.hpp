#pragma once
#include <functional>

#include "support/result.hpp"
#include "window_shell/shell_spec.hpp"

namespace talvern {

// Builds the application context on its own thread; the spec the window
// shell builds from.
using ContextBuild = std::function<Result<window_shell::ShellSpec>()>;

// Assembles the application around the window shell and runs it; the
// process ends with the event loop, or with exit code 101 when start-up fails.
[[noreturn]] void run();
// The same with another context builder (tests inject failures here).
[[noreturn]] void run_with(ContextBuild build);

}  // namespace talvern
