#include "host/host_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/host_probe.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace talvern {
namespace {

constexpr int STOP_PROBES = 40;
constexpr std::chrono::milliseconds STOP_PAUSE{80};

// The largest pid_max the kernel accepts, for when the running one cannot be read.
constexpr std::uint32_t PID_MAX_LIMIT = std::uint32_t{1} << 22;

// One past the highest process id the kernel hands out (a decimal line, read
// as a listener's id is).
std::uint32_t pid_max() {
    auto const text = read_whole("/proc/sys/kernel/pid_max");
    if (!text) return PID_MAX_LIMIT;
    auto const value = parse_listener_pid(*text);
    return value && *value > 0 && *value <= PID_MAX_LIMIT ? *value : PID_MAX_LIMIT;
}

// The thread-group id of the thread `pid`, which is its process's id; none
// when no such thread is seen.
std::optional<std::uint32_t> thread_group_of(std::uint32_t pid) {
    auto const status = read_whole("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    std::string_view rest = *status;
    for (;;) {
        auto const line = rest.substr(0, rest.find('\n'));
        if (line.starts_with("Tgid:")) return parse_listener_pid(line.substr(5));
        if (line.size() >= rest.size()) return std::nullopt;
        rest.remove_prefix(line.size() + 1);
    }
}

// Only an id that names one process, and not init or the application itself:
// `kill 0` would end the application's own process group, 4294967295 reaches
// kill(2) as -1, every process the user may signal, and a thread's id
// signals the whole process it belongs to (the application's threads too).
bool may_signal(std::uint32_t pid) {
    return pid >= 2 && pid < pid_max() && pid != static_cast<std::uint32_t>(::getpid()) && thread_group_of(pid) == pid;
}

std::string listener_text() { return "the listener on 127.0.0.1:" + std::to_string(HOST_PORT); }

std::string time_limit_text() { return std::to_string(TOOL_TIME_LIMIT.count()) + " s"; }

}  // namespace

Result<void> spawn_host() {
    auto const root = product_root();
    auto const script = host_script_path(root);
    if (!is_studio_disk(root)) return fail("this Mac is glass only");

    auto const log = host_log_path(root);
    if (auto made = make_folders(host_log_folder(root)); !made) return made.error();
    UniqueFd out(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!out) return last_os_error();
    UniqueFd err(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    if (!err) return last_os_error();

    Run host{.program = "node",
             .args = {script.string()},
             .cwd = root,
             .env = {{{"TALVERN_GLASS", "desktop"}}},
             .stdio = {Stdio::In::null_device, out.get(), err.get()}};
    return spawn_detached(host);
}

std::optional<std::uint32_t> parse_listener_pid(std::string_view output) {
    if (output.empty()) return std::nullopt;
    std::string const text = utf8_lossy(output.substr(0, output.find('\n')));
    std::string_view digits = trim_white_space(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char const c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

Result<std::optional<std::uint32_t>> listening_pid() {
    auto found = run_capture({.program = "lsof",
                              .args = {"-nP", "-iTCP:" + std::to_string(HOST_PORT), "-sTCP:LISTEN", "-t"},
                              .timeout = TOOL_TIME_LIMIT});
    if (found && found->status.timed_out)
        return fail(listener_text() + " could not be read: lsof did not finish within " + time_limit_text());
    // Output past the capture limit is no answer of lsof's.
    if (!found || found->status.over_limit) return std::optional<std::uint32_t>();
    return parse_listener_pid(found->out);
}

Result<void> kill_host() {
    auto const pid = listening_pid();
    if (!pid) return pid.error();
    // An id that names no single process, or the application holding the port
    // itself, is no host to stop.
    if (!*pid || !may_signal(**pid)) return {};
    // What `kill` prints and how it ends are its own affair: the probes tell.
    auto const signalled = run_to_end({.program = "kill", .args = {std::to_string(**pid)}, .timeout = TOOL_TIME_LIMIT});
    if (signalled && signalled->timed_out)
        return fail(listener_text() + " could not be signalled: kill did not finish within " + time_limit_text());
    for (int pass = 0; pass < STOP_PROBES; ++pass) {
        if (!host_up()) return {};
        std::this_thread::sleep_for(STOP_PAUSE);
    }
    return {};
}

}  // namespace talvern
