/*
 * Tests spawn_host, which starts node on the root's src/host/server.mjs. Node's stdin is
 * /dev/null, and its stdout and stderr are appended to var/logs/host.log. The started host's
 * record, read through StudioRoot::wait_record, shows its arguments, streams, group, session and
 * parent. The SpawnHostOnPort tests need port 7461 free at the start, and some of them leave a
 * host serving on it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_host.hpp"
#include "host/host_process.hpp"

using namespace talvern;
using namespace std::chrono_literals;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::StudioRoot;
using talvern::testing::TempDir;
using talvern::testing::wait_until;

TEST(SpawnHost, GlassOnlyRootCreatesNothing) {
    TempDir dir;
    ScopedEnv root("TALVERN_ROOT", dir.path().c_str());
    // A root without the host script is refused before anything, even the log folder, is made.
    EXPECT_EQ(spawn_host().error_text(), "this Mac is glass only");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // The build-time root holds no host script in the source tree.
    ScopedEnv unset("TALVERN_ROOT", nullptr);
    EXPECT_EQ(spawn_host().error_text(), "this Mac is glass only");
}

TEST(SpawnHost, NodeMissingLeavesTheFolderAndAnEmptyLog) {
    StudioRoot root;
    TempDir empty_path;
    ScopedEnv path("PATH", empty_path.path().c_str());
    // The log is created before node is looked for, so a failed start still leaves an empty log
    // behind.
    EXPECT_EQ(spawn_host().error_text(), "No such file or directory (os error 2)");
    ASSERT_TRUE(std::filesystem::is_regular_file(root.log()));
    EXPECT_EQ(std::filesystem::file_size(root.log()), 0u);

    struct stat st {};
    ASSERT_EQ(::stat(root.log().c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once; with a mask of
    // 022, the log is expected at 0644.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SpawnHost, LogFolderThatCannotBeMadeIsTheSystemsText) {
    StudioRoot root;
    spit(root / "var", "a file where a folder belongs");
    // var is a file, so making var/logs fails and the system's text comes back.
    EXPECT_EQ(spawn_host().error_text(), "Not a directory (os error 20)");
}

TEST(SpawnHostOnPort, StartsNodeAsTheHostExpects) {
    ASSERT_FALSE(host_up()) << "port 7461 is taken by another program";
    StudioRoot root;
    ScopedEnv glass("TALVERN_GLASS", "studio");
    auto const started = spawn_host();
    ASSERT_TRUE(started) << started.error_text();
    auto const record = root.wait_record();
    ASSERT_TRUE(record) << slurp(root.log());

    auto const script = (root / "src/host/server.mjs").string();
    // The arguments the host records hold only the script path.
    EXPECT_EQ((*record)["argv"], Json::array({script}));
    EXPECT_EQ((*record)["cwd"], root.path().string());
    // TALVERN_GLASS is set to "studio" above, yet the host sees "desktop", so spawn_host sets it
    // whatever the environment holds.
    EXPECT_EQ((*record)["glass"], "desktop");
    EXPECT_EQ((*record)["stdin"], "/dev/null");
    EXPECT_EQ((*record)["stdout"], root.log().string());
    EXPECT_EQ((*record)["stderr"], root.log().string());
    for (auto const& fd : (*record)["fds"]) EXPECT_NE(fd["target"], root.log().string()) << fd.dump();
    // The host keeps the test's process group and session, but its parent is not the test process,
    // so it was started through another process.
    EXPECT_EQ((*record)["pgid"], static_cast<int>(::getpgrp()));
    EXPECT_EQ((*record)["sid"], static_cast<int>(::getsid(0)));
    EXPECT_NE((*record)["ppid"], static_cast<int>(::getpid()));
    EXPECT_TRUE((*record)["listening"]);
    EXPECT_TRUE(host_up());
}

// The host is left running on purpose: an application ended by force
// (SIGKILL) leaves it serving.
TEST(SpawnHostOnPort, TheHostOutlivesAnApplicationEndedByForce) {
    ASSERT_FALSE(host_up()) << "port 7461 is taken by another program";
    StudioRoot root;
    pid_t const application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        (void)spawn_host();
        for (;;) ::pause();
    }
    auto const record = root.wait_record();
    ::kill(application, SIGKILL);
    // waitpid is retried while a signal interrupts it, so the killed application is reaped before
    // the host is checked.
    while (::waitpid(application, nullptr, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(record) << slurp(root.log());
    EXPECT_TRUE(StudioRoot::alive(static_cast<pid_t>((*record)["pid"].get<int>())));
    EXPECT_TRUE(host_up());
}

TEST(SpawnHostOnPort, AppendsBothStreamsInOrder) {
    ASSERT_FALSE(host_up()) << "port 7461 is taken by another program";
    StudioRoot root;
    ScopedEnv mode("FAKE_HOST_MODE", "exit");
    spit(root.log(), "earlier\n");
    ASSERT_TRUE(spawn_host());
    ASSERT_TRUE(root.wait_record());
    ASSERT_TRUE(spawn_host()) << "a second start is made whatever the first does";
    ASSERT_TRUE(root.wait_record());
    std::string const run = "out 1\nerr 1\nout 2\nerr 2\n";
    // 8 is the length of "earlier\n" and run holds 24 bytes, so the wait ends at 56 bytes: both
    // runs appended after the earlier text.
    wait_until([&] { return slurp(root.log()).size() >= 8 + 2 * run.size(); });
    EXPECT_EQ(slurp(root.log()), "earlier\n" + run + run);
}

TEST(SpawnHostOnPort, AnEndedHostLeavesNoZombie) {
    ASSERT_FALSE(host_up()) << "port 7461 is taken by another program";
    StudioRoot root;
    ScopedEnv mode("FAKE_HOST_MODE", "exit");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(spawn_host());
        auto const record = root.wait_record();
        ASSERT_TRUE(record);
        EXPECT_NE((*record)["ppid"], static_cast<int>(::getpid()));
        auto const pid = static_cast<pid_t>((*record)["pid"].get<int>());
        EXPECT_TRUE(wait_until([pid] { return !StudioRoot::alive(pid); }));
    }
    // No child at all is left to reap: neither the hosts nor the intermediates.
    errno = 0;
    // Neither the three hosts nor whatever started them is left for this process to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Started with its own streams closed, the application gets the log at
// descriptors 0 and 1; the host must still see /dev/null, the log, the log.
TEST(SpawnHost, StreamsStayRightWhenTheApplicationHasNone) {
    TempDir root;
    spit(root / "src/host/server.mjs", "");
    TempDir bin;
    spit(bin / "node", "#!/bin/sh\necho \"in $(readlink /proc/self/fd/0)\"\necho to-out\necho to-err >&2\n");
    std::filesystem::permissions(bin / "node", std::filesystem::perms::owner_all);
    ScopedEnv root_env("TALVERN_ROOT", root.path().c_str());
    ScopedEnv path("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str());

    pid_t const child = ::fork();
    // With 0, 1 and 2 closed, descriptors opened by spawn_host take the lowest free numbers, so
    // the log lands where the host's streams go.
    if (child == 0) {
        ::close(0);
        ::close(1);
        ::close(2);
        ::_exit(spawn_host() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto const log = root / "var/logs/host.log";
    std::string const expected = "in /dev/null\nto-out\nto-err\n";
    wait_until([&] { return slurp(log).size() >= expected.size(); });
    EXPECT_EQ(slurp(log), expected);
}
