/*
 * Turns percent escapes into bytes in one pass and copies every other byte. percent_decode then
 * hands those bytes to utf8_lossy, so its result is always valid UTF-8.
 */
#include "support/percent.hpp"

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace talvern {

std::string percent_decode_bytes(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t const n = value.size();
    for (std::size_t i = 0; i < n;) {
        if (value[i] == '%' && i + 2 < n) {
            int const hi = hex_digit_value(static_cast<unsigned char>(value[i + 1]));
            int const lo = hex_digit_value(static_cast<unsigned char>(value[i + 2]));
            if (hi >= 0 && lo >= 0) {
                // For example "%2F" gives hi 2 and lo 15, so the byte 47, "/"; "%zz" fails the
                // digit test and is copied as its three bytes.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(value[i]);
        ++i;
    }
    return out;
}

std::string percent_decode(std::string_view value) { return utf8_lossy(percent_decode_bytes(value)); }

}  // namespace talvern
