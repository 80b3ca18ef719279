#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/result.hpp"

namespace talvern {

// Starts `node` on the host's script with its output appended to the host
// log. The host is never a child of the application, so one that ends never
// lingers as the application's zombie. Not waited for; nothing is kept.
Result<void> spawn_host();

// How long `lsof` and `kill` may take: past it the tool, and whatever it
// started, is ended (a lookup held by a stale network mount, a tool's child
// that keeps its output open).
inline constexpr std::chrono::seconds TOOL_TIME_LIMIT{5};

// The id of the process that listens on TCP port 7461, as `lsof` reports it;
// none when there is no listener or `lsof` cannot be run or waited for. An
// `lsof` that has not finished within its time limit leaves the listener
// unknown: that is the error.
Result<std::optional<std::uint32_t>> listening_pid();
// The first line of the lookup's output read as an unsigned 32-bit id.
std::optional<std::uint32_t> parse_listener_pid(std::string_view output);

// Sends the listener SIGTERM through `kill` and waits, up to 40 probes 80 ms
// apart, for the port to close. Never escalates. Only an id from 2 below
// pid_max that names a process (not one of its threads) other than the
// application is signalled; any other counts as no listener. Fails only when
// the listener is unknown or `kill` did not finish within its time limit.
Result<void> kill_host();

}  // namespace talvern
