/*
 * Checks the window shell's asset table against three sources: the table generated from the
 * fixture pages at build time, the table compiled into the application, and small MemoryTable
 * tables built inside a test. The tests cover perfect-hash lookup of file keys, a stream shared by
 * identical files, Brotli decoding on each get, CSP script digests (global ones first, then the
 * page's own) and the default window icon. The helpers compare iterate against find_index,
 * recompute page digests from the bytes as served, and decode PNGs with libpng's simplified API.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <set>

#include "context/embedded_assets.hpp"
#include "test_tables.hpp"
#include "window_shell/asset_table.hpp"

namespace ws = talvern::window_shell;
using talvern::testing::MemoryTable;
using Files = std::vector<MemoryTable::File>;
using talvern::testing::text_of;

namespace {

// Keys that the lookup could confuse with a table's own: near misses.
std::vector<std::string> near_misses(std::string_view key) {
    // Builds five variants of the key: a trailing slash, the first character dropped, an extra
    // "x", the last character dropped and the second character in capitals. For "/index.html"
    // these are "/index.html/", "index.html", "/index.htmlx", "/index.htm" and "/Index.html". The
    // key needs at least two characters, because it indexes upper[1] and uses size() - 1.
    std::string upper(key);
    upper[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[1])));
    return {std::string(key) + "/", std::string(key.substr(1)), std::string(key) + "x",
            std::string(key.substr(0, key.size() - 1)), upper};
}

// iterate yields the entries in table order, so each key must be found at the index where iterate
// reports it. Near misses that are not themselves keys must not be found at all.
void expect_every_key_at_its_entry(ws::AssetTable const& table) {
    auto const all = ws::iterate(table);
    // Without this equal count, the index i below could not be compared with the entry positions.
    ASSERT_EQ(all.size(), table.files.entries.size());
    // These views point into the table's own key storage, which outlives this function.
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < all.size(); ++i) {
        keys.insert(all[i].first);
        EXPECT_EQ(table.files.find_index(all[i].first), i) << all[i].first;
    }
    for (auto key : keys)
        for (auto const& miss : near_misses(key))
            if (!keys.contains(miss)) {
                // Only variants missing from the table are checked. A variant can equal a real
                // key, for example the capitalised form when the second character is not a
                // lowercase letter.
                EXPECT_FALSE(table.files.find_index(miss)) << miss;
            }
}

// Each page's own digests are those of its inline scripts as served now.
bool page_digests_match(ws::AssetTable const& table, std::string_view key) {
    auto bytes = ws::get(table, key);
    if (!bytes) return false;
    std::vector<std::string> expected;
    // The page is scanned after a lossy UTF-8 conversion, the same way MemoryTable digests pages
    // it was not given hashes for.
    for (auto const& s : talvern::inline_scripts(talvern::utf8_lossy(text_of(*bytes))))
        expected.push_back(talvern::csp_sha256(s));
    std::vector<std::string> own;
    auto const all = ws::csp_hashes(table, key);
    // csp_hashes lists the global digests first, so skipping global_hashes.size() entries leaves
    // only the page's own.
    for (std::size_t i = table.global_hashes.size(); i < all.size(); ++i) own.emplace_back(all[i].text);
    return own == expected;
}

// Decodes to 8-bit RGBA. Any libpng failure gives an empty vector. The zero row stride lets libpng
// use the row width, and the null background and colormap pointers pass none.
std::vector<std::uint8_t> decode_png(std::vector<std::uint8_t> const& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    return rgba;
}

}  // namespace

TEST(EmbeddedTable, FixtureKeysSitAtTheirOwnEntries) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    // Nine files are in the fixture folder's table.
    EXPECT_EQ(table.files.entries.size(), 9u);
    expect_every_key_at_its_entry(table);
}

TEST(EmbeddedTable, CompiledTableKeysSitAtTheirOwnEntries) {
    expect_every_key_at_its_entry(talvern::embedded_asset_table());
}

TEST(EmbeddedTable, KeysCollidingInTheirFirstHashBitsAreAllFound) {
    // Keys whose hashes share their top 16 bits under one hash key land in
    // one bucket there; the generator must still place them all.
    constexpr std::uint64_t hash_key = 0x5441424c45ULL;
    // Collects twelve keys of the form "/k/N" whose g hash under hash_key has the same top 16 bits
    // as "/k/0". The loop runs until twelve have been found.
    std::vector<std::string> keys;
    std::optional<std::uint32_t> top;
    for (int n = 0; keys.size() < 12; ++n) {
        std::string key = "/k/" + std::to_string(n);
        std::uint32_t const bits = ws::phf_hashes(hash_key, key).g >> 16;
        if (!top) top = bits;
        if (bits == *top) keys.push_back(std::move(key));
    }
    // try_perfect_hash uses the given key and may fail, while build_perfect_hash picks its own key
    // and must succeed. Each layout that exists is checked below.
    auto placed = talvern::try_perfect_hash(keys, hash_key);
    auto layout = talvern::build_perfect_hash(keys);
    ASSERT_TRUE(layout) << layout.error_text();
    for (auto const* l : {placed ? &*placed : nullptr, &*layout}) {
        if (!l) continue;  // one bucket of twelve may not fit with this key; the generator retries
        std::vector<ws::PhfEntry<int>> entries;
        // order lists the key indices in entry order. Storing each key's original index as its
        // value lets find be checked against i.
        for (std::size_t at : l->order) entries.push_back({keys[at], static_cast<int>(at)});
        ws::PhfMap<int> const map{l->hash_key, l->displacements, entries};
        for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(map.find(keys[i])->value, static_cast<int>(i));
        // Every "/k/N" below 2000 that was not chosen must miss, including ones whose hash falls
        // in the same bucket.
        for (int n = 0; n < 2000; ++n) {
            std::string other = "/k/" + std::to_string(n);
            if (std::find(keys.begin(), keys.end(), other) == keys.end()) {
                EXPECT_EQ(map.find(other), nullptr) << other;
            }
        }
    }
    // A key given twice cannot be placed, so the build fails.
    EXPECT_FALSE(talvern::build_perfect_hash(std::vector<std::string>{"/a", "/a"}));
}

TEST(EmbeddedTable, IdenticalFilesShareOneStream) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    std::map<std::string_view, std::span<std::uint8_t const>> streams;
    for (auto [key, stream] : ws::iterate(table)) streams[key] = stream;
    // These two files hold identical bytes, so both entries must point at one stretch of the blob.
    auto const a = streams.at("/brand/app-icon.png"), b = streams.at("/brand/apple-touch-icon.png");
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(ws::get(table, "/brand/app-icon.png"), ws::get(table, "/brand/apple-touch-icon.png"));
    std::set<std::uint8_t const*> distinct;
    for (auto const& [key, stream] : streams) distinct.insert(stream.data());
    // Exactly one pair shares a stream, so there is one distinct pointer fewer than there are
    // keys.
    EXPECT_EQ(distinct.size(), streams.size() - 1);
}

TEST(EmbeddedTable, GetDecodesAFreshBufferOrNothing) {
    std::string const page = "<!doctype html><p>hi</p>";
    std::string const stream = talvern::testing::brotli(page);
    // raw files are stored exactly as given, which lets corrupt streams into the table. The cut
    // file is the first half of a valid stream, and the extra file is a valid stream followed by
    // trailing bytes.
    MemoryTable const memory(Files{{"/index.html", page},
                                   {"/broken.bin", "\x1b\x03\x00\x00garbage that is no Brotli", true},
                                   {"/cut.html", stream.substr(0, stream.size() / 2), true},
                                   {"/extra.html", stream + "trailing", true}});
    ws::AssetTable const table = memory.table();
    auto first = ws::get(table, "/index.html");
    auto second = ws::get(table, "/index.html");
    ASSERT_TRUE(first);
    EXPECT_EQ(text_of(*first), page);
    // Each get decodes into a buffer of its own, so two calls never share data.
    EXPECT_NE(first->data(), second->data());
    // get must fail on undecodable, truncated and overlong streams, on an absent key and on a key
    // without its leading slash.
    for (auto key : {"/broken.bin", "/cut.html", "/extra.html", "/missing", "index.html"})
        EXPECT_FALSE(ws::get(table, key)) << key;
}

TEST(EmbeddedTable, ScriptDigestsAreGlobalThenThePagesOwn) {
    ws::AssetTable const table = talvern::fixture::embedded_asset_table();
    auto js = ws::get(table, "/assets/index-Fx1tUre5.js");
    ASSERT_TRUE(js);
    std::string const bundle = talvern::csp_sha256(text_of(*js));
    // The inline script is digested byte for byte, including its leading newline, its indent and
    // its trailing newline.
    std::string const splash_script = "\n  document.querySelector(\".tag\").textContent = \"ready\";\n";

    auto splash = ws::csp_hashes(table, "/splash.html");
    ASSERT_EQ(splash.size(), 2u);
    EXPECT_EQ(splash[0].text, bundle);
    EXPECT_EQ(splash[1].text, talvern::csp_sha256(splash_script));
    EXPECT_EQ(splash[1].text.size(), 53u);
    for (auto const& h : splash) EXPECT_EQ(h.kind, ws::CspHashKind::script);

    auto index = ws::csp_hashes(table, "/index.html");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].text, bundle);
    // A key with no page entry still gets the global digests.
    EXPECT_EQ(ws::csp_hashes(table, "/brand/mark.svg").size(), 1u);  // no page: the global ones
}

TEST(EmbeddedTable, PageDigestsMatchThePagesAsServed) {
    for (ws::AssetTable const& table : {talvern::fixture::embedded_asset_table(), talvern::embedded_asset_table()}) {
        for (auto const& entry : table.page_hashes.entries)
            EXPECT_TRUE(page_digests_match(table, entry.key)) << entry.key;
    }
    // A page whose script changed by one byte after it was digested is caught.
    std::string const page = "<html><script>let a = 1;</script></html>";
    // The given page hash is that of "let a = 1;" while the page holds "let a = 2;". The stored
    // digest therefore no longer matches what is served.
    MemoryTable const stale(Files{{"/splash.html", "<html><script>let a = 2;</script></html>"}}, {},
                            {{"/splash.html", {talvern::csp_sha256("let a = 1;")}}});
    EXPECT_FALSE(page_digests_match(stale.table(), "/splash.html"));
    // With no page hashes given, MemoryTable digests the page itself, so the digests match.
    MemoryTable const fresh(Files{{"/splash.html", page}});
    EXPECT_TRUE(page_digests_match(fresh.table(), "/splash.html"));
}

TEST(EmbeddedTable, DefaultWindowIconIsTheSmallAppIcon) {
    for (auto [table, icon] :
         {std::pair{talvern::fixture::embedded_asset_table(), talvern::fixture::default_window_icon()},
          std::pair{talvern::embedded_asset_table(), talvern::default_window_icon()}}) {
        EXPECT_EQ(icon.width, 32u);
        EXPECT_EQ(icon.height, 32u);
        // 32 × 32 pixels × 4 RGBA bytes gives 4096.
        ASSERT_EQ(icon.rgba.size(), 4096u);
        auto png = ws::get(table, "/brand/app-icon-32.png");
        ASSERT_TRUE(png);
        EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), decode_png(*png).begin()));
        // Every fourth byte, starting at index 3, is alpha, and each must be 255 (fully opaque).
        for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255) << i;
    }
}
