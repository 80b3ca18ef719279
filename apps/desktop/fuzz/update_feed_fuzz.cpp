// libFuzzer target for the update feed's reader: any bytes give a record with
// valid UTF-8 fields, or one error text whose line and column name a place
// inside the document; never a crash or a read out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/utf8.hpp"
#include "update/feed_reader.hpp"

namespace {

std::optional<std::size_t> read_number(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// Line N exists, and column M lies between its start and its end (just after
// its last byte; the line feed itself belongs to the next line's column 0).
bool position_inside(std::string_view error, std::string_view document) {
    constexpr std::string_view at_line = " at line ";
    constexpr std::string_view column_word = " column ";
    std::size_t const at = error.rfind(at_line);
    if (at == std::string_view::npos) return false;
    std::string_view const tail = error.substr(at + at_line.size());
    std::size_t const gap = tail.find(column_word);
    if (gap == std::string_view::npos) return false;
    auto const line = read_number(tail.substr(0, gap));
    auto const column = read_number(tail.substr(gap + column_word.size()));
    if (!line || !column || *line == 0) return false;

    std::size_t start = 0;
    for (std::size_t n = 1; n < *line; ++n) {
        std::size_t const feed = document.find('\n', start);
        if (feed == std::string_view::npos) return false;
        start = feed + 1;
    }
    std::size_t const end = std::min(document.find('\n', start), document.size());
    return *column <= end - start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const document(reinterpret_cast<char const*>(data), size);
    auto read = talvern::read_latest(document);
    if (!read) {
        if (!position_inside(read.error_text(), document)) std::abort();
        return 0;
    }
    if (!talvern::is_valid_utf8(read->version) || !talvern::is_valid_utf8(read->url)) std::abort();
    if (read->notes && !talvern::is_valid_utf8(*read->notes)) std::abort();
    return 0;
}
