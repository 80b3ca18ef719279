#include "window_shell/url.hpp"

namespace talvern::window_shell {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::string Url::origin() const {
    std::string s = scheme + "://" + host;
    if (port) s += ":" + std::to_string(*port);
    return s;
}

std::string Url::serialize() const {
    std::string s = scheme + ":";
    if (!host.empty() || default_port(scheme)) {
        s += "//";
        if (!username.empty() || !password.empty()) {
            s += username;
            if (!password.empty()) s += ":" + password;
            s += "@";
        }
        s += host;
        if (port) s += ":" + std::to_string(*port);
    }
    s += path;
    if (query) s += "?" + *query;
    if (fragment) s += "#" + *fragment;
    return s;
}

// FIXME: stub until the parser lands on this branch.
Result<Url> parse_url(std::string_view) { return fail("URL parsing is not built yet"); }

}  // namespace talvern::window_shell
