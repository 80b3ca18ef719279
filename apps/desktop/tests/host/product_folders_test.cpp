/*
 * Tests open_folder, which maps a fixed set of folder ids to a path under TALVERN_ROOT or HOME,
 * creates that folder and hands it to xdg-open. FolderWorld points both variables into a temporary
 * folder. It puts a script named xdg-open first on PATH that appends each argument it gets, in
 * brackets, to a notes file and then exits 3. Every test compares the JSON answer with the notes.
 * The expected answers stay ok although the script exits 3, so the opener's exit status never
 * becomes an error. Tests that change the working folder or the process's role run their work
 * through in_child.
 */
#include "host/product_folders.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "../child_step.hpp"
#include "../temp_dir.hpp"
#include "fake_host.hpp"

using namespace talvern;
using talvern::testing::in_child;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::StudioRoot;
using talvern::testing::TempDir;
using talvern::testing::wait_until;

namespace {

// A product root, a home folder, and a stand-in folder opener first on the
// search path that notes each argument it gets on a line of its own.
class FolderWorld : public ::testing::Test {
protected:
    FolderWorld()
        : root_env_("TALVERN_ROOT", (dir_ / "root").c_str()),
          home_env_("HOME", (dir_ / "home").c_str()),
          path_env_("PATH", ((dir_ / "bin").string() + ":" + std::getenv("PATH")).c_str()) {
        // The script brackets each argument on its own line, so a path with blanks, or an empty
        // one, still shows as exactly one note.
        spit(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> '" + opened_path().string() + "'\nexit 3\n");
        std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms::owner_all);
        // Root and home start empty, which lets UnknownIdsOpenAndCreateNothing check that nothing
        // was made in either.
        std::filesystem::create_directories(dir_ / "root");
        std::filesystem::create_directories(dir_ / "home");
    }
    std::filesystem::path opened_path() const { return dir_ / "opened"; }
    // A missing notes file reads as empty, the state before any folder is opened.
    std::string opened() const { return std::filesystem::exists(opened_path()) ? slurp(opened_path()) : ""; }
    // The opener runs on its own: after each folder answered as opened, its
    // note is waited for, so that the notes keep the order of the calls.
    std::string answer(std::string_view id) {
        auto got = open_folder(id);
        if (!got) return "error: " + got.error_text();
        // Only an ok answer adds a note to wait for: an unknown id starts no opener, so waiting on
        // it would only run out the clock.
        if (got->value("ok", false)) {
            ++openings_;
            // The count of notes is cumulative across calls; for example, the third ok answer
            // waits until the file holds at least 3 newlines.
            wait_until([this] { return static_cast<std::size_t>(std::ranges::count(opened(), '\n')) >= openings_; });
        }
        // The expected texts list members in key order, "error" before "ok" before "path".
        return to_compact(*got);
    }
    // The path is pasted in unescaped, so it only matches paths without quotes or backslashes, as
    // every temporary path here is.
    std::string ok(std::string const& path) { return R"({"ok":true,"path":")" + path + R"("})"; }

    // dir_ is declared before the ScopedEnv members, so it exists when their initializers read it
    // and is removed only after they have restored the environment.
    TempDir dir_;
    std::size_t openings_ = 0;
    ScopedEnv root_env_;
    ScopedEnv home_env_;
    ScopedEnv path_env_;
};

}  // namespace

TEST_F(FolderWorld, EveryIdOpensItsFolder) {
    auto const root = (dir_ / "root").string();
    auto const home = (dir_ / "home").string();
    struct Case {
        char const* id;
        std::string path;
    };
    Case const cases[] = {
        {"product", root},
        {"var", root + "/var"},
        {"logs", root + "/var/logs"},
        {"cuts", root + "/var/cuts"},
        {"tapes", root + "/var/tapes"},
        {"uploads", root + "/var/uploads"},
        {"kernel", home + "/xqr/kernel/media"},
        {"downloads", home + "/Downloads"},
        {"stt-cache", home + "/.cache/whisper-cpp"},
    };
    std::string expected_opened;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(answer(c.id), ok(c.path));
        EXPECT_TRUE(std::filesystem::is_directory(c.path));
        expected_opened += "[" + c.path + "]\n";
    }
    EXPECT_EQ(opened(), expected_opened);
    // A folder that already exists is answered and opened again, making a tenth note that answer
    // waits for.
    EXPECT_EQ(answer("logs"), ok(root + "/var/logs")) << "a second call finds the folder";
}

TEST_F(FolderWorld, UnknownIdsOpenAndCreateNothing) {
    // Each id differs from a real one only by case, blanks, slashes, a hyphen or a prefix, so the
    // match is exact, character for character.
    for (char const* id :
         {"", "Logs", "LOGS", " logs", "logs ", "/logs", "logs/", "/", "stt_cache", "log", "var/logs"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(answer(id), R"({"error":"unknown folder","ok":false})");
    }
    EXPECT_EQ(opened(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "root"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "home"));
}

TEST_F(FolderWorld, RootsAreJoinedAsGiven) {
    auto const root = (dir_ / "root").string();
    // The root is joined as text: "root/" plus "var/logs" gives root/var/logs with one slash, and
    // ".." is left unresolved in both the answer and the path.
    ScopedEnv slash("TALVERN_ROOT", (root + "/").c_str());
    EXPECT_EQ(answer("logs"), ok(root + "/var/logs"));
    ScopedEnv dots("TALVERN_ROOT", (root + "/../root").c_str());
    EXPECT_EQ(answer("product"), ok(root + "/../root"));
    EXPECT_EQ(answer("var"), ok(root + "/../root/var"));
}

TEST_F(FolderWorld, RelativePathsWithoutHomeOrRoot) {
    auto const before = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "cwd");
    std::filesystem::current_path(dir_ / "cwd");
    {
        ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(answer("downloads"), ok("Downloads"));
        // A HOME that open_folder cannot use falls back exactly like an unset one, to a path
        // relative to the working folder.
        ScopedEnv bad_home("HOME", "/home/\xff");
        EXPECT_EQ(answer("stt-cache"), ok(".cache/whisper-cpp"));
        ScopedEnv empty_root("TALVERN_ROOT", "");
        EXPECT_EQ(answer("logs"), ok("var/logs"));
        // An empty root makes the product folder the empty path, yet the last note shows the
        // opener still gets the working folder itself.
        EXPECT_EQ(answer("product"), ok(""));
    }
    auto const cwd = std::filesystem::current_path().string();
    // The working folder belongs to the whole test process, so it is restored before any check can
    // stop the test; otherwise later tests would run inside dir_, which is removed afterwards.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cwd/Downloads"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cwd/.cache/whisper-cpp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cwd/var/logs"));
    // The opener gets each folder as an absolute path.
    EXPECT_EQ(opened(),
              "[" + cwd + "/Downloads]\n[" + cwd + "/.cache/whisper-cpp]\n[" + cwd + "/var/logs]\n[" + cwd + "]\n");
}

// A root or home that begins with "-" never reaches the opener as an option.
TEST_F(FolderWorld, FoldersReachTheOpenerAsAbsolutePaths) {
    auto const before = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "cwd");
    std::filesystem::current_path(dir_ / "cwd");
    auto const cwd = std::filesystem::current_path().string();
    struct Case {
        char const* name;
        char const* root;
        char const* home;
        char const* id;
        std::string path;
    };
    Case const cases[] = {
        {"root as an option", "--help", nullptr, "product", "--help"},
        {"folder under such a root", "-r", nullptr, "logs", "-r/var/logs"},
        {"home as an option", nullptr, "-h", "downloads", "-h/Downloads"},
    };
    std::string expected_opened;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's overrides live only for its iteration; a null entry keeps the fixture's
        // value, so "-h" changes HOME alone.
        std::optional<ScopedEnv> root, home;
        if (c.root) root.emplace("TALVERN_ROOT", c.root);
        if (c.home) home.emplace("HOME", c.home);
        EXPECT_EQ(answer(c.id), ok(c.path));
        // The opener gets cwd + "/" + path, for example cwd/-r/var/logs, so the leading "-" never
        // begins an argument.
        expected_opened += "[" + cwd + "/" + c.path + "]\n";
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(opened(), expected_opened);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cwd/-r/var/logs"));
}

TEST_F(FolderWorld, WhatStandsAtThePathIsLeftAlone) {
    auto const root = (dir_ / "root").string();
    spit(dir_ / "root/var/cuts", "a file\n");
    EXPECT_EQ(answer("cuts"), ok(root + "/var/cuts"));
    EXPECT_EQ(slurp(dir_ / "root/var/cuts"), "a file\n");

    // A folder that cannot be made is still opened and answered.
    ScopedEnv blocked("TALVERN_ROOT", (dir_ / "root/var/cuts/inside").c_str());
    EXPECT_EQ(answer("logs"), ok(root + "/var/cuts/inside/var/logs"));
    EXPECT_EQ(opened(), "[" + root + "/var/cuts]\n[" + root + "/var/cuts/inside/var/logs]\n");
}

TEST_F(FolderWorld, AnOpenerThatCannotStartIsTheSystemsText) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().c_str());
    // With the opener not found on PATH, the answer is the system's error text, with the error
    // number in brackets.
    EXPECT_EQ(answer("uploads"), "error: No such file or directory (os error 2)");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "root/var/uploads")) << "the folder stays";
    // An unknown id is rejected before any opener is looked for, so it still gets the JSON error.
    EXPECT_EQ(answer("nope"), R"({"error":"unknown folder","ok":false})");
}

// With no desktop named, xdg-open runs the file manager in the foreground.
// The call answers while it stays open, and the application is left with no
// child: the opener, orphaned at once, is reaped by whoever adopts it (here a
// subreaper standing in for init), never left as the application's zombie.
TEST_F(FolderWorld, AnOpenerThatStaysOpenHoldsNothing) {
    auto const pid_file = dir_ / "opener.pid";
    // The pid goes to a .new file and is then renamed, so the reader never sees it half written;
    // exec keeps that pid for sleep.
    spit(dir_ / "bin/xdg-open", "#!/bin/sh\necho $$ > '" + pid_file.string() + ".new'\nmv '" + pid_file.string() +
                                    ".new' '" + pid_file.string() + "'\nexec sleep 20\n");
    auto const opener = [&pid_file] { return std::filesystem::exists(pid_file) ? std::stoi(slurp(pid_file)) : 0; };
    auto const root = (dir_ / "root").string();
    auto const report = in_child([&] {
        // As a subreaper, this outer child adopts the opener once the application between them is
        // gone, instead of init.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return std::string("no subreaper: ") + std::strerror(errno);
        // The application: answers, then looks at the opener and at its own children.
        std::string const seen = in_child([&] {
            auto got = open_folder("logs");
            std::string out = got ? to_compact(*got) : "error: " + got.error_text();
            if (!wait_until([&] { return opener() != 0; })) return out + ", the opener never ran";
            out += StudioRoot::alive(opener()) ? ", opener open" : ", opener ended";
            errno = 0;
            // errno is cleared first so a stale ECHILD cannot pass; -1 with ECHILD means the
            // application has no child at all, not even an intermediate.
            bool const childless = ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
            return out + (childless ? ", no child" : ", a child left");
        });
        pid_t const pid = opener();
        if (pid == 0) return seen;
        ::kill(pid, SIGTERM);
        int status = 0;
        // waitpid on that pid succeeds only for this process's own child, which proves the opener
        // was adopted here.
        bool const reaped = ::waitpid(pid, &status, 0) == pid;
        return seen + (reaped ? ", reaped by its adopter" : std::string(", not reaped: ") + std::strerror(errno));
    });
    EXPECT_EQ(report, ok(root + "/var/logs") + ", opener open, no child, reaped by its adopter");
}

// Where the working folder cannot be named (it was removed), a relative folder
// goes to the opener as built, with "./" before one that begins with "-".
TEST_F(FolderWorld, WithoutAWorkingFolderPathsGoAsBuilt) {
    struct Case {
        char const* root;
        char const* id;
        char const* path;
        char const* handed;
    };
    Case const cases[] = {
        {"", "logs", "var/logs", "var/logs"},
        {"", "product", "", ""},
        {"-r", "logs", "-r/var/logs", "./-r/var/logs"},
        {"--help", "product", "--help", "./--help"},
    };
    auto const gone = dir_ / "gone";
    auto const report = in_child([&] {
        std::filesystem::create_directories(gone);
        // The process stays inside a folder that no longer exists, so the working folder cannot be
        // named; this happens in a child so the test process keeps its own.
        if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) return std::string("cannot remove the cwd");
        std::string out;
        for (auto const& c : cases) {
            ScopedEnv root("TALVERN_ROOT", c.root);
            out += answer(c.id) + "\n";
        }
        return out;
    });
    std::string expected_answers, expected_opened;
    for (auto const& c : cases) {
        expected_answers += ok(c.path) + "\n";
        expected_opened += std::string("[") + c.handed + "]\n";
    }
    EXPECT_EQ(report, expected_answers);
    EXPECT_EQ(opened(), expected_opened);
}
