#pragma once
// What the application hands the shell to run: the setup hook, the command
// handler and the run-event handler.
#include <functional>
#include <string>
#include <vector>

#include "support/result.hpp"
#include "window_shell/call.hpp"

namespace talvern::window_shell {

class App;

struct RunEvent {
    enum class Kind { ready, opened, exit };
    Kind kind = Kind::ready;
    // For `opened`: the URLs the application was opened with, in order, verbatim.
    std::vector<std::string> urls;
};

using SetupHook = std::function<Result<void>(App&)>;
// Answers true when it took the call (and answered it).
using CommandHandler = std::function<bool(CommandCall&)>;
// Fails with a text when the URLs of an `opened` event were not all stored;
// the launch that brought them exits non-zero with it.
using RunEventHandler = std::function<Result<void>(App&, RunEvent const&)>;

}  // namespace talvern::window_shell
