// Percent decoding never grows the text, and the lossy reading is valid UTF-8
// that an escaped round trip gives back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/percent.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const value(reinterpret_cast<char const*>(data), size);
    std::string const bytes = talvern::percent_decode_bytes(value);
    if (bytes.size() > value.size()) std::abort();
    std::string const text = talvern::percent_decode(value);
    if (!talvern::is_valid_utf8(text)) std::abort();
    std::string escaped;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += hex;
    }
    if (talvern::percent_decode_bytes(escaped) != bytes) std::abort();
    return 0;
}
