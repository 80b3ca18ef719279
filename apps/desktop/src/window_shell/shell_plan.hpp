#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/grants.hpp"

namespace talvern::window_shell {

// The default window icon is square, this many pixels a side.
inline constexpr std::size_t WINDOW_ICON_SIDE = 32;

// One window the shell creates at start.
struct WindowPlan {
    std::string label = "main";
    bool create_at_start = true;
    // An application path served under the shell's own scheme, or an http(s) address.
    std::string start_page = "index.html";
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool resizable = true;
    bool decorations = true;
};

// A response under the shell's own scheme.
struct ServedPage {
    int status = 200;
    std::string media_type;
    std::string body;
    // The completed content security policy, for HTML pages.
    std::optional<std::string> policy;
};

// Everything the shell builds the application from.
struct ShellPlan {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::vector<WindowPlan> windows;
    std::vector<std::string> bridge_scripts;
    // Serves one request path of the shell's scheme; nothing when no file answers.
    std::function<std::optional<ServedPage>(std::string_view path)> serve;
    // What admits the calls of page script; nothing admits none.
    std::optional<GrantSet> grants;
    // WINDOW_ICON_SIDE x WINDOW_ICON_SIDE RGBA, rows top to bottom, shown as
    // every window's icon; empty for none.
    std::vector<std::uint8_t> window_icon_rgba;
};

}  // namespace talvern::window_shell
