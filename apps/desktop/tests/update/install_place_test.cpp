// Putting the checked bundle at the install path beside other runs: what
// an install clears there, two installs at once, and what a swap cut short
// left behind.
#include "update/install_place.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install_fixture.hpp"
#include "rename_filter.hpp"
#include "support/unique_fd.hpp"
#include "update/work_folder.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;

class InstallPlace : public UserInstall {
protected:
    // The two roads: a parent the user may write, where the copy is made
    // beside the install path, and one the user may not, where it goes in
    // place over a sealed old install.
    enum class Road { sibling, in_place };
    void set_road(Road road) {
        fs::permissions(apps, fs::perms(0755));
        publish_release();
        ASSERT_EQ(install_as(user, user_settings()), ok_answer(user_install));
        if (road == Road::in_place) fs::permissions(apps, fs::perms(0555));
    }
    static std::string_view name_of(Road road) { return road == Road::sibling ? "beside" : "in place"; }

    // Only the install stays in its parent, sealed.
    void expect_one_sealed_install() {
        EXPECT_TRUE(seal_holds(user_install, trusted_identity));
        EXPECT_EQ(folders_in(apps), std::vector<fs::path>{user_install});
    }
};

// Only what runs make is cleared: a real folder of the user's, named by the
// prefix and the six letters mkdtemp makes, that no run holds. The user's
// own files, folders and links of look-alike names stay, and nothing is
// reached through a link.
TEST_F(InstallPlace, ClearsOnlyItsOwnLeftovers) {
    fs::path const shared_beside = user_tmp / ("talvern-update-" + std::to_string(user));
    fs::path const empty_target = tmp / "empty-target";
    fs::create_directories(empty_target);
    give_to(empty_target, user);
    struct Planted {
        std::string_view name;
        fs::path path;
        std::function<void(fs::path const&)> plant;
    };
    auto file = [](std::string text) { return [text](fs::path const& p) { spit(p, text); }; };
    auto folder = [](fs::path const& p) { spit(p / "2026-12.tar", "a user's backup"); };
    auto link_to = [](fs::path target) { return [target](fs::path const& p) { fs::create_symlink(target, p); }; };
    std::vector<Planted> const kept{
        {"a user's notes", apps / ".TALVERN.app.new-notes.txt", file("my notes")},
        {"a user's backup folder", apps / ".TALVERN.app.new-backup-2026-12", folder},
        {"a user's file of the making name", apps / ".TALVERN.app.making-notes", file("more notes")},
        {"a link of a look-alike name", apps / ".TALVERN.app.new-LINKED", link_to(victim)},
        {"a planted link of a run's name", apps / ".TALVERN.app.new-Pl4nt1", link_to(victim)},
        {"a planted link of a making name", apps / ".TALVERN.app.making-Pl4nt2", link_to(empty_target)},
        {"a planted link of an aside name", apps / ".TALVERN.app.old-Pl4nt3", link_to(victim)},
        {"a user's notes beside the work folder", fs::path(shared_beside.string() + "-notes.txt"), file("notes")},
        {"a user's folder beside the work folder", fs::path(shared_beside.string() + "-backups"), folder},
    };
    std::vector<Planted> const cleared{
        {"a killed run's copy, a link to the victim in it", apps / ".TALVERN.app.new-Left01",
         [&](fs::path const& p) {
             folder(p);
             fs::create_directory_symlink(victim, p / "inside");
         }},
        {"a killed run's folder being made", apps / ".TALVERN.app.making-Left02",
         [](fs::path const& p) { fs::create_directories(p); }},
        {"a killed run's folder beside the work folder", fs::path(shared_beside.string() + "-Left03"), folder},
    };
    publish_release();
    ASSERT_EQ(install_as(user, user_settings()), ok_answer(user_install));
    for (auto const* set : {&kept, &cleared})
        for (auto const& p : *set) {
            p.plant(p.path);
            give_to(p.path, user);
        }
    std::map<fs::path, std::map<std::string, std::string>> before;
    for (auto const& p : kept) before[p.path] = tree_of(p.path);
    auto const victim_before = tree_of(victim);

    publish_release();
    EXPECT_EQ(install_as(user, user_settings()), ok_answer(user_install));
    EXPECT_TRUE(seal_holds(user_install, trusted_identity));
    for (auto const& p : kept) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(tree_of(p.path), before[p.path]);
    }
    for (auto const& p : cleared) {
        SCOPED_TRACE(p.name);
        EXPECT_FALSE(fs::exists(fs::symlink_status(p.path)));
    }
    EXPECT_EQ(tree_of(victim), victim_before);
    EXPECT_TRUE(fs::is_directory(empty_target));
}

// Two installs started together on either road: the second waits for the
// first to finish with the install path, and neither takes the other's copy.
TEST_F(InstallPlace, TwoInstallsAtOnceBothInstall) {
    constexpr int ROUNDS = 10;
    for (Road const road : {Road::sibling, Road::in_place}) {
        SCOPED_TRACE(name_of(road));
        set_road(road);
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            publish_release();
            // Each says it is ready and waits at the start pipe until its
            // last writer closes, then both install at once.
            int start[2], ready[2];
            ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
            auto const wait_for_start = [start, ready] {
                ::close(start[1]);
                (void)::write(ready[1], "r", 1);
                char byte;
                (void)::read(start[0], &byte, 1);
            };
            auto const one = start_install_as(user, user_settings(), wait_for_start);
            auto const two = start_install_as(user, user_settings(), wait_for_start);
            char byte;
            for (int k = 0; k < 2; ++k) (void)::read(ready[0], &byte, 1);
            ::close(start[1]);
            std::string const first = finish(one);
            std::string const second = finish(two);
            for (int fd : {start[0], ready[0], ready[1]}) ::close(fd);
            EXPECT_EQ(first, ok_answer(user_install));
            EXPECT_EQ(second, ok_answer(user_install));
            expect_one_sealed_install();
        }
    }
}

// An install that finds another one changing the install path waits for
// it up to its bound, then says so, and has touched nothing: the first
// one's copy is whole, checked and in place.
TEST_F(InstallPlace, AnInstallThatWaitsInVainSaysSoAndTakesNothing) {
    // The first copy is made whole and then stays until the test lets it go;
    // any later copy fails, as a copy that the disk cuts short would.
    fs::path const tools = tmp / "held-tools";
    fs::path const marks = tmp / "marks";
    fs::create_directories(marks);
    fs::permissions(marks, fs::perms(0777));
    fs::path const first_copy = marks / "first-copy";
    fs::path const release = marks / "release";
    spit(tools / "cp", "#!/bin/sh\n" + find_on_path("cp")->string() + " \"$@\" || exit 1\nmkdir " +
                           first_copy.string() + " 2>/dev/null || exit 1\nread line < " + release.string() +
                           "\nexit 0\n");
    fs::permissions(tools / "cp", MODE_EXEC);
    std::string const path_text = tools.string() + ":" + ::getenv("PATH");
    auto const held_tools = [path_text] { ::setenv("PATH", path_text.c_str(), 1); };

    for (Road const road : {Road::sibling, Road::in_place}) {
        SCOPED_TRACE(name_of(road));
        set_road(road);
        std::error_code ec;
        fs::remove(first_copy, ec);
        fs::remove(release, ec);
        ASSERT_EQ(::mkfifo(release.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(release.c_str(), 0666), 0);
        publish_release();
        auto const one = start_install_as(user, user_settings(), held_tools);
        bool const copying = wait_for_file(first_copy, HUNG_STEP);
        std::string second = "not run";
        if (copying) {
            // The bound only ends this wait; how long it is does not matter.
            auto s = user_settings();
            s.hold_timeout = std::chrono::milliseconds(200);
            second = install_as(user, s, held_tools);
        }
        // Opening and closing the pipe lets the first copy end.
        if (copying) UniqueFd(::open(release.c_str(), O_WRONLY | O_CLOEXEC)).reset();
        std::string const first = finish(one);
        ASSERT_TRUE(copying);
        EXPECT_EQ(second, std::string(INSTALL_BUSY));
        EXPECT_EQ(first, ok_answer(user_install));
        expect_one_sealed_install();
    }
}

// Without an atomic exchange, an install ended between its two moves leaves
// the install path missing and the old install aside. The next install puts
// it back before anything else, and clears what is left aside once a sealed
// install stands.
TEST_F(InstallPlace, PutsBackWhatACutShortSwapLeftAside) {
    fs::path const bundle = sealed(staging / "TALVERN.app", trusted_key);
    fs::path const parent = install_path.parent_path();
    std::string const identity = trusted_identity;
    fs::path const target = install_path;
    auto const place = [&](fs::path const& from) {
        return put_in_place(
            from, target,
            {.identity = identity, .copy_timeout = std::chrono::minutes(5), .hold_timeout = std::chrono::minutes(5)});
    };
    // Each place runs in a child of its own, with the renames of a file
    // system that has no exchange, as `outcomes` has them.
    auto const placed_with = [&](std::string const& outcomes, fs::path const& from) {
        return in_child([&] {
            return with_renames(outcomes, [&] {
                auto placed = place(from);
                return placed ? std::string("ok") : placed.error_text();
            });
        });
    };
    auto const cut_short = [&] {
        std::error_code ec;
        fs::remove_all(install_path, ec);
        put_old_install();
        return placed_with("+k", bundle);
    };
    auto const asides = [&] { return folders_in(parent, ".TALVERN.app.old-"); };

    struct Case {
        std::string_view name;
        fs::path bundle;  // what the next install copies
        std::string text;
        bool new_install;  // else the old install stands
    };
    Case const cases[] = {
        {"the next install fails at its copy", tmp / "no-such-bundle", "install to /Applications failed", false},
        {"the next install completes", bundle, "ok", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const killed = cut_short();
        if (killed.starts_with("skip: ")) GTEST_SKIP() << killed.substr(6);
        // What the kill left: the old install aside, the new copy beside it.
        ASSERT_EQ(killed, "");
        ASSERT_FALSE(fs::exists(fs::symlink_status(install_path)));
        ASSERT_EQ(asides().size(), 1u);
        ASSERT_EQ(slurp(asides().front() / "old"), "old bundle");
        ASSERT_EQ(folders_in(parent, ".TALVERN.app.new-").size(), 1u);

        EXPECT_EQ(placed_with("", c.bundle), c.text);
        if (c.new_install)
            EXPECT_TRUE(seal_holds(install_path, trusted_identity));
        else
            expect_old_install();
        EXPECT_TRUE(asides().empty());
        EXPECT_EQ(folders_in(parent, "."), std::vector<fs::path>{});
    }

    // Beside a sealed install, what is left aside is cleared, unless a run
    // holds it; beside an install whose seal does not hold, it stays.
    fs::path const stale = parent / ".TALVERN.app.old-Stale1";
    fs::path const held = parent / ".TALVERN.app.old-Held01";
    spit(stale / "usr/lib/part", "what a finished swap could not remove");
    spit(held / "old", "a run's old install, aside while it swaps");
    UniqueFd const hold(::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(hold.get(), LOCK_EX), 0);
    EXPECT_EQ(placed_with("", tmp / "no-such-bundle"), "install to /Applications failed");
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    EXPECT_EQ(asides(), std::vector<fs::path>{held});

    fs::remove_all(install_path);
    put_old_install();
    spit(stale / "old", "an older install");
    EXPECT_EQ(placed_with("", tmp / "no-such-bundle"), "install to /Applications failed");
    expect_old_install();
    EXPECT_EQ(slurp(stale / "old"), "an older install");
}

}  // namespace
}  // namespace talvern
