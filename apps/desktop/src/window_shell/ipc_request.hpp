#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "window_shell/asset_serving.hpp"
#include "window_shell/shell_plan.hpp"

namespace talvern::window_shell {

// The shell's scheme for calls, beside its scheme for embedded pages.
inline constexpr std::string_view IPC_SCHEME = "ipc";

// The most a call's body may hold: the commands take a few short arguments.
inline constexpr std::size_t CALL_BODY_LIMIT = 1024 * 1024;

// A call carries its arguments in this header, as base64 of the JSON text
// (or of the raw bytes), never in its body: the engine's body reader faults
// on a body it holds as a Blob or File, and the headers cannot tell such a
// body from a string, so the shell reads no call's body at all.
inline constexpr std::string_view ARGS_HEADER = "X-Window-Shell-Args";

// Copying and writing JSON recurse once per level: deeper arguments are
// refused before either happens.
inline constexpr std::size_t ARGS_DEPTH_LIMIT = 512;

// The text of a call that has a body or no arguments header.
std::string body_refused_text();

// The arguments of a call from its header's value: the JSON text, or the
// raw bytes when `raw` is set. Fails with the call's rejection text when the
// value is not base64, decodes to more than CALL_BODY_LIMIT bytes, or holds
// JSON nested deeper than ARGS_DEPTH_LIMIT.
Result<std::string> call_arguments(std::string_view header, bool raw);

// Whether JSON text nests arrays and objects deeper than `limit`; reads the
// text once, without recursion and without parsing it.
bool nested_deeper_than(std::string_view json, std::size_t limit);

// What the address of one call says: ipc://localhost/<command>[?body=raw].
struct IpcAddress {
    std::string command;
    bool raw = false;
};
std::optional<IpcAddress> parse_ipc_address(std::string_view uri);

// Where a call comes from, decided from the calling frame's Origin header
// alone. Nothing for a missing, opaque ("null") or unreadable origin.
struct Caller {
    Origin kind = Origin::remote;
    std::string origin;  // serialised as scheme://host[:port]
};
std::optional<Caller> classify_origin(std::string_view origin_header);

}  // namespace talvern::window_shell
