// libFuzzer target for the update feed's reader: any bytes give a record or
// one error text with a position, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/feed_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const document(reinterpret_cast<char const*>(data), size);
    auto read = talvern::read_latest(document);
    if (!read && read.error_text().find(" at line ") == std::string_view::npos) std::abort();
    return 0;
}
