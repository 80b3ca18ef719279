#include "window_shell/event_dispatch.hpp"

#include "support/json.hpp"
#include "window_shell/url.hpp"

namespace talvern::window_shell {

namespace {

constexpr auto npos = std::string_view::npos;

std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

// Past the string that opens at `i`; npos when it does not close.
std::size_t past_string(std::string_view s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return npos;
}

// Past the value that starts at `i`, without recursion; npos when it does
// not end.
std::size_t past_value(std::string_view s, std::size_t i) {
    if (i >= s.size()) return npos;
    if (s[i] == '"') return past_string(s, i);
    if (s[i] != '{' && s[i] != '[') {
        // A number or a literal.
        std::size_t const end = s.find_first_of(std::string_view(",:]} \t\r\n"), i);
        return end == npos ? s.size() : end;
    }
    std::size_t depth = 0;
    while (i < s.size()) {
        char const c = s[i];
        if (c == '"') {
            i = past_string(s, i);
            if (i == npos) return npos;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
        ++i;
    }
    return npos;
}

}  // namespace

std::optional<std::string_view> member_text(std::string_view json, std::string_view key) {
    if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
    std::size_t i = skip_space(json, 0);
    if (i >= json.size() || json[i] != '{') return std::nullopt;
    std::optional<std::string_view> found;
    i = skip_space(json, i + 1);
    while (i < json.size() && json[i] == '"') {
        std::size_t const key_end = past_string(json, i);
        if (key_end == npos) return std::nullopt;
        // The key as the reader reads it, escapes and all.
        auto const name = parse_json(json.substr(i, key_end - i));
        i = skip_space(json, key_end);
        if (i >= json.size() || json[i] != ':') return std::nullopt;
        std::size_t const start = skip_space(json, i + 1);
        std::size_t const end = past_value(json, start);
        if (end == npos) return std::nullopt;
        if (name && name->is_string() && name->get_ref<std::string const&>() == key)
            found = json.substr(start, end - start);
        i = skip_space(json, end);
        if (i < json.size() && json[i] == ',') i = skip_space(json, i + 1);
    }
    return found;
}

std::string js_string_literal(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line in older script parsers.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> origin_of(std::string_view address) {
    auto const url = parse_url(address);
    if (!url || !url->has_authority || url->host.empty()) return std::nullopt;
    std::string origin = url->scheme + "://" + url->host;
    if (url->port) origin += ":" + std::to_string(*url->port);
    return origin;
}

std::string dispatch_script(std::string_view origin, std::string_view event, std::string_view payload_json) {
    // The bridge reads the payload's text with its own JSON.parse; written
    // as a script literal it would lose its key order, -0 and an own
    // "__proto__" member.
    return "location.origin===" + js_string_literal(origin) +
           "&&window.__WINDOW_SHELL_INTERNALS__&&window.__WINDOW_SHELL_INTERNALS__.dispatch(" +
           js_string_literal(event) + "," + js_string_literal(payload_json) + ")";
}

}  // namespace talvern::window_shell
