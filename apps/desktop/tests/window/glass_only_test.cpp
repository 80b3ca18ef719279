// The glass-only road: no host on this machine, a saved desk address on a
// private network. Both ends live in network namespaces of the test's own,
// joined by a veth pair, so nothing touches the machine's own network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../temp_dir.hpp"
#include "child.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

namespace talvern::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `ip` with the given arguments and counts it as done only when it both started and exited
// with success.
bool ip(std::vector<std::string> args) {
    auto ran = run_capture(talvern::Run{.program = "ip", .args = std::move(args)});
    return ran && ran->status.success();
}

// Two namespaces, "app" and "desk", with 192.168.77.1 and .2 between them.
class Namespaces {
public:
    // The process id tags every name, so two runs of this test at once make separate namespaces
    // and interfaces.
    Namespaces() {
        std::string const tag = std::to_string(::getpid());
        app_ = "talvern-app-" + tag;
        desk_ = "talvern-desk-" + tag;
        // The root check comes first, so a non-root run tries no `ip` command at all; the `&&`
        // chain stops at the first failing step, leaving `ok_` false.
        ok_ = ::geteuid() == 0 && ip({"netns", "add", app_}) && ip({"netns", "add", desk_}) &&
              ip({"link", "add", "tva" + tag, "netns", app_, "type", "veth", "peer", "name", "tvd" + tag, "netns",
                  desk_}) &&
              ip({"-n", app_, "addr", "add", "192.168.77.1/24", "dev", "tva" + tag}) &&
              ip({"-n", desk_, "addr", "add", "192.168.77.2/24", "dev", "tvd" + tag}) &&
              ip({"-n", app_, "link", "set", "tva" + tag, "up"}) &&
              ip({"-n", desk_, "link", "set", "tvd" + tag, "up"}) && ip({"-n", app_, "link", "set", "lo", "up"}) &&
              ip({"-n", desk_, "link", "set", "lo", "up"});
    }
    // Both deletes run whether or not setup finished, and their failures are ignored.
    ~Namespaces() {
        (void)ip({"netns", "del", app_});
        (void)ip({"netns", "del", desk_});
    }
    bool ok() const { return ok_; }
    std::string const& app() const { return app_; }
    std::string const& desk() const { return desk_; }

private:
    std::string app_, desk_;
    bool ok_ = false;
};

// The application has no host script under its root, so it can only reach the desk saved in
// desk.json, across the veth pair.
TEST(GlassOnly, TheSplashFindsTheSavedDeskAndHandsOver) {
    Namespaces ns;
    if (!ns.ok()) GTEST_SKIP() << "network namespaces cannot be made here (needs root and ip netns)";
    TempDir dir;
    fs::create_directories(dir / "desk");
    fs::copy_file(std::string(TALVERN_TEST_DATA) + "/standin-host.mjs", dir / "desk/server.mjs");
    fs::copy(std::string(TALVERN_TEST_DATA) + "/pages", dir / "desk/pages", fs::copy_options::recursive);
    spit(dir / "desk/pages/config.json", R"({"update":false})");
    fs::create_directories(dir / "root");  // no host script: a glass-only machine
    // XDG_CONFIG_HOME is unset for the application below, so it reads this file under HOME's
    // .config.
    spit(dir / "home/.config/com.quenlow.talvern/desk.json", "{\"url\":\"http://192.168.77.2:7461\"}\n");

    Child desk({"/usr/bin/env", "ip", "netns", "exec", ns.desk(), "env", "STANDIN_HOSTS=192.168.77.2", "node",
                (dir / "desk/server.mjs").string()},
               {}, "", (dir / "desk").string());
    // The stand-in answers from the application's side before the window starts.
    bool desk_up = false;
    // The probe runs curl from the app namespace, so success shows the route across the pair
    // works, not just that node started; it retries every 100ms for up to 60s.
    for (auto const until = std::chrono::steady_clock::now() + 60s;
         !desk_up && std::chrono::steady_clock::now() < until;) {
        auto probe = run_capture(talvern::Run{.program = "ip",
                                              .args = {"netns", "exec", ns.app(), "curl", "-fs", "-o", "/dev/null",
                                                       "http://192.168.77.2:7461/api/session"}});
        desk_up = probe && probe->status.success();
        if (!desk_up) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(desk_up) << "the stand-in desk did not start";
    // The desk page opens a folder: a recording stand-in answers for xdg-open.
    spit(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (dir / "xdg-open.log").string() + "\"\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    char const* path = std::getenv("PATH");
    // The recording xdg-open comes first on PATH, ahead of the system one; if PATH is unset,
    // /usr/bin:/bin follows it instead.
    Child app({"/usr/bin/env", "ip", "netns", "exec", ns.app(), TALVERN_BINARY},
              {{"HOME", (dir / "home").string()},
               {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
               {"TALVERN_ROOT", (dir / "root").string()},
               {"GTK_A11Y", "none"},
               {"XDG_CONFIG_HOME", Child::kUnset}},
              (dir / "talvern.err").string());

    fs::path const report = dir / "desk/var/reports/desk.json";
    auto const until = std::chrono::steady_clock::now() + 300s;
    while (!fs::exists(report) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    // On timeout the application's stderr explains what went wrong.
    ASSERT_TRUE(fs::exists(report)) << slurp(dir / "talvern.err");
    auto parsed = parse_json(slurp(report));
    ASSERT_TRUE(parsed);
    // The splash page handed over to the saved address and added from=splash.
    EXPECT_EQ((*parsed)["href"], "http://192.168.77.2:7461/?from=splash");
    auto const& first = (*parsed)["results"].at(0);
    EXPECT_TRUE(first["ok"].get<bool>()) << to_compact(first);
    EXPECT_EQ(first["value"], "0.3.0");
    // The folder opener is not waited for: its note may come after the answer.
    auto const opened = [&] { return slurp(dir / "xdg-open.log").find("var/logs") != std::string::npos; };
    for (auto const until = std::chrono::steady_clock::now() + 60s;
         !opened() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(opened());
}

}  // namespace
}  // namespace talvern::testing
