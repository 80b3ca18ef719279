/*
 * Gives tests two kinds of AssetTable: the fixture table and icon generated at build time, and
 * MemoryTable tables built from files listed in a test. MemoryTable lays out file keys and page
 * keys with build_perfect_hash, stores each file (compressed with Brotli unless raw) in one blob,
 * and keeps page digest lists. The table returned by table() holds views into the MemoryTable, so
 * the MemoryTable must outlive it; copying is deleted.
 */
#pragma once
// Tables for the tests: the one generated from the fixture pages at build
// time, and small ones made at run time from files given in the test.
#include <brotli/encode.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/asset_table_builder.hpp"
#include "context/inline_scripts.hpp"
#include "support/utf8.hpp"
#include "window_shell/context_records.hpp"

namespace talvern::fixture {
window_shell::AssetTable embedded_asset_table();
window_shell::Icon default_window_icon();
}  // namespace talvern::fixture

namespace talvern::testing {

namespace ws = window_shell;

inline std::string brotli(std::string const& bytes) {
    // The output buffer gets the encoder's worst case plus some spare room. size goes in as the
    // buffer's capacity and comes back as the length written.
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<std::uint8_t const*>(bytes.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// A table built in memory. Streams are given as stored (`raw`) or compressed
// here; page hashes as given, or else digested from each page's scripts.
class MemoryTable {
public:
    struct File {
        std::string key, bytes;
        // When true, the bytes are stored as given rather than compressed, which lets a test store
        // broken streams.
        bool raw = false;
    };
    explicit MemoryTable(std::vector<File> files, std::vector<std::string> global = {},
                         std::map<std::string, std::vector<std::string>> page_hashes = {}) {
        std::vector<std::string> keys;
        for (auto const& f : files) keys.push_back(f.key);
        // The file entries are pushed in layout order, so entry i matches the slot the
        // displacements send its key to.
        auto layout = build_perfect_hash(keys);
        file_hash_key_ = layout->hash_key;
        file_displacements_ = layout->displacements;
        for (std::size_t at : layout->order) {
            File const& f = files[at];
            std::string const stored = f.raw ? f.bytes : brotli(f.bytes);
            // Holds the offset into the blob, the stored length and the length of the bytes given.
            // For a raw file the two lengths are equal.
            ws::StreamRef ref{static_cast<std::uint32_t>(blob_.size()), static_cast<std::uint32_t>(stored.size()),
                              static_cast<std::uint32_t>(f.bytes.size())};
            blob_ += stored;
            file_entries_.push_back({keep(f.key), ref});
        }
        for (auto const& g : global) global_.push_back({ws::CspHashKind::script, keep(g)});
        std::vector<std::string> pages;
        for (auto const& f : files)
            if (f.key.ends_with(".html")) pages.push_back(f.key);
        auto page_layout = build_perfect_hash(pages);
        page_hash_key_ = page_layout->hash_key;
        page_displacements_ = page_layout->displacements;
        // page_lists_ is indexed by position in pages and sized before any span into it is taken.
        // Resizing it afterwards would leave the page entries pointing at freed lists.
        page_lists_.resize(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            std::vector<std::string> digests;
            // Digests given for a page override the computed ones. This is how a test builds a
            // table whose digests no longer match its page.
            if (auto given = page_hashes.find(pages[i]); given != page_hashes.end()) {
                digests = given->second;
            } else {
                for (auto const& f : files)
                    if (f.key == pages[i])
                        for (auto const& s : inline_scripts(utf8_lossy(f.bytes))) digests.push_back(csp_sha256(s));
            }
            for (auto const& d : digests) page_lists_[i].push_back({ws::CspHashKind::script, keep(d)});
        }
        // As with files, the page entries follow the layout's order while pointing at the list
        // built for each page.
        for (std::size_t at : page_layout->order) page_entries_.push_back({keep(pages[at]), page_lists_[at]});
    }
    MemoryTable(MemoryTable const&) = delete;

    ws::AssetTable table() const {
        // Every span and view refers to members of this object, so the result is valid only while
        // this MemoryTable exists.
        return {std::span(reinterpret_cast<std::uint8_t const*>(blob_.data()), blob_.size()),
                {file_hash_key_, file_displacements_, file_entries_},
                global_,
                {page_hash_key_, page_displacements_, page_entries_}};
    }

private:
    // Each string lives on the heap behind a unique_ptr, so the returned view stays valid when
    // texts_ grows. A std::string moved during reallocation could move its short-string buffer.
    std::string_view keep(std::string const& s) { return *texts_.emplace_back(std::make_unique<std::string>(s)); }

    std::vector<std::unique_ptr<std::string>> texts_;
    std::string blob_;
    std::uint64_t file_hash_key_ = 0, page_hash_key_ = 0;
    std::vector<ws::Displacement> file_displacements_, page_displacements_;
    std::vector<ws::PhfEntry<ws::StreamRef>> file_entries_;
    std::vector<ws::CspHash> global_;
    std::vector<std::vector<ws::CspHash>> page_lists_;
    std::vector<ws::PhfEntry<std::span<ws::CspHash const>>> page_entries_;
};

// Copies the bytes into a string for comparison with text.
inline std::string text_of(std::vector<std::uint8_t> const& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace talvern::testing
