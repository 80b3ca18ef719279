#include "shell/run_events.hpp"

#include "shell/config_dir.hpp"
#include "shell/join_link.hpp"

namespace talvern {

Result<void> run_event_handler(window_shell::App& app, window_shell::RunEvent const& event) {
    if (event.kind != window_shell::RunEvent::Kind::opened) return {};
    // A launch that stores its own links runs no setup hook: it finds the
    // folder the window uses as the hook does.
    if (!CONFIG_DIR.get())
        if (auto folder = app.config_folder()) CONFIG_DIR.set(*folder);
    Result<void> outcome;
    for (auto const& url : event.urls)
        if (auto stored = store_join_url(url); !stored && outcome) outcome = stored;
    return outcome;
}

}  // namespace talvern
