#pragma once

namespace talvern {

// Byte tests and hex digits of ASCII alone, whatever the locale.
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// The value of a hex digit of either case, or -1.
constexpr int hex_digit_value(unsigned char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline constexpr char LOWER_HEX_DIGITS[] = "0123456789abcdef";

}  // namespace talvern
