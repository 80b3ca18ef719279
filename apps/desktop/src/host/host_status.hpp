#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace talvern {

// Whether this application started the host that serves port 7461: one
// boolean under a mutex, locked for each single read or write.
struct HostFlag {
    bool get() const;
    void set(bool value);

private:
    mutable std::mutex mutex_;
    bool value_ = false;
};

struct HostStatus {
    bool up = false;
    std::uint16_t port = 0;
    std::optional<std::uint32_t> pid;
    bool we_started = false;
    std::optional<std::string> log;
};

// The five keys in the order up, port, pid, we_started, log, and no other;
// absent values as null.
OrderedJson to_json(HostStatus const& status);

HostStatus status_of(HostFlag const& state);
// The start wait: up to 50 probes, 120 ms after each one that fails, ending at
// the first that connects. The setup hook waits the same way at launch, with
// probes of its own in its tests.
void wait_for_start(std::function<bool()> const& probe, std::function<void(std::chrono::milliseconds)> const& pause);
void wait_for_start();
// Starts the host when the port is closed, waits for it and marks it as ours.
HostStatus host_start(HostFlag& state);
// Stop and restart fail, changing nothing more, when the listener cannot be
// read or signalled in time; the flag keeps its value.
Result<HostStatus> host_stop(HostFlag& state);
Result<HostStatus> host_restart(HostFlag& state);

}  // namespace talvern
