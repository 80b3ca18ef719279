#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "window_shell/asset_serving.hpp"
#include "window_shell/shell_plan.hpp"

namespace talvern::window_shell {

// The shell's scheme for calls, beside its scheme for embedded pages.
inline constexpr std::string_view IPC_SCHEME = "ipc";

// The most a call's body may hold: the commands take a few short arguments.
inline constexpr std::size_t CALL_BODY_LIMIT = 1024 * 1024;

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
