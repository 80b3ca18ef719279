#pragma once
#include <string_view>

#include "window_shell/call_path.hpp"

namespace talvern::testing {

// The window's own admission step: the Origin header through the classifier,
// then the grant set.
inline bool admitted(window_shell::GrantSet const& grants, std::string_view command, std::string_view origin_header,
                     std::string_view window) {
    return window_shell::admit_call(&grants, command, origin_header, window).has_value();
}

}  // namespace talvern::testing
