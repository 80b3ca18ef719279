/*
 * Tests the file helpers and JSON parsing on real temporary folders. Writes must replace a file
 * whole, new files and folders must follow the process umask, and failures must carry the system's
 * error text. remove_tree is driven through chains of folders made too deep or too locked down for
 * path-based removal, and the JSON cases cover key order, trailing text, byte order marks and NUL
 * bytes.
 */
#include "support/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Exactly one entry is left, a.json itself, so write_whole leaves no temporary file behind
    // after replacing the contents.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, NewFilesFollowTheMask) {
    TempDir dir;
    // The old mask is put back before any assertion, so a failure cannot leak the 027 mask into
    // later tests.
    mode_t const old = ::umask(027);
    ASSERT_TRUE(write_whole(dir / "f", "x"));
    ASSERT_TRUE(make_folders(dir / "a/b/c"));
    ::umask(old);
    struct stat st {};
    ::stat((dir / "f").c_str(), &st);
    // A file requested as 0666 under mask 027 becomes 0666 & ~027 = 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::stat((dir / "a/b/c").c_str(), &st);
    // Each folder of the chain, requested as 0777, becomes 0777 & ~027 = 0750.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// A regular file used as a folder gives ENOTDIR (20); a missing parent gives ENOENT (2).
// write_whole does not create parent folders.
TEST(Files, ErrorsAreTheSystemsText) {
    TempDir dir;
    talvern::testing::spit(dir / "plain", "x");
    EXPECT_EQ(read_whole(dir / "missing").error_text(), "No such file or directory (os error 2)");
    EXPECT_EQ(write_whole(dir / "plain/desk.json", "x").error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(make_folders(dir / "plain/sub").error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(write_whole(dir / "none/desk.json", "x").error_text(), "No such file or directory (os error 2)");
}

// A chain of `depth` folders named `name` under `top`, made by descriptors
// (no path names the deepest ones), each set to `mode` once it is filled;
// a file at the bottom.
bool make_chain(std::filesystem::path const& top, int depth, std::string const& name, mode_t mode) {
    // Each step works from the open descriptor of the level above, so no path grows with the
    // depth.
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int d = 0; d < depth && at >= 0; ++d) {
        // A level that cannot be made or opened leaves next at -1, which ends the loop and makes
        // the function return false.
        int const next = ::mkdirat(at, name.c_str(), 0700) == 0
                             ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        // The mode is set only after the child is made and opened, because 0500 or 0200 would stop
        // both steps. When d is 0, at is the chain folder itself, which keeps its own mode.
        if (d > 0) ::fchmod(at, mode);
        ::close(at);
        at = next;
    }
    if (at < 0) return false;
    int const file = ::openat(at, "last", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The deepest folder gets its mode only after "last" is created in it, for the same reason.
    bool const made = file >= 0 && ::close(file) == 0 && ::fchmod(at, mode) == 0;
    ::close(at);
    return made;
}

// The tree is walked by open folders, so no depth is too deep for it; the
// user's own read-only folders are opened up on the way.
TEST(Files, RemovesATreeOfAnyDepth) {
    struct Case {
        std::string_view name;
        int chains, depth;
        std::string folder;
        mode_t mode;
    };
    // 2,000 levels of "deepname" make a path of about 18,000 bytes, well past the usual 4,096-byte
    // PATH_MAX. Mode 0200 takes away search permission, so nothing inside can be reached until
    // remove_tree opens the folder up.
    Case const cases[] = {
        {"a flat folder", 1, 1, "d", 0700},
        {"2,000 deep, paths past PATH_MAX", 1, 2000, "deepname", 0700},
        {"three chains 300 deep, read-only", 3, 300, "d", 0500},
        {"folders without search permission", 2, 40, "d", 0200},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto const top = dir / "top";
        std::filesystem::create_directories(top);
        for (int k = 0; k < c.chains; ++k) {
            auto const chain = top / ("chain" + std::to_string(k));
            std::filesystem::create_directories(chain);
            ASSERT_TRUE(make_chain(chain, c.depth, c.folder, c.mode));
        }
        talvern::testing::spit(top / "beside", "a file beside the chains");
        ::symlink(dir.path().c_str(), (top / "link").c_str());
        // The link beside the chains points back at the temp folder that holds this file. Finding
        // the file kept shows remove_tree removed the link without following it.
        talvern::testing::spit(dir / "outside", "kept");
        EXPECT_TRUE(remove_tree(top));
        // symlink_status is used so that the check looks at top itself and does not follow
        // anything.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(top)));
        EXPECT_EQ(talvern::testing::slurp(dir / "outside"), "kept");
    }
}

// Json writes its keys in sorted order, while OrderedJson keeps the order in which keys were
// added.
TEST(Json, MapsWriteKeysInAscendingOrder) {
    EXPECT_EQ(to_compact(Json{{"ok", false}, {"error", "unknown folder"}}), R"({"error":"unknown folder","ok":false})");
    OrderedJson record;
    record["up"] = true;
    record["port"] = 7461;
    EXPECT_EQ(to_compact(record), R"({"up":true,"port":7461})");
    // Anything but white space after the value makes parse_json fail.
    EXPECT_FALSE(parse_json("{} x"));
    EXPECT_TRUE(parse_json(" \n[1]\n\n"));
    // Only white space may stand before the value.
    EXPECT_FALSE(parse_json("\xEF\xBB\xBF[1]"));
    EXPECT_FALSE(parse_json(" \xEF\xBB\xBF[1]"));
    // Read by its length: a NUL byte does not end the text.
    EXPECT_FALSE(parse_json(std::string_view("[1]\0[2]", 7)));
    EXPECT_FALSE(parse_json(std::string_view("[1] \0", 5)));
}
