#include "window_shell/url_pattern.hpp"

#include <charconv>

#include "support/ascii.hpp"

namespace talvern::window_shell {
namespace {

ComponentPattern compile(std::string_view text) {
    ComponentPattern p;
    p.parts.emplace_back();
    for (char c : text) {
        if (c == '*')
            p.parts.emplace_back();
        else
            p.parts.back() += c;
    }
    return p;
}

Error bad(std::string_view pattern, std::string_view why) {
    return Error{"invalid URL pattern \"" + std::string(pattern) + "\": " + std::string(why)};
}

// Syntax of the URL Pattern standard beyond "*", which no pattern here uses.
bool has_unsupported_syntax(std::string_view s) { return s.find_first_of("(){}+\\:") != std::string_view::npos; }

bool is_ipv4_prefix_pattern(std::string_view host) {
    bool digit = false, star = false;
    for (char c : host) {
        if (is_ascii_digit(c))
            digit = true;
        else if (c == '*')
            star = true;
        else if (c != '.')
            return false;
    }
    return digit && star;
}

bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool ComponentPattern::matches(std::string_view value) const {
    if (parts.empty()) return value.empty();
    if (parts.size() == 1) return value == parts[0];
    std::string_view const first = parts.front();
    std::string_view const last = parts.back();
    if (value.size() < first.size() + last.size()) return false;
    if (!value.starts_with(first) || !value.ends_with(last)) return false;
    std::size_t at = first.size();
    std::size_t const stop = value.size() - last.size();
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        std::size_t const found = value.substr(0, stop).find(parts[i], at);
        if (found == std::string_view::npos) return false;
        at = found + parts[i].size();
    }
    return true;
}

bool UrlPattern::matches(Url const& url) const {
    if (url.scheme != scheme) return false;
    if (ipv4_only && !url.host_is_ipv4) return false;
    if (!host.matches(url.host)) return false;
    if (!port.matches(url.port ? std::to_string(*url.port) : std::string())) return false;
    if (!path.matches(url.path)) return false;
    if (!search.matches(url.query.value_or(""))) return false;
    return hash.matches(url.fragment.value_or(""));
}

Result<UrlPattern> parse_url_pattern(std::string_view text) {
    UrlPattern p;
    p.text = std::string(text);
    std::size_t const sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return bad(text, "it names no scheme");
    for (char c : text.substr(0, sep)) {
        bool const ok = is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
        if (!ok) return bad(text, "the scheme must be written out");
    }
    p.scheme = ascii_lowered(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);

    std::string_view fragment, query;
    if (auto h = rest.find('#'); h != std::string_view::npos) {
        fragment = rest.substr(h + 1);
        rest = rest.substr(0, h);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::size_t const slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view const path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (authority.find('@') != std::string_view::npos) return bad(text, "user names are not constrained");

    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    std::size_t const bracket = authority.starts_with("[") ? authority.find(']') : 0;
    if (bracket == std::string_view::npos) return bad(text, "an IPv6 host lacks its \"]\"");
    if (auto colon = authority.find(':', bracket); colon != std::string_view::npos) {
        host_text = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    if (host_text.empty()) return bad(text, "it names no host");
    // Special schemes have lower-case hosts; other schemes keep the case.
    bool const special = default_port(p.scheme).has_value() || p.scheme == "file";
    std::string host(host_text);
    if (special) host = ascii_lowered(host);
    if (host.find('*') == std::string::npos) {
        // A literal host is written as the URL standard would serialise it.
        auto url = parse_url(p.scheme + "://" + host + "/");
        if (!url) return bad(text, url.error_text());
        host = url->host;
    } else {
        for (char c : host)
            if (c != '*' && c != '.' && c != '-' && c != '_' && !is_ascii_alnum(c))
                return bad(text, "the host holds a character that no host has");
    }
    p.host = compile(host);
    p.ipv4_only = is_ipv4_prefix_pattern(host);

    if (!port_text) {
        p.port = compile("");  // the default port only
    } else if (port_text->find('*') != std::string_view::npos) {
        for (char c : *port_text)
            if (c != '*' && !is_ascii_digit(c)) return bad(text, "the port must be digits or \"*\"");
        p.port = compile(*port_text);
    } else {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
        if (port_text->empty() || ec != std::errc{} || end != port_text->data() + port_text->size() || value > 65535)
            return bad(text, "the port is not a number from 0 to 65535");
        p.port = default_port(p.scheme) == value ? compile("") : compile(std::to_string(value));
    }

    if (has_unsupported_syntax(path) || has_unsupported_syntax(query) || has_unsupported_syntax(fragment))
        return bad(text, "only \"*\" is supported as a wildcard");
    p.path = compile(path.empty() || path == "/" ? "*" : path);
    p.search = compile(query.empty() ? "*" : query);
    p.hash = compile(fragment.empty() ? "*" : fragment);
    return p;
}

bool LabelPattern::matches(std::string_view label) const { return glob_match(text, label); }

Result<LabelPattern> parse_label_pattern(std::string_view text) {
    if (text.find_first_of("[]{}") != std::string_view::npos)
        return fail("invalid window pattern \"" + std::string(text) + "\": only \"*\" and \"?\" are supported");
    return LabelPattern{std::string(text)};
}

}  // namespace talvern::window_shell
