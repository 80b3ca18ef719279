/*
 * Implements the JsonScanner cursor over a JSON text held as a string_view, moving pos_ forward
 * byte by byte. Every failure goes through fail_at, which stores one Error in fault_ with a line
 * and column worked out from a byte index. Numbers come back as unsigned, signed or floating point
 * according to their text. Strings are unescaped and UTF-8 checked only when asked. skip_value
 * walks any nesting with an explicit stack of expected closers, using skip_key for map members,
 * and fail_invalid_type uses the same readers to describe the value it refuses.
 */
#include "update/json_scanner.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

// Only the four JSON white-space bytes count; form feed, vertical tab and non-ASCII spaces are not
// blank.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How a string value is shown inside an invalid-type text: quoted, with
// quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += LOWER_HEX_DIGITS[c >> 4];
                    out += LOWER_HEX_DIGITS[c & 0xf];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string describe(JsonScanner::Number const& n) {
    if (auto const* u = std::get_if<std::uint64_t>(&n)) return "integer `" + std::to_string(*u) + "`";
    if (auto const* s = std::get_if<std::int64_t>(&n)) return "integer `" + std::to_string(*s) + "`";
    char buffer[64];
    // Plain to_chars gives the shortest text that reads back to the same double, so 1.5 shows as
    // 1.5 and 1e300 as 1e+300; 64 bytes hold any such text.
    auto const written = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(n));
    return "floating point `" + std::string(buffer, written.ptr) + "`";
}

}  // namespace

// Skips white space; answers whether a byte is left.
bool JsonScanner::skip_blanks() {
    while (!at_end() && is_blank(peek())) ++pos_;
    return !at_end();
}

bool JsonScanner::fail_at(std::string message, std::size_t index) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < index; ++k) {
        if (doc_[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    // Replaces any earlier fault_ and always answers false, so callers can return its result
    // directly.
    fault_ = Error{message + " at line " + std::to_string(line) + " column " + std::to_string(index - line_start)};
    return false;
}

// Reads the value under the cursor only to describe it, then fails.
bool JsonScanner::fail_invalid_type(std::string_view expected) {
    std::string found;
    // Scalar branches consume the whole value so the final failure points just after it, and a
    // misspelled word, bad string or bad number fails with that reader's own message instead; a
    // sequence or map is named from its opening byte without being read.
    switch (peek()) {
        case 'n':
            ++pos_;
            if (!read_word("ull")) return false;
            found = "null";
            break;
        case 't':
            ++pos_;
            if (!read_word("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            ++pos_;
            if (!read_word("alse")) return false;
            found = "boolean `false`";
            break;
        case '"': {
            ++pos_;
            std::string text;
            // Read checked, so escapes are decoded and the shown text is the real value; invalid
            // UTF-8 fails here with its own message.
            if (!read_string_body(true, &text)) return false;
            found = "string " + quoted(text);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            unsigned char const c = peek();
            if (c != '-' && !is_ascii_digit(c)) return fail_peeked("expected value");
            // Read for its value rather than skipped, so describe can show it; an out-of-range
            // number fails here instead.
            auto number = read_number(false);
            if (!number) return false;
            found = describe(*number);
        }
    }
    return fail("invalid type: " + found + ", expected " + std::string(expected));
}

bool JsonScanner::read_word(std::string_view rest) {
    // The mismatched byte is consumed before failing, so the column points at it: "nul?" fails
    // just after the '?'.
    for (char want : rest) {
        if (at_end()) return fail("EOF while parsing a value");
        if (doc_[pos_++] != want) return fail("expected ident");
    }
    return true;
}

// Answers whether at least one digit was consumed; callers that already took a leading digit
// ignore the answer.
bool JsonScanner::read_digits() {
    bool any = false;
    while (!at_end() && is_ascii_digit(peek())) {
        ++pos_;
        any = true;
    }
    return any;
}

// A number at the cursor. `skipping` numbers are checked for their syntax
// only and give no value.
std::optional<JsonScanner::Number> JsonScanner::read_number(bool skipping) {
    // Follows the JSON grammar: an optional '-', then a lone '0' or a digit run starting 1-9, an
    // optional '.' with at least one digit, and an optional e or E with an optional sign and at
    // least one digit. start keeps the beginning so that the whole text, sign included, can be
    // converted afterwards.
    std::size_t const start = pos_;
    bool const negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) {
        // A lone '-' at the end is a value cut short when reading, but a malformed number when
        // only skipping.
        skipping ? fail("invalid number") : fail("EOF while parsing a value");
        return std::nullopt;
    }
    unsigned char const lead = doc_[pos_++];
    if (lead == '0') {
        // A zero may not lead more digits: "01" fails just after the '1'.
        if (!at_end() && is_ascii_digit(peek())) {
            fail_peeked("invalid number");
            return std::nullopt;
        }
    } else if (lead >= '1' && lead <= '9') {
        read_digits();
    } else {
        // A '-' followed by anything but a digit, as in "-x"; the byte is already consumed, so the
        // column points at it.
        fail("invalid number");
        return std::nullopt;
    }
    bool whole = true;
    if (!at_end() && peek() == '.') {
        whole = false;
        ++pos_;
        // "1." at the end of a value being read is EOF; "1.x", or any such case while skipping, is
        // an invalid number.
        if (!read_digits()) {
            (at_end() && !skipping) ? fail_peeked("EOF while parsing a value") : fail_peeked("invalid number");
            return std::nullopt;
        }
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        whole = false;
        ++pos_;
        if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
        // Covers "1e" or "1e+" with nothing after.
        if (at_end()) {
            skipping ? fail("invalid number") : fail("EOF while parsing a value");
            return std::nullopt;
        }
        // The first exponent byte is taken before the check, so "1e+x" fails just after the 'x'.
        unsigned char const d = doc_[pos_++];
        if (!is_ascii_digit(d)) {
            fail("invalid number");
            return std::nullopt;
        }
        read_digits();
    }
    // Skipped numbers are never converted, so they cannot fail on range; the zero is only a
    // placeholder.
    if (skipping) return Number{std::uint64_t{0}};

    std::string_view const text = doc_.substr(start, pos_ - start);
    // whole means neither fraction nor exponent, so "1.0" and "1e2" always become doubles.
    if (whole) {
        std::uint64_t magnitude = 0;
        auto const digits = text.substr(negative ? 1 : 0);
        // The sign is left off; a magnitude above 18446744073709551615 gives result_out_of_range
        // and falls through to double.
        auto const parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (parsed.ec == std::errc()) {
            // Non-negative values that fit stay unsigned. For negatives, 0 - magnitude wraps in
            // unsigned arithmetic and the cast turns it into the negative value: "-5" gives 2^64-5
            // and then -5, and "-9223372036854775808" gives 2^63 and then the int64 minimum.
            if (!negative) return Number{magnitude};
            // -0 and values below the signed range read as floating point.
            if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63))
                return Number{static_cast<std::int64_t>(0 - magnitude)};
        }
    }
    double value = 0;
    // from_chars accepts the leading '-', so the whole text is converted; on result_out_of_range
    // it leaves value untouched, which is why that case is handled apart.
    auto const parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large fails; too small underflows to a zero of the text's sign, so "-1e-400" reads
        // as -0.0.
        if (overflows(text)) {
            fail("number out of range");
            return std::nullopt;
        }
        value = negative ? -0.0 : 0.0;
    }
    return Number{value};
}

// Whether an out-of-range decimal text is too large (rather than too small).
bool JsonScanner::overflows(std::string_view text) {
    // Only reached for texts from_chars found out of range, which lie far above or far below 1, so
    // the sign of the decimal exponent of the first significant digit is enough to tell the two
    // apart.
    std::size_t k = text[0] == '-' ? 1 : 0;
    long long magnitude = -1;  // decimal exponent of the first significant digit
    long long int_digits = 0;
    bool seen_nonzero = false;
    long long first_frac_nonzero = 0;
    for (; k < text.size() && is_ascii_digit(static_cast<unsigned char>(text[k])); ++k) {
        if (text[k] != '0') seen_nonzero = true;
        // Leading zeros of the integer part are not counted: "00123" gives int_digits 3.
        if (seen_nonzero) ++int_digits;
    }
    if (k < text.size() && text[k] == '.') {
        ++k;
        long long place = 0;
        for (; k < text.size() && is_ascii_digit(static_cast<unsigned char>(text[k])); ++k) {
            ++place;
            // Only while the integer part is all zeros: the place of the first non-zero fraction
            // digit, e.g. 3 for "0.005".
            if (!seen_nonzero && text[k] != '0' && first_frac_nonzero == 0) first_frac_nonzero = place;
        }
    }
    // "123.4" gives 2 and "0.005" gives -3; adding the exponent, "1e400" gives 400 (too large) and
    // "0.005e-400" gives -403 (too small).
    magnitude = seen_nonzero ? int_digits - 1 : -first_frac_nonzero;
    long long exponent = 0;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        bool const minus = k < text.size() && text[k] == '-';
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        for (; k < text.size(); ++k) {
            // Past 10^12 further digits are ignored, so the sum cannot overflow long long and
            // stays far beyond any magnitude; the text is already known to be digits here.
            if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (text[k] - '0');
        }
        if (minus) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The rest of a string after its opening quote. `checked` strings are
// unescaped into `out` and must be valid UTF-8; skipped ones are not.
bool JsonScanner::read_string_body(bool checked, std::string* out) {
    for (;;) {
        // A run of plain bytes is anything but a quote, a backslash or a byte below 0x20; bytes
        // from 0x80 up are taken as they are.
        std::size_t const run_start = pos_;
        while (!at_end() && peek() != '"' && peek() != '\\' && peek() >= 0x20) ++pos_;
        // With out null nothing is built and the string is only walked.
        if (out) out->append(doc_.substr(run_start, pos_ - run_start));
        if (at_end()) return fail("EOF while parsing a string");
        unsigned char const c = doc_[pos_++];
        if (c == '"') {
            // UTF-8 is checked once, on the whole unescaped text, and only when checked is set and
            // out is not null.
            if (checked && out && !is_valid_utf8(*out)) return fail("invalid unicode code point");
            return true;
        }
        // The byte left is a raw control character, already consumed, so the column points at it.
        if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (!read_escape(checked, out)) return false;
    }
}

bool JsonScanner::read_escape(bool checked, std::string* out) {
    if (at_end()) return fail("EOF while parsing a string");
    // Consumed before the switch, so an unknown escape such as \x fails just after the 'x'.
    char const c = doc_[pos_++];
    char plain = 0;
    switch (c) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            return read_unicode_escape(checked, out);
        default:
            return fail("invalid escape");
    }
    if (out) out->push_back(plain);
    return true;
}

std::optional<std::uint32_t> JsonScanner::read_hex4() {
    // With fewer than four bytes left, the cursor moves to the end so the failure is reported
    // there, even if the remaining bytes are not hex.
    if (doc_.size() - pos_ < 4) {
        pos_ = doc_.size();
        fail("EOF while parsing a string");
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        // Each digit is consumed before its check.
        int const d = hex_digit_value(static_cast<unsigned char>(doc_[pos_++]));
        // Just after the refused digit.
        if (d < 0) {
            fail("invalid escape");
            return std::nullopt;
        }
        // For example, "00e9" gives 0xE9.
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

bool JsonScanner::read_unicode_escape(bool checked, std::string* out) {
    auto first = read_hex4();
    if (!first) return false;
    // Skipped strings only need four hex digits; surrogate pairing is not checked and nothing is
    // written.
    if (!checked) return true;
    std::uint32_t const n = *first;
    // A first unit in the low-surrogate half, with no high unit before it, is refused.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
        if (out) append_utf8(*out, static_cast<char32_t>(n));
        return true;
    }
    for (char want : {'\\', 'u'}) {
        if (at_end()) return fail("EOF while parsing a string");
        if (doc_[pos_++] != want) return fail("unexpected end of hex escape");
    }
    auto second = read_hex4();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) return fail("lone leading surrogate in hex escape");
    std::uint32_t const cp = (((n - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000;
    if (out) append_utf8(*out, static_cast<char32_t>(cp));
    return true;
}

// Skips one value of any kind and depth. Nesting is kept on a stack of
// its own, so depth costs memory, not the call stack.
bool JsonScanner::skip_value() {
    // Each entry is the closing byte still owed by an unclosed sequence or map, innermost last.
    std::vector<char> open;
    for (;;) {
        if (!skip_blanks()) return fail_peeked("EOF while parsing a value");
        unsigned char const c = peek();
        bool opened = false;
        switch (c) {
            case 'n':
                ++pos_;
                if (!read_word("ull")) return false;
                break;
            case 't':
                ++pos_;
                if (!read_word("rue")) return false;
                break;
            case 'f':
                ++pos_;
                if (!read_word("alse")) return false;
                break;
            case '"':
                ++pos_;
                // Strings are walked unchecked: escapes are only syntax-checked and UTF-8 is not
                // tested.
                if (!read_string_body(false, nullptr)) return false;
                break;
            case '[':
            case '{': {
                ++pos_;
                char const close = c == '[' ? ']' : '}';
                // An empty [] or {} is closed at once and then treated as a finished value.
                if (!skip_blanks()) return fail_peeked(eof_text(close));
                if (peek() == static_cast<unsigned char>(close)) {
                    ++pos_;
                    break;
                }
                open.push_back(close);
                // In a map the first key and its colon are read here, so the loop goes on at the
                // member's value.
                if (close == '}' && !skip_key()) return false;
                opened = true;
                break;
            }
            default:
                if (c != '-' && !is_ascii_digit(c)) return fail_peeked("expected value");
                // This checks syntax only, so a number out of range is skipped without fault.
                if (!read_number(true)) return false;
        }
        if (opened) continue;
        // After a whole value: close what is finished, or go on after a comma.
        for (;;) {
            // An empty stack means the outermost value is done, with the cursor just after it.
            if (open.empty()) return true;
            char const close = open.back();
            if (!skip_blanks()) return fail_peeked(eof_text(close));
            // A close finishes its container, which is itself a finished value of the one outside,
            // so the loop checks again: "[[1]]" pops twice in a row.
            if (peek() == static_cast<unsigned char>(close)) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (peek() != ',') return fail_peeked(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
            ++pos_;
            // A comma followed by the closer, as in "[1,]", fails; a comma at the end falls
            // through to the next key or value read, which reports the EOF.
            if (skip_blanks() && peek() == static_cast<unsigned char>(close)) return fail_peeked("trailing comma");
            if (close == '}' && !skip_key()) return false;
            break;
        }
    }
}

std::string JsonScanner::eof_text(char close) {
    return close == ']' ? "EOF while parsing a list" : "EOF while parsing an object";
}

bool JsonScanner::skip_key() {
    // Keys are walked unchecked like skipped strings, and blanks and a colon must follow.
    if (!skip_blanks()) return fail_peeked("EOF while parsing an object");
    if (peek() != '"') return fail_peeked("key must be a string");
    ++pos_;
    if (!read_string_body(false, nullptr)) return false;
    if (!skip_blanks()) return fail_peeked("EOF while parsing an object");
    if (peek() != ':') return fail_peeked("expected `:`");
    ++pos_;
    return true;
}

}  // namespace talvern
