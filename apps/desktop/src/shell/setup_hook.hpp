#pragma once
#include <chrono>
#include <functional>

#include "support/result.hpp"
#include "window_shell/application.hpp"

namespace talvern {

// The host operations the setup hook uses, replaceable in tests.
struct HostProbes {
    std::function<bool()> host_up;
    std::function<bool()> is_studio_disk;
    std::function<void()> spawn_host;  // failures dropped
    std::function<void(std::chrono::milliseconds)> sleep;
};
HostProbes real_host_probes();

// Probes twice, starts and awaits the host on a studio Mac whose port is
// closed, and gives the value for HostFlag: true exactly when the port was
// closed at the first probe and answers at the last.
bool bring_up_host(HostProbes const& probes);

// Records the configuration folder, then brings up the host. Never fails.
Result<void> setup_hook(window_shell::App& app);

}  // namespace talvern
