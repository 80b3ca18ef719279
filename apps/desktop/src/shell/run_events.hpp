#pragma once
#include "support/result.hpp"
#include "window_shell/application.hpp"

namespace talvern {

// Hands every URL the application was opened with, in order, to the
// join-link writer, and fails with the first write that failed; every other
// run event is left alone.
Result<void> run_event_handler(window_shell::App& app, window_shell::RunEvent const& event);

}  // namespace talvern
