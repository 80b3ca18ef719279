#pragma once
// One call of page script, from its address to the command it runs: the
// address, the calling frame's origin, admission, the arguments and their
// bounds. The engine-facing handler (serve_call) only copies the request's
// parts in and hands the verdict to the command.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"
#include "window_shell/asset_serving.hpp"
#include "window_shell/grants.hpp"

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

// The caller of a call from the calling frame's Origin header alone, and the
// label of its window. Nothing for a missing, opaque ("null") or unreadable
// origin.
std::optional<Caller> classify_origin(std::string_view origin_header, std::string_view window);

// Admission as the window decides it: the Origin header through the
// classifier, then the grant set (none: nothing is admitted). The caller, or
// the call's rejection text.
Result<Caller> admit_call(GrantSet const* grants, std::string_view command, std::string_view origin_header,
                          std::string_view window);

// What the handler reads of one call's request.
struct CallRequest {
    std::string_view method;
    std::string_view address;
    std::string_view origin_header;  // "null" when the request has none
    // Label of the window whose web view made the call; nothing when no
    // window of the shell's holds that view.
    std::optional<std::string_view> window;
    std::optional<std::string_view> args_header;
    bool declares_body = false;  // the request has a Content-Type
};

// What becomes of one call: its command runs with the arguments, or the call
// is rejected with the text.
struct CallVerdict {
    std::string command;  // empty when the address is not a call's
    bool raw = false;
    Result<std::string> arguments = Error{};
};

// Decides a call from its method, address and origin first, then admission,
// then the channel command, and only then its arguments.
CallVerdict decide_call(CallRequest const& request, GrantSet const* grants);

// The response headers of every answer to a call from `origin_header`; a
// preflight (OPTIONS) also names the method and the arguments header.
enum class Preflight { no, yes };
std::vector<std::pair<std::string, std::string>> call_response_headers(std::string_view origin_header,
                                                                       Preflight preflight);

}  // namespace talvern::window_shell
