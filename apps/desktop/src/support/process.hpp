#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace talvern {

// Variables added to the application's own environment, replacing any
// inherited value of the same name.
struct Env {
    std::vector<std::pair<std::string, std::string>> set;
};

struct Stdio {
    enum class In { inherit, null_device };
    In in = In::inherit;
    // Descriptors the child gets as its standard output and error; -1 keeps
    // the application's own.
    int out = -1;
    int err = -1;
};

inline constexpr std::size_t CAPTURE_LIMIT = std::size_t{16} << 20;

// Whether a waited-for child is ended (SIGKILL) when the application ends,
// however it ends: a copy or an unpack never goes on by itself after the
// application is killed. Only a child meant to outlive it (the launcher of
// a new install) is left to run.
enum class Lifetime { with_application, own };

// One outside program: a bare name found on the search path, each argument a
// separate word, never a shell.
struct Run {
    std::string program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    Env env;
    Stdio stdio;
    // When set, a child still running after this long is killed (SIGKILL)
    // with everything it started: a timed child leads a process group of its
    // own, and run_capture stops reading at the deadline even when something
    // else holds the output open.
    std::optional<std::chrono::milliseconds> timeout;
    // What run_capture keeps of standard output and error together; a child
    // that writes more is killed (SIGKILL) and its run counts as failed.
    std::size_t capture_limit = CAPTURE_LIMIT;
    // run_capture only counts what it reads, against the capture limit, and
    // keeps none of it.
    bool count_only = false;
    // When set, the child can make no file larger than this (RLIMIT_FSIZE):
    // a write past it fails with EFBIG, SIGXFSZ being ignored in the child.
    std::optional<std::uint64_t> file_size_limit;
    // When set, the child's file-creation mask, whatever the application's:
    // what it makes then has the same modes for every user.
    std::optional<mode_t> creation_mask;
    // run_capture and run_to_end only: a detached program always outlives
    // the application.
    Lifetime lifetime = Lifetime::with_application;
};

struct ExitStatus {
    int code = -1;  // the exit code, or -1 when ended by a signal
    int signal = 0;
    bool timed_out = false;
    bool over_limit = false;  // run_capture stopped reading at the capture limit
    bool success() const { return !timed_out && !over_limit && signal == 0 && code == 0; }
};

struct Captured {
    ExitStatus status;
    std::string out;
    std::string err;
    std::uint64_t out_bytes = 0;  // read from standard output, kept or not
};

// Every child gets only its standard streams: descriptors above 2 are closed
// in it, whether or not they were opened close-on-exec. A waited-for child
// is bound to the thread that starts it (the kernel's parent-death signal
// follows that thread), and that thread waits in the run until the child has
// ended, so the child ends when the application does, not before.
// Standard input from /dev/null, both streams collected up to the run's
// capture limit; waits. A failed wait is the operating system's text.
Result<Captured> run_capture(Run const& run);
// The streams of `run.stdio`; waits.
Result<ExitStatus> run_to_end(Run const& run);
// Started through a short-lived intermediate that is reaped at once, so the
// program is never a child of the application and never lingers as its
// zombie. Not waited for. Keeps the application's process group and session.
// A failed exec is reported as the operating system's text.
Result<void> spawn_detached(Run const& run);

// The program's path as the search path finds it (the way execvp would), or ENOENT's text.
Result<std::filesystem::path> find_on_path(std::string const& program);

}  // namespace talvern
