/*
 * Tests find_app, which searches a folder for an application bundle by the ".app" extension. A
 * table of layouts, each built in a fresh TempDir, fixes which path is found, or that none is. Two
 * further tests search a tree 100 folders deep in a child process with a low descriptor limit, and
 * search a folder that does not exist.
 */
#include "update/find_app.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <functional>

#include "update_fixture.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;

struct Case {
    std::string_view name;
    std::function<void(fs::path const&)> lay_out;
    // nullopt means the search must find nothing.
    std::optional<std::string_view> found;  // relative to the searched folder
};

void folder(fs::path const& p) { fs::create_directories(p); }

// The cases show these rules. TALVERN.app is taken before any other entry at the same level. A
// plain file counts. The name ".app" alone does not count, and neither does ".App", though a
// folder named so is searched into. A name that is not valid UTF-8 still counts when its extension
// is ".app". Links are given back when their name matches, but never descended into.
Case const kCases[] = {
    {"TALVERN.app before any other entry",
     [](fs::path const& t) {
         folder(t / "Aardvark.app");
         folder(t / "TALVERN.app");
     },
     "TALVERN.app"},
    {"a plain file TALVERN.app through its extension", [](fs::path const& t) { spit(t / "TALVERN.app", "x"); },
     "TALVERN.app"},
    {"Other.app alone", [](fs::path const& t) { folder(t / "Other.app"); }, "Other.app"},
    {"inside release/", [](fs::path const& t) { folder(t / "release" / "TALVERN.app"); }, "release/TALVERN.app"},
    {"a sub-folder's TALVERN.app before its other entries",
     [](fs::path const& t) {
         folder(t / "release" / "Aardvark.app");
         folder(t / "release" / "TALVERN.app");
     },
     "release/TALVERN.app"},
    {"only .app and Notes.App",
     [](fs::path const& t) {
         spit(t / ".app", "no extension");
         folder(t / "Notes.App" / "inner");
     },
     std::nullopt},
    {"Notes.App searched as a folder", [](fs::path const& t) { folder(t / "Notes.App" / "Real.app"); },
     "Notes.App/Real.app"},
    {"extension not valid UTF-8", [](fs::path const& t) { spit(t / "x.ap\xff", "x"); }, std::nullopt},
    {"name not valid UTF-8 before the extension", [](fs::path const& t) { folder(t / "\xff.app"); }, "\xff.app"},
    {"nothing at all", [](fs::path const& t) { spit(t / "readme.txt", "x"); }, std::nullopt},
    {"links back up are not followed",
     [](fs::path const& t) {
         folder(t / "a" / "b");
         // Links to the parent, to the same folder and to the top would make a loop if followed.
         // Nothing is found because they are not followed.
         fs::create_directory_symlink("..", t / "a" / "b" / "up");
         fs::create_directory_symlink(".", t / "a" / "self");
         fs::create_directory_symlink(t, t / "a" / "top");
     },
     std::nullopt},
    {"a link named like a bundle is given, for the check to refuse",
     [](fs::path const& t) { fs::create_directory_symlink("/usr", t / "Evil.app"); }, "Evil.app"},
    {"a link named TALVERN.app is no folder for the first step",
     [](fs::path const& t) {
         folder(t / "real");
         // The link is matched by its own name, so the empty folder "real" behind it plays no
         // part.
         fs::create_directory_symlink("real", t / "TALVERN.app");
     },
     "TALVERN.app"},
};

TEST(FindApp, SearchesDepthFirstWithoutFollowingLinks) {
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        c.lay_out(tmp.path());
        auto found = find_app(tmp.path());
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(*found, tmp.path() / *c.found);
        }
    }
}

// The walk holds no descriptor per level: a tree deeper than the descriptor
// limit is searched to its bottom.
TEST(FindApp, FindsABundleDeeperThanTheDescriptorLimit) {
    TempDir tmp;
    fs::path deep = tmp.path();
    for (int level = 0; level < 100; ++level) deep /= "d";
    folder(deep / "Deep.app");
    // The search runs in a forked child, so the low limit applies only there. The child reports by
    // exit code, 0 when the deep bundle is found. _exit keeps the child from running the parent's
    // test teardown.
    pid_t const child = ::fork();
    if (child == 0) {
        // 32 descriptors are fewer than the 100 levels, so a walk that kept one descriptor open
        // per level could not reach the bottom.
        rlimit const few{32, 32};
        ::setrlimit(RLIMIT_NOFILE, &few);
        auto const found = find_app(tmp.path());
        ::_exit(found && *found == deep / "Deep.app" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FindApp, GivesNoneForAFolderThatCannotBeListed) { EXPECT_FALSE(find_app("/nonexistent/talvern-out")); }

}  // namespace
}  // namespace talvern
