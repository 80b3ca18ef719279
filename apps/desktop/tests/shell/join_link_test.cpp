/*
 * Tests the join links: apply_join_url and store_join_url read desk, handle and invite from a
 * link's query, and take_join hands over the stored record. Only the query after the first "?"
 * counts. A value is split at its first "=" and percent-decoded, with malformed escapes and "+"
 * kept literally, while keys match exactly and undecoded. When a key repeats, the later value
 * wins, and invite and token share one slot. A nonempty desk is written to desk.json with trailing
 * slashes stripped, and any piece sets a complete join.json; take_join deletes it on reading.
 */
#include "shell/join_link.hpp"

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "shell/config_dir.hpp"
#include "shell/desk_address.hpp"

using namespace talvern;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::TempDir;

namespace {

class JoinLink : public ::testing::Test {
protected:
    TempDir home;
    // HOME points at a fresh folder for each test, so desk.json and join.json start absent.
    ScopedEnv env{"HOME", home.path().c_str()};
    std::filesystem::path folder() const { return home / ".config/com.quenlow.talvern"; }
    std::string file(char const* name) const {
        return std::filesystem::exists(folder() / name) ? slurp(folder() / name) : std::string();
    }
};

// An empty expected file means the link leaves no such file.
struct Case {
    std::string_view name, link, desk_json, join_json;
};
constexpr Case kLinks[] = {
    {"desk and handle", "talvern://join?desk=http%3A%2F%2F192.168.1.20%3A7461%2F&handle=ann",
     "{\"url\":\"http://192.168.1.20:7461\"}\n",
     "{\"desk\":\"http://192.168.1.20:7461/\",\"handle\":\"ann\",\"invite\":\"\"}\n"},
    {"desk, handle and invite", "talvern://join?desk=http%3A%2F%2F192.168.1.20%3A7461%2F&handle=ann&invite=t%2B1",
     "{\"url\":\"http://192.168.1.20:7461\"}\n",
     "{\"desk\":\"http://192.168.1.20:7461/\",\"handle\":\"ann\",\"invite\":\"t+1\"}\n"},
    {"handle only", "talvern://join?handle=ann", "", "{\"desk\":\"\",\"handle\":\"ann\",\"invite\":\"\"}\n"},
    {"no query", "talvern://join", "", ""},
    {"empty query", "talvern://join?", "", ""},
    {"empty pieces", "talvern://join?&&", "", ""},
    {"other key only", "talvern://join?ref=mail", "", ""},
    {"invite then token", "talvern://join?invite=a&token=b", "", "{\"desk\":\"\",\"handle\":\"\",\"invite\":\"b\"}\n"},
    {"token then invite", "talvern://join?token=b&invite=a", "", "{\"desk\":\"\",\"handle\":\"\",\"invite\":\"a\"}\n"},
    {"later empty desk wins", "talvern://join?desk=http%3A%2F%2Fx&desk=", "", ""},
    {"keys exact and undecoded", "talvern://join?Desk=http%3A%2F%2Fx&d%65sk=http%3A%2F%2Fy", "", ""},
    {"piece without =", "talvern://join?handle&invite=t", "", "{\"desk\":\"\",\"handle\":\"\",\"invite\":\"t\"}\n"},
    {"= and ? stay in the value", "talvern://join?desk=http://x/?a=b", "{\"url\":\"http://x/?a=b\"}\n",
     "{\"desk\":\"http://x/?a=b\",\"handle\":\"\",\"invite\":\"\"}\n"},
    {"plus stays", "talvern://join?handle=a+b", "", "{\"desk\":\"\",\"handle\":\"a+b\",\"invite\":\"\"}\n"},
    {"lone percents", "talvern://join?handle=100%&invite=%zz%4g", "",
     "{\"desk\":\"\",\"handle\":\"100%\",\"invite\":\"%zz%4g\"}\n"},
    {"percent 4 at the end", "talvern://join?handle=%4", "", "{\"desk\":\"\",\"handle\":\"%4\",\"invite\":\"\"}\n"},
    {"decoded values", "talvern://join?handle=%41%62&invite=%E2%82%AC", "",
     "{\"desk\":\"\",\"handle\":\"Ab\",\"invite\":\"\xE2\x82\xAC\"}\n"},
    {"FF", "talvern://join?handle=%FF", "", "{\"desk\":\"\",\"handle\":\"\xEF\xBF\xBD\",\"invite\":\"\"}\n"},
    {"blanks kept in desk.json", "talvern://join?desk=%20http%3A%2F%2Fx%2F%20", "{\"url\":\" http://x/ \"}\n",
     "{\"desk\":\" http://x/ \",\"handle\":\"\",\"invite\":\"\"}\n"},
    {"desk of slashes", "talvern://join?desk=%2F%2F", "{\"url\":\"\"}\n",
     "{\"desk\":\"//\",\"handle\":\"\",\"invite\":\"\"}\n"},
    {"hash belongs to the value", "talvern://join?handle=ann#top", "",
     "{\"desk\":\"\",\"handle\":\"ann#top\",\"invite\":\"\"}\n"},
    {"blanks around", " \t talvern://join?handle=ann \n", "", "{\"desk\":\"\",\"handle\":\"ann\",\"invite\":\"\"}\n"},
    {"another prefix", "https://elsewhere/x?handle=bo", "", "{\"desk\":\"\",\"handle\":\"bo\",\"invite\":\"\"}\n"},
    {"blank text", "   ", "", ""},
};

}  // namespace

TEST_F(JoinLink, WritesDeskAndJoin) {
    for (auto const& c : kLinks) {
        SCOPED_TRACE(c.name);
        // Each case starts with no config folder, so no file can be left over from the case
        // before.
        std::filesystem::remove_all(folder());
        apply_join_url(c.link);
        EXPECT_EQ(file("desk.json"), c.desk_json);
        EXPECT_EQ(file("join.json"), c.join_json);
    }
}

TEST_F(JoinLink, BlanksOfTheJoinDeskAreTrimmedOnRead) {
    apply_join_url("talvern://join?desk=%20http%3A%2F%2Fx%2F%20");
    EXPECT_EQ(get_desk_url(), "http://x");
    apply_join_url("talvern://join?desk=%2F%2F");
    EXPECT_EQ(get_desk_url(), DEFAULT_DESK);
}

// A handle-only link leaves desk.json alone but rewrites join.json whole, with an empty desk.
TEST_F(JoinLink, LinksApplyInOrderAndDeskJsonStaysForAHandleOnly) {
    apply_join_url("talvern://join?desk=http%3A%2F%2Fa");
    apply_join_url("talvern://join?handle=ann");
    EXPECT_EQ(file("desk.json"), "{\"url\":\"http://a\"}\n");
    EXPECT_EQ(file("join.json"), "{\"desk\":\"\",\"handle\":\"ann\",\"invite\":\"\"}\n");
}

TEST_F(JoinLink, TakeHandsOverOnce) {
    // With no join.json there is nothing to hand over.
    EXPECT_FALSE(take_join());
    apply_join_url("talvern://join?handle=ann");
    auto taken = take_join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (Json{{"desk", ""}, {"handle", "ann"}, {"invite", ""}}));
    // Taking deletes the record, so a second take finds nothing.
    EXPECT_FALSE(std::filesystem::exists(folder() / "join.json"));
    EXPECT_FALSE(take_join());
}

TEST_F(JoinLink, TakeAcceptsAnyJsonAndDropsWhatDoesNotParse) {
    spit(folder() / "join.json", "[1,2]");
    // Any JSON value is handed over, not only an object.
    EXPECT_EQ(take_join(), Json::array({1, 2}));
    spit(folder() / "join.json", "not json");
    EXPECT_FALSE(take_join());
    spit(folder() / "join.json", "\xEF\xBB\xBF{\"handle\":\"ann\"}");
    // Text that does not parse, including an object behind a byte-order mark, is refused, and by
    // now that file is gone.
    EXPECT_FALSE(take_join());
    EXPECT_FALSE(std::filesystem::exists(folder() / "join.json"));
    spit(folder() / "join.json", "\"\xFF\"");
    EXPECT_FALSE(take_join());
    // This content is refused too, yet it is left in place.
    EXPECT_TRUE(std::filesystem::exists(folder() / "join.json"));
}

TEST_F(JoinLink, UnwritableFolderLeavesNoTraceAndNoFailure) {
    spit(home / ".config", "file");
    apply_join_url("talvern://join?desk=http%3A%2F%2Fa&handle=ann");
    // apply_join_url reports nothing when the folder cannot be made, and the file at .config is
    // left untouched.
    EXPECT_EQ(slurp(home / ".config"), "file");
    // The writer a launch stores its own links with says why.
    auto stored = store_join_url("talvern://join?desk=http%3A%2F%2Fa&handle=ann");
    ASSERT_FALSE(stored);
    // Matching "ot a directory" accepts the message whether it begins with a capital or not.
    EXPECT_NE(stored.error_text().find("ot a directory"), std::string::npos) << stored.error_text();
    // A link that sets nothing succeeds without touching the disk, so the blocked folder does not
    // matter.
    EXPECT_TRUE(store_join_url("talvern://join?&&")) << "a link that sets nothing writes nothing";
    EXPECT_EQ(slurp(home / ".config"), "file");
}

TEST(ConfigDirSet, HomeIsNotConsulted) {
    // CONFIG_DIR is set once per process and HOME is changed, so the check runs in a separate
    // process with its own exit code and leaves the other tests' state alone.
    EXPECT_EXIT(
        {
            TempDir dir;
            CONFIG_DIR.set(dir.path());
            ::setenv("HOME", "/nonexistent-home", 1);
            bool ok = config_dir() == dir.path() && set_desk_url("http://x/").has_value() &&
                      slurp(dir / "desk.json") == "{\"url\":\"http://x\"}\n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
