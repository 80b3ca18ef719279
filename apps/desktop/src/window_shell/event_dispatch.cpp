#include "window_shell/event_dispatch.hpp"

#include "window_shell/js_string_literal.hpp"

namespace talvern::window_shell {

std::string dispatch_script(std::string_view origin, std::string_view event, std::string_view payload_json) {
    // The bridge reads the payload's text with its own JSON.parse; written
    // as a script literal it would lose its key order, -0 and an own
    // "__proto__" member.
    return "location.origin===" + js_string_literal(origin) +
           "&&window.__WINDOW_SHELL_INTERNALS__&&window.__WINDOW_SHELL_INTERNALS__.dispatch(" +
           js_string_literal(event) + "," + js_string_literal(payload_json) + ")";
}

}  // namespace talvern::window_shell
