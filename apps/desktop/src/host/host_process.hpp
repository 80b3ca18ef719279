#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/result.hpp"

namespace talvern {

// Starts `node` on the host's script with its output appended to the host
// log. The host is never a child of the application, so one that ends never
// lingers as the application's zombie. Not waited for; nothing is kept.
Result<void> spawn_host();

// The id of the process that listens on TCP port 7461, as `lsof` reports it;
// none when there is no listener or the lookup fails in any way.
std::optional<std::uint32_t> listening_pid();
// The first line of the lookup's output read as an unsigned 32-bit id.
std::optional<std::uint32_t> parse_listener_pid(std::string_view output);

// Sends the listener SIGTERM through `kill` and waits, up to 40 probes 80 ms
// apart, for the port to close. Reports nothing and never escalates. Only an
// id from 2 below pid_max is signalled, never the application's own; any
// other counts as no listener.
void kill_host();

}  // namespace talvern
