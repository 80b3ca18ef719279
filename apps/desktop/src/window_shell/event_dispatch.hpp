#pragma once
// How an event reaches a page: the payload as its sender wrote it, and only
// into a page whose origin may listen.
#include <string>
#include <string_view>

namespace talvern::window_shell {

// The script that hands one event to the bridge of the page in a web view's
// top frame, and only while that page is of `origin`: the view may have
// moved to another page since its address was read.
std::string dispatch_script(std::string_view origin, std::string_view event, std::string_view payload_json);

}  // namespace talvern::window_shell
