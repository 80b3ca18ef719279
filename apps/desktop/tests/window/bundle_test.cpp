// The bundle target's layout, sealed with a key of the test's own, installed
// through the update pipeline from a feed on 127.0.0.1 and started.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../temp_dir.hpp"
#include "child.hpp"
#include "support/process.hpp"
#include "update/install.hpp"

namespace talvern::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binds port 0 on loopback so the kernel picks a free port, reads that port back with getsockname,
// then closes the socket so the feed server can bind it.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A failed run records a test failure with its stderr, or the launch error, but lets the test go
// on; it returns stdout, or empty when the launch failed.
std::string capture(std::string program, std::vector<std::string> args, std::optional<fs::path> cwd = {}) {
    auto ran = run_capture(Run{.program = std::move(program), .args = std::move(args), .cwd = cwd});
    EXPECT_TRUE(ran && ran->status.success()) << (ran ? ran->err : ran.error_text());
    return ran ? ran->out : std::string();
}

// The process that owns the application's name on the session bus, if any.
std::optional<int> bus_owner(std::string const& name) {
    // Asks the bus daemon which process owns the name. The reply prints the PID after "uint32 ",
    // which is 7 characters, and that text is parsed as the result.
    auto ran = run_capture(Run{.program = "dbus-send",
                               .args = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                        "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name}});
    if (!ran || !ran->status.success()) return std::nullopt;
    auto at = ran->out.find("uint32 ");
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(ran->out.substr(at + 7));
}

TEST(Bundle, InstallsThroughTheUpdatePipelineAndStarts) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus";
    // No owner may exist beforehand, so the owner found later must be the installed copy.
    ASSERT_FALSE(bus_owner("com.quenlow.talvern")) << "another instance holds the name";
    TempDir dir;
    capture("openssl", {"genpkey", "-algorithm", "ed25519", "-out", (dir / "key.pem").string()});
    capture("openssl", {"pkey", "-in", (dir / "key.pem").string(), "-pubout", "-out", (dir / "pub.pem").string()});
    // The seal tool turns the public key into the signing identity; trailing newlines and carriage
    // returns are stripped so it matches exactly.
    std::string identity = capture(SEAL_BINARY, {"identity", (dir / "pub.pem").string()});
    while (!identity.empty() && (identity.back() == '\n' || identity.back() == '\r')) identity.pop_back();

    fs::create_directories(dir / "www/app");
    // The bundle script builds and seals the bundle under out/. Zipping from out/ with -y keeps
    // its links as links, and the archive lands in www/ for the server.
    capture("bash", {MAKE_BUNDLE_SCRIPT, TALVERN_BINARY, BUNDLE_ICON, (dir / "out").string(), SEAL_BINARY,
                     (dir / "key.pem").string()});
    capture("zip", {"-qry", (dir / "www/TALVERN.app.zip").string(), "TALVERN.app"}, dir / "out");
    int const port = free_port();
    std::string const base = "http://127.0.0.1:" + std::to_string(port);
    // The feed offers 0.4.0 and points its url at the zip on the same server.
    spit(dir / "www/app/latest.json", R"({"version":"0.4.0","url":")" + base + R"(/TALVERN.app.zip"})");
    Child server({"/usr/bin/env", "node", std::string(TALVERN_TEST_DATA) + "/feed-server.mjs", (dir / "www").string(),
                  std::to_string(port)},
                 {});
    // The feed answers before the install starts.
    bool feed_up = false;
    // Polls the feed with curl every 100 ms, for up to 60 s, until the node server answers.
    for (auto const until = std::chrono::steady_clock::now() + 60s;
         !feed_up && std::chrono::steady_clock::now() < until;) {
        auto probe =
            run_capture(talvern::Run{.program = "curl", .args = {"-fs", "-o", "/dev/null", base + "/app/latest.json"}});
        feed_up = probe && probe->status.success();
        if (!feed_up) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(feed_up) << "the feed server did not start";

    // The installed program starts on its own; keep it off the real home and
    // host.
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "root");
    fs::create_directories(dir / "Applications");
    // The installed program starts on its own, so HOME and TALVERN_ROOT point into the temporary
    // folder; these changes last until the ScopedEnv objects go.
    ScopedEnv home("HOME", (dir / "home").c_str());
    ScopedEnv root("TALVERN_ROOT", (dir / "root").c_str());
    ScopedEnv a11y("GTK_A11Y", "none");
    UpdateSettings settings{.feed_url = base + "/app/latest.json",
                            .install_path = dir / "Applications/TALVERN.app",
                            .signing_identity = identity};
    // A good install answers {"ok":true,"path":...} with the install path.
    auto installed = install_update(settings);
    ASSERT_TRUE(installed) << installed.error_text();
    EXPECT_EQ(to_compact(*installed), R"({"ok":true,"path":")" + settings.install_path.string() + R"("})");
    EXPECT_TRUE(fs::exists(settings.install_path / "AppRun"));

    std::optional<int> pid;
    auto const until = std::chrono::steady_clock::now() + 120s;
    // Polls the bus every 200 ms, for up to 120 s, until the installed application holds the name.
    while (!pid && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(200ms);
        pid = bus_owner("com.quenlow.talvern");
    }
    ASSERT_TRUE(pid) << "the installed application did not start";
    // The /proc exe link shows which binary the owner is running, so this checks that it is the
    // freshly installed one.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe"), settings.install_path / "usr/bin/talvern");
    ::kill(*pid, SIGTERM);
    // The process is not our child, so wait_gone watches /proc until it is gone or a zombie.
    EXPECT_TRUE(wait_gone(*pid, 60s)) << "the installed application did not end";
}

}  // namespace
}  // namespace talvern::testing
