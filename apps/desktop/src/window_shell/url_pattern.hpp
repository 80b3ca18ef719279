#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "window_shell/url.hpp"

namespace talvern::window_shell {

// One component pattern: literal runs separated by "*" (any run of
// characters, the empty run included).
struct ComponentPattern {
    std::vector<std::string> parts;  // parts.size() == number of "*" + 1
    bool matches(std::string_view value) const;
};

// A compiled URL pattern, the subset of the URL Pattern standard that the
// grant set uses: "scheme://host[:port][/path]".
//   - the scheme matches exactly;
//   - "*" in the host crosses dots; a host pattern of digits, dots and "*"
//     (an IPv4 prefix) admits only IPv4 hosts in dotted decimal;
//   - port "*" admits any port or none; no port admits the default port only;
//   - a path left out, empty or "/" admits every path;
//   - user name, password, query and fragment are not constrained.
struct UrlPattern {
    std::string text;  // as written
    std::string scheme;
    ComponentPattern host;
    bool ipv4_only = false;
    ComponentPattern port;
    ComponentPattern path;
    ComponentPattern search;
    ComponentPattern hash;

    bool matches(Url const& url) const;
};

Result<UrlPattern> parse_url_pattern(std::string_view text);

// A window or web-view label pattern: "*" any run, "?" one character.
struct LabelPattern {
    std::string text;
    bool matches(std::string_view label) const;
};
Result<LabelPattern> parse_label_pattern(std::string_view text);

}  // namespace talvern::window_shell
