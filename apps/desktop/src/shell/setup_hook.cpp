/*
 * Records the configuration folder the window shell reports and brings up the local host. It then
 * stores in HostFlag whether this launch saw the host come up.
 */
#include "shell/setup_hook.hpp"

#include <thread>

#include "host/host_probe.hpp"
#include "host/host_process.hpp"
#include "host/host_status.hpp"
#include "shell/config_dir.hpp"

namespace talvern {

HostProbes real_host_probes() {
    return HostProbes{
        .host_up = [] { return host_up(); },
        .is_studio_disk = [] { return is_studio_disk(); },
        .spawn_host = [] { (void)spawn_host(); },
        .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
    };
}

bool bring_up_host(HostProbes const& probes) {
    bool const first = probes.host_up();
    bool const second = probes.host_up();
    if (!second && probes.is_studio_disk()) {
        probes.spawn_host();
        wait_for_start(probes.host_up, probes.sleep);
    }
    // Example: closed, then closed on a studio disk, then open after the wait gives true. Open at
    // the first probe gives false, whatever happens after.
    if (first) return false;
    return probes.host_up();
}

Result<void> setup_hook(window_shell::App& app) {
    if (auto folder = app.config_folder()) CONFIG_DIR.set(*folder);
    bool const started = bring_up_host(real_host_probes());
    if (HostFlag* flag = app.state().get<HostFlag>()) flag->set(started);
    return {};
}

}  // namespace talvern
