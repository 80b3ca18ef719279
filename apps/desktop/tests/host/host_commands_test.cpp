#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    EXPECT_EQ(listening_pid(), std::nullopt);
    kill_host();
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

    auto const restarted = host_restart(flag);
    auto const second = root.wait_record();
    ASSERT_TRUE(second);
    auto const second_pid = static_cast<std::uint32_t>((*second)["pid"].get<int>());
    EXPECT_NE(second_pid, first_pid);
    EXPECT_TRUE(restarted.up);
    EXPECT_EQ(restarted.pid, second_pid);
    EXPECT_TRUE(restarted.we_started);
    EXPECT_EQ(kill.noted(), std::to_string(first_pid) + "\n");

    auto const stopped = host_stop(flag);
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

    auto const stopped = host_stop(flag);
    EXPECT_EQ(kill.noted(), "") << "nothing listens: nothing to signal";
    EXPECT_FALSE(stopped.we_started);

    start = Clock::now();
    auto const restarted = host_restart(flag);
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
    auto const stopped = host_stop(flag);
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
        if (listening_pid() != static_cast<std::uint32_t>(::getpid())) return std::string("lsof does not see us");
        HostFlag flag;
        flag.set(true);
        auto const stopped = host_stop(flag);
        return "alive, up " + std::to_string(stopped.up) + ", we_started " + std::to_string(stopped.we_started) +
               ", kill ran [" + kill.noted() + "]";
    });
    EXPECT_EQ(answer, "alive, up 1, we_started 0, kill ran []");
}

// `lsof` may print what no process could be: only an id from 2 up to the
// system's pid range is signalled (0 is the application's own process group,
// 4294967295 reaches kill as -1, every process the user may signal). Anything
// else is no listener; a real id, blanks around it or not, is signalled.
TEST_F(HostCommandsOnPort, StopSignalsOnlyWhatCanBeAProcess) {
    CountedKill kill(CountedKill::notes_only);
    TempDir bin;
    spit(bin / "lsof", "#!/bin/sh\ncat '" + (bin / "line").string() + "'\n");
    std::filesystem::permissions(bin / "lsof", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str());
    auto const pid_max = std::stoul(slurp("/proc/sys/kernel/pid_max"));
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
        {"2\n", "2\n"},
        {" 12\n", "12\n"},
        {"4321\n", "4321\n"},
        {std::to_string(pid_max - 1) + "\n", std::to_string(pid_max - 1) + "\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        spit(bin / "line", c.line);
        kill.forget();
        HostFlag flag;
        flag.set(true);
        auto const stopped = host_stop(flag);
        EXPECT_EQ(kill.noted(), c.signalled);
        EXPECT_FALSE(stopped.up);
        EXPECT_FALSE(stopped.we_started);
    }
}
