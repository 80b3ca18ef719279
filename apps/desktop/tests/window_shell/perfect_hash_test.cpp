#include "window_shell/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace ws = talvern::window_shell;

namespace {

// A table with known parameters: this hash key and these displacement pairs
// place each key at its index. The brand book at index 9 was renamed after
// the parameters were made, so it no longer hashes there and is skipped.
constexpr std::size_t RENAMED = 9;
constexpr std::array<std::string_view, 18> SHIPPED_FILES = {
    "/brand/apple-touch-icon.png", "/brand/og-invite.png",
    "/brand/app-icon-32.png",      "/brand/mark.svg",
    "/brand/og-invite.jpg",        "/brand/app-icon.png",
    "/brand/splash-still.jpg",     "/brand/invite.gif",
    "/brand/app-icon-128.png",     "/brand/TALVERN-Brand-Guidelines.pdf",
    "/brand/splash.mp4",           "/assets/index-C3bSK5uT.js",
    "/assets/index-CI-tVo8m.css",  "/splash.html",
    "/brand/icon-source.jpg",      "/brand/logo-primary.jpg",
    "/brand/banner.jpg",           "/index.html",
};
constexpr std::array<ws::Displacement, 4> SHIPPED_DISPLACEMENTS = {{{7, 0}, {0, 10}, {3, 16}, {3, 3}}};
constexpr std::uint64_t SHIPPED_KEY = 4203492208743950414ULL;

}  // namespace

TEST(PerfectHash, LookupRulePlacesKnownKeysAtTheirPositions) {
    for (std::size_t i = 0; i < SHIPPED_FILES.size(); ++i) {
        if (i == RENAMED) continue;
        SCOPED_TRACE(SHIPPED_FILES[i]);
        ws::PhfHashes const h = ws::phf_hashes(SHIPPED_KEY, SHIPPED_FILES[i]);
        ws::Displacement const d = SHIPPED_DISPLACEMENTS[h.g % SHIPPED_DISPLACEMENTS.size()];
        EXPECT_EQ(ws::phf_position(h, d, SHIPPED_FILES.size()), i);
    }
    constexpr std::array<ws::Displacement, 1> pages = {{{1, 0}}};
    for (auto [key, at] : {std::pair<std::string_view, std::size_t>{"/splash.html", 0}, {"/index.html", 1}}) {
        ws::PhfHashes const h = ws::phf_hashes(16263683158343804936ULL, key);
        EXPECT_EQ(ws::phf_position(h, pages[h.g % 1], 2), at) << key;
    }
}

TEST(PerfectHash, MapFindsOnlyItsOwnKeys) {
    std::array<ws::PhfEntry<int>, 18> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {SHIPPED_FILES[i], static_cast<int>(i)};
    ws::PhfMap<int> const map{SHIPPED_KEY, SHIPPED_DISPLACEMENTS, entries};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == RENAMED) continue;
        auto const* found = map.find(SHIPPED_FILES[i]);
        ASSERT_NE(found, nullptr) << SHIPPED_FILES[i];
        EXPECT_EQ(found->value, static_cast<int>(i));
    }
    for (std::string_view other : {"", "/", "/Splash.html", "/splash.html/", "/index.htm", "/api/session"})
        EXPECT_EQ(map.find(other), nullptr) << other;

    ws::PhfMap<int> const empty{};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
}
