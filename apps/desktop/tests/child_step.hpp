#pragma once
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace talvern::testing {

// Long enough for any step on a busy machine under the sanitizers; it only
// ends a step that would otherwise hold the test for ever.
inline constexpr std::chrono::seconds HUNG_STEP{120};

inline constexpr uid_t NOBODY = 65534;

// A step running in a forked child (limits, users and blocked calls stay
// there), whose text `finish` collects. Children that run at once are all
// started from one thread: a child forked while another thread holds a lock
// (the sanitizers' allocator takes no care of fork) waits on it for ever.
struct ChildStep {
    pid_t pid = -1;
    int report = -1;
};

inline ChildStep start_in_child(std::function<std::string()> const& step) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    pid_t const child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return {};
    }
    if (child == 0) {
        ::close(report[0]);
        std::string const text = step();
        for (std::size_t done = 0; done < text.size();) {
            ssize_t const put = ::write(report[1], text.data() + done, text.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    return {child, report[0]};
}

// The text the step returned. A child that has not finished within `limit`
// is killed, and the answer is "hung".
inline std::string finish(ChildStep const& started, std::chrono::milliseconds limit = HUNG_STEP) {
    if (started.pid < 0) return "fork failed";
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    bool hung = false;
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            break;
        }
        pollfd ready{started.report, POLLIN, 0};
        int const polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) {
            hung = polled == 0;
            break;
        }
        char buffer[4096];
        ssize_t const got = ::read(started.report, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(started.report);
    if (hung) ::kill(started.pid, SIGKILL);
    while (::waitpid(started.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return hung ? "hung" : text;
}

// Runs `step` in a forked child and answers the text it returned, or "hung".
inline std::string in_child(std::function<std::string()> const& step, std::chrono::milliseconds limit = HUNG_STEP) {
    return finish(start_in_child(step), limit);
}

// As in_child, but a child of root first gives up root for `user` (groups
// too), so that what belongs to another user is really out of its reach.
inline ChildStep start_as_user(uid_t user, std::function<std::string()> const& step) {
    return start_in_child([user, &step] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            return "could not become user " + std::to_string(user);
        return step();
    });
}

inline std::string as_user(uid_t user, std::function<std::string()> const& step) {
    return finish(start_as_user(user, step));
}

inline std::string as_nobody(std::function<std::string()> const& step) { return as_user(NOBODY, step); }

// Whether `pid` still runs: a zombie, waiting for whoever adopted it, has ended.
inline bool still_running(pid_t pid) {
    int const fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    ssize_t const got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) return false;
    std::string_view const stat(buffer, static_cast<std::size_t>(got));
    auto const close = stat.rfind(") ");
    return close != std::string_view::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// Waits until `pid` no longer runs; false when it still runs at `limit`,
// which only ends a hung test.
inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = HUNG_STEP) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (still_running(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !still_running(pid);
}

}  // namespace talvern::testing
