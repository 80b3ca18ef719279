#include <gtest/gtest.h>

#include "../admission.hpp"
#include "context/compiled_context.hpp"
#include "support/version.hpp"
#include "talvern/settings.hpp"
#include "window_shell/context_plan.hpp"

namespace ws = talvern::window_shell;
using ws::Origin;

namespace {

talvern::AppContext const& context() {
    static auto const built = talvern::build_app_context();
    EXPECT_TRUE(built) << (built ? "" : built.error_text());
    return *built;
}

std::string mesh(std::string_view name) {
    return name.empty() ? std::string(talvern::settings::MESH_DOMAIN)
                        : std::string(name) + "." + std::string(talvern::settings::MESH_DOMAIN);
}

using talvern::testing::admitted;

}  // namespace

TEST(AppContext, IdentityWindowAndPackage) {
    auto const& c = context();
    EXPECT_EQ(c.config.product_name, "TALVERN");
    EXPECT_EQ(c.config.version, "0.3.0");
    EXPECT_EQ(c.config.version, talvern::APP_VERSION);
    EXPECT_EQ(c.config.identifier, "com.quenlow.talvern");
    ASSERT_EQ(c.config.windows.size(), 1u);

    ws::WindowOptions const& w = c.config.windows[0];
    ws::WindowOptions const defaults;
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "splash.html");
    EXPECT_EQ(w.title, "TALVERN");
    EXPECT_EQ(w.width, 1440);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.min_width, 1100);
    EXPECT_EQ(w.min_height, 700);
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.center);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.visible);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.zoom_hotkeys_enabled);
    EXPECT_TRUE(w.drag_drop_enabled && w.javascript_enabled && w.allow_link_preview);
    EXPECT_FALSE(w.devtools || w.theme || w.user_agent || w.data_directory);
    // Six options differ from the shell's defaults, and no other.
    ws::WindowOptions same = w;
    same.url = defaults.url;
    same.title = defaults.title;
    same.width = defaults.width;
    same.height = defaults.height;
    same.min_width = defaults.min_width;
    same.min_height = defaults.min_height;
    EXPECT_TRUE(same == defaults);

    EXPECT_EQ(c.package.name, "TALVERN");
    EXPECT_EQ(c.package.version, (ws::SemVer{0, 3, 0, "", ""}));
    EXPECT_EQ(c.package.authors, talvern::settings::AUTHORS);
    EXPECT_EQ(c.package.description, "TALVERN desktop glass");
    EXPECT_EQ(c.package.short_name, "talvern");
    EXPECT_FALSE(c.app_icon);
    EXPECT_EQ(c.default_window_icon.width, 32u);
    EXPECT_EQ(c.default_window_icon.rgba.size(), 4096u);
    ASSERT_EQ(c.bridge_scripts.size(), 1u);
    EXPECT_FALSE(c.bridge_scripts[0].empty());
    EXPECT_TRUE(ws::get(c.assets, "/splash.html"));
}

TEST(AppContext, SecurityAndDevelopmentSettings) {
    auto const& c = context();
    std::string const css(talvern::settings::FONT_CSS_ORIGIN), font(talvern::settings::FONT_FILE_ORIGIN);
    EXPECT_EQ(c.config.security.csp,
              "default-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* http://localhost:* http: https: data: "
              "blob:; connect-src 'self' ipc: http://ipc.localhost http: https:; img-src 'self' data: blob: http: "
              "https:; media-src 'self' blob: data: http: https:; style-src 'self' 'unsafe-inline' " +
                  css + "; font-src 'self' data: " + font + "; script-src 'self' 'unsafe-inline'");
    EXPECT_FALSE(c.config.security.dev_csp);
    EXPECT_TRUE(c.config.security.csp_modification);
    EXPECT_TRUE(c.config.security.headers.empty() && c.config.security.capabilities.empty());
    EXPECT_FALSE(c.config.security.isolation || c.config.security.freeze_prototype ||
                 c.config.security.asset_protocol.enabled);
    EXPECT_TRUE(c.config.with_bridge);
    EXPECT_FALSE(c.config.tray_icon || c.config.private_api);
    ASSERT_TRUE(c.config.dev_url);
    EXPECT_EQ(c.config.dev_url->serialize(), "http://127.0.0.1:7461/");
    EXPECT_EQ(c.config.frontend_dist, "../../dist");
    EXPECT_EQ(c.config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.png"}));
    EXPECT_TRUE(c.config.plugins.empty());
}

// Every field the shell does not read keeps its default, so the shell takes
// the context as it is.
TEST(AppContext, TheShellTakesIt) {
    auto plan = ws::plan_of(context());
    EXPECT_TRUE(plan) << (plan ? "" : plan.error_text());
}

TEST(AppContext, GrantSetRunsAndDuplicates) {
    auto const& grants = context().authority.grants;
    std::map<std::size_t, std::size_t> commands_by_run;
    for (auto const& [name, list] : grants.allowed) ++commands_by_run[list.size()];
    // 44 commands of the app, event, webview and window sets twice; 48 other
    // built-ins and the 13 page-script commands once.
    EXPECT_EQ(commands_by_run, (std::map<std::size_t, std::size_t>{{23, 48 + 13}, {46, 44}}));
    EXPECT_TRUE(grants.denied.empty());
    EXPECT_FALSE(grants.app_commands_need_grant);
    for (auto const& [name, list] : grants.allowed) {
        EXPECT_FALSE(list[0].origin.remote) << name;
        for (auto const& g : list) {
            ASSERT_EQ(g.windows.size(), 1u);
            EXPECT_EQ(g.windows[0].text, "main");
            EXPECT_TRUE(g.webviews.empty());
            EXPECT_FALSE(g.scope);
        }
    }
    auto const& run = grants.allowed.at("host_start");
    EXPECT_EQ(run[1].origin.remote->text, "http://127.0.0.1:*/*");
    EXPECT_EQ(run[21].origin.remote->text, "https://*." + mesh("") + "/*");
    EXPECT_EQ(run[22].origin.remote->text, "https://" + std::string(talvern::settings::MESH_HOST) + "/*");
}

TEST(AppContext, AdmissionMatrix) {
    // The grant set as the window holds it.
    auto const plan = ws::plan_of(context());
    ASSERT_TRUE(plan && plan->grants);
    auto const& grants = *plan->grants;
    // Columns: a built-in of one run, a built-in of two runs, a built-in
    // outside the defaults, a page-script command, a name nobody handles.
    constexpr std::string_view COMMANDS[] = {"plugin:path|join", "plugin:window|is_maximized",
                                             "plugin:window|set_title", "host_start", "no_such_command"};
    // Origin header texts, as the engine stamps them on calls.
    struct Row {
        std::string origin;
        bool local;     // the embedded pages
        bool admitted;  // what a granted command gets from this origin
    };
    std::string const host(talvern::settings::MESH_HOST);
    std::vector<Row> const rows = {
        {"app://localhost", true, true},
        {"ipc://localhost", true, true},  // the call scheme counts as the embedded pages
        {"http://192.168.1.20:7461", false, true},
        {"https://desk." + mesh(""), false, true},
        {"http://127.0.0.1:7461", false, true},
        {"http://127.0.0.1", false, true},
        {"http://127.0.0.1:7461/desk?tab=ops#x", false, false},  // an address, not an origin
        {"http://localhost:7461", false, true},
        {"http://LOCALHOST:7461", false, true},
        {"http://ann:pw@127.0.0.1:7461", false, true},
        {"http://0x7f.0.0.1:7461", false, true},  // the engine reports it as 127.0.0.1
        {"http://10.0.0.5", false, true},
        {"http://172.16.0.9:7461", false, true},
        {"http://172.24.3.1:7461", false, true},
        {"http://172.31.255.254:7461", false, true},
        {"https://" + host, false, true},
        {"HTTPS://DESK." + mesh(""), false, true},
        {"https://127.0.0.1:7461", false, false},
        {"https://localhost", false, false},
        {"http://172.2.0.1", false, false},
        {"http://172.200.0.1", false, false},
        {"http://172.15.0.1:7461", false, false},
        {"http://172.32.0.1:7461", false, false},
        {"http://10.example.com", false, false},
        {"http://192.168.example.com:7461", false, false},
        {"http://10.0.0.5.example.com", false, false},
        {"http://127.0.0.1.example.com:7461", false, false},
        {"http://127.0.0.1:7461@evil.example", false, false},
        {"https://" + mesh(""), false, false},
        {"https://desk." + mesh("") + ":8443", false, false},
        {"http://desk." + mesh(""), false, false},
        {"https://desk." + mesh("") + ".example.com", false, false},
        {"https://desk.example.com", false, false},
        {"http://[::1]:7461", false, false},
        {"http://8.8.8.8:7461", false, false},
        {"file:///srv/desk/index.html", false, false},
        {"null", false, false},
        {"app://localhost/splash.html", false, false},  // an address, not an origin
    };
    for (Row const& row : rows) {
        for (std::string_view command : COMMANDS) {
            bool expected = row.admitted;
            if (command == "plugin:window|set_title") expected = false;
            if (command == "no_such_command") expected = row.local;
            EXPECT_EQ(admitted(grants, command, row.origin, "main"), expected) << command << " from " << row.origin;
        }
        // Grants name the window main; page-script commands from the embedded
        // pages need no grant at all.
        EXPECT_FALSE(admitted(grants, "plugin:path|join", row.origin, "other")) << row.origin;
        EXPECT_EQ(admitted(grants, "host_start", row.origin, "other"), row.local);
    }
    for (std::string_view command : {"take_join", "is_studio", "get_desk_url", "set_desk_url"})
        EXPECT_TRUE(admitted(grants, command, "app://localhost", "main"));
    for (std::string_view command : {"host_start", "install_update", "open_folder"}) {
        EXPECT_TRUE(admitted(grants, command, "http://127.0.0.1:7461", "main"));
        EXPECT_TRUE(admitted(grants, command, "http://192.168.1.20:7461", "main"));
    }
    EXPECT_TRUE(admitted(grants, "plugin:window|title", "https://" + host, "main"));
}
