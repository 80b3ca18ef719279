/*
 * Tests get_desk_url and set_desk_url against desk.json in the config folder. Both trim
 * surrounding blanks first and then trailing slashes. Content that cannot be read as an object
 * with a string url, or a url that cleans to empty, gives DEFAULT_DESK. The fixture points HOME at
 * a temporary folder. The ConfigDir tests cover the folder's fallbacks and the set-once
 * ConfigDirCell.
 */
#include "shell/desk_address.hpp"

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "shell/config_dir.hpp"

using namespace talvern;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::TempDir;

// CONFIG_DIR stays unset in this suite: HOME decides the folder.
class DeskAddress : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv env{"HOME", home.path().c_str()};
    std::filesystem::path folder() const { return home / ".config/com.quenlow.talvern"; }
    std::filesystem::path file() const { return folder() / "desk.json"; }
};

struct ReadCase {
    std::string_view name, contents, answer;
};
constexpr ReadCase kReads[] = {
    {"blanks and slashes around", R"({"url":"  http://10.0.0.5:7461/// "})", "http://10.0.0.5:7461"},
    {"slash blank slash", R"({"url":"http://10.0.0.5:7461/ /"})", "http://10.0.0.5:7461/ "},
    {"empty", R"({"url":""})", DEFAULT_DESK},
    {"slashes only", R"({"url":"///"})", DEFAULT_DESK},
    {"number", R"({"url":42})", DEFAULT_DESK},
    {"array", R"(["http://x"])", DEFAULT_DESK},
    {"bare string", R"("http://x")", DEFAULT_DESK},
    {"not json", "url=http://x", DEFAULT_DESK},
    {"other member first, blank lines after", "{\"a\":1,\"url\":\"http://x:1\"}\n\n\n", "http://x:1"},
    {"invalid utf-8", "{\"url\":\"http://\xFF\"}", DEFAULT_DESK},
    {"escaped quote", R"({"url":"a\"b"})", "a\"b"},
    {"byte-order mark first", "\xEF\xBB\xBF{\"url\":\"http://x:1\"}", DEFAULT_DESK},
};

TEST_F(DeskAddress, GetAnswersTheCleanedAddressOrTheDefault) {
    EXPECT_EQ(get_desk_url(), DEFAULT_DESK);
    for (auto const& c : kReads) {
        SCOPED_TRACE(c.name);
        spit(file(), c.contents);
        EXPECT_EQ(get_desk_url(), c.answer);
    }
}

struct WriteCase {
    std::string_view name, url, answer, file;
};
constexpr WriteCase kWrites[] = {
    {"blanks and two slashes", "  http://10.0.0.5:7461//  ", "http://10.0.0.5:7461",
     "{\"url\":\"http://10.0.0.5:7461\"}\n"},
    {"empty", "", "", "{\"url\":\"\"}\n"},
    {"slashes only", "///", "", "{\"url\":\"\"}\n"},
    {"no address", "desk please", "desk please", "{\"url\":\"desk please\"}\n"},
    {"quotation mark", "a\"b", "a\"b", "{\"url\":\"a\\\"b\"}\n"},
    {"non-ascii", "http://d\xC3\xA9sk", "http://d\xC3\xA9sk", "{\"url\":\"http://d\xC3\xA9sk\"}\n"},
};

TEST_F(DeskAddress, SetStoresTheCleanedAddress) {
    for (auto const& c : kWrites) {
        SCOPED_TRACE(c.name);
        auto stored = set_desk_url(c.url);
        ASSERT_TRUE(stored) << stored.error_text();
        EXPECT_EQ(*stored, c.answer);
        EXPECT_EQ(slurp(file()), c.file);
        // An empty stored address is written as is, yet reading it gives the default.
        EXPECT_EQ(get_desk_url(), c.answer.empty() ? DEFAULT_DESK : c.answer);
    }
}

TEST_F(DeskAddress, PlainFileWhereTheFolderShouldBe) {
    spit(home / ".config", "not a folder");
    auto stored = set_desk_url("http://x");
    ASSERT_FALSE(stored);
    // The folder cannot be made under a file, so the system's text comes back and the file is left
    // as it was.
    EXPECT_EQ(stored.error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(get_desk_url(), DEFAULT_DESK);
    EXPECT_EQ(slurp(home / ".config"), "not a folder");
}

TEST(ConfigDir, FallsBackToTheWorkingFolderWithoutHome) {
    ScopedEnv env{"HOME", nullptr};
    // With HOME unset or unusable, the folder is relative and starts with "./".
    EXPECT_EQ(config_dir(), std::filesystem::path("./.config/com.quenlow.talvern"));
    ScopedEnv bad{"HOME", "/home/\xFF"};
    EXPECT_EQ(config_dir(), std::filesystem::path("./.config/com.quenlow.talvern"));
    ScopedEnv empty{"HOME", ""};
    // An empty HOME is joined as given, which leaves no "./" at the front.
    EXPECT_EQ(config_dir(), std::filesystem::path(".config/com.quenlow.talvern"));
}

TEST(ConfigDir, CellIsSetOnce) {
    ConfigDirCell cell;
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_TRUE(cell.set("/first"));
    // A second set is refused and keeps the first folder.
    EXPECT_FALSE(cell.set("/second"));
    ASSERT_NE(cell.get(), nullptr);
    EXPECT_EQ(*cell.get(), "/first");
}
