#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

extern char** environ;

namespace talvern {
namespace {

using Clock = std::chrono::steady_clock;

// argv and envp as the exec family wants them, owning their strings.
struct ExecStrings {
    std::vector<std::string> argv_store;
    std::vector<std::string> envp_store;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ExecStrings(Run const& run) {
        argv_store.push_back(run.program);
        argv_store.insert(argv_store.end(), run.args.begin(), run.args.end());
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            auto const eq = entry.find('=');
            auto const name = entry.substr(0, eq);
            bool replaced = false;
            for (auto const& [n, v] : run.env.set) replaced = replaced || n == name;
            if (!replaced) envp_store.emplace_back(entry);
        }
        for (auto const& [n, v] : run.env.set) envp_store.push_back(n + "=" + v);
        for (auto& s : argv_store) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envp_store) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

ExitStatus status_from(int wstatus) {
    ExitStatus status;
    if (WIFEXITED(wstatus)) status.code = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) status.signal = WTERMSIG(wstatus);
    return status;
}

// Waits for `pid`, killing it once the deadline passes.
ExitStatus wait_for(pid_t pid, std::optional<Clock::time_point> deadline) {
    int wstatus = 0;
    if (!deadline) {
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        return status_from(wstatus);
    }
    for (;;) {
        pid_t const got = ::waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) return status_from(wstatus);
        if (got < 0 && errno != EINTR) return ExitStatus{};
        if (Clock::now() >= *deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            ExitStatus status = status_from(wstatus);
            status.timed_out = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(SpawnActions const&) = delete;
    SpawnActions& operator=(SpawnActions const&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
public:
    SpawnAttr() {
        posix_spawnattr_init(&attr_);
        // The child starts with a clean signal mask and SIGPIPE at its default.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
    SpawnAttr(SpawnAttr const&) = delete;
    SpawnAttr& operator=(SpawnAttr const&) = delete;
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

Result<pid_t> spawn(Run const& run, SpawnActions& actions) {
    if (run.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), run.cwd->c_str());
    SpawnAttr attr;
    ExecStrings strings(run);
    pid_t pid = -1;
    int const rc =
        posix_spawnp(&pid, run.program.c_str(), actions.get(), attr.get(), strings.argv.data(), strings.envp.data());
    if (rc != 0) return os_error(rc);
    return pid;
}

void add_stdio(SpawnActions& actions, Stdio const& stdio) {
    if (stdio.in == Stdio::In::null_device)
        posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (stdio.out >= 0) posix_spawn_file_actions_adddup2(actions.get(), stdio.out, 1);
    if (stdio.err >= 0) posix_spawn_file_actions_adddup2(actions.get(), stdio.err, 2);
}

std::optional<Clock::time_point> deadline_of(Run const& run) {
    if (!run.timeout) return std::nullopt;
    return Clock::now() + *run.timeout;
}

}  // namespace

Result<std::filesystem::path> find_on_path(std::string const& program) {
    if (program.empty()) return os_error(ENOENT);
    if (program.find('/') != std::string::npos) return std::filesystem::path(program);
    char const* path_env = std::getenv("PATH");
    std::string_view path = path_env ? path_env : "/usr/local/bin:/bin:/usr/bin";
    int last_error = ENOENT;
    for (;;) {
        auto const colon = path.find(':');
        std::string dir(path.substr(0, colon));
        if (dir.empty()) dir = ".";
        auto candidate = std::filesystem::path(dir) / program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            last_error = EACCES;
        }
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return os_error(last_error);
}

Result<Captured> run_capture(Run const& run) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return last_os_error();
    UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return last_os_error();
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

    SpawnActions actions;
    Stdio stdio{Stdio::In::null_device, out_write.get(), err_write.get()};
    add_stdio(actions, stdio);
    auto const deadline = deadline_of(run);
    auto pid = spawn(run, actions);
    if (!pid) return pid.error();
    out_write.reset();
    err_write.reset();

    Captured captured;
    bool timed_out = false;
    pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
    std::string* sinks[2] = {&captured.out, &captured.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        int wait_ms = -1;
        if (deadline) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left);
        }
        int const ready = ::poll(fds, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t const got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    if (timed_out) ::kill(*pid, SIGKILL);
    captured.status = wait_for(*pid, timed_out ? std::optional(Clock::now()) : deadline);
    captured.status.timed_out = captured.status.timed_out || timed_out;
    return captured;
}

Result<ExitStatus> run_to_end(Run const& run) {
    SpawnActions actions;
    add_stdio(actions, run.stdio);
    auto const deadline = deadline_of(run);
    auto pid = spawn(run, actions);
    if (!pid) return pid.error();
    return wait_for(*pid, deadline);
}

Result<void> spawn_detached(Run const& run) {
    auto program = find_on_path(run.program);
    if (!program) return program.error();
    ExecStrings strings(run);
    std::string const program_path = program->string();
    std::string const cwd = run.cwd ? run.cwd->string() : std::string();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return last_os_error();
    UniqueFd report_read(report[0]), report_write(report[1]);

    // The application is multi-threaded: between fork and exec only
    // async-signal-safe calls are made, on values prepared above.
    pid_t const middle = ::fork();
    if (middle < 0) return last_os_error();
    if (middle == 0) {
        pid_t const child = ::fork();
        if (child != 0) {
            if (child < 0) {
                int const e = errno;
                [[maybe_unused]] auto ignored = ::write(report_write.get(), &e, sizeof e);
            }
            ::_exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        int failed = 0;
        if (run.stdio.in == Stdio::In::null_device) {
            int const null_fd = ::open("/dev/null", O_RDONLY);
            if (null_fd < 0 || (null_fd != 0 && ::dup2(null_fd, 0) < 0)) failed = errno;
            if (null_fd > 0) ::close(null_fd);
        }
        if (!failed && run.stdio.out >= 0 && ::dup2(run.stdio.out, 1) < 0) failed = errno;
        if (!failed && run.stdio.err >= 0 && ::dup2(run.stdio.err, 2) < 0) failed = errno;
        if (!failed && !cwd.empty() && ::chdir(cwd.c_str()) != 0) failed = errno;
        if (!failed) {
            ::execve(program_path.c_str(), strings.argv.data(), strings.envp.data());
            failed = errno;
        }
        [[maybe_unused]] auto ignored = ::write(report_write.get(), &failed, sizeof failed);
        ::_exit(127);
    }
    report_write.reset();
    int wstatus = 0;
    while (::waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
    }
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(report_read.get(), &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof child_errno) && child_errno != 0) return os_error(child_errno);
    return {};
}

}  // namespace talvern
