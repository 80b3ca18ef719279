#include "shell/run_events.hpp"

#include "shell/join_link.hpp"

namespace talvern {

void run_event_handler(window_shell::App&, window_shell::RunEvent const& event) {
    if (event.kind != window_shell::RunEvent::Kind::opened) return;
    for (auto const& url : event.urls) apply_join_url(url);
}

}  // namespace talvern
