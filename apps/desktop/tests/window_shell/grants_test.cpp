#include "window_shell/grants.hpp"

#include <gtest/gtest.h>

#include <set>

#include "../admission.hpp"
#include "window_shell/call_path.hpp"

namespace ws = talvern::window_shell;

TEST(Catalogue, HoldsEveryBuiltinCommandWithAllowAndDeny) {
    std::size_t commands = 0, defaults = 0;
    std::map<std::string_view, std::size_t> per_group;
    for (auto const& g : ws::builtin_groups()) {
        per_group[g.name] = g.commands.size();
        commands += g.commands.size();
        defaults += g.defaults.size();
        std::set<std::string_view> const all(g.commands.begin(), g.commands.end());
        EXPECT_EQ(all.size(), g.commands.size()) << g.name;
        for (auto d : g.defaults) EXPECT_TRUE(all.contains(d)) << g.name << " " << d;
    }
    EXPECT_EQ(commands, 163u);
    EXPECT_EQ(defaults, 92u);
    EXPECT_EQ(per_group, (std::map<std::string_view, std::size_t>{{"app", 15},
                                                                  {"event", 4},
                                                                  {"image", 5},
                                                                  {"menu", 22},
                                                                  {"path", 8},
                                                                  {"resources", 1},
                                                                  {"tray", 12},
                                                                  {"webview", 18},
                                                                  {"window", 78}}));

    ws::PermissionCatalogue const catalogue = ws::builtin_permission_catalogue();
    EXPECT_EQ(catalogue.manifests.size(), 10u);
    std::size_t permissions = 0;
    for (auto const& [key, m] : catalogue.manifests) {
        permissions += m.permissions.size();
        EXPECT_EQ(m.sets.size(), 1u) << key;
        EXPECT_TRUE(m.sets.contains("default")) << key;
    }
    EXPECT_EQ(permissions, 326u);
    auto const& window = catalogue.manifests.at("core:window");
    EXPECT_EQ(window.permissions.at("allow-set-title").allow, std::vector<std::string>{"set_title"});
    EXPECT_EQ(window.permissions.at("deny-set-title").deny, std::vector<std::string>{"set_title"});
    EXPECT_EQ(catalogue.manifests.at("core").sets.at("default").permissions.front(), "core:path:default");
}

namespace {

ws::GrantDeclaration declaration() {
    ws::GrantDeclaration d;
    d.windows = {"main"};
    d.remote_urls = {"http://127.0.0.1:*/*", "https://*.example.net/*"};
    d.permissions = {"core:default", "core:window:default"};
    d.app_commands = {"do_thing"};
    return d;
}

}  // namespace

TEST(Grants, ResolvesOneRunPerReference) {
    auto set = ws::resolve_grants(ws::builtin_permission_catalogue(), declaration());
    ASSERT_TRUE(set) << set.error_text();
    EXPECT_EQ(set->allowed.size(), 92u + 1u);
    EXPECT_EQ(set->allowed.at("plugin:window|title").size(), 6u);  // named twice, three contexts each
    EXPECT_EQ(set->allowed.at("plugin:path|join").size(), 3u);
    EXPECT_EQ(set->allowed.at("do_thing").size(), 3u);
    EXPECT_FALSE(set->allowed.contains("plugin:window|set_title"));
    EXPECT_TRUE(set->denied.empty());
    EXPECT_FALSE(set->allowed.at("do_thing").front().origin.remote.has_value());  // local comes first
}

TEST(Grants, ResolutionFailsWithTheParsersText) {
    auto d = declaration();
    d.remote_urls.push_back("http://a:port/*");
    auto set = ws::resolve_grants(ws::builtin_permission_catalogue(), d);
    ASSERT_FALSE(set);
    EXPECT_NE(set.error_text().find("http://a:port/*"), std::string::npos);

    d = declaration();
    d.permissions.push_back("core:window:allow-fly");
    EXPECT_FALSE(ws::resolve_grants(ws::builtin_permission_catalogue(), d));
}

using talvern::testing::admitted;

TEST(Grants, Admission) {
    auto set = ws::resolve_grants(ws::builtin_permission_catalogue(), declaration());
    ASSERT_TRUE(set);
    struct Case {
        std::string_view command, origin_header, window;
        bool admitted;
    };
    constexpr Case cases[] = {
        {"plugin:window|title", "app://localhost", "main", true},
        {"plugin:window|title", "app://localhost", "other", false},
        {"plugin:window|set_title", "app://localhost", "main", false},
        {"do_thing", "app://localhost", "main", true},
        {"unknown_thing", "app://localhost", "main", true},  // the switch is off
        {"unknown_thing", "ipc://localhost", "main", true},  // the call scheme counts as the embedded pages
        {"unknown_thing", "http://127.0.0.1:7461", "main", false},
        {"unknown_thing", "app://elsewhere", "main", false},
        {"unknown_thing", "http://localhost", "main", false},
        {"do_thing", "http://127.0.0.1:7461", "main", true},
        {"do_thing", "http://127.0.0.1:7461", "other", false},
        {"do_thing", "https://a.example.net", "main", true},
        {"do_thing", "https://example.com", "main", false},
        {"do_thing", "not a url", "main", false},
        {"do_thing", "null", "main", false},
        {"do_thing", "app://localhost/splash.html", "main", false},  // an address, not an origin
        {"plugin:window|title", "https://example.com", "main", false},
        {ws::CHANNEL_FETCH_COMMAND, "https://example.com", "main", true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(admitted(*set, c.command, c.origin_header, c.window), c.admitted)
            << c.command << " " << c.origin_header << " " << c.window;

    set->app_commands_need_grant = true;
    EXPECT_FALSE(admitted(*set, "unknown_thing", "app://localhost", "main"));
    EXPECT_TRUE(admitted(*set, "do_thing", "app://localhost", "main"));
}

TEST(Grants, CallsCarryTheirMatchingGrants) {
    auto set = ws::resolve_grants(ws::builtin_permission_catalogue(), declaration());
    ASSERT_TRUE(set);
    auto caller = ws::classify_origin("http://127.0.0.1:7461", "main");
    ASSERT_TRUE(caller);
    auto grants = ws::admit(*set, "plugin:window|is_maximized", *caller);
    ASSERT_TRUE(grants);
    EXPECT_EQ(grants->size(), 2u);  // one of each identical run
}
