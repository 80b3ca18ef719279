/*
 * Turns an application context into the plan the shell runs, and refuses any context that sets
 * something the shell would otherwise ignore. plan_of checks the context-wide fields first, then
 * each window in turn; only the first changed field is named in the failure. It then copies the
 * honoured window fields, moves the grants out, and puts the rest of the context in shared
 * ownership. The serve closure holds that share, so the assets and CSP outlive the call and last
 * as long as any copy of plan.serve.
 */
#include "window_shell/context_plan.hpp"

#include <memory>
#include <optional>
#include <span>

#include "window_shell/asset_serving.hpp"

namespace talvern::window_shell {

namespace {

// One field's name for the failure text, and whether it still equals its default.
struct Check {
    std::string_view name;
    bool kept;
};

// Returns the first failing check in array order, so a context changing several fields is told of
// the earliest listed; all kept gives nothing.
std::optional<std::string_view> first_changed(std::span<Check const> checks) {
    for (auto const& c : checks)
        if (!c.kept) return c.name;
    return std::nullopt;
}

// The options this shell does not honour: each must keep the shell's
// default, so that a changed switch is never ignored without a word.
Result<void> check_unhonoured(WindowOptions const& w) {
    // A default-built WindowOptions is the reference; each field is compared with operator==.
    WindowOptions const d;
    Check const checks[] = {
        {"max_width", w.max_width == d.max_width},
        {"max_height", w.max_height == d.max_height},
        {"x", w.x == d.x},
        {"y", w.y == d.y},
        {"center", w.center == d.center},
        {"maximizable", w.maximizable == d.maximizable},
        {"minimizable", w.minimizable == d.minimizable},
        {"closable", w.closable == d.closable},
        {"shadow", w.shadow == d.shadow},
        {"visible", w.visible == d.visible},
        {"focus", w.focus == d.focus},
        {"focusable", w.focusable == d.focusable},
        {"fullscreen", w.fullscreen == d.fullscreen},
        {"maximized", w.maximized == d.maximized},
        {"transparent", w.transparent == d.transparent},
        {"always_on_top", w.always_on_top == d.always_on_top},
        {"always_on_bottom", w.always_on_bottom == d.always_on_bottom},
        {"visible_on_all_workspaces", w.visible_on_all_workspaces == d.visible_on_all_workspaces},
        {"skip_taskbar", w.skip_taskbar == d.skip_taskbar},
        {"content_protected", w.content_protected == d.content_protected},
        {"drag_drop_enabled", w.drag_drop_enabled == d.drag_drop_enabled},
        {"zoom_hotkeys_enabled", w.zoom_hotkeys_enabled == d.zoom_hotkeys_enabled},
        {"incognito", w.incognito == d.incognito},
        {"browser_extensions_enabled", w.browser_extensions_enabled == d.browser_extensions_enabled},
        {"javascript_enabled", w.javascript_enabled == d.javascript_enabled},
        {"allow_link_preview", w.allow_link_preview == d.allow_link_preview},
        {"general_autofill", w.general_autofill == d.general_autofill},
        {"accept_first_mouse", w.accept_first_mouse == d.accept_first_mouse},
        {"devtools", w.devtools == d.devtools},
        {"theme", w.theme == d.theme},
        {"background_color", w.background_color == d.background_color},
        {"user_agent", w.user_agent == d.user_agent},
        {"proxy_url", w.proxy_url == d.proxy_url},
        {"data_directory", w.data_directory == d.data_directory},
        {"parent", w.parent == d.parent},
        {"extra_browser_args", w.extra_browser_args == d.extra_browser_args},
    };
    // A window "main" that sets x fails with: the window "main" sets the option x, which this
    // window shell does not honour.
    if (auto changed = first_changed(checks))
        return fail("the window \"" + w.label + "\" sets the option " + std::string(*changed) +
                    ", which this window shell does not honour");
    return {};
}

// Whether a record's field holds the record's default.
template <typename Record, typename Field>
bool kept(Record const& record, Field Record::*field) {
    // Builds a fresh default Record for every comparison and compares the one field reached
    // through the member pointer.
    return record.*field == Record{}.*field;
}

// The same for the context's fields that the shell never reads.
Result<void> check_unread(AppContext const& c) {
    SecurityConfig const& s = c.config.security;
    Check const checks[] = {
        {"csp_modification", kept(s, &SecurityConfig::csp_modification)},
        {"dev_csp", kept(s, &SecurityConfig::dev_csp)},
        {"headers", kept(s, &SecurityConfig::headers)},
        {"isolation", kept(s, &SecurityConfig::isolation)},
        {"freeze_prototype", kept(s, &SecurityConfig::freeze_prototype)},
        {"asset_protocol",
         kept(s.asset_protocol, &AssetProtocol::enabled) && kept(s.asset_protocol, &AssetProtocol::scope)},
        {"capabilities", kept(s, &SecurityConfig::capabilities)},
        {"tray_icon", kept(c.config, &AppConfig::tray_icon)},
        {"private_api", kept(c.config, &AppConfig::private_api)},
        {"plugins", kept(c.config, &AppConfig::plugins)},
        {"app_icon", !c.app_icon},
    };
    if (auto changed = first_changed(checks))
        return fail("the application context sets " + std::string(*changed) +
                    ", which this window shell does not honour");
    return {};
}

}  // namespace

Result<ShellPlan> plan_of(AppContext context) {
    // Runs before anything is moved, so a refused context fails with nothing taken from it.
    if (auto taken = check_unread(context); !taken) return taken.error();
    ShellPlan plan;
    // Taken before the context moves into shared ownership: the plan alone holds the grants, and
    // the shared copy keeps only the moved-from grants.
    plan.grants = std::move(context.authority.grants);
    auto owned = std::make_shared<AppContext const>(std::move(context));
    AppConfig const& config = owned->config;
    plan.identifier = config.identifier;
    plan.product_name = config.product_name;
    plan.version = config.version;
    for (auto const& w : config.windows) {
        // The first window that sets an unhonoured option fails the whole plan, and the windows
        // gathered so far are dropped.
        if (auto kept = check_unhonoured(w); !kept) return kept.error();
        WindowPlan window;
        window.label = w.label;
        window.create_at_start = w.create;
        window.start_page = w.url;
        window.title = w.title;
        window.width = w.width;
        window.height = w.height;
        window.min_width = w.min_width;
        window.min_height = w.min_height;
        window.resizable = w.resizable;
        window.decorations = w.decorations;
        plan.windows.push_back(std::move(window));
    }
    // Without with_bridge the plan keeps no bridge scripts.
    if (config.with_bridge) plan.bridge_scripts = owned->bridge_scripts;
    auto const& icon = owned->default_window_icon;
    plan.window_icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());

    // The shared_ptr is captured by value, so every copy of the plan's serve keeps the context
    // alive.
    plan.serve = [owned](std::string_view path) -> std::optional<ServedPage> {
        auto const& csp = owned->config.security.csp;
        // The CSP view points into the owned config, which lives as long as this closure; with no
        // CSP configured, nullopt is passed.
        auto served = serve_asset(owned->assets, csp ? std::optional<std::string_view>(*csp) : std::nullopt, path);
        // A path that serve_asset does not serve yields no page at all, not an error page.
        if (!served) return std::nullopt;
        ServedPage page;
        page.status = served->status;
        page.media_type = served->media_type;
        page.body.assign(served->body.begin(), served->body.end());
        page.policy = served->content_security_policy;
        return page;
    };
    return plan;
}

}  // namespace talvern::window_shell
