#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace talvern::window_shell {

// A parsed absolute URL in the form the URL standard serialises it: scheme
// and host lower case, IPv4 hosts in dotted decimal, a port equal to the
// scheme's default removed.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;  // "" for URLs without one; IPv6 in brackets
    std::optional<std::uint16_t> port;
    std::string path;  // "/" at least for special schemes
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool has_authority = false;  // "//" after the scheme
    bool host_is_ipv4 = false;
    std::string serialize() const;
};

// The default port of a special scheme (http 80, https 443, ws 80, wss 443, ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

Result<Url> parse_url(std::string_view text);

}  // namespace talvern::window_shell
