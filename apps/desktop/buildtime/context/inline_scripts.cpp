#include "context/inline_scripts.hpp"

#include <array>

namespace talvern {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[at + i]) != word[i]) return false;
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
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') tag.name += lower(html[i++]);
    for (;;) {
        while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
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
        do attr += lower(html[i++]);
        while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=');
        if (attr == "src") tag.has_src = true;
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char const quote = html[i++];
                while (i < html.size() && html[i] != quote) ++i;
                if (i < html.size()) ++i;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
            }
        }
    }
}

// Where the end tag of a raw-text element starts, or the end of the text.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    for (std::size_t i = html.find('<', from); i != std::string_view::npos; i = html.find('<', i + 1)) {
        if (i + 1 < html.size() && html[i + 1] == '/' && starts_with_ci(html, i + 2, name)) {
            std::size_t const after = i + 2 + name.size();
            if (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>') return i;
        }
    }
    return html.size();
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
            std::size_t const close = html.find("-->", lt + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
        } else if (next == '!' || next == '?' || next == '/') {
            // Doctype, bogus comment or end tag: up to the next ">".
            std::size_t const close = html.find('>', lt + 2);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else if (is_alpha(next)) {
            StartTag const tag = read_start_tag(html, lt);
            i = tag.end;
            if (tag.name == "plaintext") break;  // the rest is text
            if (!is_raw_text(tag.name)) continue;
            std::size_t const end = find_end_tag(html, i, tag.name);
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
