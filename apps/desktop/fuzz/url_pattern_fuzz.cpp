// The first line is a URL pattern, the rest a URL. A parsed URL serialises to
// a text that parses back to itself, and a pattern written from a URL's own
// scheme, host and port (no path: every path) admits that URL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "window_shell/url_pattern.hpp"

namespace ws = talvern::window_shell;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::size_t const newline = input.find('\n');
    std::string_view const pattern_text = input.substr(0, newline);
    std::string_view const url_text = newline == std::string_view::npos ? input : input.substr(newline + 1);

    auto pattern = ws::parse_url_pattern(pattern_text);
    auto url = ws::parse_url(url_text);
    if (pattern && url) (void)pattern->matches(*url);
    if (!url) return 0;

    std::string const once = url->serialize();
    auto again = ws::parse_url(once);
    if (!again || again->serialize() != once || again->host_is_ipv4 != url->host_is_ipv4) std::abort();

    if (url->has_authority && !url->host.empty() && url->host.find_first_of("*%") == std::string::npos) {
        std::string own = url->scheme + "://" + url->host;
        if (url->port) own += ":" + std::to_string(*url->port);
        if (auto p = ws::parse_url_pattern(own); p && !p->matches(*url)) std::abort();
    }
    return 0;
}
