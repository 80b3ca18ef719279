/*
 * Scans JSON text byte by byte without building values. Strings are skipped by their quotes and
 * escapes, so brackets, NULs and keys are only seen outside strings. member_text finds one
 * top-level member's raw text, while nested_deeper_than and nul_outside_string check text before a
 * full parse.
 */
#include "support/json_text.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace talvern {

namespace {

constexpr auto npos = std::string_view::npos;

std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

// Past the string that opens at `i`; npos when it does not close.
std::size_t past_string(std::string_view s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        // A backslash skips the byte after it, so an escaped quote never closes the string.
        // Example: for "a\"b" starting at 0, the answer is 6.
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return npos;
}

// Past the value that starts at `i`; npos when it does not end.
std::size_t past_value(std::string_view s, std::size_t i) {
    if (i >= s.size()) return npos;
    if (s[i] == '"') return past_string(s, i);
    if (s[i] != '{' && s[i] != '[') {
        // A number or a literal.
        std::size_t const end = s.find_first_of(std::string_view(",:]} \t\r\n"), i);
        return end == npos ? s.size() : end;
    }
    // Braces and brackets count toward one depth and are not matched by kind. Example: {"a":[1]}
    // from 0 ends at 9.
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

// Whether the written key (quotes and escapes included) reads as `key`.
bool key_is(std::string_view written, std::string_view key) {
    try {
        auto const name = nlohmann::json::parse(written);
        return name.is_string() && name.get_ref<std::string const&>() == key;
    } catch (nlohmann::json::exception const&) {
        return false;
    }
}

}  // namespace

bool nested_deeper_than(std::string_view json, std::size_t limit) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char const c = json[i];
        if (c == '"') {
            i = past_string(json, i);
            if (i == npos) return false;
            // Steps back one byte because the loop's ++i would otherwise skip the byte after the
            // closing quote. An unclosed string has already ended the scan with false.
            --i;
        } else if (c == '[' || c == '{') {
            // Example: [[1]] with limit 1 answers true at the second '['. Closers at depth 0 are
            // ignored.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::optional<std::size_t> nul_outside_string(std::string_view json) {
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '\0') return i;
        if (json[i] == '"') {
            i = past_string(json, i);
            // A NUL inside an unclosed string is not reported.
            if (i == npos) return std::nullopt;
            --i;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> member_text(std::string_view json, std::string_view key) {
    if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
    std::size_t i = skip_space(json, 0);
    if (i >= json.size() || json[i] != '{') return std::nullopt;
    std::optional<std::string_view> found;
    i = skip_space(json, i + 1);
    // Stops at the first byte that is not a quote, such as the closing brace; nothing after it is
    // checked.
    while (i < json.size() && json[i] == '"') {
        std::size_t const key_end = past_string(json, i);
        if (key_end == npos) return std::nullopt;
        bool const wanted = key_is(json.substr(i, key_end - i), key);
        i = skip_space(json, key_end);
        if (i >= json.size() || json[i] != ':') return std::nullopt;
        std::size_t const start = skip_space(json, i + 1);
        std::size_t const end = past_value(json, start);
        if (end == npos) return std::nullopt;
        // A key seen twice answers its last value. Nested values are passed over whole, so only
        // top-level keys match.
        if (wanted) found = json.substr(start, end - start);
        i = skip_space(json, end);
        if (i < json.size() && json[i] == ',') i = skip_space(json, i + 1);
    }
    return found;
}

}  // namespace talvern
