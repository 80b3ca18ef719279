#pragma once
// One call of page script, from its address to the command it runs: the
// address, the calling frame's origin, admission, the arguments and their
// bounds. The engine-facing handler (serve_call) only copies the request's
// parts in, the head before any header, and hands the verdict to the command.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"
#include "window_shell/call.hpp"
#include "window_shell/grants.hpp"
#include "window_shell/wire.hpp"

namespace talvern::window_shell {

// The most a call's arguments may hold once their header is decoded: the
// commands take a few short arguments.
inline constexpr std::size_t ARGS_SIZE_LIMIT = 1024 * 1024;

// Copying and writing JSON recurse once per level: deeper arguments are
// refused before either happens.
inline constexpr std::size_t ARGS_DEPTH_LIMIT = 512;

// The most a command name may take in a call's address, before it is
// percent-decoded: the longest name the shell knows takes under a fifth of it.
inline constexpr std::size_t COMMAND_NAME_LIMIT = 256;

// The text of a call that has a body or no arguments header.
std::string body_refused_text();

// The arguments of a call from its header's value: the JSON text, or the
// raw bytes when `raw` is set. Fails with the call's rejection text when the
// value is not base64, decodes to more than ARGS_SIZE_LIMIT bytes, or holds
// JSON nested deeper than ARGS_DEPTH_LIMIT.
Result<std::string> call_arguments(std::string_view header, bool raw);

// What the address of one call says: ipc://localhost/<command>[?body=raw].
// Nothing for any other address, or for a name longer than
// COMMAND_NAME_LIMIT, which is never decoded.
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

// What the handler knows of a call before it converts a single header: the
// engine hands every header over at once, copied, however large they are.
struct CallHead {
    std::string_view method;
    std::string_view address;
    // Label of the window whose web view made the call; nothing when no
    // window of the shell's holds that view.
    std::optional<std::string_view> window;
};

// A call as far as its head decides it: the address, read, and the window's
// label.
struct CallStart {
    IpcAddress address;
    std::string window;
};

// Decides what the head can: a call's address (its command name within
// COMMAND_NAME_LIMIT), the method POST and a window of the shell's. The
// rejection text names no origin: none has been read.
Result<CallStart> start_call(CallHead const& head);

// What the handler reads of a started call's headers.
struct CallHeaders {
    std::string_view origin_header;  // "null" when the request has none
    std::optional<std::string_view> args_header;
    bool declares_body = false;  // the request has a Content-Type
};

// What becomes of one call: its command runs with the arguments, read, or
// the call is rejected with the text.
struct CallVerdict {
    std::string command;
    Result<CallArguments> arguments = Error{};
};

// Decides a started call: admission by its origin, then the channel command,
// and only then its arguments, which are read once here.
CallVerdict decide_call(CallStart const& start, CallHeaders const& headers, GrantSet const* grants);

// The response headers of every answer to a call from `origin_header`. The
// page may read the answer with or without credentials: the call scheme has
// no cookies, and a command that ran is never reported as a failure.
std::vector<std::pair<std::string, std::string>> call_response_headers(std::string_view origin_header);
// The headers of a rejection made from the head alone, before any origin is
// known: readable by any page that calls without credentials.
std::vector<std::pair<std::string, std::string>> head_rejection_headers();

}  // namespace talvern::window_shell
