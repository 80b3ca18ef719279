/*
 * Assembles the compiled-in application context: the shell configuration with its single window
 * and security policy, the dev URL, the package record, the resolved grants, the icons, assets and
 * bridge script. build_app_context fills an AppContext field by field and can fail only at three
 * parses (the dev URL, the version and the grants), returning that parser's error. The overload
 * without arguments wraps the embedded asset table.
 */
#include "context/compiled_context.hpp"

#include "context/embedded_assets.hpp"
#include "context/grant_declaration.hpp"
#include "host/host_probe.hpp"
#include "support/version.hpp"
#include "talvern/settings.hpp"
#include "window_shell/bridge_script.hpp"

namespace talvern {
namespace ws = window_shell;

// Only the two font origins come from settings; every other source in the seven directives is
// fixed here, and script-src allows inline scripts.
std::string content_security_policy() {
    std::string const css(settings::FONT_CSS_ORIGIN);
    std::string const font(settings::FONT_FILE_ORIGIN);
    return "default-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* http://localhost:* http: https: data: "
           "blob:; "
           "connect-src 'self' ipc: http://ipc.localhost http: https:; "
           "img-src 'self' data: blob: http: https:; "
           "media-src 'self' blob: data: http: https:; "
           "style-src 'self' 'unsafe-inline' " +
           css +
           "; "
           "font-src 'self' data: " +
           font +
           "; "
           "script-src 'self' 'unsafe-inline'";
}

namespace {

ws::WindowOptions main_window() {
    ws::WindowOptions w;  // the shell's defaults, but for six options
    // The label "main" is the window that grant_declaration names in its windows list.
    w.label = "main";
    w.url = "splash.html";
    w.title = "TALVERN";
    w.width = 1440;
    w.height = 900;
    w.min_width = 1100;
    w.min_height = 700;
    return w;
}

}  // namespace

Result<AppContext> build_app_context(ws::AssetTable table) {
    AppContext context;
    ws::AppConfig& config = context.config;
    config.product_name = "TALVERN";
    config.version = std::string(APP_VERSION);
    config.identifier = std::string(APP_IDENTIFIER);
    config.windows = {main_window()};

    config.security.csp = content_security_policy();
    // No separate policy is given for development.
    config.security.dev_csp = std::nullopt;
    config.security.csp_modification = true;
    config.security.isolation = false;
    config.security.freeze_prototype = false;
    config.security.asset_protocol = {false, {}};
    config.with_bridge = true;
    config.tray_icon = false;
    config.private_api = false;

    // HOST_ORIGIN with "/" appended must parse as a URL, or the whole context fails with the
    // parser's error.
    auto dev_url = ws::parse_url(std::string(HOST_ORIGIN) + "/");
    if (!dev_url) return dev_url.error();
    config.dev_url = std::move(*dev_url);
    config.frontend_dist = "../../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.png"};

    // The same APP_VERSION text stored as config.version above must also parse as a semantic
    // version for the package record.
    auto version = ws::parse_semver(APP_VERSION);
    if (!version) return version.error();
    context.package = {"TALVERN", std::move(*version), std::string(settings::AUTHORS), "TALVERN desktop glass",
                       "talvern"};

    // Grants are resolved against the built-in catalogue, and the catalogue is stored with them as
    // the context's authority.
    auto grants = ws::resolve_grants(ws::builtin_permission_catalogue(), grant_declaration());
    if (!grants) return grants.error();
    context.authority = {ws::builtin_permission_catalogue(), std::move(*grants)};

    context.app_icon = std::nullopt;
    context.default_window_icon = default_window_icon();
    // The table is taken by value and copied into the context.
    context.assets = table;
    context.bridge_scripts = {std::string(ws::bridge_script())};
    return context;
}

// Uses the asset table compiled into the program.
Result<AppContext> build_app_context() { return build_app_context(embedded_asset_table()); }

}  // namespace talvern
