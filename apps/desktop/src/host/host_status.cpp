#include "host/host_status.hpp"

#include <chrono>
#include <thread>

#include "host/host_probe.hpp"
#include "host/host_process.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

constexpr int START_PROBES = 50;
constexpr std::chrono::milliseconds START_PAUSE{120};
constexpr std::chrono::milliseconds RESTART_PAUSE{250};

}  // namespace

void wait_for_start(std::function<bool()> const& probe, std::function<void(std::chrono::milliseconds)> const& pause) {
    for (int tried = 0; tried < START_PROBES; ++tried) {
        if (probe()) return;
        pause(START_PAUSE);
    }
}

void wait_for_start() {
    wait_for_start([] { return host_up(); }, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}

bool HostFlag::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void HostFlag::set(bool value) {
    std::lock_guard lock(mutex_);
    value_ = value;
}

OrderedJson to_json(HostStatus const& status) {
    OrderedJson out = OrderedJson::object();
    out["up"] = status.up;
    out["port"] = status.port;
    out["pid"] = status.pid ? OrderedJson(*status.pid) : OrderedJson(nullptr);
    out["we_started"] = status.we_started;
    out["log"] = status.log ? OrderedJson(*status.log) : OrderedJson(nullptr);
    return out;
}

HostStatus status_of(HostFlag const& state) {
    HostStatus status;
    status.up = host_up();
    // A lookup that did not finish gives no pid, as one that found nothing:
    // only stop and restart, which would act on it, fail on it.
    if (auto const listener = listening_pid()) status.pid = *listener;
    status.we_started = state.get();
    status.port = HOST_PORT;
    status.log = utf8_lossy(host_log_path().string());
    return status;
}

namespace {

// A failed start shows as a host that does not answer.
HostStatus start_and_wait(HostFlag& state) {
    [[maybe_unused]] auto const started = spawn_host();
    wait_for_start();
    state.set(true);
    return status_of(state);
}

}  // namespace

HostStatus host_start(HostFlag& state) {
    if (host_up()) return status_of(state);
    return start_and_wait(state);
}

Result<HostStatus> host_stop(HostFlag& state) {
    if (auto stopped = kill_host(); !stopped) return stopped.error();
    state.set(false);
    return status_of(state);
}

Result<HostStatus> host_restart(HostFlag& state) {
    // A host that may still be running is not started beside.
    if (auto stopped = kill_host(); !stopped) return stopped.error();
    std::this_thread::sleep_for(RESTART_PAUSE);
    return start_and_wait(state);
}

}  // namespace talvern
