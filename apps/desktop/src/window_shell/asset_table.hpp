#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "window_shell/perfect_hash.hpp"

namespace talvern::window_shell {

// A Brotli stream inside the table's blob.
struct StreamRef {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t decoded_size;  // a hint for the buffer; the stream decides
};

enum class CspHashKind { script, style };

// "'sha256-<base64>'", quotes included.
struct CspHash {
    CspHashKind kind;
    std::string_view text;
};

// The embedded-asset table: constant data made when the application is
// built, never copied and never written. Keys are absolute paths ("/a/b.png"),
// compared byte for byte.
struct AssetTable {
    std::span<std::uint8_t const> blob;  // every stored stream, back to back
    PhfMap<StreamRef> files;
    std::span<CspHash const> global_hashes;        // for every HTML page
    PhfMap<std::span<CspHash const>> page_hashes;  // per page, in document order
};

// The table's three operations.
// The decoded bytes in a buffer of their own, or nothing when the key is
// missing or its stream does not decode.
std::optional<std::vector<std::uint8_t>> get(AssetTable const& table, std::string_view key);
// Every (key, stored stream) pair in entry order, not decoded.
std::vector<std::pair<std::string_view, std::span<std::uint8_t const>>> iterate(AssetTable const& table);
// The global hashes, then the page's own.
std::vector<CspHash> csp_hashes(AssetTable const& table, std::string_view html_key);

}  // namespace talvern::window_shell
