#include "window_shell/context_plan.hpp"

#include <memory>

#include "window_shell/asset_serving.hpp"
#include "window_shell/grants.hpp"

namespace talvern::window_shell {

ShellPlan plan_of(AppContext context) {
    auto owned = std::make_shared<AppContext const>(std::move(context));
    AppConfig const& config = owned->config;
    ShellPlan plan;
    plan.identifier = config.identifier;
    plan.product_name = config.product_name;
    plan.version = config.version;
    for (auto const& w : config.windows) {
        WindowPlan window;
        window.label = w.label;
        window.create_at_start = w.create;
        window.start_page = w.url;
        window.title = w.title;
        window.width = w.width;
        window.height = w.height;
        window.min_width = w.min_width;
        window.min_height = w.min_height;
        window.max_width = w.max_width;
        window.max_height = w.max_height;
        window.resizable = w.resizable;
        window.decorations = w.decorations;
        plan.windows.push_back(std::move(window));
    }
    if (config.with_bridge) plan.bridge_scripts = owned->bridge_scripts;
    auto const& icon = owned->default_window_icon;
    plan.window_icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    setup(owned->assets);

    plan.serve = [owned](std::string_view path) -> std::optional<ServedPage> {
        auto const& csp = owned->config.security.csp;
        auto served = serve_asset(owned->assets, csp ? std::optional<std::string_view>(*csp) : std::nullopt, path);
        if (!served) return std::nullopt;
        ServedPage page;
        page.status = served->status;
        page.media_type = served->media_type;
        page.body.assign(served->body.begin(), served->body.end());
        page.policy = served->content_security_policy;
        return page;
    };
    plan.admits = [owned](CallSite const& site) {
        return admit(owned->authority.grants, Call{site.command, site.window, site.window, site.origin, site.url})
            .has_value();
    };
    return plan;
}

}  // namespace talvern::window_shell
