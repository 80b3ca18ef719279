// The real window under Xvfb and a private D-Bus session (see tests.cmake):
// build/talvern on a temporary product root whose host is a small stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "../temp_dir.hpp"
#include "child.hpp"
#include "context/compiled_context.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "talvern/settings.hpp"
#include "window_shell/builtin_arguments.hpp"

namespace talvern::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string const kData = TALVERN_TEST_DATA;

// The flood of the head's refusals, at a scale CI holds: headers of kHeader
// bytes, eight calls of each shape in flight at once, a command name of
// kName bytes, under an address-space limit kHeadroom above what the window
// maps once the page is up.
constexpr std::uint64_t kHeadroom = 1536ull << 20;
constexpr std::size_t kHeader = 16u << 20;
constexpr std::size_t kName = 4u << 20;

bool wait_until(std::chrono::milliseconds limit, auto&& done) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// A product root with the stand-in host, a home folder and a recording
// xdg-open first on the search path.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "src/host");
        fs::copy_file(kData + "/standin-host.mjs", root() / "src/host/server.mjs");
        fs::copy(kData + "/pages", root() / "src/host/pages", fs::copy_options::recursive);
        bool const loopback_feed = std::string_view(settings::UPDATE_FEED_URL).starts_with("http://127.") ||
                                   std::string_view(settings::UPDATE_FEED_URL).starts_with("https://127.");
        spit(root() / "src/host/pages/config.json", loopback_feed ? R"({"update":true})" : R"({"update":false})");
        fs::create_directories(home());
        spit(dir_ / "bin/xdg-open",
             "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (dir_ / "xdg-open.log").string() + "\"\n");
        fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
    }

    void TearDown() override {
        app_.reset();
        // The host outlives the application on purpose; the test ends it.
        if (auto host = report("host"); host.is_object() && host["pid"].is_number()) {
            ::kill(host["pid"].get<int>(), SIGTERM);
            EXPECT_TRUE(wait_gone(host["pid"].get<int>(), 60s)) << "the stand-in host did not end";
        }
    }

    fs::path root() const { return dir_ / "root"; }
    fs::path home() const { return dir_ / "home"; }
    // The configuration folder: under XDG_CONFIG_HOME when a test sets it,
    // else the fallback under HOME.
    fs::path config() const { return (xdg_ ? *xdg_ : home() / ".config") / "com.quenlow.talvern"; }

    std::map<std::string, std::string> env() const {
        char const* path = std::getenv("PATH");
        return {{"HOME", home().string()},
                {"TALVERN_ROOT", root().string()},
                {"PATH", (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                {"NO_AT_BRIDGE", "1"},
                {"GTK_A11Y", "none"},
                {"XDG_CONFIG_HOME", xdg_ ? xdg_->string() : Child::kUnset}};
    }

    // The environment of a launch, with some variables of its own.
    std::map<std::string, std::string> env_with(std::map<std::string, std::string> const& more) const {
        auto all = env();
        for (auto const& [k, v] : more) all[k] = v;
        return all;
    }

    void launch(std::vector<std::string> extra = {}, std::string const& cwd = "",
                std::map<std::string, std::string> const& more = {}) {
        std::vector<std::string> argv{TALVERN_BINARY};
        argv.insert(argv.end(), extra.begin(), extra.end());
        app_ = std::make_unique<Child>(argv, env_with(more), (dir_ / "talvern.err").string(), cwd);
    }

    // The splash page hands over to http://host:port/<page>/, which the
    // stand-in serves as <page>.html.
    void save_desk(std::string const& address) { spit(config() / "desk.json", "{\"url\":\"" + address + "\"}\n"); }

    // Tells a waiting test page to go on: it polls for pages/<name>.json.
    void signal(std::string const& name) { spit(root() / "src/host/pages" / (name + ".json"), "{}"); }

    // The stand-in's request lines from `offset` on.
    std::string requests_from(std::size_t offset) const {
        std::string const all = slurp(root() / "var/reports/requests.log");
        return offset < all.size() ? all.substr(offset) : std::string();
    }

    Json report(std::string const& name) const {
        auto path = root() / "var/reports" / (name + ".json");
        if (!fs::exists(path)) return nullptr;
        auto parsed = parse_json(slurp(path));
        return parsed ? *parsed : Json(nullptr);
    }

    Json await_report(std::string const& name, std::chrono::milliseconds limit = 300s) {
        // A window that ended writes no more reports.
        wait_until(limit, [&] { return !report(name).is_null() || (app_ && !app_->running()); });
        Json r = report(name);
        EXPECT_FALSE(r.is_null()) << "no report " << name << "; stderr: " << slurp(dir_ / "talvern.err");
        return r;
    }

    TempDir dir_;
    std::optional<fs::path> xdg_;
    std::unique_ptr<Child> app_;
};

Json result_of(Json const& desk, std::size_t index) { return desk["results"].at(index); }

// The names of the shown top-level windows as the X server stacks them,
// bottom first. No window manager runs here: a window comes forward when it
// raises itself.
std::vector<std::string> stacking() {
    std::vector<std::string> names;
    auto listed = run_capture(talvern::Run{.program = X_PROBE_BINARY, .args = {"stacking"}});
    if (!listed || !listed->status.success()) return names;
    std::istringstream in(listed->out);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

std::string listed(std::vector<std::string> const& names) {
    std::string all;
    for (auto const& n : names) all += (all.empty() ? "" : ", ") + n;
    return all;
}

// True when the topmost window named `top` lies above every one named `under`.
bool above(std::string const& top, std::string const& under) {
    auto const names = stacking();
    auto const t = std::find(names.rbegin(), names.rend(), top);
    auto const u = std::find(names.rbegin(), names.rend(), under);
    return t != names.rend() && u != names.rend() && t < u;
}

// A window over the whole screen, above every window there is now.
std::unique_ptr<Child> cover_screen(fs::path const& note) {
    auto cover = std::make_unique<Child>(std::vector<std::string>{X_PROBE_BINARY, "cover", note.string()},
                                         std::map<std::string, std::string>{});
    EXPECT_TRUE(wait_until(60s, [&] { return slurp(note).find("ready") != std::string::npos; }));
    return cover;
}

// Startup-notification messages sent to the root window, from now on.
std::unique_ptr<Child> listen_for_startup_messages(fs::path const& log) {
    auto listener = std::make_unique<Child>(std::vector<std::string>{X_PROBE_BINARY, "startup", log.string()},
                                            std::map<std::string, std::string>{});
    EXPECT_TRUE(wait_until(60s, [&] { return slurp(log).find("listening") != std::string::npos; }));
    return listener;
}

std::string removed(std::string const& id) { return "remove: ID=\"" + id + "\""; }

// A method of the running window's application object.
Result<Captured> bus_call(std::string const& method, std::vector<std::string> args) {
    std::vector<std::string> all{
        "call",     "--session", "--dest", "com.quenlow.talvern", "--object-path", "/com/quenlow/talvern",
        "--method", method};
    all.insert(all.end(), args.begin(), args.end());
    return run_capture(talvern::Run{.program = "gdbus", .args = all});
}

TEST_F(Window, StudioRoadAnswersTheCommandsThroughTheBridge) {
    launch();
    Json desk = await_report("desk");
    ASSERT_TRUE(desk.is_object());
    EXPECT_EQ(report("host")["glass"], "desktop");
    EXPECT_EQ(desk["href"], "http://127.0.0.1:7461/?from=splash");
    EXPECT_TRUE(desk["internals"].get<bool>());

    struct Expect {
        std::size_t index;
        bool ok;
        std::string contains;  // in the compact answer
    };
    Expect const expected[] = {
        {0, true, R"("0.3.0")"},
        {1, true, R"("0.3.0")"},
        {2, true, "true"},
        {3, true, "null"},
        {4, true, "null"},
        {5, true, R"("http://127.0.0.1:7461")"},
        {6, true, R"("http://127.0.0.1:7461")"},
        {7, false, "`url`"},
        {8, false, "`url`"},
        {9, false, "`url`"},
        // The setup hook started the stand-in host.
        {10, true, R"("we_started":true)"},
        {11, true, R"("up":true)"},
        {12, true, R"("we_started":false)"},
        {13, true, R"("up":true)"},
        {14, true, R"("lines":)"},
        {15, true, R"("lines":)"},
        {16, true, R"("lines":)"},
        {17, false, "`n`"},
        {18, false, "`n`"},
        {19, false, "`n`"},
        {20, true, R"("ok":true)"},
        {21, true, R"({"error":"unknown folder","ok":false})"},
        {22, false, "`id`"},
        // A desk page is remote: a name outside the grant set is refused at admission.
        {23, false, "not allowed"},
        {24, false, "not allowed"},
        {25, false, "not allowed"},
        {26, false, "not allowed"},
        {27, true, R"("TALVERN")"},
        {28, true, "false"},
        {29, true, R"("width":)"},
        {30, true, R"("0.3.0")"},
        {31, false, "plugin:window|set_title"},
        {32, false, "plugin:tray|new"},
    };
    for (auto const& e : expected) {
        Json r = result_of(desk, e.index);
        SCOPED_TRACE(to_compact(r));
        EXPECT_EQ(r["ok"].get<bool>(), e.ok);
        if (!e.ok) {
            ASSERT_TRUE(r["value"].is_string()) << "a rejection is a plain text";
            EXPECT_NE(r["value"].get<std::string>().find(e.contains), std::string::npos);
        } else {
            EXPECT_NE(to_compact(r["value"]).find(e.contains), std::string::npos);
        }
    }
    // HostStatus keeps its field order up, port, pid, we_started, log.
    std::string const raw = slurp(root() / "var/reports/desk.json");
    EXPECT_NE(raw.find(R"({"up":true,"port":7461,"pid":)"), std::string::npos);
    // The folder opener is not waited for: its note may come after the answer.
    EXPECT_TRUE(wait_until(60s, [&] { return slurp(dir_ / "xdg-open.log").find("var/logs") != std::string::npos; }));

    // The context's default icon is the window's: width, height, then each
    // pixel as one ARGB number (every pixel is opaque).
    auto context = build_app_context();
    ASSERT_TRUE(context) << context.error_text();
    auto const& rgba = context->default_window_icon.rgba;
    std::string expected_icon = "_NET_WM_ICON = 32, 32";
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        expected_icon += ", " + std::to_string(std::uint32_t{rgba[i + 3]} << 24 | std::uint32_t{rgba[i]} << 16 |
                                               std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
    auto icon = run_capture(talvern::Run{
        .program = "xprop", .args = {"-name", "TALVERN", "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}});
    ASSERT_TRUE(icon && icon->status.success());
    EXPECT_TRUE(icon->out == expected_icon + "\n") << icon->out.substr(0, 200);

    // The window on the desk, kept as an artefact of the run.
    fs::create_directories(ARTIFACT_DIR);
    auto shot = run_capture(
        talvern::Run{.program = "import", .args = {"-window", "root", std::string(ARTIFACT_DIR) + "/window-desk.png"}});
    EXPECT_TRUE(shot && shot->status.success());
}

TEST_F(Window, FramesAndRefusedOriginsCannotCall) {
    launch();
    Json frame = await_report("frame");
    Json sandbox = await_report("sandbox");
    Json refused = await_report("refused");
    Json after = await_report("after");
    ASSERT_TRUE(frame.is_object() && sandbox.is_object() && refused.is_object() && after.is_object());

    EXPECT_EQ(frame["bridge"], "undefined");
    EXPECT_EQ(frame["parent"], "blocked");
    EXPECT_EQ(frame["status"], 400);
    EXPECT_NE(frame["text"].get<std::string>().find("not allowed"), std::string::npos);
    EXPECT_EQ(sandbox["status"], 400) << to_compact(sandbox);

    EXPECT_EQ(refused["bridge"], "function");
    for (auto const& r : refused["results"]) {
        SCOPED_TRACE(to_compact(r));
        EXPECT_FALSE(r["ok"].get<bool>());
        EXPECT_NE(r["value"].get<std::string>().find("not allowed"), std::string::npos);
    }
    EXPECT_EQ(after["desk"], "http://127.0.0.1:7461");
    // None of the refused calls reached desk.json.
    EXPECT_EQ(slurp(config() / "desk.json").find(":9/"), std::string::npos);
}

TEST_F(Window, RefusedBodiesAreNotReadAndDoNotHoldTheWindow) {
    save_desk("http://127.0.0.2:7461/flood");
    std::string const desk = slurp(config() / "desk.json");
    launch();
    Json flood = await_report("flood");
    ASSERT_TRUE(flood.is_object());
    EXPECT_EQ(flood["first"]["status"], 200) << to_compact(flood["first"]);
    // The admitted frame kept calling until every refused post was answered,
    // and each of its calls was answered; how long they took is bench/'s.
    Json const& timing = flood["timing"];
    SCOPED_TRACE(to_compact(timing) + " over " + to_compact(flood["seconds"]));
    EXPECT_GE(timing["count"].get<int>(), 2);
    EXPECT_EQ(timing["bad"], 0);
    for (auto const& r : flood["results"]) {
        SCOPED_TRACE(to_compact(r).substr(0, 300));
        // The engine sends a PUT to the scheme handler without a preflight;
        // the head refuses it before any origin is read.
        ASSERT_FALSE(r.contains("error"));
        EXPECT_EQ(r["status"], 400);
        std::string const expected = r["method"] == "PUT"
                                         ? "command set_desk_url is called with PUT; only POST is taken"
                                         : "command set_desk_url not allowed from origin http://127.0.0.2:7461";
        EXPECT_EQ(r["text"], to_compact(Json(expected)));
    }
    // Nothing was taken from the bodies: the desk they name was never saved.
    EXPECT_EQ(slurp(config() / "desk.json"), desk);
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, NoBodyEndsTheProcessAndNoneIsRead) {
    save_desk("http://127.0.0.1:7461/bodies");
    std::string const desk = slurp(config() / "desk.json");
    launch();
    Json bodies = await_report("bodies");
    ASSERT_TRUE(bodies.is_object()) << "the application ended: " << app_->wait_for(0ms).value_or(-1);
    std::string const channel = "plugin:__WINDOW_SHELL_CHANNEL__|fetch";
    // The channel command is admitted for every origin and answered before
    // anything of the call is looked at; every other call with a body is
    // refused, whatever the body holds.
    auto expected = [&](std::string const& cmd, bool admitted) -> std::string {
        if (cmd == channel) return "command " + cmd + " is not supported by this window shell";
        if (!admitted) return "command " + cmd + " not allowed from origin http://127.0.0.2:7461";
        return "the shell reads no call's body: the arguments go in the X-Window-Shell-Args header";
    };
    for (auto const& [side, admitted] : {std::pair{"refused", false}, std::pair{"admitted", true}}) {
        Json const& results = bodies[side];
        ASSERT_EQ(results.size(), 21u) << side;
        for (auto const& r : results) {
            SCOPED_TRACE(std::string(side) + " " + to_compact(r));
            ASSERT_FALSE(r.contains("error"));
            EXPECT_EQ(r["status"], 400);
            EXPECT_EQ(r["text"], to_compact(Json(expected(r["cmd"].get<std::string>(), admitted))));
        }
    }
    // Nothing was taken from a body: set_desk_url never ran.
    EXPECT_EQ(slurp(config() / "desk.json"), desk);
    // Both roads of the bridge still answer, JSON and raw bytes alike.
    ASSERT_EQ(bodies["after"].size(), 10u);
    for (auto const& r : bodies["after"]) EXPECT_EQ(to_compact(r), R"({"ok":true,"value":"0.3.0"})");
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, DeepArgumentsAreRefusedAndDeliveredEventsArrive) {
    save_desk("http://127.0.0.1:7461/deep");
    launch();
    Json deep = await_report("deep");
    ASSERT_TRUE(deep.is_object()) << "the application ended: " << app_->wait_for(0ms).value_or(-1);
    std::string const too_deep = to_compact(Json("the arguments of the call are nested more than 512 levels deep"));
    ASSERT_EQ(deep["results"].size(), 15u);
    for (auto const& r : deep["results"]) {
        SCOPED_TRACE(to_compact(r).substr(0, 400));
        ASSERT_FALSE(r.contains("error"));
        std::string const cmd = r["cmd"].get<std::string>();
        std::string const text = r["text"].get<std::string>();
        if (r["depth"] != 512) {
            EXPECT_EQ(r["status"], 400);
            EXPECT_EQ(text, too_deep);
        } else if (cmd == "set_desk_url") {
            EXPECT_EQ(r["status"], 400);
            EXPECT_NE(text.find("`url`"), std::string::npos);
        } else {
            // 512 levels are copied and written out as any others.
            EXPECT_EQ(r["status"], 200);
            std::string const answer = cmd == "app_version" ? "\"0.3.0\"" : cmd == "plugin:event|listen" ? "7" : "null";
            EXPECT_TRUE(text.starts_with(answer));
        }
    }
    // Both events answered as delivered reached the listener whole.
    EXPECT_EQ(deep["arrived"], Json::array({511, 511}));
    EXPECT_EQ(deep["after"], "0.3.0");
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, EventsReachOnlyAdmittedPagesWithTheirPayloadsAsSent) {
    save_desk("http://127.0.0.2:7461/events");
    launch();
    // A refused top page with its prototypes replaced hears nothing of what
    // its admitted frame emits, also while it navigates to an admitted page.
    Json refused = await_report("refused-events");
    ASSERT_TRUE(refused.is_object());
    SCOPED_TRACE(to_compact(refused));
    EXPECT_NE(refused["listen"].get<std::string>().find("not allowed"), std::string::npos);
    EXPECT_EQ(refused["emitted"]["status"], 200);
    EXPECT_EQ(refused["stolen"], Json::array());
    Json pending = await_report("pending-events");
    ASSERT_TRUE(pending.is_object());
    SCOPED_TRACE(to_compact(pending));
    EXPECT_EQ(pending["emitted"]["status"], 200);
    EXPECT_EQ(pending["stolen"], Json::array());
    signal("release");

    Json road = await_report("road");
    ASSERT_TRUE(road.is_object());
    SCOPED_TRACE(to_compact(road));
    EXPECT_EQ(road["href"], "http://127.0.0.1:7461/held/road.html");
    // The bridge's emit answers null itself; the raw calls give status and
    // text. An emit_to without a target names no window.
    Json const& answers = road["answers"];
    std::string const no_target =
        to_compact(Json("invalid args `target` for command `plugin:event|emit_to`: missing required key target"));
    ASSERT_EQ(answers.size(), 11u);
    EXPECT_TRUE(answers[0].is_null());
    for (std::size_t i = 1; i < answers.size(); ++i) {
        bool const untargeted = i == answers.size() - 2;
        EXPECT_EQ(answers[i]["status"], untargeted ? 400 : 200) << i;
        EXPECT_EQ(answers[i]["text"], untargeted ? no_target : "null") << i;
    }
    auto object = [](std::string json, std::vector<std::string> keys) {
        return Json{
            {"event", "road"}, {"json", json}, {"keys", keys}, {"plainPrototype", true}, {"negativeZero", false}};
    };
    auto scalar = [](std::string json, bool negative_zero = false) {
        return Json{{"event", "road"},
                    {"json", json},
                    {"keys", nullptr},
                    {"plainPrototype", nullptr},
                    {"negativeZero", negative_zero}};
    };
    Json const expected = Json::array({
        object(R"({"b":1,"a":[1,2],"c":"x"})", {"b", "a", "c"}),
        object(R"({"__proto__":{"polluted":true},"own":1})", {"__proto__", "own"}),
        scalar("0", true),
        scalar("\"line\u2028para\u2029 \\\"q\\\" \\\\ </script> ')\""),
        object(R"({"z":[1,{"y":null}],"a":100})", {"z", "a"}),
        object(R"({"w":"x\ty\nz","v":[1,2]})", {"w", "v"}),
        scalar("null"),
        scalar(R"("to main")"),
        // Nothing of the emit_to "no-such-window" or of the one without a
        // target came before it.
        scalar(R"("last")"),
    });
    ASSERT_EQ(road["arrived"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(road["arrived"][i], expected[i]) << i;
    EXPECT_EQ(road["touched"], Json::array());
    EXPECT_TRUE(road["polluted"].is_null());
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, BuiltinsCheckTheirArgumentsBeforeTheyAct) {
    using window_shell::ArgumentKind;
    // Values of the well-formed calls, by argument name: emits go to this
    // window, so a refused one that acted would be heard.
    Json const good = {{"paths", {"a", "b"}}, {"path", "/x/y.txt"}, {"ext", ".txt"},
                       {"directory", "Home"}, {"event", "e"},       {"handler", 7},
                       {"eventId", 7},        {"target", "main"},   {"payload", "refused"}};
    Json cases = Json::array();
    auto refused = [&](std::string_view cmd, Json const& args, std::string_view name, std::string const& why) {
        cases.push_back({{"cmd", cmd},
                         {"args", to_compact(args)},
                         {"status", 400},
                         {"text", to_compact(Json("invalid args `" + std::string(name) + "` for command `" +
                                                  std::string(cmd) + "`: " + why))}});
    };
    // Each argument of the table missing, and of a wrong kind.
    for (auto const& entry : window_shell::builtin_arguments()) {
        Json whole = Json::object();
        for (auto const& a : entry.arguments) whole[std::string(a.name)] = good[std::string(a.name)];
        for (auto const& a : entry.arguments) {
            std::string const name(a.name);
            Json changed = whole;
            switch (a.kind) {
                case ArgumentKind::text:
                case ArgumentKind::texts:
                case ArgumentKind::unsigned_integer:
                    changed.erase(name);
                    refused(entry.command, changed, name, "missing required key " + name);
                    break;
                default:
                    break;
            }
            changed = whole;
            switch (a.kind) {
                case ArgumentKind::text:
                case ArgumentKind::optional_text:
                    changed[name] = 5;
                    refused(entry.command, changed, name, "expected a string");
                    break;
                case ArgumentKind::texts:
                    changed[name] = "a/b";
                    refused(entry.command, changed, name, "expected an array of strings");
                    break;
                case ArgumentKind::unsigned_integer:
                    changed[name] = "7";
                    refused(entry.command, changed, name, "expected an unsigned integer");
                    break;
                case ArgumentKind::optional_value:
                    break;
            }
        }
    }
    // Calls that were answered as done.
    refused("plugin:path|join", Json::object(), "paths", "missing required key paths");
    refused("plugin:path|join", Json::array({Json::array({"a"})}), "paths", "missing required key paths");
    refused("plugin:path|basename", Json::object(), "path", "missing required key path");
    refused("plugin:path|dirname", Json{{"path", 5}}, "path", "expected a string");
    refused("plugin:event|emit", Json{{"payload", "refused"}}, "event", "missing required key event");
    refused("plugin:event|listen", Json{{"event", "e"}}, "handler", "missing required key handler");
    refused("plugin:path|resolve_directory", Json::object(), "directory", "missing required key directory");
    cases.push_back({{"cmd", "plugin:path|join"},
                     {"args", ""},
                     {"raw", true},
                     {"status", 400},
                     {"text", to_compact(Json("invalid args `paths` for command `plugin:path|join`: the call "
                                              "carries raw bytes, not a JSON object"))}});
    // Well-formed calls answer as they did.
    auto answered = [&](std::string_view cmd, std::string_view args, int status, std::string const& text) {
        cases.push_back({{"cmd", cmd}, {"args", args}, {"status", status}, {"text", text}});
    };
    std::string const home_dir = to_compact(Json(home().string()));
    answered("plugin:path|join", R"({"paths":["a","b"]})", 200, R"("a/b")");
    answered("plugin:path|resolve", R"({"paths":["/r","s"]})", 200, R"("/r/s")");
    answered("plugin:path|normalize", R"({"path":"a/./b/../c"})", 200, R"("a/c")");
    answered("plugin:path|normalize", R"({"path":""})", 200, R"(".")");
    answered("plugin:path|dirname", R"({"path":"/x/y.txt"})", 200, R"("/x")");
    answered("plugin:path|extname", R"({"path":"/x/y.txt"})", 200, R"("txt")");
    answered("plugin:path|basename", R"({"path":"/x/y.txt"})", 200, R"("y.txt")");
    answered("plugin:path|basename", R"({"path":"/x/y.txt","ext":".txt"})", 200, R"("y")");
    answered("plugin:path|basename", R"({"path":"/x/y.txt","ext":null})", 200, R"("y.txt")");
    answered("plugin:path|is_absolute", R"({"path":"/x"})", 200, "true");
    answered("plugin:path|resolve_directory", R"({"directory":"Home"})", 200, home_dir);
    answered("plugin:path|resolve_directory", R"({"directory":"Home","path":"x"})", 200,
             to_compact(Json((home() / "x").string())));
    answered("plugin:path|resolve_directory", R"({"directory":"Desktop"})", 400,
             to_compact(Json("command plugin:path|resolve_directory is not supported by this window shell")));
    answered("plugin:event|listen", R"({"event":"e","handler":7})", 200, "7");
    answered("plugin:event|unlisten", R"({"event":"e","eventId":7})", 200, "null");
    answered("plugin:event|emit", R"({"event":"e","payload":{"x":1}})", 200, "null");
    answered("plugin:event|emit", R"({"event":"e"})", 200, "null");
    answered("plugin:event|emit_to", R"({"target":"main","event":"e","payload":2})", 200, "null");
    answered("plugin:window|title", R"([["a"]])", 200, R"("TALVERN")");
    answered("plugin:app|version", R"({"paths":5})", 200, R"("0.3.0")");
    spit(root() / "src/host/pages/builtin-cases.json", to_compact(cases));

    save_desk("http://127.0.0.1:7461/builtins");
    launch();
    Json report = await_report("builtins");
    ASSERT_TRUE(report.is_object()) << "the application ended: " << app_->wait_for(0ms).value_or(-1);
    ASSERT_EQ(report["results"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Json const& r = report["results"][i];
        SCOPED_TRACE(to_compact(r));
        ASSERT_FALSE(r.contains("error"));
        EXPECT_EQ(r["status"], cases[i]["status"]);
        EXPECT_EQ(r["text"], cases[i]["text"]);
    }
    // Only the well-formed emits were delivered, in the order sent.
    EXPECT_EQ(to_compact(report["heard"]), R"([{"event":"e","payload":{"x":1}},{"event":"e","payload":null},)"
                                           R"({"event":"e","payload":2},{"event":"e","payload":"last"}])");
    EXPECT_TRUE(app_->running());
}

// The address space the process has mapped now, from /proc.
std::uint64_t mapped_bytes(pid_t pid) {
    std::string const status = slurp("/proc/" + std::to_string(pid) + "/status");
    auto const at = status.find("VmSize:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7)) * 1024;
}

TEST_F(Window, WhatTheHeadOfACallRefusesCostsNoHeaderAndRepeatsLittle) {
    save_desk("http://127.0.0.2:7461/heads");
    std::string const desk = slurp(config() / "desk.json");
    launch();
    Json armed = await_report("armed");
    ASSERT_TRUE(armed.is_object());
    EXPECT_EQ(armed["first"]["status"], 200) << to_compact(armed);
    // The window's process may map little more than it has now: refusing the
    // flood at the head takes only what the engine itself holds of the calls.
    std::uint64_t const now = mapped_bytes(app_->pid());
    ASSERT_GT(now, 0u);
    rlimit const limit{now + kHeadroom, now + kHeadroom};
    ASSERT_EQ(::prlimit(app_->pid(), RLIMIT_AS, &limit, nullptr), 0);
    spit(root() / "src/host/pages/go.json",
         to_compact(Json{{"count", 8},
                         {"header", kHeader},
                         {"name", kName},
                         {"shapes", {"put", "options", "long name", "other host", "huge name"}}}));
    Json heads = await_report("heads");
    ASSERT_TRUE(heads.is_object()) << "the application ended: " << app_->wait_for(0ms).value_or(-1);
    Json const& timing = heads["timing"];
    SCOPED_TRACE(to_compact(timing) + " over " + to_compact(heads["seconds"]));
    EXPECT_GE(timing["count"].get<int>(), 2);
    EXPECT_EQ(timing["bad"], 0);
    std::string const long_name = to_compact(Json("the command name of the call is longer than 256 bytes"));
    for (auto const& r : heads["results"]) {
        SCOPED_TRACE(to_compact(r).substr(0, 500));
        ASSERT_FALSE(r.contains("error"));
        EXPECT_EQ(r["status"], 400);
        // A refusal repeats at most a short prefix of what it refuses.
        EXPECT_LT(r["length"].get<int>(), 300);
        std::string const shape = r["shape"].get<std::string>();
        std::string const text = r["text"].get<std::string>();
        if (shape == "long name" || shape == "huge name") {
            EXPECT_EQ(text, long_name);
        } else if (shape == "put" || shape == "options") {
            std::string const method = shape == "put" ? "PUT" : "OPTIONS";
            EXPECT_EQ(text, to_compact(Json("command set_desk_url is called with " + method + "; only POST is taken")));
        } else if (shape == "other host") {
            EXPECT_EQ(text, to_compact(Json("no command is called at ipc://elsewhere/set_desk_url")));
        }
    }
    EXPECT_EQ(slurp(config() / "desk.json"), desk);
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, UnreadableArgumentsAreRefusedAndACallWithCredentialsIsAnswered) {
    save_desk("http://127.0.0.1:7461/arguments");
    launch();
    Json args = await_report("arguments");
    ASSERT_TRUE(args.is_object()) << "the application ended: " << app_->wait_for(0ms).value_or(-1);
    std::string const unreadable = "the arguments of the call cannot be read: ";
    ASSERT_EQ(args["results"].size(), 40u);
    for (auto const& r : args["results"]) {
        SCOPED_TRACE(to_compact(r));
        ASSERT_FALSE(r.contains("error"));
        EXPECT_EQ(r["status"], 400);
        auto const text = parse_json(r["text"].get<std::string>());
        ASSERT_TRUE(text && text->is_string());
        EXPECT_TRUE(text->get<std::string>().starts_with(unreadable));
        // A NUL byte ends nothing: outside a string it is unreadable text.
        std::string const kind = r["kind"].get<std::string>();
        if (kind.starts_with("NUL")) {
            std::string const why =
                kind == "NUL inside a string" ? "control character U+0000" : "a NUL byte stands outside a string";
            EXPECT_NE(text->get<std::string>().find(why), std::string::npos);
        }
    }
    for (auto const& r : args["bridge"]) {
        SCOPED_TRACE(to_compact(r));
        EXPECT_FALSE(r["ok"].get<bool>());
        ASSERT_TRUE(r["value"].is_string());
        EXPECT_TRUE(r["value"].get<std::string>().starts_with(unreadable + "[json.exception.parse_error.101]"));
        EXPECT_NE(r["value"].get<std::string>().find("surrogate"), std::string::npos);
    }
    // What the reader takes still runs, and only that event was heard.
    EXPECT_EQ(to_compact(args["readable"]), R"([{"cmd":"plugin:path|join","ok":true,"value":"a/b"},)"
                                            R"({"cmd":"plugin:event|emit","ok":true,"value":null}])");
    EXPECT_EQ(args["heard"], Json::array({"whole \U0001F600"}));
    // The call made with credentials ran, and the page read its answer.
    EXPECT_EQ(to_compact(args["credentialed"]), R"({"status":200,"text":"\"http://127.0.0.1:9/credentialed\""})");
    EXPECT_EQ(slurp(config() / "desk.json"), "{\"url\":\"http://127.0.0.1:9/credentialed\"}\n");
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, RefusedPagesCannotFrameLoadOrNavigateToTheEmbeddedPages) {
    save_desk("http://127.0.0.2:7461/navigate");
    launch();
    ASSERT_TRUE(await_report("armed").is_object());
    std::size_t const offset = slurp(root() / "var/reports/requests.log").size();
    std::string const record = "{\"desk\":\"\",\"handle\":\"ann\",\"invite\":\"tok\"}\n";
    spit(config() / "join.json", record);
    signal("go");

    Json framed = await_report("framed");
    EXPECT_EQ(framed["image"], "refused");
    EXPECT_EQ(framed["fetch"], "refused");
    Json stayed = await_report("stayed");
    EXPECT_EQ(stayed["href"], "http://127.0.0.2:7461/navigate/?from=splash");

    // Nothing of the embedded pages ran: the join record is still there, and
    // no embedded page asked the desk anything or handed over to it.
    EXPECT_EQ(slurp(config() / "join.json"), record);
    std::string const later = requests_from(offset);
    for (std::string_view trace : {"invite=evil", "\"url\":\"/?", "\"app://", "handle=ann"})
        EXPECT_EQ(later.find(trace), std::string::npos) << trace << " in\n" << later;
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, RefusedVectorsLeaveTheRecordsWhileTheAdmittedControlDoesNot) {
    // XDG_CONFIG_HOME apart from HOME, and a working folder that goes away.
    xdg_ = dir_ / "xdg";
    fs::create_directories(dir_ / "gone");
    save_desk("http://127.0.0.2:7461/vectors");
    std::string const desk = slurp(config() / "desk.json");
    launch({}, (dir_ / "gone").string());
    ASSERT_TRUE(await_report("armed").is_object());
    fs::remove(dir_ / "gone");
    std::string const record = "{\"desk\":\"\",\"handle\":\"ann\",\"invite\":\"tok\"}\n";
    spit(config() / "join.json", record);
    signal("go");

    Json vectors = await_report("vectors");
    ASSERT_TRUE(vectors.is_object());
    SCOPED_TRACE(to_compact(vectors["tried"]));
    EXPECT_EQ(vectors["tried"].size(), 17u);
    EXPECT_EQ(slurp(config() / "desk.json"), desk);
    EXPECT_EQ(slurp(config() / "join.json"), record);
    EXPECT_FALSE(fs::exists(home() / ".config/com.quenlow.talvern"));

    // The same calls from an admitted page do reach both records.
    signal("control");
    Json control = await_report("control");
    ASSERT_TRUE(control.is_object());
    Json const& bodies = control["bodies"];
    SCOPED_TRACE(to_compact(bodies));
    EXPECT_EQ(bodies[0]["size"], 1048576);
    EXPECT_EQ(bodies[0]["ok"], true);
    EXPECT_EQ(bodies[0]["value"], "http://127.0.0.1:9/under");
    EXPECT_EQ(bodies[1]["size"], 1048577);
    EXPECT_EQ(bodies[1]["ok"], false);
    EXPECT_EQ(bodies[1]["value"], "the arguments of the call are larger than 1048576 bytes");
    Json const& r = control["results"];
    SCOPED_TRACE(to_compact(r));
    EXPECT_EQ(r[0]["value"], "http://127.0.0.1:9/control");
    EXPECT_EQ(slurp(config() / "desk.json"), "{\"url\":\"http://127.0.0.1:9/control\"}\n");
    EXPECT_EQ(to_compact(r[1]["value"]), R"({"desk":"","handle":"ann","invite":"tok"})");
    EXPECT_FALSE(fs::exists(config() / "join.json"));
    // What the shell cannot know is answered as not supported, never guessed.
    for (std::size_t i : {2u, 3u, 4u, 5u}) {
        EXPECT_FALSE(r[i]["ok"].get<bool>()) << i;
        EXPECT_EQ(r[i]["value"],
                  "command " + r[i]["cmd"].get<std::string>() + " is not supported by this window shell");
    }
    // A command that throws (no working folder) is rejected with the text.
    EXPECT_FALSE(r[6]["ok"].get<bool>());
    EXPECT_NE(r[6]["value"].get<std::string>().find("current"), std::string::npos);
    EXPECT_EQ(r[7]["value"], config().string());
    EXPECT_EQ(r[8]["value"], "0.3.0");
    EXPECT_TRUE(app_->running());
}

TEST_F(Window, SecondLaunchHandsItsJoinLinkToTheRunningInstance) {
    launch();
    ASSERT_TRUE(await_report("desk").is_object());
    std::string const link = "talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461%2F&handle=ann&invite=tok";
    Child second({TALVERN_BINARY, link}, env());
    auto code = second.wait_for(120s);
    ASSERT_TRUE(code.has_value()) << "the second launch did not exit";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(wait_until(60s, [&] { return fs::exists(config() / "join.json"); }));
    EXPECT_EQ(slurp(config() / "desk.json"), "{\"url\":\"http://127.0.0.1:7461\"}\n");
    EXPECT_TRUE(app_->running());

    // The next launch's splash page takes the record.
    app_.reset();
    fs::remove(root() / "var/reports/desk.json");
    launch();
    Json desk = await_report("desk");
    EXPECT_EQ(desk["href"], "http://127.0.0.1:7461/?handle=ann&invite=tok&from=splash");
    EXPECT_FALSE(fs::exists(config() / "join.json"));
}

// Each argument of a second launch reaches the running window's join-link
// reader as written, and the launch ends only once it has been read.
TEST_F(Window, SecondLaunchHandsEveryArgumentAsWritten) {
    launch();
    ASSERT_TRUE(await_report("desk").is_object());
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        std::string desk_json;  // empty: desk.json stays as it was
        std::string join_json;
    };
    Case const cases[] = {
        {"a byte that is not UTF-8",
         {"talvern://join?handle=raw\xFF&desk=http%3A%2F%2F127.0.0.1%3A7461%2Fraw"},
         "{\"url\":\"http://127.0.0.1:7461/raw\"}\n",
         "{\"desk\":\"http://127.0.0.1:7461/raw\",\"handle\":\"raw\xEF\xBF\xBD\",\"invite\":\"\"}\n"},
        {"no scheme",
         {"invite?handle=ann&desk=http%3A%2F%2F127.0.0.1%3A7461%2Fform"},
         "{\"url\":\"http://127.0.0.1:7461/form\"}\n",
         "{\"desk\":\"http://127.0.0.1:7461/form\",\"handle\":\"ann\",\"invite\":\"\"}\n"},
        {"another scheme", {"x:y?handle=xy"}, "", "{\"desk\":\"\",\"handle\":\"xy\",\"invite\":\"\"}\n"},
        {"the prefix in capitals",
         {"TALVERN://join?handle=up&invite=t1"},
         "",
         "{\"desk\":\"\",\"handle\":\"up\",\"invite\":\"t1\"}\n"},
        {"the look of an option", {"-h?handle=dash"}, "", "{\"desk\":\"\",\"handle\":\"dash\",\"invite\":\"\"}\n"},
        {"a well-formed link",
         {"talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461%2F&handle=ann&invite=tok"},
         "{\"url\":\"http://127.0.0.1:7461\"}\n",
         "{\"desk\":\"http://127.0.0.1:7461/\",\"handle\":\"ann\",\"invite\":\"tok\"}\n"},
        {"two links, in the order given",
         {"talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461%2Ffirst&handle=one", "talvern://join?handle=two"},
         "{\"url\":\"http://127.0.0.1:7461/first\"}\n",
         "{\"desk\":\"\",\"handle\":\"two\",\"invite\":\"\"}\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(config() / "join.json");
        std::string const desk_before = slurp(config() / "desk.json");
        std::vector<std::string> argv{TALVERN_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child second(argv, env(), (dir_ / "second.err").string());
        auto code = second.wait_for(120s);
        ASSERT_TRUE(code.has_value()) << "the second launch did not exit";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(slurp(dir_ / "second.err"), "");
        EXPECT_EQ(slurp(config() / "desk.json"), c.desk_json.empty() ? desk_before : c.desk_json);
        EXPECT_EQ(slurp(config() / "join.json"), c.join_json);
    }
    EXPECT_TRUE(app_->running());

    auto call = [](std::string const& method, std::vector<std::string> args) {
        std::vector<std::string> all{"call",          "--session",
                                     "--dest",        "com.quenlow.talvern",
                                     "--object-path", "/com/quenlow/talvern",
                                     "--method",      "org.gtk.Application." + method};
        all.insert(all.end(), args.begin(), args.end());
        return run_capture(talvern::Run{.program = "gdbus", .args = all});
    };
    // A command line that does not carry the arguments as a launch sends
    // them is refused with a failing status, and nothing of it is read.
    fs::remove(config() / "join.json");
    for (std::string options : {"{}", R"({"options": <{"window-shell-arguments": <"x:y?handle=mistyped">}>})"}) {
        SCOPED_TRACE(options);
        auto answer =
            call("CommandLine", {"/com/quenlow/talvern/Foreign", R"([b"talvern", b"x:y?handle=foreign"])", options});
        ASSERT_TRUE(answer) << answer.error_text();
        EXPECT_EQ(answer->out, "(1,)\n") << answer->err;
    }
    EXPECT_FALSE(fs::exists(config() / "join.json"));
    // URLs opened through D-Bus activation are read as before.
    auto opened = call("Open", {"['talvern://join?handle=opened']", "", "{}"});
    ASSERT_TRUE(opened && opened->status.success()) << (opened ? opened->err : opened.error_text());
    EXPECT_EQ(slurp(config() / "join.json"), "{\"desk\":\"\",\"handle\":\"opened\",\"invite\":\"\"}\n");

    // A launch that cannot read /proc still hands its link over.
    fs::remove(config() / "join.json");
    Child hidden({HARNESS_BINARY, "noproc", TALVERN_BINARY, "talvern://join?handle=noproc"}, env(),
                 (dir_ / "hidden.err").string());
    auto hidden_code = hidden.wait_for(120s);
    ASSERT_TRUE(hidden_code.has_value()) << "the launch without /proc did not exit";
    EXPECT_EQ(*hidden_code, 0) << slurp(dir_ / "hidden.err");
    EXPECT_EQ(slurp(config() / "join.json"), "{\"desk\":\"\",\"handle\":\"noproc\",\"invite\":\"\"}\n");

    // A window that does not answer: the launch stores its link itself
    // within moments and exits 0.
    fs::remove(config() / "join.json");
    ASSERT_EQ(::kill(app_->pid(), SIGSTOP), 0);
    Child late({TALVERN_BINARY, "talvern://join?handle=late"}, env(), (dir_ / "late.err").string());
    auto code = late.wait_for(120s);
    std::string const stored = slurp(config() / "join.json");
    // A splash page takes the record, as take_join does, before the window
    // runs again and reads the launch's call.
    fs::remove(config() / "join.json");
    ::kill(app_->pid(), SIGCONT);
    ASSERT_TRUE(code.has_value()) << "the second launch did not end";
    EXPECT_EQ(*code, 0) << slurp(dir_ / "late.err");
    EXPECT_EQ(slurp(dir_ / "late.err"), "");
    EXPECT_EQ(stored, "{\"desk\":\"\",\"handle\":\"late\",\"invite\":\"\"}\n");
    // Once this call is answered the window has read every call before it:
    // the late launch's link was not taken a second time.
    auto activated = bus_call("org.freedesktop.Application.Activate", {"{}"});
    ASSERT_TRUE(activated && activated->status.success()) << (activated ? activated->err : activated.error_text());
    EXPECT_FALSE(fs::exists(config() / "join.json"));
    EXPECT_TRUE(app_->running());
}

// With the window covered, every launch and every activation over D-Bus
// raises it, and ends its own startup notification.
TEST_F(Window, EveryLaunchBringsTheWindowForwardAndEndsItsFeedback) {
    launch();
    ASSERT_TRUE(await_report("desk").is_object());
    fs::path const messages = dir_ / "startup.log";
    auto listener = listen_for_startup_messages(messages);
    struct Case {
        std::string_view name;
        std::string method;  // empty: a second launch with `args`
        std::vector<std::string> args;
        std::string join_json;  // empty: no join.json
    };
    Case const cases[] = {
        {"a second launch", "", {}, ""},
        {"a second launch with a link",
         "",
         {"talvern://join?handle=forward"},
         "{\"desk\":\"\",\"handle\":\"forward\",\"invite\":\"\"}\n"},
        {"D-Bus Activate", "org.freedesktop.Application.Activate", {}, ""},
        {"D-Bus Open",
         "org.freedesktop.Application.Open",
         {"['talvern://join?handle=opened']"},
         "{\"desk\":\"\",\"handle\":\"opened\",\"invite\":\"\"}\n"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        std::string const id = "probe-" + std::to_string(n) + "_TIME" + std::to_string(n);
        fs::remove(config() / "join.json");
        auto cover = cover_screen(dir_ / ("cover-" + std::to_string(n)));
        ASSERT_TRUE(above("cover", "TALVERN")) << listed(stacking());
        if (c.method.empty()) {
            std::vector<std::string> argv{TALVERN_BINARY};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            Child second(argv, env_with({{"DESKTOP_STARTUP_ID", id}}), (dir_ / "second.err").string());
            auto code = second.wait_for(120s);
            ASSERT_TRUE(code.has_value()) << "the second launch did not exit";
            EXPECT_EQ(*code, 0) << slurp(dir_ / "second.err");
        } else {
            auto args = c.args;
            args.push_back("{'desktop-startup-id': <'" + id + "'>}");
            auto answer = bus_call(c.method, args);
            ASSERT_TRUE(answer && answer->status.success()) << (answer ? answer->err : answer.error_text());
        }
        EXPECT_TRUE(wait_until(60s, [&] { return above("TALVERN", "cover"); })) << listed(stacking());
        EXPECT_TRUE(wait_until(60s, [&] { return slurp(messages).find(removed(id)) != std::string::npos; }))
            << slurp(messages);
        if (c.join_json.empty())
            EXPECT_FALSE(fs::exists(config() / "join.json"));
        else
            EXPECT_EQ(slurp(config() / "join.json"), c.join_json);
    }
    EXPECT_TRUE(app_->running());
}

// The window's one thread waits in a feed check that never answers: a
// second launch's link is stored within moments, and the window, once free,
// comes forward for that launch without taking its link again.
TEST_F(Window, ALinkLaunchedWhileTheWindowIsBusyIsStoredAtOnceAndOnlyOnce) {
    fs::path const port = dir_ / "proxy.port";
    fs::path const accepted = dir_ / "proxy.log";
    Child proxy({"/usr/bin/env", "node", kData + "/silent-proxy.mjs", port.string(), accepted.string()}, {});
    ASSERT_TRUE(wait_until(60s, [&] { return !slurp(port).empty(); }));
    std::string const feed = "http://127.0.0.1:" + slurp(port);
    save_desk("http://127.0.0.1:7461/busy");
    launch({}, "", {{"https_proxy", feed}, {"HTTPS_PROXY", feed}, {"no_proxy", "127.0.0.1,localhost"}});
    ASSERT_TRUE(await_report("busy").is_object());
    // curl has reached the feed: the window's thread waits in the check.
    ASSERT_TRUE(wait_until(60s, [&] { return !slurp(accepted).empty(); }));
    fs::path const messages = dir_ / "startup.log";
    auto listener = listen_for_startup_messages(messages);
    auto cover = cover_screen(dir_ / "cover");

    std::string const link = "talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461%2Fheld&handle=held&invite=tok";
    Child second({TALVERN_BINARY, link}, env_with({{"DESKTOP_STARTUP_ID", "busy-1_TIME1"}}),
                 (dir_ / "second.err").string());
    auto code = second.wait_for(120s);
    ASSERT_TRUE(code.has_value()) << "the second launch did not exit";
    EXPECT_EQ(*code, 0) << slurp(dir_ / "second.err");
    EXPECT_EQ(slurp(dir_ / "second.err"), "");
    EXPECT_TRUE(report("checked").is_null()) << "the launch waited for the check to end";
    EXPECT_EQ(slurp(config() / "desk.json"), "{\"url\":\"http://127.0.0.1:7461/held\"}\n");
    EXPECT_EQ(slurp(config() / "join.json"),
              "{\"desk\":\"http://127.0.0.1:7461/held\",\"handle\":\"held\",\"invite\":\"tok\"}\n");
    // A splash page takes the record meanwhile, as take_join does.
    fs::remove(config() / "join.json");

    ASSERT_TRUE(await_report("checked").is_object());
    EXPECT_TRUE(wait_until(60s, [&] { return above("TALVERN", "cover"); })) << listed(stacking());
    EXPECT_TRUE(wait_until(60s, [&] { return slurp(messages).find(removed("busy-1_TIME1")) != std::string::npos; }))
        << slurp(messages);
    EXPECT_FALSE(fs::exists(config() / "join.json"));
    EXPECT_TRUE(app_->running());
}

// Launches that arrive while the setup hook holds the window each end with
// their link stored; the splash page takes the last, and no link of the
// burst comes back after it.
TEST_F(Window, ABurstOfLaunchesDuringTheSetupHookLosesNoLink) {
    launch({}, "", {{"STANDIN_LISTEN_AFTER_MS", "8000"}});
    // The stand-in host has started and does not listen yet: the hook waits.
    ASSERT_TRUE(wait_until(120s, [&] { return report("host").is_object(); }));
    std::vector<std::unique_ptr<Child>> burst;
    for (int i = 0; i < 8; ++i)
        burst.push_back(std::make_unique<Child>(
            std::vector<std::string>{TALVERN_BINARY, "talvern://join?handle=b" + std::to_string(i)}, env(),
            (dir_ / ("burst-" + std::to_string(i) + ".err")).string()));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto code = burst[i]->wait_for(120s);
        ASSERT_TRUE(code.has_value()) << "a launch of the burst did not exit";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(slurp(dir_ / ("burst-" + std::to_string(i) + ".err")), "");
    }
    Json desk = await_report("desk");
    ASSERT_TRUE(desk.is_object());
    std::string const href = desk["href"].get<std::string>();
    bool one_of_them = false;
    for (int i = 0; i < 8; ++i)
        one_of_them |= href == "http://127.0.0.1:7461/?handle=b" + std::to_string(i) + "&from=splash";
    EXPECT_TRUE(one_of_them) << href;
    auto activated = bus_call("org.freedesktop.Application.Activate", {"{}"});
    ASSERT_TRUE(activated && activated->status.success()) << (activated ? activated->err : activated.error_text());
    EXPECT_FALSE(fs::exists(config() / "join.json"));
    EXPECT_TRUE(app_->running());
}

// A first launch reads its arguments as written: the splash page finds the
// link's desk (not the one saved before) and hands its handle on.
TEST_F(Window, FirstLaunchWithAJoinLinkAppliesItBeforeTheSplashBoots) {
    struct Case {
        std::string_view name;
        std::vector<std::string> links;
        std::string href;
    };
    Case const cases[] = {
        {"a well-formed link",
         {"talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461&handle=bo&invite=x1"},
         "http://127.0.0.1:7461/?handle=bo&invite=x1&from=splash"},
        {"no scheme",
         {"invite?handle=ann&desk=http%3A%2F%2F127.0.0.1%3A7461%2F"},
         "http://127.0.0.1:7461/?handle=ann&from=splash"},
        // The first names the desk, the second's record is the one pending.
        {"two links, in the order given",
         {"talvern://join?desk=http%3A%2F%2F127.0.0.1%3A7461&handle=one", "talvern://join?handle=two"},
         "http://127.0.0.1:7461/?handle=two&from=splash"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        app_.reset();
        fs::remove(root() / "var/reports/desk.json");
        save_desk("http://127.0.0.1:9/saved");
        launch(c.links);
        Json desk = await_report("desk");
        ASSERT_TRUE(desk.is_object());
        EXPECT_EQ(desk["href"], c.href);
        EXPECT_EQ(result_of(desk, 5)["value"], "http://127.0.0.1:7461");
    }
}

// desk.json and join.json that are no regular file, or nest deeper than
// call arguments, read at once as unreadable files: the splash page opens
// the default desk without a join, the window answers, and the files stay.
TEST_F(Window, StoredFilesThatCannotBeReadGiveTheDefaultDeskAndNoJoin) {
    std::string const deep = R"({"handle":"ann","deep":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    struct Case {
        std::string_view name;
        std::function<void()> make;
    };
    Case const cases[] = {
        {"desk.json a pipe, join.json a link to /dev/zero",
         [&] {
             ASSERT_EQ(::mkfifo((config() / "desk.json").c_str(), 0600), 0);
             fs::create_symlink("/dev/zero", config() / "join.json");
         }},
        {"desk.json a link to /dev/zero, join.json nested 100,000 deep",
         [&] {
             fs::create_symlink("/dev/zero", config() / "desk.json");
             spit(config() / "join.json", deep);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        app_.reset();
        fs::remove(root() / "var/reports/desk.json");
        fs::create_directories(config());
        fs::remove(config() / "desk.json");
        fs::remove(config() / "join.json");
        c.make();
        launch();
        Json desk = await_report("desk");
        ASSERT_TRUE(desk.is_object());
        EXPECT_EQ(desk["href"], "http://127.0.0.1:7461/?from=splash");
        EXPECT_EQ(result_of(desk, 3)["value"], nullptr);
        EXPECT_EQ(result_of(desk, 5)["value"], "http://127.0.0.1:7461");
        EXPECT_TRUE(app_->running());
        EXPECT_NE(fs::symlink_status(config() / "join.json").type(), fs::file_type::not_found);
    }
}

TEST(StartUp, AFailingContextEndsWith101AndAReport) {
    TempDir dir;
    struct Case {
        char const* mode;
        char const* report;
    };
    for (auto const& c : {Case{"context", "building the application context failed"},
                          Case{"build", "error while building TALVERN: "}}) {
        SCOPED_TRACE(c.mode);
        Child child({HARNESS_BINARY, c.mode}, {{"NO_AT_BRIDGE", "1"}}, (dir / "err").string());
        auto code = child.wait_for(120s);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 101);
        EXPECT_NE(slurp(dir / "err").find(c.report), std::string::npos) << slurp(dir / "err");
    }
}

TEST(Policy, AnInlineScriptWithoutItsDigestDoesNotRun) {
    // The splash page's script takes the pending join record when it runs.
    for (auto const& [mode, runs] : {std::pair{"plain", true}, std::pair{"policy", false}}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        fs::create_directories(dir / "root");
        fs::path const join = dir / "home/.config/com.quenlow.talvern/join.json";
        spit(join, R"({"desk":"","handle":"ann","invite":""})"
                   "\n");
        Child app({HARNESS_BINARY, mode},
                  {{"HOME", (dir / "home").string()},
                   {"TALVERN_ROOT", (dir / "root").string()},
                   {"GTK_A11Y", "none"},
                   {"XDG_CONFIG_HOME", Child::kUnset}},
                  (dir / "err").string());
        bool const taken = wait_until(runs ? 120s : 15s, [&] { return !fs::exists(join); });
        EXPECT_EQ(taken, runs) << slurp(dir / "err");
    }
}

}  // namespace
}  // namespace talvern::testing
