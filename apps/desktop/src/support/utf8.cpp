/*
 * Checks, repairs and converts UTF-8 byte strings. The checking and repairing both rest on
 * sequence_at, which measures one sequence against the well-formed table and so rejects overlong
 * forms, surrogates and values past U+10FFFF. is_valid_utf8 stops at the first bad sequence, and
 * utf8_lossy swaps each bad subpart for U+FFFD. next_code_point and append_utf8 decode and encode
 * one scalar value with no checks of their own.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace talvern {
namespace {

// Length of the valid sequence starting at `pos`, or of the maximal invalid
// subpart (at least 1) with `valid` false.
std::size_t sequence_at(std::string_view s, std::size_t pos, bool& valid) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char const b0 = byte(pos);
    valid = false;
    if (b0 < 0x80) {
        valid = true;
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // These narrower second-byte bounds do the rejecting: E0 needs A0..BF to exclude overlong
        // forms, ED caps at 9F to exclude surrogates, F0 needs 90 or more, and F4 caps at 8F so
        // nothing passes U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        // Failing at byte i returns i, so the offending byte starts the next sequence: "E0 80"
        // gives 1 for E0 and then 1 for the lone 80, two replacements, while text ending in "E2
        // 82" gives one subpart of 2.
        if (pos + i >= s.size()) return i;
        unsigned char const b = byte(pos + i);
        unsigned char const l = i == 1 ? lo : 0x80;
        unsigned char const h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) return i;
    }
    valid = true;
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Runs of ASCII, most of any log, are passed eight bytes at a time.
        while (pos + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + pos, sizeof word);
            // The mask tests the top bit of all eight bytes; memcpy reads the word without needing
            // an aligned load.
            if (word & 0x8080808080808080u) break;
            pos += 8;
        }
        if (pos == bytes.size()) break;
        bool valid = false;
        pos += sequence_at(bytes, pos, valid);
        if (!valid) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        bool valid = false;
        std::size_t const len = sequence_at(bytes, pos, valid);
        if (valid)
            out.append(bytes.substr(pos, len));
        else
            out.append("\xEF\xBF\xBD");
        pos += len;
    }
    return out;
}

char32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto const b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (pos + len > s.size()) len = s.size() - pos;
    // For example, E2 82 AC: the lead keeps 0x2, then 0x02 and 0x2C are shifted in six bits at a
    // time, giving U+20AC.
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    pos += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace talvern
