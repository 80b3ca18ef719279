// The generator itself, run as the build runs it, on folders made here.
#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "support/process.hpp"

using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::TempDir;

namespace {

// Runs the generator binary on dir/dist, writing outputs under the dir/out prefix into the
// talvern::gen namespace with the blob symbol gen_blob. The expectation covers only whether the
// process could be run; the exit status is left to the caller.
talvern::Captured generate(TempDir const& dir) {
    auto run = talvern::run_capture(
        {TALVERN_ASSET_GEN, {(dir / "dist").string(), (dir / "out").string(), "talvern::gen", "gen_blob"}});
    EXPECT_TRUE(run) << (run ? "" : run.error_text());
    return *run;
}

// Pages need a valid /brand/app-icon-32.png, so a real 32 × 32 icon is copied from the test data.
void copy_icon(TempDir const& dir) {
    std::filesystem::create_directories(dir / "dist/brand");
    std::filesystem::copy_file(std::string(TALVERN_TEST_DATA) + "/dist/brand/app-icon-32.png",
                               dir / "dist/brand/app-icon-32.png");
}

}  // namespace

TEST(Generator, WritesTheTableFromAFolder) {
    TempDir dir;
    copy_icon(dir);
    spit(dir / "dist/index.html", "<script>a()</script>");
    // A key containing a space and quotes checks that the emitted C++ escapes the key string.
    spit(dir / "dist/a b/\"odd\".js", "x");
    auto run = generate(dir);
    EXPECT_TRUE(run.status.success()) << run.err;
    std::string const cpp = slurp(dir / "out.cpp");
    EXPECT_NE(cpp.find("\"/a b/\\\"odd\\\".js\""), std::string::npos);  // the key, escaped
    EXPECT_NE(cpp.find("namespace talvern::gen"), std::string::npos);
    // The assembly file pulls the blob in with .incbin, and out.bin holds the stored streams.
    EXPECT_NE(slurp(dir / "out.s").find(".incbin"), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(dir / "out.bin"), 4096u);
}

TEST(Generator, RefusesPagesWithoutAUsableIcon) {
    struct Case {
        std::string_view name, icon, message;
    };
    // One case has no icon file at all, and the other has a file holding bytes that are not a PNG.
    constexpr Case cases[] = {
        {"no icon", "", "has no /brand/app-icon-32.png"},
        {"not a PNG", "GIF89a", "/brand/app-icon-32.png: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        spit(dir / "dist/index.html", "<p>x</p>");
        if (!c.icon.empty()) {
            std::filesystem::create_directories(dir / "dist/brand");
            spit(dir / "dist/brand/app-icon-32.png", c.icon);
        }
        auto run = generate(dir);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused run must leave no generated source behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
    }
    TempDir dir;
    std::filesystem::create_directories(dir / "dist/brand");
    // A 64 × 64 icon copied under the 32 name must be rejected by its size.
    std::filesystem::copy_file(std::string(TALVERN_TEST_DATA) + "/dist/brand/app-icon.png",
                               dir / "dist/brand/app-icon-32.png");
    auto run = generate(dir);
    EXPECT_NE(run.err.find("is 64 x 64, not 32 x 32"), std::string::npos) << run.err;
    // An empty temporary folder has no dist, which also fails with status 1.
    EXPECT_EQ(generate(TempDir{}).status.code, 1);  // no folder at all
}
