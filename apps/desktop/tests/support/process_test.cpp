#include "support/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../child_step.hpp"
#include "../temp_dir.hpp"

using namespace talvern;
using namespace std::chrono_literals;
using talvern::testing::TempDir;

namespace {

// Waits until `done` holds, or a minute has passed: that only ends a hung test.
template <typename Done>
void wait_until(Done done) {
    // The deadline only ends a hung test; callers check their condition again afterwards, so
    // running out of time shows up as a failed expectation.
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

// Whether `pid` is a process that still runs (a zombie has ended).
bool running(pid_t pid) {
    auto const stat = talvern::testing::slurp("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the last ") " because the command name in parentheses may itself
    // contain ") ". An empty text has none and counts as not running.
    auto const close = stat.rfind(") ");
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

}  // namespace

TEST(Process, CaptureCollectsBothStreamsAndTheExitCode) {
    // The child's stdin is /dev/null (see the last test), so read x hits end of file at once and
    // the shell goes on to exit 3.
    auto got = run_capture({.program = "sh", .args = {"-c", "printf out; printf err >&2; read x; exit 3"}});
    ASSERT_TRUE(got) << got.error_text();
    EXPECT_EQ(got->out, "out");
    EXPECT_EQ(got->err, "err");
    EXPECT_EQ(got->status.code, 3);
    EXPECT_FALSE(got->status.success());
}

TEST(Process, ArgumentsAreSeparateWordsNeverAShell) {
    // printf repeats "%s|" for each argument, so each separator in the output marks one argument.
    // "$HOME" and "; echo no" arrive as literal text, untouched by any shell.
    auto got = run_capture({.program = "printf", .args = {"%s|", "a b", "$HOME", "; echo no"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->out, "a b|$HOME|; echo no|");
}

TEST(Process, MissingProgramIsTheSystemsText) {
    // All three ways of starting a program report a missing program with the same ENOENT text.
    EXPECT_EQ(run_capture({.program = "no-such-program-talvern"}).error_text(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(run_to_end({.program = "no-such-program-talvern"}).error_text(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(spawn_detached({.program = "no-such-program-talvern"}).error_text(),
              "No such file or directory (os error 2)");
}

TEST(Process, EnvironmentAddsAndReplaces) {
    talvern::testing::ScopedEnv inherited("TALVERN_TEST_VAR", "inherited");
    auto got = run_capture({.program = "sh",
                            .args = {"-c", "printf %s-%s \"$TALVERN_TEST_VAR\" \"$TALVERN_TEST_NEW\""},
                            .env = {{{"TALVERN_TEST_VAR", "replaced"}, {"TALVERN_TEST_NEW", "new"}}}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->out, "replaced-new");
}

TEST(Process, WorkingFolderAndTimeout) {
    TempDir dir;
    auto got = run_capture({.program = "pwd", .cwd = dir.path()});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->out, std::filesystem::canonical(dir.path()).string() + "\n");
    // sleep 10 is cut off at 200 ms. run_capture reports this in status.timed_out, while
    // run_to_end reports it in timed_out directly.
    auto slow = run_capture({.program = "sleep", .args = {"10"}, .timeout = 200ms});
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->status.timed_out);
    auto ended = run_to_end({.program = "sleep", .args = {"10"}, .timeout = 200ms});
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->timed_out);
}

// At its deadline a timed run is ended with everything it started: a child of
// it that holds the output open neither keeps the run waiting nor outlives it.
TEST(Process, ATimedRunEndsWhatItStarted) {
    TempDir dir;
    auto const pids = dir / "pids";
    // sh -c takes the argument after the script as $0, so the shell writes the pid of the
    // background sleep to the pids file.
    std::string const start = "sleep 1000 & echo $! > \"$0\"; ";
    struct Case {
        std::string_view name;
        bool capture;
        std::string script;
    };
    // In the second case the shell exits while sleep still holds the pipes open, so capture never
    // sees end of file until the deadline ends the whole run.
    Case const cases[] = {
        {"captured, waiting for its child", true, start + "wait"},
        {"captured, gone with its child holding the output", true, start + "echo gone"},
        {"captured, streams closed and waiting", true, start + "exec >&- 2>&-; wait"},
        {"run to its end, waiting for its child", false, start + "wait"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pids);
        talvern::Run const run{.program = "sh", .args = {"-c", c.script, pids.string()}, .timeout = 2s};
        bool timed_out = false;
        if (c.capture) {
            auto got = run_capture(run);
            ASSERT_TRUE(got) << got.error_text();
            timed_out = got->status.timed_out;
        } else {
            auto got = run_to_end(run);
            ASSERT_TRUE(got) << got.error_text();
            timed_out = got->timed_out;
        }
        EXPECT_TRUE(timed_out);
        auto const text = talvern::testing::slurp(pids);
        ASSERT_FALSE(text.empty());
        pid_t const child = std::stoi(text);
        // Ending may take a moment after the run returns; a zombie already counts as ended.
        wait_until([&] { return !running(child); });
        EXPECT_FALSE(running(child)) << "the run's child outlived it";
    }
}

TEST(Process, DetachedLeavesNoChildOfOurs) {
    TempDir dir;
    auto const log = dir / "log";
    // stdout and stderr share this descriptor, and O_APPEND keeps the two writes from overwriting
    // each other.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    auto started = spawn_detached({.program = "sh",
                                   .args = {"-c", "echo parent=$PPID; echo to-err >&2"},
                                   .cwd = dir.path(),
                                   .stdio = {Stdio::In::null_device, fd, fd}});
    ::close(fd);
    ASSERT_TRUE(started) << started.error_text();
    wait_until([&] { return talvern::testing::slurp(log).find("to-err") != std::string::npos; });
    auto const text = talvern::testing::slurp(log);
    EXPECT_NE(text.find("to-err"), std::string::npos);
    // Our pid must not appear as the shell's parent, so the shell is not a direct child of the
    // test process.
    EXPECT_EQ(text.find("parent=" + std::to_string(::getpid()) + "\n"), std::string::npos);
    // Nothing is left for us to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means there is no child at all, not merely none that has exited.
    EXPECT_EQ(errno, ECHILD);
}

// What a run starts ends with the application, however the application
// ends (here by SIGKILL, as a force-quit ends it); what is meant to outlive
// it goes on: a detached program (the host, a folder's opener) and a run of
// its own lifetime (`setsid -f`, which starts an installed launcher). Each
// waited-for run waits on a thread of its own in a stand-in application.
TEST(Process, RunsEndWithTheApplicationAndWhatIsLeftRunningOutlivesIt) {
    TempDir dir;
    using Start = std::function<void(std::vector<std::string>)>;
    auto on_thread = [](auto run) {
        return [run](std::vector<std::string> sh) { std::thread([run, sh] { run(sh); }).detach(); };
    };
    struct Case {
        std::string_view name;
        Start start;
        bool outlives;
    };
    Case const cases[] = {
        {"run to its end", on_thread([](auto sh) { (void)run_to_end({.program = "sh", .args = sh}); }), false},
        {"run to its end with a time limit",
         on_thread([](auto sh) { (void)run_to_end({.program = "sh", .args = sh, .timeout = 1h}); }), false},
        {"captured", on_thread([](auto sh) { (void)run_capture({.program = "sh", .args = sh}); }), false},
        {"run to its end, of its own lifetime",
         on_thread([](auto sh) { (void)run_to_end({.program = "sh", .args = sh, .lifetime = Lifetime::own}); }), true},
        {"through setsid -f, of its own lifetime", on_thread([](auto sh) {
             // The arguments become setsid -f sh -c script mark, so setsid forks and the shell
             // runs in a new session.
             sh.insert(sh.begin(), {"-f", "sh"});
             (void)run_to_end({.program = "setsid", .args = sh, .lifetime = Lifetime::own});
         }),
         true},
        {"detached", [](auto sh) { (void)spawn_detached({.program = "sh", .args = sh}); }, true},
    };
    auto mark = [&](std::size_t k) { return dir / ("pid" + std::to_string(k)); };
    // The forked child plays the application: it starts every case and then waits in pause() until
    // it is killed.
    pid_t const application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        // The shell writes to a .part file and renames it, so the parent never reads a pid that is
        // only half written.
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            auto const at = mark(k).string();
            // The pid is the program's own: exec keeps it.
            cases[k].start({"-c", "echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 1000", at});
        }
        for (;;) ::pause();
    }
    std::vector<pid_t> pids;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        // Each start publishes its pid before it sleeps, so all the programs are running before
        // the application is killed.
        wait_until([&] { return std::filesystem::exists(mark(k)); });
        auto const text = talvern::testing::slurp(mark(k));
        // An empty file is recorded as 0, which the checks below report as "it did not start".
        pids.push_back(text.empty() ? 0 : std::stoi(text));
    }
    ::kill(application, SIGKILL);
    // Retried on EINTR so that the application is reaped before the survivors are judged.
    while (::waitpid(application, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_GT(pids[k], 1) << "it did not start";
        if (pids[k] > 1 && !cases[k].outlives) {
            // Only the runs that were bound to the application are expected to end once it is
            // gone.
            EXPECT_TRUE(talvern::testing::wait_until_ended(pids[k])) << "it outlived the application";
        }
    }
    // The bound ones were signalled as the application ended; by now the
    // others would have been too.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        // Every started sleep is killed at the end, so no case leaves a process running after the
        // test.
        if (pids[k] <= 1) continue;
        if (cases[k].outlives) {
            EXPECT_TRUE(talvern::testing::still_running(pids[k])) << "it ended with the application";
        }
        ::kill(pids[k], SIGKILL);
    }
}

TEST(Process, CaptureStopsAtItsLimitAndEndsTheChild) {
    struct Case {
        std::string_view name;
        talvern::Run run;
    };
    // 1 << 20 is 1,048,576 bytes. The last case writes to both streams, and out and err together
    // must come to exactly that, so the limit applies to both streams combined.
    Case const cases[] = {
        {"endless output", {.program = "yes", .capture_limit = 1 << 20}},
        {"endless errors", {.program = "sh", .args = {"-c", "exec yes >&2"}, .capture_limit = 1 << 20}},
        {"both streams", {.program = "sh", .args = {"-c", "yes & exec yes >&2"}, .capture_limit = 1 << 20}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = run_capture(c.run);
        ASSERT_TRUE(got) << got.error_text();
        EXPECT_TRUE(got->status.over_limit);
        EXPECT_FALSE(got->status.success());
        EXPECT_EQ(got->out.size() + got->err.size(), std::size_t{1} << 20);
    }
    // Output exactly at the limit, 5 of 5 bytes, is not over it and leaves the run successful.
    auto within = run_capture({.program = "printf", .args = {"%s", "12345"}, .capture_limit = 5});
    ASSERT_TRUE(within);
    EXPECT_FALSE(within->status.over_limit);
    EXPECT_TRUE(within->status.success());
    EXPECT_EQ(within->out, "12345");
}

// The limit holds for the child's files only: a write past it fails in the
// child, which reports it and ends with its own status, never by a signal.
TEST(Process, AFileSizeLimitHoldsInTheChildOnly) {
    TempDir dir;
    struct Case {
        std::string_view name;
        std::string bytes;
        int code;
    };
    // The file under the limit is written whole. The one past it stops at 1,000 bytes with a
    // failing write and a nonzero exit. A signal of 0 shows the child was not ended by SIGXFSZ,
    // which by default kills a process that writes past RLIMIT_FSIZE.
    Case const cases[] = {{"up to the limit", "1000", 0}, {"past the limit", "3000", 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const file = dir / std::string(c.name);
        auto got = run_capture({.program = "sh",
                                .args = {"-c", "head -c " + c.bytes + " /dev/zero > \"$0\"", file.string()},
                                .file_size_limit = 1000});
        ASSERT_TRUE(got) << got.error_text();
        EXPECT_EQ(got->status.signal, 0);
        EXPECT_EQ(got->status.code == 0, c.code == 0) << got->err;
        EXPECT_EQ(std::filesystem::file_size(file), 1000u);
    }
    // The same start in every other way: folder, environment, streams.
    auto shown = run_capture({.program = "sh",
                              .args = {"-c", "pwd; printf %s \"$TALVERN_TEST_VAR\"; cat"},
                              .cwd = dir.path(),
                              .env = {{{"TALVERN_TEST_VAR", "set"}}},
                              .file_size_limit = 1000});
    ASSERT_TRUE(shown);
    // pwd output, then the variable with no newline; cat reads the null stdin and adds nothing.
    EXPECT_EQ(shown->out, std::filesystem::canonical(dir.path()).string() + "\nset");
    EXPECT_EQ(run_to_end({.program = "no-such-program-talvern", .file_size_limit = 1000}).error_text(),
              "No such file or directory (os error 2)");
    // Writing 3,000 bytes here shows the test process itself never took on the 1,000-byte limit.
    talvern::testing::spit(dir / "ours", std::string(3000, 'x'));
    EXPECT_EQ(std::filesystem::file_size(dir / "ours"), 3000u);
}

// A child given a file-creation mask makes its files by that one; the
// application's own mask, and that of a child given none, stay as they were.
TEST(Process, ACreationMaskHoldsInTheChildOnly) {
    // The test process's own mask is set to 077, so the second run, given no mask, must report
    // 0077.
    mode_t const own = ::umask(077);
    auto given = run_capture({.program = "sh", .args = {"-c", "umask"}, .creation_mask = 022});
    auto inherited = run_capture({.program = "sh", .args = {"-c", "umask"}});
    // Putting the saved mask back returns the mask in force, which proves the runs left it at 077.
    mode_t const after = ::umask(own);
    ASSERT_TRUE(given && inherited);
    EXPECT_EQ(given->out, "0022\n");
    EXPECT_EQ(inherited->out, "0077\n");
    EXPECT_EQ(after, 077u);
}

TEST(Process, CountOnlyKeepsNothing) {
    // 5,000,000 bytes are counted into out_bytes while out stays empty.
    auto counted = run_capture({.program = "head", .args = {"-c", "5000000", "/dev/zero"}, .count_only = true});
    ASSERT_TRUE(counted);
    EXPECT_TRUE(counted->status.success());
    EXPECT_EQ(counted->out_bytes, 5000000u);
    EXPECT_TRUE(counted->out.empty());
    // With count_only the limit still stops the run, at exactly 1 << 20 counted bytes.
    auto endless = run_capture({.program = "yes", .capture_limit = 1 << 20, .count_only = true});
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->status.over_limit);
    EXPECT_EQ(endless->out_bytes, std::uint64_t{1} << 20);
}

TEST(Process, ChildrenSeeNoDescriptorLeftOpenWithoutCloseOnExec) {
    TempDir dir;
    // As GTK or a library might: a descriptor without close-on-exec.
    int const base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // F_DUPFD returns the lowest free descriptor at or above 200 and does not set close-on-exec on
    // the copy, so it would survive exec unless the runner closes it.
    int const leaked = ::fcntl(base, F_DUPFD, 200);
    ::close(base);
    ASSERT_GE(leaked, 200);
    // The probe reports on stderr whether the descriptor number is open in the child.
    std::string const probe =
        "[ -e /proc/self/fd/" + std::to_string(leaked) + " ] && echo leaked >&2 || echo clean >&2";
    auto const out = dir / "out";
    int const out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    ASSERT_GE(out_fd, 0);
    Stdio const to_file{Stdio::In::null_device, out_fd, out_fd};

    auto captured = run_capture({.program = "sh", .args = {"-c", probe}});
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->err, "clean\n") << "run_capture";
    auto ended = run_to_end({.program = "sh", .args = {"-c", probe}, .stdio = to_file});
    ASSERT_TRUE(ended);
    EXPECT_EQ(talvern::testing::slurp(out), "clean\n") << "run_to_end";
    ended = run_to_end({.program = "sh", .args = {"-c", probe}, .stdio = to_file, .file_size_limit = 1 << 20});
    ASSERT_TRUE(ended);
    EXPECT_EQ(talvern::testing::slurp(out), "clean\nclean\n") << "run_to_end with a file-size limit";
    ASSERT_TRUE(spawn_detached({.program = "sh", .args = {"-c", probe}, .stdio = to_file}));
    // Each "clean\n" is 6 bytes, so 18 bytes means the detached child has written its line too.
    wait_until([&] { return talvern::testing::slurp(out).size() >= 18; });
    EXPECT_EQ(talvern::testing::slurp(out), "clean\nclean\nclean\n") << "spawn_detached";
    ::close(out_fd);
    ::close(leaked);
}

TEST(Process, AFailedWaitIsTheSystemsText) {
    // With SIGCHLD ignored the kernel reaps children itself and waitpid fails.
    struct sigaction ignore {
    }, old{};
    // With SIGCHLD ignored the children are reaped by the kernel, so every wait fails with ECHILD
    // (10), with or without a timeout.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &old);
    auto const no_child = "No child processes (os error 10)";
    EXPECT_EQ(run_to_end({.program = "true"}).error_text(), no_child);
    EXPECT_EQ(run_to_end({.program = "true", .timeout = 5s}).error_text(), no_child);
    EXPECT_EQ(run_capture({.program = "true"}).error_text(), no_child);
    EXPECT_EQ(run_capture({.program = "true", .timeout = 5s}).error_text(), no_child);
    ::sigaction(SIGCHLD, &old, nullptr);
    // Once the old handler is back, the same run succeeds again.
    EXPECT_TRUE(run_to_end({.program = "true"}));
}

// Started with its own streams closed, the application's pipes land on 0, 1
// and 2; a captured child still gets /dev/null and its two pipes.
TEST(Process, CaptureWorksWhenTheApplicationHasNoStreams) {
    // in_child runs the lambda in a child process and returns its text, so closing 0, 1 and 2
    // leaves the test's own streams alone.
    auto const text = talvern::testing::in_child([] {
        ::close(0);
        ::close(1);
        ::close(2);
        auto got = run_capture({.program = "sh", .args = {"-c", "readlink /proc/self/fd/0; echo to-err >&2"}});
        return got ? got->out + "|" + got->err : got.error_text();
    });
    // stdin reads as /dev/null, and both pipes carried their text even though they took
    // descriptors 0 to 2 in the parent.
    EXPECT_EQ(text, "/dev/null\n|to-err\n");
}
