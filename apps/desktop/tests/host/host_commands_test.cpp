#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <thread>

#include "../child_step.hpp"
#include "fake_host.hpp"
#include "host/host_process.hpp"
#include "host/host_status.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "talvern/settings.hpp"

using namespace talvern;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::StudioRoot;
using talvern::testing::TempDir;

namespace {

// Puts a `kill` first on the search path that notes each run, then does the
// real work, or only notes it.
class CountedKill {
public:
    enum Mode { signals, notes_only };
    explicit CountedKill(Mode mode = signals) {
        auto const real = find_on_path("kill");
        std::string const work = mode == signals ? "exec '" + real.value_or("/bin/kill").string() + "' \"$@\"\n" : "";
        spit(bin_ / "kill", "#!/bin/sh\necho \"$@\" >> '" + runs().string() + "'\n" + work);
        std::filesystem::permissions(bin_ / "kill", std::filesystem::perms::owner_all);
        path_.emplace("PATH", (bin_.path().string() + ":" + std::getenv("PATH")).c_str());
    }
    std::filesystem::path const& bin() const { return bin_.path(); }
    std::filesystem::path runs() const { return bin_ / "runs"; }
    std::string noted() const { return std::filesystem::exists(runs()) ? slurp(runs()) : ""; }
    void forget() const { std::filesystem::remove(runs()); }

private:
    TempDir bin_;
    std::optional<ScopedEnv> path_;
};

// Puts an `lsof` first on the search path that runs `script` with sh.
class StandInLsof {
public:
    explicit StandInLsof(std::string const& script) {
        spit(bin_ / "lsof", "#!/bin/sh\n" + script);
        std::filesystem::permissions(bin_ / "lsof", std::filesystem::perms::owner_all);
        path_.emplace("PATH", (bin_.path().string() + ":" + std::getenv("PATH")).c_str());
    }

private:
    TempDir bin_;
    std::optional<ScopedEnv> path_;
};

// A process of its own beside the test, ended with the scope.
class Sleeper {
public:
    Sleeper() : pid_(::fork()) {
        if (pid_ == 0) {
            ::execlp("sleep", "sleep", "1000", nullptr);
            ::_exit(127);
        }
    }
    ~Sleeper() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Sleeper(Sleeper const&) = delete;
    Sleeper& operator=(Sleeper const&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

class HostCommandsOnPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(host_up()) << "port 7461 is taken by another program"; }
};

TEST_F(HostCommandsOnPort, StatusOfAQuietPort) {
    ScopedEnv root("TALVERN_ROOT", "");
    HostFlag flag;
    auto const json = to_compact(to_json(status_of(flag)));
    EXPECT_EQ(json, R"({"up":false,"port":7461,"pid":null,"we_started":false,"log":"var/logs/host.log"})");
    EXPECT_EQ(to_compact(to_json(status_of(flag))), json);
}

TEST_F(HostCommandsOnPort, StatusKeepsTheBuildRootsDots) {
    ScopedEnv root("TALVERN_ROOT", nullptr);
    HostFlag flag;
    EXPECT_EQ(status_of(flag).log, std::string(settings::BUILD_ROOT) + "/var/logs/host.log");
}

TEST_F(HostCommandsOnPort, LookupWithoutLsofFindsNothing) {
    StudioRoot root;
    ASSERT_TRUE(spawn_host());
    ASSERT_TRUE(root.wait_record());
    CountedKill kill;
    ScopedEnv path("PATH", kill.bin().c_str());
    auto const found = listening_pid();
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_EQ(*found, std::nullopt);
    EXPECT_TRUE(kill_host());
    EXPECT_EQ(kill.noted(), "") << "nothing to signal";
    EXPECT_TRUE(host_up());
    HostFlag flag;
    EXPECT_EQ(status_of(flag).pid, std::nullopt);
}

TEST_F(HostCommandsOnPort, StartStopAndRestartAStudioHost) {
    StudioRoot root;
    CountedKill kill;
    HostFlag flag;
    auto const started = host_start(flag);
    auto const record = root.wait_record();
    ASSERT_TRUE(record) << slurp(root.log());
    auto const first_pid = static_cast<std::uint32_t>((*record)["pid"].get<int>());
    EXPECT_TRUE(started.up);
    EXPECT_EQ(started.pid, first_pid);
    EXPECT_TRUE(started.we_started);
    EXPECT_EQ(started.log, root.log().string());

    auto const restarted = host_restart(flag).value();
    auto const second = root.wait_record();
    ASSERT_TRUE(second);
    auto const second_pid = static_cast<std::uint32_t>((*second)["pid"].get<int>());
    EXPECT_NE(second_pid, first_pid);
    EXPECT_TRUE(restarted.up);
    EXPECT_EQ(restarted.pid, second_pid);
    EXPECT_TRUE(restarted.we_started);
    EXPECT_EQ(kill.noted(), std::to_string(first_pid) + "\n");

    auto const stopped = host_stop(flag).value();
    EXPECT_FALSE(stopped.up);
    EXPECT_EQ(stopped.pid, std::nullopt);
    EXPECT_FALSE(stopped.we_started);
    EXPECT_FALSE(flag.get());
}

TEST_F(HostCommandsOnPort, StartLeavesARunningHostAndTheFlagAlone) {
    StudioRoot root;
    ASSERT_TRUE(spawn_host());
    auto const record = root.wait_record();
    ASSERT_TRUE(record);
    HostFlag flag;
    auto const status = host_start(flag);
    EXPECT_TRUE(status.up);
    EXPECT_FALSE(status.we_started);
    // Any start would have marked the host as ours, whatever it started.
    EXPECT_EQ(status.pid, static_cast<std::uint32_t>((*record)["pid"].get<int>()));
}

TEST_F(HostCommandsOnPort, GlassOnlyStartsNothingButMarksTheAttempt) {
    TempDir dir;
    ScopedEnv root("TALVERN_ROOT", dir.path().c_str());
    CountedKill kill;
    HostFlag flag;
    auto start = Clock::now();
    auto const started = host_start(flag);
    EXPECT_GE(seconds_since(start), 6.0) << "the whole start wait";
    EXPECT_EQ(to_compact(to_json(started)), R"({"up":false,"port":7461,"pid":null,"we_started":true,"log":")" +
                                                dir.path().string() + R"(/var/logs/host.log"})");

    auto const stopped = host_stop(flag).value();
    EXPECT_EQ(kill.noted(), "") << "nothing listens: nothing to signal";
    EXPECT_FALSE(stopped.we_started);

    start = Clock::now();
    auto const restarted = host_restart(flag).value();
    EXPECT_GE(seconds_since(start), 6.25);
    EXPECT_FALSE(restarted.up);
    EXPECT_TRUE(restarted.we_started);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(HostCommandsOnPort, StopGivesUpOnAHostThatIgnoresTerm) {
    StudioRoot root;
    ScopedEnv mode("FAKE_HOST_MODE", "ignore-term");
    CountedKill kill;
    ASSERT_TRUE(spawn_host());
    auto const record = root.wait_record();
    ASSERT_TRUE(record);
    auto const pid = static_cast<std::uint32_t>((*record)["pid"].get<int>());
    HostFlag flag;
    flag.set(true);
    auto const start = Clock::now();
    auto const stopped = host_stop(flag).value();
    EXPECT_GE(seconds_since(start), 40 * 0.080) << "every pause of the wait";
    EXPECT_TRUE(stopped.up);
    EXPECT_EQ(stopped.pid, pid);
    EXPECT_FALSE(stopped.we_started);
    EXPECT_EQ(kill.noted(), std::to_string(pid) + "\n") << "one signal, no escalation";
}

// When the application itself holds the port, stop leaves it alone: no
// signal to its own process and no wait for a port that it keeps open.
TEST_F(HostCommandsOnPort, StopNeverSignalsTheApplicationItself) {
    CountedKill kill;
    auto const answer = talvern::testing::in_child([&kill] {
        UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int const one = 1;
        ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(HOST_PORT);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener.get(), 8) != 0)
            return std::string("cannot listen");
        auto const found = listening_pid();
        if (!found || *found != static_cast<std::uint32_t>(::getpid())) return std::string("lsof does not see us");
        HostFlag flag;
        flag.set(true);
        auto const stopped = host_stop(flag).value();
        return "alive, up " + std::to_string(stopped.up) + ", we_started " + std::to_string(stopped.we_started) +
               ", kill ran [" + kill.noted() + "]";
    });
    EXPECT_EQ(answer, "alive, up 1, we_started 0, kill ran []");
}

// `lsof` may print what no process could be: only an id from 2 up to the
// system's pid range that names a process of its own is signalled (0 is the
// application's own process group, 4294967295 reaches kill as -1, every
// process the user may signal). Anything else is no listener; a process of
// its own beside the application, blanks around its id or not, is signalled.
TEST_F(HostCommandsOnPort, StopSignalsOnlyWhatCanBeAProcess) {
    CountedKill kill(CountedKill::notes_only);
    StandInLsof lsof("cat '" + (kill.bin() / "line").string() + "'\n");
    auto const pid_max = std::stoul(slurp("/proc/sys/kernel/pid_max"));
    Sleeper const other;
    pid_t const ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    struct Case {
        std::string line;
        std::string signalled;
    };
    Case const cases[] = {
        {"0\n", ""},
        {"4294967295\n", ""},
        {"1\n", ""},
        {"", ""},
        {"-5\n", ""},
        {"12abc\n", ""},
        {"99999999999999999999\n", ""},
        {std::to_string(pid_max) + "\n", ""},
        {std::to_string(::getpid()) + "\n", ""},
        {std::to_string(ended) + "\n", ""},
        {std::to_string(other.pid()) + "\n", std::to_string(other.pid()) + "\n"},
        {" " + std::to_string(other.pid()) + " \r\n", std::to_string(other.pid()) + "\n"},
        {"+0" + std::to_string(other.pid()) + "\n", std::to_string(other.pid()) + "\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        spit(kill.bin() / "line", c.line);
        kill.forget();
        HostFlag flag;
        flag.set(true);
        auto const stopped = host_stop(flag);
        ASSERT_TRUE(stopped) << stopped.error_text();
        EXPECT_EQ(kill.noted(), c.signalled);
        EXPECT_FALSE(stopped->up);
        EXPECT_FALSE(stopped->we_started);
    }
}

// kill(2) with a thread's id signals the whole process the thread belongs
// to: an `lsof` that prints one of the application's thread ids names no
// process to stop, and the real `kill` never runs.
TEST_F(HostCommandsOnPort, StopNeverSignalsAThreadOfTheApplication) {
    CountedKill kill;
    auto const answer = talvern::testing::in_child([&kill] {
        std::promise<pid_t> thread_id;
        std::promise<void> done;
        std::thread thread([&] {
            thread_id.set_value(::gettid());
            done.get_future().wait();
        });
        pid_t const tid = thread_id.get_future().get();
        std::string text;
        {
            StandInLsof lsof("echo " + std::to_string(tid) + "\n");
            HostFlag flag;
            flag.set(true);
            auto const stopped = host_stop(flag);
            text = "alive, " + (stopped ? "stopped" : stopped.error_text()) + ", kill ran [" + kill.noted() + "]";
        }
        done.set_value();
        thread.join();
        return text;
    });
    EXPECT_EQ(answer, "alive, stopped, kill ran []");
}

// An `lsof` held by a stale network mount, one that trickles, or one that
// leaves a child holding its output: each is given up at its time limit with
// everything it started, status answers its five keys with no pid, and stop
// and restart fail with the lookup's text, signalling and starting nothing.
// The answers are awaited in a child, with a limit that only ends a hung test.
TEST_F(HostCommandsOnPort, ALookupThatDoesNotFinishGivesNoPidAndFailsStopAndRestart) {
    TempDir started;
    auto const note = "echo $! >> '" + (started / "pids").string() + "'\n";
    struct Case {
        std::string_view name;
        std::string script;
    };
    Case const cases[] = {
        {"hangs", "sleep 1000 &\n" + note + "wait\n"},
        {"trickles", "while :; do printf 1; sleep 0.1; done &\n" + note + "wait\n"},
        {"leaves a child holding its output", "sleep 1000 &\n" + note + "echo 4321\n"},
    };
    ScopedEnv root("TALVERN_ROOT", "");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started / "pids");
        CountedKill kill;
        StandInLsof lsof(c.script);
        auto const answer = talvern::testing::in_child([&kill] {
            HostFlag flag;
            flag.set(true);
            auto const status = to_compact(to_json(status_of(flag)));
            auto const stopped = host_stop(flag);
            auto const restarted = host_restart(flag);
            return status + "\n" + (stopped ? "stopped" : stopped.error_text()) + "\n" +
                   (restarted ? "restarted" : restarted.error_text()) + "\nflag " + std::to_string(flag.get()) +
                   ", kill ran [" + kill.noted() + "]";
        });
        auto const unread = "the listener on 127.0.0.1:7461 could not be read: lsof did not finish within 5 s";
        EXPECT_EQ(answer, std::string(R"({"up":false,"port":7461,"pid":null,"we_started":true,)") +
                              R"("log":"var/logs/host.log"})" + "\n" + unread + "\n" + unread +
                              "\nflag 1, kill ran []");
        auto const pids = slurp(started / "pids");
        EXPECT_EQ(std::count(pids.begin(), pids.end(), '\n'), 3) << "one child of each lookup";
        std::istringstream lines(pids);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(talvern::testing::wait_until([&] { return !StudioRoot::alive(std::stoi(line)); }))
                << "the lookup's child " << line << " outlived it";
    }
}

// A `kill` that does not finish is given up at its time limit: stop fails
// with a text of its own rather than holding the window.
TEST_F(HostCommandsOnPort, AKillThatDoesNotFinishFailsTheStop) {
    Sleeper const other;
    TempDir bin;
    spit(bin / "kill", "#!/bin/sh\nexec sleep 1000\n");
    std::filesystem::permissions(bin / "kill", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str());
    StandInLsof lsof("echo " + std::to_string(other.pid()) + "\n");
    auto const answer = talvern::testing::in_child([] {
        HostFlag flag;
        flag.set(true);
        auto const stopped = host_stop(flag);
        return (stopped ? "stopped" : stopped.error_text()) + ", flag " + std::to_string(flag.get());
    });
    EXPECT_EQ(answer, "the listener on 127.0.0.1:7461 could not be signalled: kill did not finish within 5 s, flag 1");
    EXPECT_TRUE(StudioRoot::alive(other.pid()));
}
