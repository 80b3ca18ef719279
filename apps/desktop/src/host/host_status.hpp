#pragma once
// Stand-in until branch host lands.
#include <mutex>
#include <optional>
#include <string>

#include "host/host_process.hpp"
#include "support/json.hpp"

namespace talvern {
struct HostFlag {
    bool get() const { std::lock_guard l(m_); return v_; }
    void set(bool v) { std::lock_guard l(m_); v_ = v; }
    mutable std::mutex m_;
    bool v_ = false;
};
struct HostStatus {
    bool up = false;
    std::uint16_t port = HOST_PORT;
    std::optional<std::uint32_t> pid;
    bool we_started = false;
    std::string log;
};
inline OrderedJson to_json(HostStatus const& s) {
    OrderedJson j;
    j["up"] = s.up;
    j["port"] = s.port;
    j["pid"] = s.pid ? OrderedJson(*s.pid) : OrderedJson(nullptr);
    j["we_started"] = s.we_started;
    j["log"] = s.log;
    return j;
}
inline HostStatus status_of(HostFlag const& f) {
    return HostStatus{host_up(), HOST_PORT, listener_pid(), f.get(), (product_root() / "var/logs/host.log").string()};
}
inline HostStatus host_start(HostFlag& f) { return status_of(f); }
inline HostStatus host_stop(HostFlag& f) { return status_of(f); }
inline HostStatus host_restart(HostFlag& f) { return status_of(f); }
}  // namespace talvern
