#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "support/fd_io.hpp"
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

// Ends a child not yet waited for; a timed one leads a group of its own,
// which ends with it.
void end_child(pid_t pid, bool own_group) { ::kill(own_group ? -pid : pid, SIGKILL); }

// Waits for `pid`, ending it and its group once the deadline passes (only
// timed runs have one). A wait that fails for any reason but an interruption
// is the operating system's text.
Result<ExitStatus> wait_for(pid_t pid, std::optional<Clock::time_point> deadline) {
    int wstatus = 0;
    if (!deadline) {
        for (;;) {
            if (::waitpid(pid, &wstatus, 0) == pid) return status_from(wstatus);
            if (errno != EINTR) return last_os_error();
        }
    }
    for (;;) {
        pid_t const got = ::waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) return status_from(wstatus);
        if (got < 0 && errno != EINTR) return last_os_error();
        if (Clock::now() >= *deadline) {
            end_child(pid, true);
            auto ended = wait_for(pid, std::nullopt);
            if (ended) ended->timed_out = true;
            return ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A descriptor that sits at 0, 1 or 2 (the application was started with its
// own streams closed) is copied above 2, where putting the child's streams in
// place cannot overwrite it: `fd` then names the copy, which `copy` holds.
Result<void> lift(int& fd, UniqueFd& copy) {
    if (fd < 0 || fd > 2) return {};
    copy = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy) return last_os_error();
    fd = copy.get();
    return {};
}

// The child's streams as descriptors above 2; copies made for that are held
// here until the child has started.
struct ChildStreams {
    Stdio stdio;
    UniqueFd out_copy;
    UniqueFd err_copy;
};

Result<ChildStreams> child_streams(Stdio const& stdio) {
    ChildStreams streams{stdio, UniqueFd(), UniqueFd()};
    if (auto lifted = lift(streams.stdio.out, streams.out_copy); !lifted) return lifted.error();
    if (auto lifted = lift(streams.stdio.err, streams.err_copy); !lifted) return lifted.error();
    return streams;
}

std::optional<Clock::time_point> deadline_of(Run const& run) {
    if (!run.timeout) return std::nullopt;
    return Clock::now() + *run.timeout;
}

// In the child: closes every descriptor above 2 but `keep`, close-on-exec or
// not (GTK, WebKit and libraries open some without it). Only
// async-signal-safe calls; `open_max` was read before the fork.
void close_above_stdio(int keep, long open_max) {
    bool closed = (keep <= 3 || ::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0) &&
                  ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
    if (closed) return;
    for (long fd = 3; fd < open_max; ++fd)
        if (fd != keep) ::close(static_cast<int>(fd));
}

// What a child needs, prepared before the fork: between fork and exec the
// application (multi-threaded) may make only async-signal-safe calls.
struct ChildSetup {
    ExecStrings strings;
    std::string program_path;
    std::string cwd;
    ChildStreams streams;
    long open_max = 0;
    std::optional<rlimit> file_size;
    std::optional<mode_t> creation_mask;
    bool own_group = false;
    // The application's process id, when the child is to end with it; 0
    // for a child that outlives it.
    pid_t parent = 0;
    // The writing end of a close-on-exec pipe: an exec that fails reports
    // its errno here, so a child that started says nothing.
    UniqueFd report_read;
    UniqueFd report_write;
    UniqueFd report_copy;
    int report_fd = -1;
};

Result<ChildSetup> prepare_child(Run const& run, Stdio const& wanted, Lifetime lifetime) {
    auto program = find_on_path(run.program);
    if (!program) return program.error();
    auto streams = child_streams(wanted);
    if (!streams) return streams.error();
    ChildSetup child{ExecStrings(run),
                     program->string(),
                     run.cwd ? run.cwd->string() : std::string(),
                     std::move(*streams),
                     ::sysconf(_SC_OPEN_MAX),
                     std::nullopt,
                     run.creation_mask,
                     run.timeout.has_value(),
                     lifetime == Lifetime::with_application ? ::getpid() : 0,
                     UniqueFd(),
                     UniqueFd(),
                     UniqueFd(),
                     -1};
    if (run.file_size_limit) {
        auto const bytes = static_cast<rlim_t>(*run.file_size_limit);
        child.file_size = rlimit{bytes, bytes};
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return last_os_error();
    child.report_read = UniqueFd(report[0]);
    child.report_write = UniqueFd(report[1]);
    // Only the writing end reaches the child, beside its streams.
    child.report_fd = child.report_write.get();
    if (auto lifted = lift(child.report_fd, child.report_copy); !lifted) return lifted.error();
    return child;
}

// The child's side after fork, the one way every child is set up: its end
// with the application, signals, process group, streams, descriptors,
// folder, limit, mask, exec.
[[noreturn]] void exec_child(ChildSetup const& child) {
    Stdio const& stdio = child.streams.stdio;
    int failed = 0;
    // SIGKILL when the thread that forked ends, which for a waited-for child
    // is never before the application ends. An application that ended since
    // the fork sent it to no one: the child then ends here, before exec.
    if (child.parent != 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
        if (::getppid() != child.parent) ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // A write past the file-size limit fails with EFBIG and the tool reports
    // it, rather than the tool ending by a signal with a core dump.
    if (child.file_size) ::signal(SIGXFSZ, SIG_IGN);
    // A timed run leads a group of its own, so that its deadline ends what
    // it started as well (a child of it holding the output open).
    if (!failed && child.own_group && ::setpgid(0, 0) != 0) failed = errno;
    if (!failed && stdio.in == Stdio::In::null_device) {
        int const null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0 || (null_fd != 0 && ::dup2(null_fd, 0) < 0)) failed = errno;
        if (null_fd > 0) ::close(null_fd);
    }
    // The descriptors given are above 2, so dup2 always makes a new one,
    // without close-on-exec.
    if (!failed && stdio.out >= 0 && ::dup2(stdio.out, 1) < 0) failed = errno;
    if (!failed && stdio.err >= 0 && ::dup2(stdio.err, 2) < 0) failed = errno;
    if (!failed) close_above_stdio(child.report_fd, child.open_max);
    if (!failed && !child.cwd.empty() && ::chdir(child.cwd.c_str()) != 0) failed = errno;
    if (!failed && child.file_size && ::setrlimit(RLIMIT_FSIZE, &*child.file_size) != 0) failed = errno;
    if (child.creation_mask) ::umask(*child.creation_mask);
    if (!failed) {
        ::execve(child.program_path.c_str(), child.strings.argv.data(), child.strings.envp.data());
        failed = errno;
    }
    [[maybe_unused]] auto ignored = ::write(child.report_fd, &failed, sizeof failed);
    ::_exit(127);
}

// The errno a child reported, or 0 when it started.
int reported_errno(ChildSetup& child) {
    child.report_write.reset();
    child.report_copy.reset();
    int child_errno = 0;
    auto const got = read_full(child.report_read.get(), reinterpret_cast<char*>(&child_errno), sizeof child_errno);
    return got && *got == sizeof child_errno ? child_errno : 0;
}

// Forked rather than posix_spawn'd: spawn cannot set a resource limit, and
// one way of setting a child up serves every run.
Result<pid_t> spawn(Run const& run, Stdio const& wanted) {
    auto child = prepare_child(run, wanted, run.lifetime);
    if (!child) return child.error();
    pid_t const pid = ::fork();
    if (pid < 0) return last_os_error();
    if (pid == 0) exec_child(*child);
    if (int const e = reported_errno(*child); e != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return os_error(e);
    }
    return pid;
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

    auto const deadline = deadline_of(run);
    auto pid = spawn(run, Stdio{Stdio::In::null_device, out_write.get(), err_write.get()});
    if (!pid) return pid.error();
    out_write.reset();
    err_write.reset();

    Captured captured;
    std::size_t held = 0;  // read from both streams, kept or not
    bool timed_out = false;
    bool over_limit = false;
    pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
    std::string* sinks[2] = {&captured.out, &captured.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0 && !over_limit) {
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
        for (int i = 0; i < 2 && !over_limit; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t const got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                std::size_t const room = run.capture_limit - std::min(held, run.capture_limit);
                std::size_t const take = std::min(room, static_cast<std::size_t>(got));
                if (!run.count_only) sinks[i]->append(buffer, take);
                held += take;
                if (i == 0) captured.out_bytes += take;
                // Past the bound nothing more is read: the child is ended below.
                over_limit = take < static_cast<std::size_t>(got);
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    bool const ended_early = timed_out || over_limit;
    if (ended_early) end_child(*pid, run.timeout.has_value());
    auto status = wait_for(*pid, ended_early ? std::nullopt : deadline);
    if (!status) return status.error();
    captured.status = *status;
    captured.status.timed_out = captured.status.timed_out || timed_out;
    captured.status.over_limit = over_limit;
    return captured;
}

Result<ExitStatus> run_to_end(Run const& run) {
    auto const deadline = deadline_of(run);
    auto pid = spawn(run, run.stdio);
    if (!pid) return pid.error();
    return wait_for(*pid, deadline);
}

Result<void> spawn_detached(Run const& run) {
    // The intermediate ends at once, so the program must never be bound to it.
    auto child = prepare_child(run, run.stdio, Lifetime::own);
    if (!child) return child.error();
    pid_t const middle = ::fork();
    if (middle < 0) return last_os_error();
    if (middle == 0) {
        pid_t const grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                int const e = errno;
                [[maybe_unused]] auto ignored = ::write(child->report_fd, &e, sizeof e);
            }
            ::_exit(0);
        }
        exec_child(*child);
    }
    int wstatus = 0;
    while (::waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (int const e = reported_errno(*child); e != 0) return os_error(e);
    return {};
}

}  // namespace talvern
