#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/result.hpp"
#include "window_shell/call.hpp"
#include "window_shell/context_records.hpp"
#include "window_shell/hooks.hpp"
#include "window_shell/shell_plan.hpp"
#include "window_shell/state_store.hpp"

namespace talvern::window_shell {

struct AppState;

// The application as built from a plan: the windows are made when the event
// loop starts.
class App {
public:
    explicit App(std::unique_ptr<AppState> state);
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    StateStore& state();
    // The per-user configuration folder of the bundle identifier.
    Result<std::filesystem::path> config_folder() const;
    // Runs the event loop with the launch's arguments (the program's name
    // first), or hands them to the window already running; the process ends
    // with it.
    [[noreturn]] void run(RunEventHandler handler, std::vector<std::string> arguments);

private:
    std::unique_ptr<AppState> state_;
};

// The application builder, with the shell's defaults: no setup hook, no
// command handler, an empty state store.
class Builder {
public:
    Builder() = default;

    template <typename T, typename... Args>
    T& manage(Args&&... args) {
        return store_.manage<T>(std::forward<Args>(args)...);
    }
    Builder& setup(SetupHook hook);
    Builder& commands(CommandHandler handler);
    // Fails with a text when the context cannot make an application.
    Result<App> build(AppContext context);
    Result<App> build(ShellPlan plan);

private:
    StateStore store_;
    SetupHook setup_;
    CommandHandler commands_;
};

// A launch's arguments as main got them, each as its bytes, the program's
// name first; fails when there are none to read.
Result<std::vector<std::string>> launch_arguments(int argc, char const* const* argv);

// The per-user configuration folder of a bundle identifier: the XDG
// configuration folder joined with the identifier.
Result<std::filesystem::path> config_folder_of(std::string_view identifier);

}  // namespace talvern::window_shell
