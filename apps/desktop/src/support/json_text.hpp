#pragma once
// JSON text walked as written, once and without recursion, for what the
// reader cannot tell or would pay for in full: how deep the text nests, a
// member's text as its sender wrote it, a NUL byte the reader would take for
// the end of the text.
#include <cstddef>
#include <optional>
#include <string_view>

namespace talvern {

// Whether the text nests arrays and objects deeper than `limit`.
bool nested_deeper_than(std::string_view json, std::size_t limit);

// Where the first NUL byte outside a string stands; nothing when none does.
std::optional<std::size_t> nul_outside_string(std::string_view json);

// The text of the member `key` of the JSON object `json`, exactly as
// written; the last one when the key repeats, as a JSON reader keeps it.
// Nothing when the text is no object or lacks the key. `json` is text the
// reader has accepted.
std::optional<std::string_view> member_text(std::string_view json, std::string_view key);

}  // namespace talvern
