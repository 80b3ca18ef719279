#pragma once
// How an event reaches the pages: the payload as its sender wrote it, and
// only into a page whose origin may listen.
#include <optional>
#include <string>
#include <string_view>

namespace talvern::window_shell {

// The text of the member `key` of the JSON object `json`, exactly as
// written; the last one when the key repeats, as a JSON reader keeps it.
// Nothing when the text is no object or lacks the key. `json` is text the
// call's reader has accepted.
std::optional<std::string_view> member_text(std::string_view json, std::string_view key);

// `text` as a JavaScript string literal in double quotes.
std::string js_string_literal(std::string_view text);

// The origin of an absolute address as a page's location.origin writes it:
// scheme://host[:port], a default port left out. Nothing for an address
// without a host.
std::optional<std::string> origin_of(std::string_view address);

// The script that hands one event to the bridge of the page in a web view's
// top frame, and only while that page is of `origin`: the view may have
// moved to another page since its address was read.
std::string dispatch_script(std::string_view origin, std::string_view event, std::string_view payload_json);

}  // namespace talvern::window_shell
