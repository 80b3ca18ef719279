#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace talvern::testing {

// One child program of a window test, with its own environment; ended (and
// reaped) when the owner goes.
class Child {
public:
    Child(std::vector<std::string> argv, std::map<std::string, std::string> const& env_changes,
          std::string const& stderr_path = "", std::string const& cwd = "") {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            auto eq = kv.find('=');
            if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (auto const& [k, v] : env_changes) {
            if (v == kUnset)
                env.erase(k);
            else
                env[k] = v;
        }
        std::vector<std::string> flat;
        for (auto const& [k, v] : env) flat.push_back(k + "=" + v);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) std::_Exit(126);
            if (!stderr_path.empty()) {
                FILE* f = std::freopen(stderr_path.c_str(), "w", stderr);
                (void)f;
            }
            std::vector<char*> a, e;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            for (auto& s : flat) e.push_back(s.data());
            e.push_back(nullptr);
            ::execve(a[0], a.data(), e.data());
            std::_Exit(127);
        }
    }
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;
    ~Child() { stop(); }

    // The exit code, or nothing when it still runs after `limit`.
    std::optional<int> wait_for(std::chrono::milliseconds limit) {
        auto const until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code_;
    }

    pid_t pid() const { return pid_; }

    // Looks at the process itself: a child that ended is reaped here.
    bool running() { return !wait_for(std::chrono::milliseconds(0)); }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        if (!wait_for(std::chrono::seconds(5))) {
            ::kill(-pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    static constexpr char const* kUnset = "\x01unset";

private:
    pid_t pid_ = -1;
    std::optional<int> code_;  // once reaped
};

// Waits until a process that is not our child has ended (or is a zombie
// nobody reaps), with a limit that only ends a hung test.
inline bool wait_gone(pid_t pid, std::chrono::milliseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) return true;
        auto const close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace talvern::testing
