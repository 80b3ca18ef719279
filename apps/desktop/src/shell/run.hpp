#pragma once
#include <functional>

#include "support/result.hpp"
#include "window_shell/context_records.hpp"

namespace talvern {

// Builds the application context; run calls it on the context thread.
using ContextBuild = std::function<Result<window_shell::AppContext>()>;

// Assembles the application around the window shell and runs it with the
// process's arguments as main got them; the process ends with the event
// loop, or with exit code 101 when start-up fails.
[[noreturn]] void run(int argc, char** argv);
// The same with another context builder (tests inject failures here).
[[noreturn]] void run_with(int argc, char** argv, ContextBuild build);

}  // namespace talvern
