#pragma once
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../temp_dir.hpp"
#include "host/host_probe.hpp"
#include "support/json.hpp"

namespace talvern::testing {

// Long enough for node to start on a busy machine; it only ends a hung wait.
inline constexpr std::chrono::seconds HUNG{60};

// Waits until `done` holds or the limit that ends a hung test has passed.
template <typename Done>
bool wait_until(Done done) {
    auto const deadline = std::chrono::steady_clock::now() + HUNG;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// A product root in a temporary folder whose host script is the fake host of
// data/fake_host.mjs. It stops every host that recorded itself there.
class StudioRoot {
public:
    StudioRoot() : root_env_("TALVERN_ROOT", dir_.path().c_str()), record_env_("FAKE_HOST_RECORD", record().c_str()) {
        std::filesystem::create_directories(dir_ / "src/host");
        std::filesystem::copy_file(std::filesystem::path(TALVERN_TEST_DATA) / "fake_host.mjs",
                                   dir_ / "src/host/server.mjs");
    }
    ~StudioRoot() {
        for (auto const pid : pids_) stop(pid);
        if (auto const r = take_record()) stop(static_cast<pid_t>((*r)["pid"].get<int>()));
    }
    StudioRoot(StudioRoot const&) = delete;
    StudioRoot& operator=(StudioRoot const&) = delete;

    std::filesystem::path const& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
    std::filesystem::path record() const { return dir_ / "record.json"; }
    std::filesystem::path log() const { return dir_ / "var/logs/host.log"; }

    // The record of the host started last, once it has written one; the host
    // is then remembered to be stopped at the end.
    std::optional<Json> wait_record(std::chrono::milliseconds limit = HUNG) {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto r = take_record()) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Ends a host that is not our child: SIGKILL, then wait until it is gone
    // (or a zombie of whoever adopted it) and the port is closed.
    static void stop(pid_t pid) {
        ::kill(pid, SIGKILL);
        auto const deadline = std::chrono::steady_clock::now() + HUNG;
        while (std::chrono::steady_clock::now() < deadline && (alive(pid) || host_up()))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static bool alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        auto const close = line.rfind(") ");
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
    }

private:
    std::optional<Json> take_record() {
        std::error_code ec;
        if (!std::filesystem::exists(record(), ec)) return std::nullopt;
        auto parsed = Json::parse(slurp(record()), nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        std::filesystem::remove(record(), ec);
        pids_.push_back(static_cast<pid_t>(parsed["pid"].get<int>()));
        return parsed;
    }

    TempDir dir_;
    ScopedEnv root_env_;
    ScopedEnv record_env_;
    std::vector<pid_t> pids_;
};

}  // namespace talvern::testing
