#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "window_shell/asset_table.hpp"
#include "window_shell/grants.hpp"
#include "window_shell/semver.hpp"
#include "window_shell/url.hpp"

namespace talvern::window_shell {

enum class Theme { light, dark };

// One window's options; the defaults are the shell's. Sizes in logical pixels.
struct WindowOptions {
    std::string label = "main";
    bool create = true;
    // An application path resolved against the page scheme ("splash.html"),
    // or an absolute URL.
    std::string url = "index.html";
    std::string title = "";
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    bool browser_extensions_enabled = false;
    bool javascript_enabled = true;
    bool allow_link_preview = true;
    bool general_autofill = true;
    bool accept_first_mouse = false;
    std::optional<bool> devtools;  // not set: the shell's default
    std::optional<Theme> theme;    // not set: follow the system
    std::optional<std::string> background_color;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    std::optional<std::string> parent;
    std::vector<std::string> extra_browser_args;

    bool operator==(WindowOptions const&) const = default;
};

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecurityConfig {
    std::optional<std::string> csp;      // one text, directives joined by "; "
    std::optional<std::string> dev_csp;  // for development builds
    // May the shell add nonces and hashes to served pages' policies.
    bool csp_modification = true;
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
    std::vector<std::string> capabilities;                     // grants come resolved instead
    bool isolation = false;
    bool freeze_prototype = false;
    AssetProtocol asset_protocol;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // also names the per-user configuration folder
    std::vector<WindowOptions> windows;
    SecurityConfig security;
    bool with_bridge = true;  // the bridge object in every page
    bool tray_icon = false;
    bool private_api = false;
    std::optional<Url> dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::map<std::string, std::string> plugins;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string short_name;
};

// RGBA, 8 bits a channel, rows top to bottom.
struct Icon {
    std::span<std::uint8_t const> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything the shell needs to build the application, fixed at build time.
struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::optional<Icon> app_icon;
    Icon default_window_icon;
    CommandAuthority authority;
    AssetTable assets;
    std::vector<std::string> bridge_scripts;
};

}  // namespace talvern::window_shell
