/*
 * Tests how the product root and the paths under it are found, how is_studio_disk recognises a
 * root holding src/host/server.mjs, and how host_up probes HOST_PORT. The root comes from
 * TALVERN_ROOT through ScopedEnv; the probe tests open real loopback listeners on HOST_PORT, so
 * they need that port free.
 */
#include "host/host_probe.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../temp_dir.hpp"
#include "support/unique_fd.hpp"
#include "talvern/settings.hpp"

using namespace talvern;
using talvern::testing::ScopedEnv;
using talvern::testing::spit;
using talvern::testing::TempDir;

// An unset variable or one that is not valid UTF-8 falls back to the build root. An empty value
// stays empty, and any other value is kept byte for byte, with no normalising or trimming.
TEST(ProductRoot, ComesFromTheEnvironmentOrTheBuild) {
    std::string const build_root(settings::BUILD_ROOT);
    EXPECT_TRUE(build_root.ends_with("/apps/desktop/../..")) << build_root;
    struct Case {
        char const* name;
        char const* value;
        std::string root;
    };
    Case const cases[] = {
        {"unset", nullptr, build_root},
        {"empty", "", ""},
        {"kept as given", "/srv/studio/./a/../", "/srv/studio/./a/../"},
        {"blanks kept", " /srv ", " /srv "},
        {"invalid UTF-8", "/srv/\xff", build_root},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv root("TALVERN_ROOT", c.value);
        EXPECT_EQ(product_root().string(), c.root);
    }
}

// join_path adds a slash only when the base lacks one and keeps an empty base out, so an empty
// root gives relative paths. It does not collapse ".." or doubled slashes.
TEST(ProductRoot, JoinsWithOneSeparator) {
    EXPECT_EQ(join_path("/srv", "var/logs").string(), "/srv/var/logs");
    EXPECT_EQ(join_path("/srv/", "var/logs").string(), "/srv/var/logs");
    EXPECT_EQ(join_path("", "var/logs").string(), "var/logs");
    EXPECT_EQ(join_path("/a/../..", "var//x").string(), "/a/../../var//x");
    ScopedEnv root("TALVERN_ROOT", "");
    EXPECT_EQ(host_script_path().string(), "src/host/server.mjs");
    EXPECT_EQ(host_log_path().string(), "var/logs/host.log");
}

// Any entry at server.mjs that exists counts, including a file reached through a link or a folder;
// a dangling link does not count.
TEST(StudioDisk, TellsAStudioFromAGlassOnlyMac) {
    TempDir dir;
    auto const host = dir / "root/src/host";
    std::filesystem::create_directories(host);
    ScopedEnv root("TALVERN_ROOT", (dir / "root").c_str());
    EXPECT_FALSE(is_studio_disk()) << "no script";

    std::filesystem::create_symlink(dir / "missing.mjs", host / "server.mjs");
    EXPECT_FALSE(is_studio_disk()) << "dangling link";
    spit(dir / "missing.mjs", "");
    EXPECT_TRUE(is_studio_disk()) << "link to a file";
    std::filesystem::remove(host / "server.mjs");
    std::filesystem::create_directory(host / "server.mjs");
    EXPECT_TRUE(is_studio_disk()) << "a folder counts";

    ScopedEnv slash("TALVERN_ROOT", (dir.path().string() + "/root/").c_str());
    EXPECT_TRUE(is_studio_disk()) << "trailing slash";
    ScopedEnv elsewhere("TALVERN_ROOT", (dir / "nowhere").c_str());
    EXPECT_FALSE(is_studio_disk());
}

// An empty root makes the check relative to the working folder, which is process-wide and is
// restored at the end.
TEST(StudioDisk, EmptyRootLooksInTheWorkingFolder) {
    TempDir dir;
    spit(dir / "src/host/server.mjs", "");
    auto const before = std::filesystem::current_path();
    ScopedEnv root("TALVERN_ROOT", "");
    EXPECT_FALSE(is_studio_disk());
    std::filesystem::current_path(dir.path());
    EXPECT_TRUE(is_studio_disk());
    std::filesystem::current_path(before);
}

namespace {

// Binds a loopback listener on HOST_PORT, or returns an empty descriptor on failure. SO_REUSEADDR
// allows rebinding while an earlier socket is in TIME_WAIT, and IPV6_V6ONLY keeps the IPv6 socket
// off IPv4.
UniqueFd listen_on(int family) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int const one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc;
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(HOST_PORT);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(HOST_PORT);
        a.sin6_addr = in6addr_loopback;
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(fd.get(), 8) != 0) return UniqueFd();
    return fd;
}

}  // namespace

// host_up is true only while an IPv4 loopback listener holds the port. Its probe connects and
// closes at once, and an IPv6-only listener is not taken for the host.
TEST(HostUpOnPort, SeesAnyIPv4ListenerAndLeavesNoConnection) {
    ASSERT_FALSE(host_up()) << "port 7461 is taken by another program";
    {
        auto listener = listen_on(AF_INET);
        ASSERT_TRUE(listener);
        EXPECT_TRUE(host_up());
        // The probe's connection waits in the queue already closed: the
        // first read gives the end at once.
        UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(accepted);
        char byte;
        EXPECT_EQ(::read(accepted.get(), &byte, 1), 0);
    }
    EXPECT_FALSE(host_up());
    auto v6 = listen_on(AF_INET6);
    if (!v6) GTEST_SKIP() << "no IPv6 loopback";
    EXPECT_FALSE(host_up()) << "an IPv6-only listener is not the host";
}
