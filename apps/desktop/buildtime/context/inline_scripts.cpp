#include "context/inline_scripts.hpp"

#include <array>

#include "support/ascii.hpp"

namespace talvern {
namespace {

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(s[at + i]) != word[i]) return false;
    return true;
}

// Elements whose content is text up to their own end tag.
bool is_raw_text(std::string_view name) {
    static constexpr std::array<std::string_view, 9> RAW = {"script", "style",   "textarea", "title",   "xmp",
                                                            "iframe", "noembed", "noframes", "noscript"};
    for (auto r : RAW)
        if (r == name) return true;
    return false;
}

struct StartTag {
    std::string name;
    bool has_src = false;
    std::size_t end = 0;  // just past ">"
};

// Reads a start tag at `at` ("<" then a letter). Attribute values may hold ">" inside quotes.
StartTag read_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    while (i < html.size() && !is_ascii_white_space(html[i]) && html[i] != '/' && html[i] != '>')
        tag.name += ascii_lower(html[i++]);
    for (;;) {
        while (i < html.size() && (is_ascii_white_space(html[i]) || html[i] == '/')) ++i;
        if (i >= html.size()) {
            tag.end = html.size();
            return tag;
        }
        if (html[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        std::string attr;
        // The first character of a name may be "="; the name runs to a blank, "/", ">" or "=".
        do attr += ascii_lower(html[i++]);
        while (i < html.size() && !is_ascii_white_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=');
        if (attr == "src") tag.has_src = true;
        while (i < html.size() && is_ascii_white_space(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_ascii_white_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char const quote = html[i++];
                while (i < html.size() && html[i] != quote) ++i;
                if (i < html.size()) ++i;
            } else {
                while (i < html.size() && !is_ascii_white_space(html[i]) && html[i] != '>') ++i;
            }
        }
    }
}

// Whether an end tag of `name` starts at `at`: "</", the name, then a blank,
// "/" or ">" (at the end of the text it is still text).
bool end_tag_at(std::string_view html, std::size_t at, std::string_view name) {
    if (at + 1 >= html.size() || html[at] != '<' || html[at + 1] != '/' || !starts_with_ci(html, at + 2, name))
        return false;
    std::size_t const after = at + 2 + name.size();
    return after < html.size() && (is_ascii_white_space(html[after]) || html[after] == '/' || html[after] == '>');
}

// Where the end tag of a raw-text element starts, or the end of the text.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    for (std::size_t i = html.find('<', from); i != std::string_view::npos; i = html.find('<', i + 1))
        if (end_tag_at(html, i, name)) return i;
    return html.size();
}

// The same for a script, following the tokenizer's script states: after
// "<!--" the text is escaped, and inside it "<script" starts a double-escaped
// part where "</script>" does not end the element; "-->" leaves both.
std::size_t find_script_end(std::string_view html, std::size_t from) {
    enum class State { data, escaped, double_escaped };
    State state = State::data;
    std::size_t dashes = 0;  // "-" just read in an escaped state
    std::size_t i = from;
    while (i < html.size()) {
        char const c = html[i];
        if (state == State::data) {
            if (end_tag_at(html, i, "script")) return i;
            if (html.substr(i, 4) == "<!--") {
                // The dashes of "<!--" count: "<!-->" is escaped and left at once.
                state = State::escaped;
                dashes = 2;
                i += 4;
                continue;
            }
            ++i;
            continue;
        }
        if (c == '-') {
            ++dashes;
            ++i;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            state = State::data;
            dashes = 0;
            ++i;
            continue;
        }
        dashes = 0;
        if (c == '<') {
            if (state == State::escaped && end_tag_at(html, i, "script")) return i;
            // "<script" (escaped) or "</script" (double escaped), then a
            // blank, "/" or ">", switches between the two.
            bool const closing = state == State::double_escaped;
            std::size_t const name_at = i + (closing ? 2 : 1);
            if ((!closing || (i + 1 < html.size() && html[i + 1] == '/')) && starts_with_ci(html, name_at, "script")) {
                std::size_t const after = name_at + 6;
                if (after < html.size() &&
                    (is_ascii_white_space(html[after]) || html[after] == '/' || html[after] == '>')) {
                    state = closing ? State::escaped : State::double_escaped;
                    i = after + 1;
                    continue;
                }
            }
        }
        ++i;
    }
    return html.size();
}

// Where a comment that opens at `at` ("<!--") ends: just past "-->" or
// "--!>", or at once for "<!-->" and "<!--->".
std::size_t comment_end(std::string_view html, std::size_t at) {
    std::size_t const body = at + 4;
    if (html.substr(body, 1) == ">") return body + 1;
    if (html.substr(body, 2) == "->") return body + 2;
    std::size_t const plain = html.find("-->", body);
    std::size_t const bang = html.find("--!>", body);
    if (plain == std::string_view::npos && bang == std::string_view::npos) return html.size();
    return plain <= bang ? plain + 3 : bang + 4;
}

std::string normalise_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t const lt = html.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
        char const next = html[lt + 1];
        if (html.substr(lt, 4) == "<!--") {
            i = comment_end(html, lt);
        } else if (next == '/' && lt + 2 < html.size() && is_ascii_alpha(html[lt + 2])) {
            // An end tag reads its attributes like a start tag: a quoted ">" does not end it.
            i = read_start_tag(html, lt + 1).end;
        } else if (next == '!' || next == '?' || next == '/') {
            // Doctype, bogus comment or end tag: up to the next ">".
            std::size_t const close = html.find('>', lt + 2);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else if (is_ascii_alpha(next)) {
            StartTag const tag = read_start_tag(html, lt);
            i = tag.end;
            if (tag.name == "plaintext") break;  // the rest is text
            if (!is_raw_text(tag.name)) continue;
            std::size_t const end = tag.name == "script" ? find_script_end(html, i) : find_end_tag(html, i, tag.name);
            if (tag.name == "script" && !tag.has_src) scripts.push_back(normalise_newlines(html.substr(i, end - i)));
            std::size_t const close = end < html.size() ? html.find('>', end) : std::string_view::npos;
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            i = lt + 1;
        }
    }
    return scripts;
}

}  // namespace talvern
