/*
 * Parses a Semantic Versioning string by peeling from the right: build metadata after the first
 * '+', then the pre-release after the first '-' of what is left, then exactly three dot-separated
 * numbers. Each part is checked as it is cut, so the first fault found sets the error message, and
 * every message quotes the whole input text.
 */
#include "window_shell/semver.hpp"

#include <charconv>

#include "support/ascii.hpp"

namespace talvern::window_shell {
namespace {

bool is_identifier_char(char c) { return is_ascii_alnum(c) || c == '-'; }

bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_ascii_digit(c)) return false;
    // An empty string is not all digits, so empty version numbers and empty identifiers are both
    // rejected by the callers.
    return !s.empty();
}

// Dot-separated identifiers, none empty; numeric ones without leading zeros
// when `numeric_rule` (pre-release) holds.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    // Empty build or pre-release text, as in "1.0.0-" or "1.0.0+", is rejected here.
    if (s.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t const dot = s.find('.', start);
        std::string_view const id =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        for (char c : id)
            if (!is_identifier_char(c)) return false;
        // Only numeric pre-release identifiers lose leading zeros: "1.0.0-01" fails, "1.0.0-0a"
        // passes, and build metadata "+001" passes.
        if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Checks digits, then leading zeros, then range, so "01" reports a leading zero and "x" an invalid
// number.
Result<std::uint64_t> number(std::string_view s, std::string_view what, std::string_view text) {
    if (!all_digits(s))
        return fail("invalid " + std::string(what) + " version number in \"" + std::string(text) + "\"");
    if (s.size() > 1 && s[0] == '0')
        return fail("invalid leading zero in " + std::string(what) + " version number in \"" + std::string(text) +
                    "\"");
    std::uint64_t value = 0;
    // from_chars reports result_out_of_range for values past 2^64-1, such as
    // "18446744073709551616", which gives the u64 message.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return fail("value of " + std::string(what) + " version number exceeds u64 in \"" + std::string(text) + "\"");
    return value;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    std::string_view rest = text;
    SemVer v;
    // The '+' is cut first because build metadata may hold '-': in "1.2.3-rc.1+b-5" the build is
    // "b-5" and the pre-release "rc.1".
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return fail("invalid build metadata in \"" + std::string(text) + "\"");
        rest = rest.substr(0, plus);
    }
    // The first '-' starts the pre-release; later dashes stay in it, since '-' is an identifier
    // character.
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(v.pre, true))
            return fail("invalid pre-release identifier in \"" + std::string(text) + "\"");
        rest = rest.substr(0, dash);
    }
    std::size_t const d1 = rest.find('.');
    std::size_t const d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
    if (d1 == std::string_view::npos || d2 == std::string_view::npos ||
        rest.find('.', d2 + 1) != std::string_view::npos)
        return fail("unexpected version form, expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\"");
    // The numbers are parsed in order, so a bad major is reported before a bad minor or patch.
    auto major = number(rest.substr(0, d1), "major", text);
    if (!major) return major.error();
    auto minor = number(rest.substr(d1 + 1, d2 - d1 - 1), "minor", text);
    if (!minor) return minor.error();
    auto patch = number(rest.substr(d2 + 1), "patch", text);
    if (!patch) return patch.error();
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

}  // namespace talvern::window_shell
