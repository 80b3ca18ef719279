/*
 * Parses absolute URLs along the lines of the URL standard and writes them back. parse_url trims
 * the text, reads the scheme, then for schemes with authority the user info, host and port, then
 * the fragment, query and path. Schemes with a default port, and file, are special: backslashes
 * count as slashes, hosts are percent-decoded, lowercased and IPv4 hosts normalised, and paths
 * lose dot segments. Other schemes keep an opaque host or path that is only percent-encoded.
 * serialize joins the stored parts, and a default port is never stored.
 */
#include "window_shell/url.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "support/ascii.hpp"
#include "support/percent.hpp"

namespace talvern::window_shell {
namespace {

// Special means http, ws, https, wss, ftp or file; everything else is handled as an opaque scheme.
bool is_special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

// Code points a domain may not hold, after percent-decoding.
bool forbidden_in_domain(unsigned char c) {
    if (c <= 0x20 || c == 0x7f) return true;
    switch (c) {
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
        case '%':
            return true;
        default:
            return false;
    }
}

// Characters a path, query, fragment or user info keeps as they are; the
// rest is percent-encoded.
void append_encoded(std::string& out, std::string_view in, std::string_view extra) {
    for (unsigned char c : in) {
        // Controls, space, DEL and every byte from 0x80 up are always encoded, as two upper-case
        // hex digits; extra adds the part's own characters, for example '#' inside a path segment
        // becomes "%23".
        if (c <= 0x20 || c >= 0x7f || extra.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '%';
            out += UPPER_HEX_DIGITS[c >> 4];
            out += UPPER_HEX_DIGITS[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

// One part of an IPv4 address: decimal, 0x hex or 0-prefixed octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    // "0x1F" is read as hex 31 and "010" as octal 8; "08" fails because 8 is not an octal digit,
    // and a bare "0x" counts as zero.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
        if (part.empty()) return 0;
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit;
        if (is_ascii_digit(c))
            digit = c - '0';
        else if (base == 16 && is_ascii_hex_digit(c))
            digit = hex_digit_value(static_cast<unsigned char>(c));
        else
            return std::nullopt;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        // Clamping at 2^32 keeps long digit strings from overflowing 64 bits while still marking
        // the value as out of range for every caller.
        if (value > 0xffffffffULL) value = 0x100000000ULL;  // too big either way; stop growing
    }
    return value;
}

// Looks at the last label, ignoring one trailing dot: all decimal digits, or a hex number with a
// 0x prefix, sends the host to IPv4 parsing, so "example.0x7f" must parse as IPv4 and fails, while
// "a.b1" stays a domain.
bool ends_in_number(std::string_view host) {
    std::string_view last = host;
    if (!last.empty() && last.back() == '.') last.remove_suffix(1);
    if (auto dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
    return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

Result<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t const dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // One trailing empty part is dropped, so "1.2.3.4." is accepted; an empty part elsewhere fails
    // in ipv4_number.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address \"" + std::string(host) + "\"");
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return fail("invalid IPv4 address \"" + std::string(host) + "\"");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail("invalid IPv4 address \"" + std::string(host) + "\"");
    std::uint64_t const limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("invalid IPv4 address \"" + std::string(host) + "\"");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Accepts only hex digits, colons and dots with at least one colon, and keeps the text as given
// but lowercased, inside brackets; the groups are not rewritten.
Result<std::string> parse_ipv6(std::string_view inside) {
    if (inside.empty()) return fail("invalid IPv6 address");
    for (char c : inside)
        if (!is_ascii_hex_digit(c) && c != ':' && c != '.')
            return fail("invalid IPv6 address \"[" + std::string(inside) + "]\"");
    if (inside.find(':') == std::string_view::npos)
        return fail("invalid IPv6 address \"[" + std::string(inside) + "]\"");
    return "[" + ascii_lowered(inside) + "]";
}

struct Host {
    std::string text;
    bool ipv4 = false;
};

Result<Host> parse_host(std::string_view raw, bool special) {
    // A leading '[' needs a closing ']' at the very end; "[]" reaches parse_ipv6 empty and fails.
    if (!raw.empty() && raw.front() == '[') {
        if (raw.back() != ']') return fail("invalid IPv6 address \"" + std::string(raw) + "\"");
        auto v6 = parse_ipv6(raw.substr(1, raw.size() - 2));
        if (!v6) return v6.error();
        return Host{*v6};
    }
    // Bytes forbidden in a domain, other than '%', fail; since controls and space already fail
    // here, the encoding below only changes bytes from 0x80 up.
    if (!special) {
        // An opaque host keeps its case.
        for (unsigned char c : raw)
            if (c != '%' && forbidden_in_domain(c)) return fail("invalid host \"" + std::string(raw) + "\"");
        std::string out;
        append_encoded(out, raw, "");
        return Host{out};
    }
    // The decoding is done once, so "%2525" decodes to "%25" and fails on '%'; a host that decodes
    // to nothing fails as empty.
    std::string const decoded = percent_decode_bytes(raw);
    if (decoded.empty()) return fail("empty host");
    for (unsigned char c : decoded) {
        if (c >= 0x80) return fail("host \"" + std::string(raw) + "\" is not ASCII");
        if (forbidden_in_domain(c)) return fail("invalid host \"" + std::string(raw) + "\"");
    }
    std::string host = ascii_lowered(decoded);
    // The IPv4 check runs on the lowercased text, so "0X7F.1" is read as hex, and the host is
    // stored in dotted decimal.
    if (ends_in_number(host)) {
        auto v4 = parse_ipv4(host);
        if (!v4) return v4.error();
        return Host{*v4, true};
    }
    return Host{host};
}

// Drops "." segments and resolves ".." ones, as the URL standard does.
std::string normalised_path(std::string_view raw, bool special) {
    std::vector<std::string> segments;
    std::string segment;
    auto is_dot = [](std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; };
    auto is_dot_dot = [&](std::string_view s) {
        std::string const l = ascii_lowered(s);
        return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
    };
    bool const rooted = !raw.empty() && (raw[0] == '/' || (special && raw[0] == '\\'));
    if (rooted) raw.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        bool const end = i == raw.size();
        if (!end && raw[i] != '/' && !(special && raw[i] == '\\')) continue;
        std::string_view const seg = raw.substr(start, i - start);
        if (is_dot_dot(seg)) {
            if (!segments.empty()) segments.pop_back();
            if (end) segments.emplace_back();
        } else if (is_dot(seg)) {
            if (end) segments.emplace_back();
        } else {
            std::string enc;
            append_encoded(enc, seg, "\"#<>?`{}");
            segments.push_back(std::move(enc));
        }
        start = i + 1;
    }
    std::string path;
    for (auto const& s : segments) path += "/" + s;
    if (path.empty()) path = "/";
    return path;
}

}  // namespace

// The ports parse_url leaves out of a URL; a scheme absent here keeps any port it is given.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// User info appears only when a username or password is set, and ':' only with a password; the
// path is appended as stored, so a non-special URL with authority and no path ends right after the
// host.
std::string Url::serialize() const {
    std::string s = scheme + ":";
    if (has_authority) {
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

Result<Url> parse_url(std::string_view text) {
    // Leading and trailing C0 controls and blanks go; tabs and line breaks anywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    std::string_view rest = input;

    Url url;
    std::size_t const colon = rest.find(':');
    // The scheme needs a colon after at least one character, a letter first, then letters, digits,
    // '+', '-' or '.'; otherwise the input counts as relative.
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(rest[0]))
        return fail("relative URL without a base: \"" + std::string(text) + "\"");
    for (char c : rest.substr(0, colon))
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return fail("relative URL without a base: \"" + std::string(text) + "\"");
    url.scheme = ascii_lowered(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
    bool const special = is_special(url.scheme);

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool authority_follows = true;
    // A file URL always has an authority, possibly empty; without a leading "//", as in "file:/x",
    // the host stays empty and all the rest is path.
    if (url.scheme == "file") {
        // "file:///x" has an empty host; only a leading "//" opens one.
        url.has_authority = true;
        if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]))
            rest.remove_prefix(2);
        else
            authority_follows = false;
    } else if (special) {
        while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
        url.has_authority = true;
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        url.has_authority = true;
    }

    if (url.has_authority && authority_follows) {
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // The last '@' splits off the user info, so an earlier '@' in the user info is kept there
        // and encoded as "%40"; the first ':' of the user info separates the password.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view const info = authority.substr(0, at);
            std::size_t const sep = info.find(':');
            append_encoded(url.username, info.substr(0, sep), "\"#<>?`{}/:;=@[\\]^|");
            if (sep != std::string_view::npos)
                append_encoded(url.password, info.substr(sep + 1), "\"#<>?`{}/:;=@[\\]^|");
            authority.remove_prefix(at + 1);
        }
        std::string_view host_text = authority;
        std::optional<std::string_view> port_text;
        std::size_t const bracket = authority.find(']');
        // For a bracketed host the port colon is looked for from the ']', so the colons of
        // "[::1]:8080" inside the brackets are skipped.
        std::size_t const port_colon =
            authority.find(':', bracket == std::string_view::npos || authority.front() != '[' ? 0 : bracket);
        if (port_colon != std::string_view::npos) {
            host_text = authority.substr(0, port_colon);
            port_text = authority.substr(port_colon + 1);
        }
        // An empty host is an error only for special schemes other than file; file and non-special
        // schemes keep it empty.
        if (host_text.empty()) {
            if (special && url.scheme != "file") return fail("empty host in \"" + std::string(text) + "\"");
        } else {
            auto host = parse_host(host_text, special);
            if (!host) return host.error();
            url.host = std::move(host->text);
            url.host_is_ipv4 = host->ipv4;
        }
        if (port_text && !port_text->empty()) {
            unsigned value = 0;
            auto [p, ec] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
            if (ec != std::errc{} || p != port_text->data() + port_text->size() || value > 65535)
                return fail("invalid port number in \"" + std::string(text) + "\"");
            if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
        }
    }

    // The fragment is cut before the query, so a '?' after '#' stays in the fragment: "a?b#c?d"
    // gives query "b" and fragment "c?d".
    std::size_t const hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment.emplace();
        append_encoded(*url.fragment, rest.substr(hash + 1), "\"<>`");
        rest = rest.substr(0, hash);
    }
    std::size_t const question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query.emplace();
        // Special schemes also encode the single quote in the query.
        append_encoded(*url.query, rest.substr(question + 1), special ? "\"#<>'" : "\"#<>");
        rest = rest.substr(0, question);
    }
    // Special URLs, including file URLs without authority text, always get a normalised path, "/"
    // at least; a non-special URL with authority and no path keeps it empty, and one without
    // authority keeps an opaque path with only controls, space and non-ASCII bytes encoded.
    if (special || (url.has_authority && !rest.empty())) {
        url.path = normalised_path(rest, special);
    } else if (url.has_authority) {
        url.path = "";
    } else {
        append_encoded(url.path, rest, "");  // an opaque path
    }
    return url;
}

}  // namespace talvern::window_shell
