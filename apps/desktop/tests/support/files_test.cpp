#include "support/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../temp_dir.hpp"
#include "support/json.hpp"

using namespace talvern;
using talvern::testing::TempDir;

TEST(Files, WriteReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    auto const file = dir / "a.json";
    ASSERT_TRUE(write_whole(file, "first long contents"));
    ASSERT_TRUE(write_whole(file, "2"));
    auto read = read_whole(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "2");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, NewFilesFollowTheMask) {
    TempDir dir;
    mode_t const old = ::umask(027);
    ASSERT_TRUE(write_whole(dir / "f", "x"));
    ASSERT_TRUE(make_folders(dir / "a/b/c"));
    ::umask(old);
    struct stat st {};
    ::stat((dir / "f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::stat((dir / "a/b/c").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST(Files, ErrorsAreTheSystemsText) {
    TempDir dir;
    talvern::testing::spit(dir / "plain", "x");
    EXPECT_EQ(read_whole(dir / "missing").error_text(), "No such file or directory (os error 2)");
    EXPECT_EQ(write_whole(dir / "plain/desk.json", "x").error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(make_folders(dir / "plain/sub").error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(write_whole(dir / "none/desk.json", "x").error_text(), "No such file or directory (os error 2)");
}

TEST(Json, MapsWriteKeysInAscendingOrder) {
    EXPECT_EQ(to_compact(Json{{"ok", false}, {"error", "unknown folder"}}), R"({"error":"unknown folder","ok":false})");
    OrderedJson record;
    record["up"] = true;
    record["port"] = 7461;
    EXPECT_EQ(to_compact(record), R"({"up":true,"port":7461})");
    EXPECT_FALSE(parse_json("{} x"));
    EXPECT_TRUE(parse_json(" \n[1]\n\n"));
    // Only white space may stand before the value.
    EXPECT_FALSE(parse_json("\xEF\xBB\xBF[1]"));
    EXPECT_FALSE(parse_json(" \xEF\xBB\xBF[1]"));
    // Read by its length: a NUL byte does not end the text.
    EXPECT_FALSE(parse_json(std::string_view("[1]\0[2]", 7)));
    EXPECT_FALSE(parse_json(std::string_view("[1] \0", 5)));
}
