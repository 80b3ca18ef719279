/*
 * Tests code points against the White_Space set, and trims that set from both ends of UTF-8 text
 * by decoding it one code point at a time.
 */
#include "support/white_space.hpp"

#include "support/utf8.hpp"

namespace talvern {

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_white_space(next_code_point(text, next))) break;
        start = next;
    }
    std::size_t end = start;
    // end always stands just past the last code point seen that is not white space. For " a b ",
    // start is 1, end becomes 4 and the result is "a b"; text that is all white space gives an
    // empty view.
    for (std::size_t pos = start; pos < text.size();) {
        if (!is_white_space(next_code_point(text, pos))) end = pos;
    }
    return text.substr(start, end - start);
}

std::string_view strip_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace talvern
