// The install pipeline against a hostile download, a hostile neighbour on
// the machine and an install path that cannot take the new bundle.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>

#include "install_fixture.hpp"
#include "rename_filter.hpp"
#include "support/unique_fd.hpp"
#include "update/install_place.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;

// Runs `work` in a child with a mount namespace of its own (and, without
// root, a user namespace that keeps the user's id). Answers "skip: REASON"
// when this machine does not let the tests make one.
std::string in_own_mounts(std::function<std::string()> const& work) {
    return talvern::testing::in_child([&work] {
        uid_t const uid = ::geteuid();
        gid_t const gid = ::getegid();
        int const flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        auto write_proc = [](char const* path, std::string const& value) {
            int const fd = ::open(path, O_WRONLY | O_CLOEXEC);
            bool const ok = fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        if (::unshare(flags) != 0) return std::string("skip: cannot make a mount namespace: ") + std::strerror(errno);
        if (uid != 0 && !(write_proc("/proc/self/setgroups", "deny") &&
                          write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
                          write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")))
            return std::string("skip: cannot map the user into a user namespace");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip: cannot make the mounts private: ") + std::strerror(errno);
        return work();
    });
}

class InstallSafety : public UserInstall {
protected:
    std::string install_as_user() { return install_as(user, user_settings()); }

    // A sealed release already installed, for the cases that must keep it.
    void put_sealed_old_install() {
        publish_release();
        ASSERT_EQ(install_as_user(), ok_answer(user_install));
    }
};

TEST_F(InstallSafety, RefusesHostileArchivesAndThenInstallsAGoodRelease) {
    fs::path const parent = user_install.parent_path();
    // Two archives in turn: the first leaves a link in a read-only folder,
    // the second writes through it if that link is still there.
    auto trap = [](fs::path const& target) {
        return make_zip({{"TALVERN.app/", "", 040755},
                         {"TALVERN.app/trap/", "", 040555},
                         {"TALVERN.app/trap/d", target.string(), 0120777}});
    };
    std::string const sealed_bundle = [&] {
        sealed(staging / "encrypted" / "TALVERN.app", trusted_key);
        auto const archive = tmp / "encrypted.zip";
        auto zipped =
            run_capture(talvern::Run{.program = "zip",
                                     .args = {"-q", "-r", "-y", "-e", "-P", "secret", archive.string(), "TALVERN.app"},
                                     .cwd = staging / "encrypted"});
        EXPECT_TRUE(zipped && zipped->status.success());
        return slurp(archive);
    }();
    std::vector<ZipEntry> many{{"TALVERN.app/", "", 040755}};
    for (int k = 0; k <= 100'000; ++k) many.push_back({"TALVERN.app/f" + std::to_string(k), ""});
    // Empty entries declare nothing, but unzip makes every folder their
    // names pass through.
    auto nested = [](std::string top, int depth) {
        for (int d = 1; d < depth; ++d) top += "/d";
        return top;
    };
    auto deep = release_entries();
    deep.push_back({nested("deep", 1990), ""});
    auto folders = release_entries();
    for (int k = 0; k < 1600; ++k) folders.push_back({nested("k" + std::to_string(k), 63) + "/", "", 040755});

    struct Case {
        std::string_view name;
        std::vector<std::pair<std::string, std::string>> archives;  // each with the answer it gets
    };
    Case const cases[] = {
        {"a link to an outside folder, then a write through it",
         {{trap(victim), SEAL_TEXT},
          {make_zip({{"TALVERN.app/trap/d/keep", "overwritten"}, {"TALVERN.app/trap/d/pwned", "pwned"}}), SEAL_TEXT}}},
        {"a link to the install path's parent, then a write through it",
         {{trap(parent), SEAL_TEXT},
          {make_zip({{"TALVERN.app/trap/d/TALVERN.app/AppRun", "#!/bin/sh\necho unsigned\n", 0100755}}), SEAL_TEXT}}},
        {"entries declaring 7.5 GiB in all",
         {{make_zip(
               {{"TALVERN.app/a", "small", 0100644, 0xF0000000u}, {"TALVERN.app/b", "small", 0100644, 0xF0000000u}}),
           "unzip failed"}}},
        {"100,001 entries", {{make_zip(many), "unzip failed"}}},
        {"a genuine release and an empty entry 1,990 folders deep", {{make_zip(deep), "unzip failed"}}},
        {"a genuine release and 1,600 entries making 100,800 folders", {{make_zip(folders), "unzip failed"}}},
        {"an encrypted entry", {{sealed_bundle, "unzip failed"}}},
        {"an entry that fails its CRC after one that unpacks",
         {{make_zip({{"TALVERN.app/first", "unpacked"}, {"TALVERN.app/second", "damaged", 0100644, {}, true}}),
           "unzip failed"}}},
    };
    put_sealed_old_install();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const victim_before = tree_of(victim);
        auto const old_install = tree_of(user_install);
        for (auto const& [archive, text] : c.archives) {
            publish(archive);
            EXPECT_EQ(install_as_user(), text);
            // A refused unpack leaves nothing unpacked behind; a refused
            // listing writes nothing at all.
            if (text == "unzip failed") {
                for (auto const& run : folders_in(user_work(user), "run-")) EXPECT_FALSE(fs::exists(run / "out"));
            }
            if (c.name.starts_with("a genuine release")) {
                auto const runs = folders_in(user_work(user), "run-");
                ASSERT_EQ(runs.size(), 1u);
                EXPECT_EQ(folders_in(runs.front()), std::vector<fs::path>{runs.front() / "TALVERN.app.zip"});
            }
        }
        EXPECT_EQ(tree_of(victim), victim_before);
        EXPECT_EQ(tree_of(user_install), old_install);
        EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 1) << "a sibling stayed";

        publish_release();
        EXPECT_EQ(install_as_user(), ok_answer(user_install));
        EXPECT_TRUE(seal_holds(user_install, trusted_identity));
    }
}

// unzip writes a deflate stream's whole output whatever its entry declares:
// the unpack is held to the listing's sizes, and only the archive stays.
TEST_F(InstallSafety, UnpacksNoMoreThanItsListingDeclares) {
    constexpr std::uint64_t MiB = 1u << 20;
    auto with = [&](std::vector<ZipEntry> extra) {
        auto entries = release_entries();
        entries.insert(entries.end(), extra.begin(), extra.end());
        return make_zip(entries);
    };
    std::vector<ZipEntry> five, many;
    for (int k = 0; k < 5; ++k) five.push_back({"pad" + std::to_string(k), "", 0100644, 1000, false, 16 * MiB});
    // One large entry declared as it is, and small ones inflating to as much.
    many.push_back({"media.bin", "", 0100644, {}, false, 4 * MiB});
    for (int k = 0; k < 20; ++k) many.push_back({"small" + std::to_string(k), "", 0100644, 1, false, 4 * MiB});
    struct Case {
        std::string_view name;
        std::string archive;
        std::uint64_t bound;
    };
    Case const cases[] = {
        {"five entries declaring 1,000 bytes and inflating to 16 MiB", with(five), MAX_UPDATE_BYTES},
        {"small entries inflating to the largest entry's size", with(many), MAX_UPDATE_BYTES},
        {"inside TALVERN.app", with({{"TALVERN.app/usr/pad", "", 0100644, 1000, false, 16 * MiB}}), MAX_UPDATE_BYTES},
        {"as declared, but past the bound", with({{"media.bin", "", 0100644, {}, false, 4 * MiB}}), 2 * MiB},
    };
    put_sealed_old_install();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const old_install = tree_of(user_install);
        publish(c.archive);
        auto s = user_settings();
        s.size_bound = c.bound;
        EXPECT_EQ(install_as(user, s), "unzip failed");
        EXPECT_EQ(tree_of(user_install), old_install);
        auto const runs = folders_in(user_work(user), "run-");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(folders_in(runs.front()), std::vector<fs::path>{runs.front() / "TALVERN.app.zip"});
    }
    // The same release with its entries as declared installs, within a bound
    // of exactly what it unpacks to.
    auto const entries = release_entries();
    std::uint64_t total = 4 * MiB;
    for (auto const& e : entries) total += e.data.size();
    auto all = entries;
    all.push_back({"media.bin", "", 0100644, {}, false, 4 * MiB});
    publish(make_zip(all));
    auto s = user_settings();
    s.size_bound = total;
    EXPECT_EQ(install_as(user, s), ok_answer(user_install));
    EXPECT_TRUE(seal_holds(user_install, trusted_identity));
}

// What a genuine release holds stays well inside the listing's bounds: its
// folders are counted and the names' depth is held, and it installs.
TEST_F(InstallSafety, InstallsAReleaseWithFoldersUpToTheBounds) {
    auto at_depth = [](int depth) {
        std::string name = "notes";
        for (int d = 1; d < depth; ++d) name += "/n";
        return name;
    };
    struct Case {
        std::string_view name;
        std::vector<ZipEntry> extra;
    };
    Case const cases[] = {
        {"the release alone", {}},
        {"beside a file 64 names deep", {{at_depth(64), "deep notes"}}},
        {"beside an empty folder 64 names deep", {{at_depth(64) + "/", "", 040755}}},
    };
    put_sealed_old_install();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = release_entries();
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        publish(make_zip(entries));
        EXPECT_EQ(install_as_user(), ok_answer(user_install));
        EXPECT_TRUE(seal_holds(user_install, trusted_identity));
    }
}

// In an archive made on MS-DOS unzip takes a backslash for a folder step, so
// the listing counts it as one for the depth and the folders: such an
// archive is refused from its listing, before unzip inflates or writes
// anything, and the old install stays.
TEST_F(InstallSafety, CountsABackslashAsAStep) {
    fs::path const tools = tmp / "noted-tools";
    fs::path const noted = tmp / "unzip-runs";
    // An unzip that notes how it was run (-Z lists, -p inflates, -q unpacks).
    spit(tools / "unzip",
         "#!/bin/sh\necho \"$1\" >> " + noted.string() + "\nexec " + find_on_path("unzip")->string() + " \"$@\"\n");
    fs::permissions(tools / "unzip", MODE_EXEC);
    auto backslashed = [](int names, int steps) {
        std::vector<ZipEntry> entries;
        for (int k = 0; k < names; ++k) {
            std::string name = "b" + std::to_string(k);
            for (int d = 1; d < steps; ++d) name += "\\d";
            entries.push_back({name, "", 0100644, {}, false, {}, true});
        }
        return entries;
    };
    struct Case {
        std::string_view name;
        std::vector<ZipEntry> extra;
    };
    Case const cases[] = {
        {"50 names 2,000 steps deep", backslashed(50, 2000)},
        {"1,600 names 63 steps deep, making 100,800 folders", backslashed(1600, 63)},
    };
    put_sealed_old_install();
    ScopedEnv path("PATH", (tools.string() + ":" + ::getenv("PATH")).c_str());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const old_install = tree_of(user_install);
        auto entries = release_entries();
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        publish(make_zip(entries));
        spit(noted, "");
        fs::permissions(noted, fs::perms(0666));
        EXPECT_EQ(install_as_user(), "unzip failed");
        EXPECT_EQ(slurp(noted), "-Z\n-Z\n") << "unzip went past the listing";
        EXPECT_EQ(tree_of(user_install), old_install);
        for (auto const& run : folders_in(user_work(user))) EXPECT_FALSE(fs::exists(run / "out"));
    }
}

TEST_F(InstallSafety, FetchesOnlyAbsoluteHttpAddresses) {
    struct Case {
        std::string_view name;
        std::function<std::string(std::string const&)> url;  // as the feed's JSON writes it, given host:port
    };
    Case const cases[] = {
        {"gopher", [](auto const& at) { return "gopher://" + at + "/_SET%20pwned%201%0D%0A"; }},
        {"dict", [](auto const& at) { return "dict://" + at + "/info"; }},
        {"file", [](auto const&) { return std::string("file:///etc/hostname"); }},
        {"telnet", [](auto const& at) { return "telnet://" + at; }},
        {"ftp", [](auto const& at) { return "ftp://" + at + "/TALVERN.app.zip"; }},
        {"a NUL", [](auto const& at) { return "http://" + at + "/TALVERN.app.zip\\u0000/other"; }},
        {"a newline", [](auto const& at) { return "http://" + at + "/TALVERN\\n.app.zip"; }},
        {"relative", [](auto const&) { return std::string("/TALVERN.app.zip"); }},
        {"scheme-less", [](auto const& at) { return at + "/TALVERN.app.zip"; }},
        {"no host", [](auto const&) { return std::string("http:///TALVERN.app.zip"); }},
    };
    put_old_install();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SilentListener listener;
        server.route("/app/latest.json",
                     {200, R"({"version":"0.1.0","url":")" + c.url(listener.authority()) + R"("})"});
        auto s = settings();
        // Only ends a fetch that would wait on the silent listener.
        s.download_timeout = std::chrono::seconds(5);
        auto answer = install_update(s);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), "download failed");
        EXPECT_FALSE(listener.reached());
        EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
        expect_old_install();
    }
    EXPECT_EQ(server.hits("/TALVERN.app.zip"), 0);
    // The same feed with an http address installs.
    publish_release();
    EXPECT_EQ(install_text(), ok_answer());
}

TEST_F(InstallSafety, TwoUsersInstallInTurn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    fs::path const other_apps = tmp / "other-apps";
    fs::create_directories(other_apps);
    give_to(other_apps, OTHER_USER);
    auto other_settings = settings();
    other_settings.install_path = other_apps / "TALVERN.app";
    publish_release();
    EXPECT_EQ(install_as(NOBODY, user_settings()), ok_answer(user_install));
    EXPECT_EQ(install_as(OTHER_USER, other_settings), ok_answer(other_settings.install_path));
    EXPECT_EQ(install_as(NOBODY, user_settings()), ok_answer(user_install));
    EXPECT_TRUE(seal_holds(other_settings.install_path, trusted_identity));
}

TEST_F(InstallSafety, KeepsTheOldInstallWhenTheCopyCannotBeMade) {
    put_sealed_old_install();
    // A release bigger than the small file system, and a read-only folder.
    fs::path const big = tmp / "big-release";
    make_bundle(big / "TALVERN.app");
    write_file(big / "TALVERN.app" / "usr/share/talvern/media.bin", std::string(2u << 20, '\0'), MODE_READ);
    ASSERT_FALSE(seal_with_tool(big / "TALVERN.app", trusted_key).empty());
    std::string const big_release = zipped(big, {"TALVERN.app"});

    // The small file system holds its own old install, made in the child.
    fs::path const small = tmp / "small";
    fs::create_directories(small);
    auto const s = [&] {
        auto small_settings = settings();
        small_settings.install_path = small / "TALVERN.app";
        return small_settings;
    }();
    fs::path const old_release = tmp / "releases" / "0" / "TALVERN.app";
    uid_t const u = user;
    std::string const shared_text = user_tmp.string();
    publish(big_release);
    std::string const text = in_own_mounts([&] {
        std::string const options = "size=1m,mode=0755,uid=" + std::to_string(u) + ",gid=" + std::to_string(u);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
        auto run = [&] {
            auto copied = run_capture(
                talvern::Run{.program = "cp", .args = {"-a", old_release.string(), s.install_path.string()}});
            if (!copied || !copied->status.success()) return std::string("could not put the old install");
            auto const before = tree_of(s.install_path);
            ::setenv("TMPDIR", shared_text.c_str(), 1);
            auto answer = install_update(s);
            std::string out = answer ? to_compact(*answer) : answer.error_text();
            if (tree_of(s.install_path) != before) out += "; the old install changed";
            auto const left = std::distance(fs::directory_iterator(small), fs::directory_iterator());
            if (left != 1) out += "; " + std::to_string(left) + " entries in the install folder";
            return out;
        };
        return ::geteuid() == 0 ? as_user(u, run) : run();
    });
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    EXPECT_EQ(text, "install to /Applications failed");
}

// An install file system that cannot take a sibling: out of inodes, the
// install fails and keeps the old one. Where the parent refuses the user a
// new entry the copy goes in place, and only when the disk has room for it,
// in bytes and in entries, counting what the old install frees: else the
// old install stays as it was. A copy in place that stops part way is removed.
TEST_F(InstallSafety, KeepsTheOldInstallWhenNoSiblingFitsAndRemovesAFailedCopyInPlace) {
    constexpr std::size_t MiB = 1u << 20;
    // A sealed release with `media` bytes more and `files` entries more.
    auto release = [&](std::string const& name, std::size_t media, int files) {
        fs::path const at = tmp / "sized" / name / "TALVERN.app";
        make_bundle(at);
        if (media > 0) write_file(at / "usr/share/talvern/media.bin", std::string(media, '\0'), MODE_READ);
        for (int k = 0; k < files; ++k) write_file(at / "usr/share/many" / std::to_string(k), "", MODE_READ);
        if (files > 0) fs::permissions(at / "usr/share/many", MODE_EXEC);
        EXPECT_FALSE(seal_with_tool(at, trusted_key).empty());
        return at;
    };
    fs::path const small_old = release("small-old", 0, 0);
    fs::path const big_old = release("big-old", 3 * MiB, 0);
    std::string const big = zipped(release("big", 2 * MiB, 0).parent_path(), {"TALVERN.app"});
    std::string const bigger = zipped(release("bigger", 3 * MiB, 0).parent_path(), {"TALVERN.app"});
    std::string const many = zipped(release("many", 0, 200).parent_path(), {"TALVERN.app"});
    // A copier that copies all and then fails, as one that stops part way.
    fs::path const failing = tmp / "failing-tools";
    spit(failing / "cp", "#!/bin/sh\n" + find_on_path("cp")->string() + " \"$@\"\nexit 1\n");
    fs::permissions(failing / "cp", MODE_EXEC);

    enum class Left { old, new_install, nothing };
    struct Case {
        std::string_view name;
        std::string options;  // the small file system's
        fs::path old_release;
        std::string const* archive;
        bool fill_inodes;  // every inode taken once the old install is in
        bool parent_read_only;
        fs::path tools;  // put first on the search path, when set
        std::string text;
        Left left;
    };
    std::string const failed = "install to /Applications failed";
    Case const cases[] = {
        {"out of inodes", "size=16m,nr_inodes=200", small_old, &big, true, false, {}, failed, Left::old},
        {"a parent the user may not write, the copy past the disk's bytes",
         "size=1m",
         small_old,
         &big,
         false,
         true,
         {},
         failed,
         Left::old},
        {"a parent the user may not write, the copy past the disk's entries",
         "size=16m,nr_inodes=100",
         small_old,
         &many,
         false,
         true,
         {},
         failed,
         Left::old},
        {"a parent the user may not write, room once the old install goes",
         "size=5m",
         big_old,
         &bigger,
         false,
         true,
         {},
         ok_answer(tmp / "small" / "TALVERN.app"),
         Left::new_install},
        {"a parent the user may not write, a copy that stops part way", "size=16m", small_old, &big, false, true,
         failing, failed, Left::nothing},
    };
    fs::path const small = tmp / "small";
    fs::create_directories(small);
    uid_t const u = user;
    std::string const shared_text = user_tmp.string();
    std::string const identity = trusted_identity;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        publish(*c.archive);
        auto s = settings();
        s.install_path = small / "TALVERN.app";
        std::string const text = in_own_mounts([&] {
            std::string const options = c.options + ",mode=0755,uid=" + std::to_string(u) + ",gid=" + std::to_string(u);
            if (::mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()) != 0)
                return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
            auto run = [&] {
                auto copied = run_capture(
                    talvern::Run{.program = "cp", .args = {"-a", c.old_release.string(), s.install_path.string()}});
                if (!copied || !copied->status.success()) return std::string("could not put the old install");
                for (int k = 0; c.fill_inodes; ++k) {
                    int const fd = ::open((small / ("fill" + std::to_string(k))).c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    if (fd < 0) break;
                    ::close(fd);
                }
                if (c.parent_read_only) ::chmod(small.c_str(), 0555);
                auto const before = tree_of(s.install_path);
                ::setenv("TMPDIR", shared_text.c_str(), 1);
                if (!c.tools.empty()) ::setenv("PATH", (c.tools.string() + ":" + ::getenv("PATH")).c_str(), 1);
                auto answer = install_update(s);
                std::string out = answer ? to_compact(*answer) : answer.error_text();
                if (c.left == Left::old && (tree_of(s.install_path) != before || !seal_holds(s.install_path, identity)))
                    out += "; the old install changed";
                if (c.left == Left::new_install && !seal_holds(s.install_path, identity)) out += "; not installed";
                std::error_code ec;
                if (c.left == Left::nothing && fs::exists(fs::symlink_status(s.install_path)) &&
                    !fs::is_empty(s.install_path, ec))
                    out += "; a copy stayed";
                for (auto const& entry : fs::directory_iterator(small))
                    if (entry.path().filename().string().starts_with(".")) out += "; " + entry.path().string();
                return out;
            };
            if (::geteuid() == 0) return as_user(u, run);
            // The namespace's owner may write anything of its own; without
            // that the read-only parent refuses it as it refuses a user.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
            if (::syscall(SYS_capset, &header, none) != 0) return std::string("skip: cannot drop capabilities");
            return run();
        });
        if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
        EXPECT_EQ(text, c.text);
    }
}

// A run ended by SIGKILL during its copy, as a force-quit ends a window that
// does not answer, leaves its sibling; the next install clears it, and
// leaves alone the sibling of a run that still goes on.
TEST_F(InstallSafety, ClearsTheSiblingsOfKilledRuns) {
    // A cp that copies and then stops, so the run can be killed mid-copy.
    fs::path const tools = tmp / "stuck-tools";
    fs::path const copied_mark = tmp / "copied";
    // It leaves its pid in the mark: a timed run leads a process group of
    // its own, so killing the install's group does not reach it.
    spit(tools / "cp", "#!/bin/sh\n" + find_on_path("cp")->string() + " \"$@\"\necho $$ > " + copied_mark.string() +
                           ".part && mv " + copied_mark.string() + ".part " + copied_mark.string() +
                           "\nexec sleep infinity\n");
    fs::permissions(tools / "cp", MODE_EXEC);
    put_old_install();
    publish_release();
    std::string const path_text = tools.string() + ":" + ::getenv("PATH");
    auto const s = settings();
    for (int run = 0; run < 2; ++run) {
        fs::remove(copied_mark);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setpgid(0, 0);
            ::setenv("PATH", path_text.c_str(), 1);
            (void)install_update(s);
            ::_exit(0);
        }
        ::setpgid(child, child);
        bool const copied = wait_for_file(copied_mark, HUNG_STEP);
        ::kill(-child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(copied);
        pid_t const stuck = std::stoi(slurp(copied_mark));
        ASSERT_GT(stuck, 1);
        ::kill(-stuck, SIGKILL);
        ::kill(stuck, SIGKILL);
    }
    // The second run cleared the first one's copy before it made its own.
    fs::path const parent = install_path.parent_path();
    ASSERT_EQ(folders_in(parent, ".TALVERN.app.new-").size(), 1u);
    // A run that still goes on holds its sibling, of a name runs make.
    fs::path const going_on = parent / ".TALVERN.app.new-GoOn42";
    spit(going_on / "AppRun", "a run's copy in progress");
    UniqueFd hold(::open(going_on.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(hold.get(), LOCK_EX), 0);

    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    EXPECT_EQ(folders_in(parent, ".TALVERN.app."), std::vector<fs::path>{going_on});
    EXPECT_EQ(slurp(going_on / "AppRun"), "a run's copy in progress");
}

// An application ended by force during the copy takes its cp with it, on
// both roads: nothing goes on writing into the install path, or its sibling,
// by itself once nothing is left to check the copy.
TEST_F(InstallSafety, AKilledRunTakesItsCopyWithIt) {
    fs::path const tools = tmp / "held-tools";
    fs::path const marks = tmp / "marks";
    fs::path const pid_mark = marks / "cp";
    fs::path const go = marks / "go";
    // A cp that notes its pid, then copies once let go: one that outlived
    // its run would then write.
    spit(tools / "cp", "#!/bin/sh\necho $$ > " + pid_mark.string() + ".part && mv " + pid_mark.string() + ".part " +
                           pid_mark.string() + "\nwhile [ ! -e " + go.string() + " ]; do sleep 0.05; done\nexec " +
                           find_on_path("cp")->string() + " \"$@\"\n");
    fs::permissions(tools / "cp", MODE_EXEC);
    std::string const path_text = tools.string() + ":" + ::getenv("PATH");
    std::string const shared_text = user_tmp.string();
    struct Case {
        std::string_view name;
        bool parent_writable;  // else the copy goes in place
    };
    Case const cases[] = {{"beside the install path", true}, {"in place, in a parent the user may not write", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const parent = tmp / (c.parent_writable ? "open-apps" : "locked-apps");
        auto s = settings();
        s.install_path = parent / "TALVERN.app";
        spit(s.install_path / "old", "old bundle");
        fs::remove_all(marks);
        fs::create_directories(marks);
        fs::permissions(marks, fs::perms::all);
        give_to(c.parent_writable ? parent : s.install_path, user);
        // Root's folder refuses the user; without root the user's own
        // read-only one does.
        if (!c.parent_writable && ::geteuid() != 0) fs::permissions(parent, fs::perms(0555));
        publish_release();

        pid_t const application = ::fork();
        ASSERT_GE(application, 0);
        if (application == 0) {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(1);
            ::setenv("PATH", path_text.c_str(), 1);
            ::setenv("TMPDIR", shared_text.c_str(), 1);
            (void)install_update(s);
            ::_exit(0);
        }
        bool const copying = wait_for_file(pid_mark, HUNG_STEP);
        ::kill(application, SIGKILL);
        while (::waitpid(application, nullptr, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(copying);
        pid_t const copy = std::stoi(slurp(pid_mark));
        ASSERT_GT(copy, 1);
        spit(go, "");
        bool const ended = wait_until_ended(copy);
        if (!ended) ::kill(copy, SIGKILL);
        EXPECT_TRUE(ended) << "the copy went on after the application ended";
        EXPECT_FALSE(fs::exists(s.install_path / "AppRun"));
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(parent, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            EXPECT_NE(it->path().filename(), "AppRun") << it->path() << " was copied after the application ended";
        fs::permissions(parent, fs::perms(0755));
    }
}

// A small file system that holds both the temporary folder and the install
// path, as one disk often does: `work` runs as the user in a child with the
// file system mounted at `small`; answers "skip: REASON" where none can be
// made.
std::string on_small_disk(fs::path const& small, std::string const& size, uid_t u,
                          std::function<std::string()> const& work) {
    return in_own_mounts([&] {
        std::string const options =
            "size=" + size + ",mode=0755,uid=" + std::to_string(u) + ",gid=" + std::to_string(u);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
        return ::geteuid() == 0 ? as_user(u, work) : work();
    });
}

std::uint64_t used_bytes(fs::path const& top) {
    std::uint64_t used = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) used += it->file_size(ec);
    return used;
}

// An unpack that writes more than it declares fails as the unpack, removes
// what it wrote, and leaves the disk as it found it for the copy.
TEST_F(InstallSafety, AnUnpackPastItsListingFailsAsTheUnpack) {
    constexpr std::uint64_t MiB = 1u << 20;
    fs::path const small = tmp / "small";
    fs::create_directories(small);
    auto const release = release_entries(4 * MiB);
    std::vector<ZipEntry> padded = release;
    for (int k = 0; k < 2; ++k) padded.push_back({"pad" + std::to_string(k), "", 0100644, 1000, false, 10 * MiB});
    // Two feeds, one for each install in turn.
    std::vector<UpdateSettings> installs;
    for (auto const& [name, entries] : {std::pair{"padded", padded}, std::pair{"release", release}}) {
        std::string const at = "/" + std::string(name);
        server.route(at + "/latest.json", {200, R"({"version":"0.1.0","url":")" + server.url(at + ".zip") + R"("})"});
        server.route(at + ".zip", {200, make_zip(entries)});
        installs.push_back(settings());
        installs.back().feed_url = server.url(at + "/latest.json");
        installs.back().install_path = small / "Applications" / "TALVERN.app";
    }
    fs::path const install = installs.front().install_path;
    std::string const identity = trusted_identity;
    std::string const text = on_small_disk(small, "32m", user, [&] {
        ::setenv("TMPDIR", (small / "tmp").c_str(), 1);
        fs::create_directories(small / "Applications");
        std::string out;
        for (auto const& s : installs) {
            auto answer = install_update(s);
            out += (answer ? to_compact(*answer) : answer.error_text()) + "; ";
            if (&s == &installs.front()) out += std::to_string(used_bytes(small) / MiB) + " MiB used; ";
        }
        if (!seal_holds(install, identity)) out += "not installed";
        return out;
    });
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    // Only the archive, some 4 MiB, stays of the refused run.
    EXPECT_EQ(text, "unzip failed; 4 MiB used; " + ok_answer(install) + "; ");
}

// The download is held to the same bound as the unpack, with or without a
// declared length, and a download that fails leaves no part behind.
TEST_F(InstallSafety, BoundsTheDownloadAndRemovesItsPart) {
    constexpr std::uint64_t MiB = 1u << 20;
    put_old_install();
    struct Case {
        std::string_view name;
        FixtureServer::Reply reply;
    };
    Case const cases[] = {
        {"with a length", {.zeros = 8 * MiB}},
        {"without a length", {.zeros = 8 * MiB, .with_length = false}},
        {"through a redirect", {.status = 302, .location = server.url("/big.zip")}},
    };
    server.route("/big.zip", {.zeros = 8 * MiB, .with_length = false});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        publish("");
        server.route("/TALVERN.app.zip", c.reply);
        auto s = settings();
        s.size_bound = 1 * MiB;
        EXPECT_EQ(install_text_with(s), "download failed");
        EXPECT_TRUE(folders_in(last_run()).empty());
        expect_old_install();
    }

    // On a disk smaller than the download, the part is removed all the same.
    fs::path const small = tmp / "small";
    fs::create_directories(small);
    for (bool const with_length : {true, false}) {
        SCOPED_TRACE(with_length ? "a 64 MiB download with a length" : "a 64 MiB download without a length");
        publish("");
        server.route("/TALVERN.app.zip", {.zeros = 64 * MiB, .with_length = with_length});
        auto const s = settings();
        std::string const text = on_small_disk(small, "16m", user, [&] {
            ::setenv("TMPDIR", (small / "tmp").c_str(), 1);
            auto answer = install_update(s);
            return (answer ? to_compact(*answer) : answer.error_text()) + "; " + std::to_string(used_bytes(small)) +
                   " bytes used";
        });
        if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
        EXPECT_EQ(text, "download failed; 0 bytes used");
    }
}

// A user's own install folder in a parent the user may not write: nothing
// can be made beside it, so what stands there is replaced in place.
TEST_F(InstallSafety, InstallsIntoAFolderWhoseParentItCannotWrite) {
    put_sealed_old_install();
    fs::permissions(apps, fs::perms(0555));
    publish_release();
    EXPECT_EQ(install_as_user(), ok_answer(user_install));
    EXPECT_TRUE(seal_holds(user_install, trusted_identity));
    EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 1);

    // The copy is checked where it lies; one that fails is removed, and the
    // folder is left empty for the next install.
    fs::path const tools = tmp / "adding-tools";
    spit(tools / "cp", "#!/bin/sh\n" + find_on_path("cp")->string() +
                           " \"$@\" || exit 1\nfor last; do :; done\necho added > \"$last/added\"\n");
    fs::permissions(tools / "cp", MODE_EXEC);
    std::string const path_text = tools.string() + ":" + ::getenv("PATH");
    publish_release();
    EXPECT_EQ(install_as(user, user_settings(), [path_text] { ::setenv("PATH", path_text.c_str(), 1); }), SEAL_TEXT);
    EXPECT_TRUE(fs::is_directory(user_install) && fs::is_empty(user_install));
    EXPECT_EQ(install_as_user(), ok_answer(user_install));
    EXPECT_TRUE(seal_holds(user_install, trusted_identity));
    fs::permissions(apps, fs::perms(0755));
}

// Where nothing can be made beside the install path, what stands there is
// removed only when the copy can take its place: a folder the user owns (only
// the owner may set its mode and times, as the copy does), holding only
// folders of the user's that can be emptied. Else nothing is removed and the
// old install stays whole.
TEST_F(InstallSafety, InPlaceRemovesNothingTheCopyCannotReplace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for folders of another owner";
    fs::path const release = sealed(staging / "TALVERN.app", trusted_key);
    struct Case {
        std::string_view name;
        fs::path install;
        std::function<void(fs::path const&)> share;  // how the old install is held
        bool sealed;  // the install folder's own mode is sealed: a shared one is not the release's
    };
    Case const cases[] = {
        // A parent of root's and the install folder root's too, shared with a
        // group the user is in: the user may write it, but not set its times.
        {"an install folder of a group the user is in", tmp / "root-apps" / "TALVERN.app",
         [&](fs::path const& at) {
             fs::permissions(at.parent_path(), fs::perms(0755));
             ASSERT_EQ(::chown(at.c_str(), 0, user), 0);
             ASSERT_EQ(::chmod(at.c_str(), 02775), 0);
         },
         false},
        // A user's own install in a parent the user may not write, holding a
        // folder that a run as root left root's.
        {"a folder of root's inside the user's own install", user_install,
         [&](fs::path const& at) {
             ASSERT_EQ(::chown((at / "usr/lib").c_str(), 0, 0), 0);
             fs::permissions(apps, fs::perms(0555));
         },
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.install.parent_path());
        auto const copied =
            run_capture(talvern::Run{.program = "cp", .args = {"-a", "-T", release.string(), c.install.string()}});
        ASSERT_TRUE(copied && copied->status.success());
        give_to(c.install, user);
        c.share(c.install);
        ASSERT_EQ(seal_holds(c.install, trusted_identity), c.sealed);
        auto const before = tree_of(c.install);
        publish_release();
        auto s = user_settings();
        s.install_path = c.install;
        EXPECT_EQ(install_as(user, s), "install to /Applications failed");
        EXPECT_EQ(tree_of(c.install), before);
        EXPECT_EQ(seal_holds(c.install, trusted_identity), c.sealed);
        EXPECT_EQ(std::distance(fs::directory_iterator(c.install.parent_path()), fs::directory_iterator()), 1);
    }
    fs::permissions(apps, fs::perms(0755));
}

// A link at the install path in a parent the user may not write cannot be
// removed: nothing is copied, the old install behind it stays whole, and the
// answer speaks of no copy.
TEST_F(InstallSafety, InPlaceLeavesALinkItCannotRemove) {
    fs::path const behind = tmp / "behind" / "TALVERN.app";
    publish_release();
    auto s = user_settings();
    s.install_path = behind;
    fs::create_directories(behind.parent_path());
    give_to(behind.parent_path(), user);
    ASSERT_EQ(install_as(user, s), ok_answer(behind));
    fs::create_directory_symlink(behind, user_install);
    give_to(user_install, user);
    fs::permissions(apps, fs::perms(0555));
    auto const before = tree_of(behind);

    publish_release();
    EXPECT_EQ(install_as_user(), "install to /Applications failed");
    EXPECT_EQ(fs::read_symlink(user_install), behind);
    EXPECT_EQ(tree_of(behind), before);
    EXPECT_TRUE(seal_holds(behind, trusted_identity));
    fs::permissions(apps, fs::perms(0755));
}

// Where the file system cannot exchange two paths, the old install is moved
// aside and the new one in; when neither that nor the way back works, the
// text says where the old install is.
TEST_F(InstallSafety, SaysWhereTheOldInstallIsWhenItCannotGoBack) {
    fs::path const bundle = sealed(staging / "TALVERN.app", trusted_key);
    struct Case {
        std::string_view name;
        std::string renames;  // aside, in, back
        std::string text;     // the answer; "KEPT" stands for the place named
    };
    Case const cases[] = {
        {"the fallback completes", "", "ok"},
        {"the move-in fails, the old install goes back", "+-+", "install to /Applications failed"},
        {"the move-in and the move back fail", "+--",
         "install to /Applications failed; the old install was kept at KEPT"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(install_path, ec);
        put_old_install();
        fs::path const parent = install_path.parent_path();
        std::string const identity = trusted_identity;
        fs::path const target = install_path;
        std::string const text = in_child([&] {
            return with_renames(c.renames, [&] {
                auto placed = put_in_place(bundle, target,
                                           {.identity = identity,
                                            .copy_timeout = std::chrono::minutes(5),
                                            .hold_timeout = std::chrono::minutes(5)});
                return placed ? std::string("ok") : placed.error_text();
            });
        });
        if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
        auto const left = folders_in(parent, ".TALVERN.app.old-");
        if (c.text == "ok") {
            EXPECT_EQ(text, "ok");
            EXPECT_TRUE(seal_holds(install_path, trusted_identity));
            EXPECT_TRUE(left.empty());
        } else if (c.text.ends_with("KEPT")) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(text, c.text.substr(0, c.text.size() - 4) + left.front().string());
            EXPECT_EQ(slurp(left.front() / "old"), "old bundle");
            EXPECT_FALSE(fs::exists(fs::symlink_status(install_path)));
            fs::rename(left.front(), install_path);
        } else {
            EXPECT_EQ(text, c.text);
            EXPECT_TRUE(left.empty());
            expect_old_install();
        }
        EXPECT_TRUE(folders_in(parent, ".TALVERN.app.new-").empty());
    }
}

TEST_F(InstallSafety, PassesOverARelativeTemporaryFolder) {
    fs::path const own_tmp_work = fs::path("/tmp") / ("talvern-update-" + std::to_string(::geteuid()));
    std::error_code ec;
    fs::remove_all(own_tmp_work, ec);
    ScopedEnv relative("TMPDIR", "-l");
    publish_release();
    EXPECT_EQ(install_text(), ok_answer());
    auto const runs = folders_in(own_tmp_work, "run-");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(fs::exists(runs.front() / "TALVERN.app.zip"));
    EXPECT_FALSE(fs::exists("-l"));
    fs::remove_all(own_tmp_work, ec);
    fs::remove_all("-l", ec);
}

}  // namespace
}  // namespace talvern
