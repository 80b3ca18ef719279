#pragma once
#include <string_view>

#include "window_shell/grants.hpp"
#include "window_shell/ipc_request.hpp"

namespace talvern::testing {

// The window's own path: the Origin header through the classifier, then the
// grant set. An origin the classifier refuses is never admitted.
inline bool admitted(window_shell::GrantSet const& grants, std::string_view command, std::string_view origin_header,
                     std::string_view window) {
    auto caller = window_shell::classify_origin(origin_header);
    return caller && window_shell::admit(grants, {command, window, window, caller->kind, caller->origin}).has_value();
}

}  // namespace talvern::testing
