/*
 * Reads the embedded asset table without changing it. get looks a key up in the perfect-hash file
 * map, checks that its stream lies inside the blob, and Brotli-decodes it into a new buffer.
 * iterate lists the stored streams undecoded. csp_hashes gathers the hashes one page's policy
 * needs.
 */
#include "window_shell/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace talvern::window_shell {

std::optional<std::vector<std::uint8_t>> get(AssetTable const& table, std::string_view key) {
    auto const* entry = table.files.find(key);
    if (!entry) return std::nullopt;
    StreamRef const& ref = entry->value;
    // The sum is taken in size_t, so two 32-bit values near their limit cannot wrap and pass the
    // check.
    if (std::size_t{ref.offset} + ref.size > table.blob.size()) return std::nullopt;

    // The unique_ptr frees the decoder on every return path.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    // decoded_size is only a starting size, and 0 starts at 4096. The buffer doubles whenever the
    // decoder asks for room: 4096, 8192, 16384.
    std::vector<std::uint8_t> out(ref.decoded_size > 0 ? ref.decoded_size : 4096);
    std::uint8_t const* next_in = table.blob.data() + ref.offset;
    std::size_t avail_in = ref.size;
    std::size_t written = 0;
    for (;;) {
        // Recomputed on each pass because resizing can move the buffer.
        std::uint8_t* next_out = out.data() + written;
        std::size_t avail_out = out.size() - written;
        BrotliDecoderResult const r =
            BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        written = out.size() - avail_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the stream is not what was stored.
            if (avail_in != 0) return std::nullopt;
            out.resize(written);
            return out;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        // The whole stream was given as input, so needing more input means it is cut short.
        return std::nullopt;  // an error, or the stream ends early
    }
}

std::vector<std::pair<std::string_view, std::span<std::uint8_t const>>> iterate(AssetTable const& table) {
    std::vector<std::pair<std::string_view, std::span<std::uint8_t const>>> all;
    all.reserve(table.files.entries.size());
    for (auto const& entry : table.files.entries) {
        StreamRef const& ref = entry.value;
        std::span<std::uint8_t const> stream;
        // An entry whose range lies outside the blob is still listed, with an empty span.
        if (std::size_t{ref.offset} + ref.size <= table.blob.size()) stream = table.blob.subspan(ref.offset, ref.size);
        all.emplace_back(entry.key, stream);
    }
    return all;
}

std::vector<CspHash> csp_hashes(AssetTable const& table, std::string_view html_key) {
    // Copies into a new vector: global hashes first, then the page's own, if it has an entry.
    std::vector<CspHash> all(table.global_hashes.begin(), table.global_hashes.end());
    if (auto const* page = table.page_hashes.find(html_key))
        all.insert(all.end(), page->value.begin(), page->value.end());
    return all;
}

}  // namespace talvern::window_shell
