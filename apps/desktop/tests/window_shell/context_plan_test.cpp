/*
 * Covers `plan_of`, which turns an application context into a plan of windows and refuses any
 * window option or context field the shell does not act on. `with_window` builds a context with
 * one window, whose options a callback changes from their defaults. The tests check that honoured
 * options reach the `WindowPlan` and that each refused option or field gets its exact message.
 */
#include "window_shell/context_plan.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace talvern::window_shell {
namespace {

// The window's label stays at its default, which the refusal texts below show as "main".
AppContext with_window(std::function<void(WindowOptions&)> const& change) {
    AppContext context;
    context.config.identifier = "com.example.app";
    WindowOptions w;
    change(w);
    context.config.windows = {w};
    return context;
}

// Some options are carried under other names: `create` becomes `create_at_start` and `url` becomes
// `start_page`. Minimum sizes stay optional.
TEST(ContextPlan, CarriesTheOptionsTheShellHonours) {
    auto plan = plan_of(with_window([](WindowOptions& w) {
        w.label = "desk";
        w.create = false;
        w.url = "splash.html";
        w.title = "Desk";
        w.width = 1440;
        w.height = 900;
        w.min_width = 1100;
        w.min_height = 700;
        w.resizable = false;
        w.decorations = false;
    }));
    ASSERT_TRUE(plan) << plan.error_text();
    ASSERT_EQ(plan->windows.size(), 1u);
    WindowPlan const& w = plan->windows[0];
    EXPECT_EQ(w.label, "desk");
    EXPECT_FALSE(w.create_at_start);
    EXPECT_EQ(w.start_page, "splash.html");
    EXPECT_EQ(w.title, "Desk");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1440.0, 900.0));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(std::optional(1100.0), std::optional(700.0)));
    // Both flags were set false above, so the plan must carry false for each.
    EXPECT_FALSE(w.resizable || w.decorations);
}

TEST(ContextPlan, RefusesAnOptionItDoesNotHonour) {
    struct Case {
        std::string_view option;
        std::function<void(WindowOptions&)> change;
    };
    // Each case moves one option away from its default, and the refusal names that option alone.
    Case const cases[] = {
        {"max_width", [](WindowOptions& w) { w.max_width = 2000; }},
        {"max_height", [](WindowOptions& w) { w.max_height = 2000; }},
        {"x", [](WindowOptions& w) { w.x = 10; }},
        {"y", [](WindowOptions& w) { w.y = 10; }},
        {"center", [](WindowOptions& w) { w.center = true; }},
        {"maximizable", [](WindowOptions& w) { w.maximizable = false; }},
        {"minimizable", [](WindowOptions& w) { w.minimizable = false; }},
        {"closable", [](WindowOptions& w) { w.closable = false; }},
        {"shadow", [](WindowOptions& w) { w.shadow = false; }},
        {"visible", [](WindowOptions& w) { w.visible = false; }},
        {"focus", [](WindowOptions& w) { w.focus = false; }},
        {"focusable", [](WindowOptions& w) { w.focusable = false; }},
        {"fullscreen", [](WindowOptions& w) { w.fullscreen = true; }},
        {"maximized", [](WindowOptions& w) { w.maximized = true; }},
        {"transparent", [](WindowOptions& w) { w.transparent = true; }},
        {"always_on_top", [](WindowOptions& w) { w.always_on_top = true; }},
        {"always_on_bottom", [](WindowOptions& w) { w.always_on_bottom = true; }},
        {"visible_on_all_workspaces", [](WindowOptions& w) { w.visible_on_all_workspaces = true; }},
        {"skip_taskbar", [](WindowOptions& w) { w.skip_taskbar = true; }},
        {"content_protected", [](WindowOptions& w) { w.content_protected = true; }},
        {"drag_drop_enabled", [](WindowOptions& w) { w.drag_drop_enabled = false; }},
        {"zoom_hotkeys_enabled", [](WindowOptions& w) { w.zoom_hotkeys_enabled = true; }},
        {"incognito", [](WindowOptions& w) { w.incognito = true; }},
        {"browser_extensions_enabled", [](WindowOptions& w) { w.browser_extensions_enabled = true; }},
        {"javascript_enabled", [](WindowOptions& w) { w.javascript_enabled = false; }},
        {"allow_link_preview", [](WindowOptions& w) { w.allow_link_preview = false; }},
        {"general_autofill", [](WindowOptions& w) { w.general_autofill = false; }},
        {"accept_first_mouse", [](WindowOptions& w) { w.accept_first_mouse = true; }},
        {"devtools", [](WindowOptions& w) { w.devtools = false; }},
        {"theme", [](WindowOptions& w) { w.theme = Theme::dark; }},
        {"background_color", [](WindowOptions& w) { w.background_color = "#000000"; }},
        {"user_agent", [](WindowOptions& w) { w.user_agent = "x"; }},
        {"proxy_url", [](WindowOptions& w) { w.proxy_url = "http://127.0.0.1:3128"; }},
        {"data_directory", [](WindowOptions& w) { w.data_directory = "/tmp/x"; }},
        {"parent", [](WindowOptions& w) { w.parent = "main"; }},
        {"extra_browser_args", [](WindowOptions& w) { w.extra_browser_args = {"--x"}; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.option);
        auto plan = plan_of(with_window(c.change));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error_text(), "the window \"main\" sets the option " + std::string(c.option) +
                                         ", which this window shell does not honour");
    }
    // An untouched window passes, so every default is one the shell honours.
    EXPECT_TRUE(plan_of(with_window([](WindowOptions&) {})));
}

TEST(ContextPlan, RefusesAContextFieldItNeverReads) {
    struct Case {
        std::string_view field;
        std::function<void(AppContext&)> change;
    };
    // `asset_protocol` appears twice: enabling it and setting its scope are refused under the same
    // name.
    Case const cases[] = {
        {"csp_modification", [](AppContext& c) { c.config.security.csp_modification = false; }},
        {"dev_csp", [](AppContext& c) { c.config.security.dev_csp = "default-src 'self'"; }},
        {"headers", [](AppContext& c) { c.config.security.headers.emplace_back("X-Frame-Options", "DENY"); }},
        {"isolation", [](AppContext& c) { c.config.security.isolation = true; }},
        {"freeze_prototype", [](AppContext& c) { c.config.security.freeze_prototype = true; }},
        {"asset_protocol", [](AppContext& c) { c.config.security.asset_protocol.enabled = true; }},
        {"asset_protocol", [](AppContext& c) { c.config.security.asset_protocol.scope = {"$HOME/**"}; }},
        {"capabilities", [](AppContext& c) { c.config.security.capabilities = {"main"}; }},
        {"tray_icon", [](AppContext& c) { c.config.tray_icon = true; }},
        {"private_api", [](AppContext& c) { c.config.private_api = true; }},
        {"plugins", [](AppContext& c) { c.config.plugins.emplace("shell", "{}"); }},
        {"app_icon", [](AppContext& c) { c.app_icon = Icon(); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case starts from a plain one-window context, so only the changed field can cause
        // the refusal.
        AppContext context = with_window([](WindowOptions&) {});
        c.change(context);
        auto plan = plan_of(std::move(context));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error_text(),
                  "the application context sets " + std::string(c.field) + ", which this window shell does not honour");
    }
}

}  // namespace
}  // namespace talvern::window_shell
