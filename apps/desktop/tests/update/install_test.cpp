/*
 * Tests install_update end to end: the fixture serves a feed and a zip from a local server, builds
 * bundles sealed with a trusted or another key, and the tests check the answer text, the seal at
 * the install path, and what is left at the install path and in the work folder. Most tests
 * publish an archive, call install_text or install_update with settings(), then inspect
 * install_path, work and last_run(). Tests with several cases loop over them under SCOPED_TRACE
 * and reset what earlier cases left, since the fixture is shared by every case of a test.
 * InstallAsNobody runs the install as an unprivileged child under root, with TMPDIR pointed at a
 * sticky shared folder.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "install_fixture.hpp"
#include "update/bundle_seal.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;

TEST_F(Install, PutsTheSealedBundleInPlaceAndStartsIt) {
    put_old_install();
    publish_release();

    EXPECT_EQ(install_text(), ok_answer());
    // put_old_install left an entry named "old"; its absence shows the install path was replaced,
    // not merged into.
    EXPECT_FALSE(fs::exists(install_path / "old"));
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    EXPECT_EQ(slurp(install_path / "usr/share/talvern/readme.txt"), "TALVERN desktop\n");
    // The library link must still be a link after zip, unzip and copy, with its relative target
    // text unchanged.
    EXPECT_EQ(fs::read_symlink(install_path / "usr/lib/libdesk.so"), "libdesk.so.1");
    // The launcher runs on its own; the limit only ends a hung test.
    EXPECT_TRUE(wait_for_file(launched_text, std::chrono::seconds(60)));

    // The work folder stays, private, and in it the run's own folder, private
    // too, with the archive and the unpacked tree.
    struct stat st {};
    // lstat, not stat, so a link standing at the work folder's place could not pass as the folder.
    ASSERT_EQ(::lstat(work.c_str(), &st), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so only exactly 0700 passes.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    fs::path const run = last_run();
    ASSERT_EQ(::lstat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(run / "TALVERN.app.zip"));
    EXPECT_TRUE(fs::exists(run / "out" / "TALVERN.app" / "AppRun"));
}

// Covers three layouts: the bundle among other .app entries, a sealed bundle under another name,
// and a bundle one folder down.
TEST_F(Install, FindsTheBundleWhereverTheArchivePutsIt) {
    struct Case {
        std::string_view name;
        std::function<std::vector<std::string>(fs::path const&)> lay_out;  // answers the entries to zip
    };
    Case const cases[] = {
        {"TALVERN.app among other .app entries",
         [&](fs::path const& at) {
             // Aardvark.app is an unsealed bundle and Zebra.app is a plain file, so picking either
             // instead of TALVERN.app would fail the seal check.
             make_bundle(at / "Aardvark.app");
             spit(at / "Zebra.app", "not a bundle");
             sealed(at / "TALVERN.app", trusted_key);
             return std::vector<std::string>{"Aardvark.app", "Zebra.app", "TALVERN.app"};
         }},
        {"only Other.app",
         [&](fs::path const& at) {
             sealed(at / "Other.app", trusted_key);
             return std::vector<std::string>{"Other.app"};
         }},
        {"inside release/",
         [&](fs::path const& at) {
             spit(at / "release" / "notes.txt", "notes");
             sealed(at / "release" / "TALVERN.app", trusted_key);
             return std::vector<std::string>{"release"};
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stages into its own folder named after it, so entries of earlier cases never
        // reach this archive.
        fs::path const at = staging / std::string(c.name);
        fs::create_directories(at);
        publish(zipped(at, c.lay_out(at)));
        EXPECT_EQ(install_text(), ok_answer());
        EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    }
}

TEST_F(Install, RejectsWithEachStepsText) {
    fs::create_directories(staging / "plain");
    spit(staging / "plain" / "TALVERN.app", "a plain file");
    spit(staging / "none" / "release" / "readme.txt", "no bundle here");
    // Notes.App differs only in letter case, and ".app" below is the extension with no name; the
    // case expects neither to count as a bundle.
    spit(staging / "none" / "release" / "Notes.App" / "x", "wrong case");
    spit(staging / "none" / ".app", "no extension");
    // Both archives are built once, before the loop, because the staged trees never change between
    // cases.
    std::string const plain_file = zipped(staging / "plain", {"TALVERN.app"});
    std::string const no_bundle = zipped(staging / "none", {"release", ".app"});

    struct Case {
        std::string_view name;
        std::function<void()> arrange;
        std::string text;
        bool work_folder_made;
    };
    // work_folder_made separates failures before the work folder exists (the feed, an address
    // starting with "-") from those after it (download, unzip, seal).
    Case const cases[] = {
        {"feed down",
         [&] {
             server.route("/app/latest.json", {404, "gone"});
         },
         "could not reach update feed", false},
        {"feed not a record",
         [&] {
             server.route("/app/latest.json", {200, "{}"});
         },
         "missing field `version` at line 1 column 2", false},
        {"download not found",
         [&] {
             publish("");
             server.route("/TALVERN.app.zip", {404, "gone"});
         },
         "download failed", true},
        {"download stalls",
         [&] {
             publish("");
             server.route("/TALVERN.app.zip", {.stall = true});
         },
         "download failed", true},
        {"address starting with -", [&] { publish_at("-" + server.url("/TALVERN.app.zip"), ""); }, "download failed",
         false},
        {"not a zip", [&] { publish("this is not a zip archive"); }, "unzip failed", true},
        {"no .app anywhere", [&] { publish(no_bundle); }, "zip had no TALVERN.app", true},
        {"TALVERN.app a plain file", [&] { publish(plain_file); }, SEAL_TEXT, true},
    };
    // The old install is put once; every case, failing at any step, must leave it as it was.
    put_old_install();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removing work first lets work_folder_made speak for this case alone; the error_code form
        // does not throw when work is already gone.
        fs::remove_all(work, ec);
        c.arrange();
        auto s = settings();
        // Only the stalling case shortens the timeout, to 1500 ms, so it fails quickly instead of
        // waiting out the default.
        if (c.name == "download stalls") s.download_timeout = std::chrono::milliseconds(1500);
        auto answer = install_update(s);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.text);
        EXPECT_EQ(fs::exists(work), c.work_folder_made);
        expect_old_install();
    }
}

// Brackets and braces would be expanded by a URL globber: [1-3] times {x,y} gives 6 addresses,
// each resolving through ".." to the same file, so exactly 1 hit shows the address was fetched
// once, as written.
TEST_F(Install, TakesAPatternAddressAsOneAddress) {
    sealed(staging / "TALVERN.app", trusted_key);
    publish_at(server.url("/[1-3]{x,y}/../TALVERN.app.zip"), zipped(staging, {"TALVERN.app"}));
    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_EQ(server.hits("/TALVERN.app.zip"), 1);
}

// Zips what `find TALVERN.app ! -type d` lists in `folder` with `zip -y -@`,
// which reads the names from its input: files and links, no folder entries.
bool zip_listed_names(fs::path const& folder, fs::path const& archive) {
    // find runs in folder so the listed names start with TALVERN.app; "! -type d" leaves out
    // folders, so the archive has no folder entries.
    auto found = run_capture(Run{.program = "find", .args = {"TALVERN.app", "!", "-type", "d"}, .cwd = folder});
    if (!found || !found->status.success()) return false;
    // The names file sits beside the archive and is read back as zip's standard input.
    fs::path const names = archive.string() + ".names";
    spit(names, found->out);
    // The stdin redirection is done in a child, so the test process's own standard input is never
    // replaced.
    return in_child([&] {
               int const fd = ::open(names.c_str(), O_RDONLY | O_CLOEXEC);
               // dup2 answers the new descriptor, 0, on success; the duplicate does not carry
               // O_CLOEXEC, so zip inherits it as its input.
               if (fd < 0 || ::dup2(fd, 0) != 0) return std::string("no names");
               auto zipped =
                   run_to_end(Run{.program = "zip", .args = {"-q", "-y", "-@", archive.string()}, .cwd = folder});
               return std::string(zipped && zipped->success() ? "ok" : "zip failed");
           }) == "ok";
}

// Python's zipfile as a release script may use it: files and links written
// one by one, no folder entries.
constexpr char PYTHON_FILES_ONLY[] = R"(import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for top, folders, files in os.walk(sys.argv[2]):
        for name in folders + files:
            path = os.path.join(top, name)
            if os.path.islink(path):
                link = zipfile.ZipInfo(path)
                link.create_system = 3
                link.external_attr = 0o120777 << 16
                z.writestr(link, os.readlink(path))
            elif not os.path.isdir(path):
                z.write(path)
)";

// unzip makes the folders an archive only implies by a mask of its own, not
// the installing user's: a sealed release unpacks to the tree it was sealed
// as, whoever installs it and whether or not its archive lists its folders.
TEST_F(Install, InstallsASealedReleaseWhateverTheUsersMask) {
    fs::path const at = tmp / "release";
    // The bundle is built and sealed once; only the way it is zipped and the installing mask
    // change across cases.
    make_bundle(at / "TALVERN.app");
    // An archive without folder entries cannot hold an empty folder.
    fs::remove(at / "TALVERN.app/usr/share/empty");
    // Sealed with the tool after the empty folder is gone, so the seal matches what each archive
    // can carry.
    ASSERT_FALSE(seal_with_tool(at / "TALVERN.app", trusted_key).empty());
    fs::path const archive = tmp / "release.zip";
    struct Way {
        std::string_view name;
        std::function<bool()> zip;
    };
    Way const ways[] = {
        {"zip -ry, folders kept", [&] { return zip_folder(at, archive, {"TALVERN.app"}); }},
        {"find ! -type d | zip -y -@", [&] { return zip_listed_names(at, archive); }},
        {"Python's zipfile, files and links only",
         [&] {
             auto zipped = run_capture(talvern::Run{
                 .program = "python3", .args = {"-c", PYTHON_FILES_ONLY, archive.string(), "TALVERN.app"}, .cwd = at});
             return zipped && zipped->status.success();
         }},
    };
    // Handing the install folder's parent to user lets the unprivileged install replace the path.
    give_to(install_path.parent_path(), user);
    for (auto const& way : ways) {
        SCOPED_TRACE(way.name);
        // The archive is removed first because zip adds to an existing archive, which would mix
        // entries from the previous way.
        fs::remove(archive);
        ASSERT_TRUE(way.zip());
        publish(slurp(archive));
        // With 077 an unzip that used the installing user's mask would make implied folders 0700,
        // unlike the sealed tree; 002 is the common mask.
        for (mode_t const mask : {002, 077}) {
            // The mask is printed as two octal digits: 077 is 63, giving "7" and "7"; 002 gives
            // "0" and "2".
            SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
            // The lambda runs in the child before installing, so the mask applies only to that
            // install.
            EXPECT_EQ(install_as(user, settings(), [mask] { ::umask(mask); }), ok_answer());
            EXPECT_TRUE(seal_holds(install_path, trusted_identity));
        }
    }
}

// The copy gets the found path as text: a path that text cannot hold exactly
// could name another entry than the one that passed the check.
TEST_F(Install, RefusesABundlePathThatIsNotValidUtf8) {
    put_old_install();
    struct Case {
        std::string_view name;
        std::vector<std::string> sealed, unsealed;
    };
    // "\xfe" alone is not valid UTF-8; decoding it lossily yields U+FFFD, whose UTF-8 bytes EF BF
    // BD name the unsealed sibling in the second case.
    Case const cases[] = {
        {"a sealed bundle alone", {"A\xfe.app"}, {}},
        {"beside an unsealed one named as its text reads", {"A\xfe.app"}, {"A\xEF\xBF\xBD.app"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const at = staging / std::string(c.name);
        std::vector<std::string> entries;
        // The comma operator seals each entry and lists it for the zip in one statement.
        for (auto const& name : c.sealed) sealed(at / name, trusted_key), entries.push_back(name);
        for (auto const& name : c.unsealed) make_bundle(at / name), entries.push_back(name);
        // The sealed bundle is checked sound first, so its refusal can come only from its name.
        ASSERT_TRUE(seal_holds(at / c.sealed.front(), trusted_identity));
        publish(zipped(at, entries));
        EXPECT_EQ(install_text(), SEAL_TEXT);
        expect_old_install();
    }
}

// An entry left at the install path that its user cannot remove is never
// merged into the new install: the new bundle takes the whole path's place.
TEST_F(Install, ReplacesTheWholeInstallPathAndMergesNothingIntoIt) {
    publish_release();
    fs::path const locked = install_path / "locked";
    spit(locked / "stuck", "cannot be removed");
    // The install runs as user, who then owns the install path's parent.
    give_to(install_path.parent_path(), user);
    // The user's own read-only folder; as root, a folder of root's instead.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
    }
    // At 0555, locked cannot have stuck unlinked from it; the install succeeding with locked gone
    // shows the whole path was put aside, not emptied.
    fs::permissions(locked, fs::perms(0555));
    EXPECT_EQ(install_as(user, settings()), ok_answer());
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    EXPECT_FALSE(fs::exists(install_path / "locked"));
}

TEST_F(Install, CurlMissingGivesTheSystemsText) {
    fs::create_directories(tmp / "no-tools");
    // PATH names an empty folder, so no tool can be found and the answer is the system's own text
    // for a missing program.
    ScopedEnv path("PATH", (tmp / "no-tools").c_str());
    put_old_install();
    EXPECT_EQ(install_text(), "No such file or directory (os error 2)");
    expect_old_install();
}

TEST_F(Install, AnswersEvenWhenTheLauncherCannotStart) {
    // Every tool but setsid.
    fs::path const tools = tmp / "tools";
    fs::create_directories(tools);
    // Each tool is linked from where it is found on the current PATH; the dereference relies on
    // all three being present.
    for (auto const* tool : {"curl", "unzip", "cp"}) fs::create_symlink(*find_on_path(tool), tools / tool);
    publish_release(trusted_key, "0.3.0");
    // PATH is narrowed only after publishing, so the fixture's own setup still finds its tools.
    ScopedEnv path("PATH", tools.c_str());
    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    // Without setsid nothing was started that could leave the mark later.
    EXPECT_FALSE(fs::exists(launched_text));
}

TEST_F(Install, ReportsACopyThatFails) {
    // A plain file where a folder must be makes the copy step fail after download and unpacking
    // have succeeded.
    spit(tmp / "not-a-folder", "a plain file where the install folder should be");
    publish_release();
    auto s = settings();
    s.install_path = tmp / "not-a-folder" / "TALVERN.app";
    auto answer = install_update(s);
    ASSERT_FALSE(answer);
    // The failure text names /Applications whatever install_path is.
    EXPECT_EQ(answer.error_text(), "install to /Applications failed");
    // The unpacked tree of the failed run is kept, not cleared, after a failed copy.
    EXPECT_TRUE(fs::exists(last_run() / "out" / "TALVERN.app" / "AppRun"));
}

TEST_F(Install, MakesTheInstallFoldersParents) {
    publish_release();
    auto s = settings();
    // None of fresh or Applications exists before the install.
    s.install_path = tmp / "fresh" / "Applications" / "TALVERN.app";
    auto answer = install_update(s);
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_TRUE(seal_holds(s.install_path, trusted_identity));
}

TEST_F(Install, RefusesBundlesWithoutTheExpectedSeal) {
    put_old_install();
    struct Case {
        std::string_view name;
        std::function<void(fs::path const&)> make;
        std::string identity;
    };
    Case const cases[] = {
        {"unsigned", [&](fs::path const& b) { make_bundle(b); }, trusted_identity},
        {"sealed by another key", [&](fs::path const& b) { sealed(b, other_key); }, trusted_identity},
        {"no expected identity", [&](fs::path const& b) { sealed(b, trusted_key); }, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const at = staging / std::string(c.name);
        c.make(at / "TALVERN.app");
        publish(zipped(at, {"TALVERN.app"}));
        auto s = settings();
        s.signing_identity = c.identity;
        auto answer = install_update(s);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), SEAL_TEXT);
        expect_old_install();
    }
}

TEST_F(Install, ClearsTheWorkFolderOfAFailedInstall) {
    publish("not a zip");
    EXPECT_EQ(install_text(), "unzip failed");
    fs::path const failed = last_run();
    EXPECT_TRUE(fs::exists(failed / "TALVERN.app.zip"));
    spit(failed / "out" / "leftover.app", "from the failed run");
    // With out at 0500, leftover.app cannot be unlinked (unless running as root) until out's mode
    // is changed, yet the next run must clear the failed run's folder.
    fs::permissions(failed / "out", fs::perms(0500));
    publish_release();
    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_TRUE(fs::exists(last_run() / "out" / "TALVERN.app"));
}

// Two installs at once each keep their own download: the second clears
// what earlier runs left while the first is still downloading.
TEST_F(Install, TwoInstallsAtOnceKeepTheirOwnDownloads) {
    fs::path const at = tmp / "overlap";
    sealed(at / "TALVERN.app", trusted_key);
    std::string const archive = zipped(at, {"TALVERN.app"});
    publish(archive);
    // The first download stops halfway until the second has asked; the
    // second waits until the first install has ended.
    server.route_each("/TALVERN.app.zip", {{.body = archive, .pause_after = archive.size() / 2, .resume_at_hits = 2},
                                           {.body = archive, .held = true}});
    std::string first, second;
    std::thread one([&] { first = install_text(); });
    // The second install starts only after the first has hit the server, so the first is
    // mid-download when the second clears earlier runs; HUNG_STEP only bounds a hung wait.
    ASSERT_TRUE(server.wait_for_hits("/TALVERN.app.zip", 1, HUNG_STEP));
    std::thread two([&] { second = install_text(); });
    // The first install is joined before release, since the second's download stays held until
    // then.
    one.join();
    server.release();
    two.join();
    EXPECT_EQ(first, ok_answer());
    EXPECT_EQ(second, ok_answer());
    EXPECT_TRUE(seal_holds(install_path, trusted_identity));
    // Exactly two run folders show each install worked in its own folder and neither cleared the
    // other's.
    EXPECT_EQ(folders_in(work, "run-").size(), 2u);
}

TEST_F(Install, RemovesALinkAtTheWorkFolderAndLeavesItsTarget) {
    fs::create_directories(tmp / "tmp");
    fs::create_directories(tmp / "elsewhere");
    spit(tmp / "elsewhere" / "keep", "keep");
    // work is a link to a folder elsewhere holding one file.
    fs::create_directory_symlink(tmp / "elsewhere", work);
    publish_release();
    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_FALSE(fs::is_symlink(work));
    EXPECT_EQ(slurp(tmp / "elsewhere" / "keep"), "keep");
    // Exactly one entry in elsewhere shows nothing was written through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "elsewhere"), fs::directory_iterator()), 1);
}

TEST_F(Install, ReplacesALinkAtTheInstallPathNotItsTarget) {
    fs::create_directories(tmp / "real");
    spit(tmp / "real" / "keep", "keep");
    // The install path is a link to a real folder whose content must outlive the install.
    fs::create_directory_symlink(tmp / "real", install_path);
    publish_release();
    EXPECT_EQ(install_text(), ok_answer());
    EXPECT_FALSE(fs::is_symlink(install_path));
    EXPECT_EQ(slurp(tmp / "real" / "keep"), "keep");
}

TEST_F(Install, KeepsZipEntriesInsideTheWorkFolder) {
    fs::path const outside = tmp / "outside";
    fs::create_directories(outside);
    struct Case {
        std::string_view name;
        std::vector<ZipEntry> entries;
        std::vector<fs::path> never;
    };
    // Parent steps climb out of the unpack folder; absolute names come once with the leading slash
    // stripped and once whole; the last case puts a link entry first, then an entry through it.
    Case const cases[] = {
        {"parent steps",
         {{"../../evil", "x"}, {"TALVERN.app/../../../evil2", "x"}},
         {tmp / "evil", tmp / "evil2", tmp / "tmp" / "evil"}},
        {"absolute path",
         {{(outside / "abs").string().substr(1), "x"}, {(outside / "abs2").string(), "x"}},
         {outside / "abs", outside / "abs2"}},
        {"through a link", {{"hop", outside.string(), 0120777}, {"hop/through", "x"}}, {outside / "through"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        publish(make_zip(c.entries));
        auto const text = install_text();
        // Any of these three refusals is accepted; what matters is what was written outside.
        EXPECT_TRUE(text == "unzip failed" || text == "zip had no TALVERN.app" || text == SEAL_TEXT) << text;
        // symlink_status counts a dangling link as present, so no link may be planted at these
        // paths either.
        for (auto const& path : c.never) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
}

// Every way of altering a sealed bundle that survives a zip archive.
struct Tampering {
    std::string name;
    std::function<void(fs::path const&)> apply;
};

// Builds the tamperings from the model's entries: for each entry, changes fitting its file type,
// then changes to the bundle folder and to the seal files.
std::vector<Tampering> tamperings(fs::path const& model, std::string const& other_public_pem,
                                  fs::path const& other_key) {
    std::vector<Tampering> all;
    std::vector<fs::path> entries;
    // The recursive iterator does not follow folder links by default, so a linked folder is listed
    // as a link, not walked into.
    for (auto it = fs::recursive_directory_iterator(model); it != fs::recursive_directory_iterator(); ++it) {
        auto const rel = fs::relative(it->path(), model);
        // Seal files are skipped here and tampered with by the fixed cases below.
        if (*rel.begin() == "_CodeSignature") continue;
        entries.push_back(rel);
    }
    for (auto const& rel : entries) {
        auto const kind = fs::symlink_status(model / rel).type();
        std::string const name = rel.string();
        auto add = [&](std::string what, std::function<void(fs::path const&)> f) {
            // The stored lambda copies rel, since entries is local to this function and is gone
            // when the cases run.
            all.push_back({name + ": " + what, [rel, f](fs::path const& b) { f(b / rel); }});
        };
        add("removed", [](fs::path const& p) { fs::remove_all(p); });
        add("file added beside it", [](fs::path const& p) { spit(p.string() + ".extra", "extra"); });
        if (kind == fs::file_type::regular) {
            // This and "truncated" rely on each regular file having at least one byte.
            add("one byte changed", [](fs::path const& p) {
                auto bytes = slurp(p);
                bytes[0] ^= 0x20;
                // The mode is read before writing and set again after, so only the content
                // differs.
                auto const mode = fs::status(p).permissions();
                spit(p, bytes);
                fs::permissions(p, mode);
            });
            add("truncated", [](fs::path const& p) { fs::resize_file(p, fs::file_size(p) - 1); });
            add("mode changed", [](fs::path const& p) {
                auto const mode = fs::status(p).permissions();
                // Any mode other than MODE_EXEC becomes MODE_EXEC, so the mode always changes.
                fs::permissions(p, mode == MODE_EXEC ? MODE_READ : MODE_EXEC);
            });
            add("replaced by a link", [](fs::path const& p) {
                fs::remove(p);
                fs::create_symlink(".", p);
            });
        } else if (kind == fs::file_type::directory) {
            add("mode changed", [](fs::path const& p) { fs::permissions(p, fs::perms(0700)); });
            add("replaced by a link", [](fs::path const& p) {
                fs::remove_all(p);
                fs::create_symlink(".", p);
            });
        } else if (kind == fs::file_type::symlink) {
            add("pointed elsewhere", [](fs::path const& p) {
                fs::remove(p);
                fs::create_symlink(".", p);
            });
            add("replaced by a file", [](fs::path const& p) {
                fs::remove(p);
                spit(p, "pretend library");
            });
        }
    }
    auto seal_file = [](fs::path const& b, char const* name) { return b / "_CodeSignature" / name; };
    all.push_back({"bundle folder mode changed", [](fs::path const& b) { fs::permissions(b, fs::perms(0700)); }});
    all.push_back(
        {"link to /etc/passwd added", [](fs::path const& b) { fs::create_symlink("/etc/passwd", b / "passwd"); }});
    all.push_back({"link loop added", [](fs::path const& b) {
                       fs::create_symlink("loop-b", b / "loop-a");
                       fs::create_symlink("loop-a", b / "loop-b");
                   }});
    all.push_back(
        {"link leaving the bundle added", [](fs::path const& b) { fs::create_symlink("../../x", b / "usr/up"); }});
    // Flipping one bit at byte 10 keeps the signature's length and changes its content.
    all.push_back({"signature byte changed", [=](fs::path const& b) {
                       auto bytes = slurp(seal_file(b, "signature"));
                       bytes[10] ^= 1;
                       spit(seal_file(b, "signature"), bytes);
                   }});
    all.push_back({"signature truncated", [=](fs::path const& b) { fs::resize_file(seal_file(b, "signature"), 63); }});
    all.push_back({"manifest line removed", [=](fs::path const& b) {
                       auto text = slurp(seal_file(b, "CodeResources"));
                       // Drops the last line of a manifest ending in a newline: for "a\nb\n" (size
                       // 4) rfind from index 2 finds index 1, and erasing from 2 leaves "a\n".
                       text.erase(text.rfind('\n', text.size() - 2) + 1);
                       spit(seal_file(b, "CodeResources"), text);
                   }});
    all.push_back(
        {"signer key swapped", [=](fs::path const& b) { spit(seal_file(b, "signer.pub"), other_public_pem); }});
    // The bundle is then soundly sealed, but by a key other than the trusted identity's.
    all.push_back({"resealed by another key", [=](fs::path const& b) { seal_with_tool(b, other_key); }});
    all.push_back({"file added to _CodeSignature", [=](fs::path const& b) { spit(seal_file(b, "extra"), "x"); }});
    all.push_back({"_CodeSignature removed", [](fs::path const& b) { fs::remove_all(b / "_CodeSignature"); }});
    all.push_back({"_CodeSignature open to everyone",
                   [](fs::path const& b) { fs::permissions(b / "_CodeSignature", fs::perms(0777)); }});
    all.push_back({"a seal file open to everyone",
                   [=](fs::path const& b) { fs::permissions(seal_file(b, "signature"), fs::perms(0666)); }});
    all.push_back({"a seal file open to the group",
                   [=](fs::path const& b) { fs::permissions(seal_file(b, "CodeResources"), fs::perms(0664)); }});
    return all;
}

TEST_F(Install, InstallsNoTamperedBundle) {
    fs::path const model = sealed(staging / "model" / "TALVERN.app", trusted_key);
    ASSERT_TRUE(seal_holds(model, trusted_identity));
    put_old_install();
    auto const all = tamperings(model, other.public_pem, other_key);
    int tried = 0, installed = 0;
    for (auto const& t : all) {
        SCOPED_TRACE(t.name);
        // Each tampering gets its own folder, numbered by tried, so earlier cases never leak into
        // it.
        fs::path const at = staging / ("case" + std::to_string(tried));
        fs::create_directories(at);
        // cp -a keeps links and modes, so each copy starts with a seal that holds.
        ASSERT_EQ(
            run_capture(talvern::Run{.program = "cp", .args = {"-a", model.string(), (at / "TALVERN.app").string()}})
                ->status.code,
            0);
        t.apply(at / "TALVERN.app");
        // The fixture's own check must refuse the tampered copy first, so every case is a real
        // break of the seal.
        EXPECT_FALSE(seal_holds(at / "TALVERN.app", trusted_identity));
        publish(zipped(at, {"TALVERN.app"}));
        auto answer = install_update(settings());
        ++tried;
        if (answer) ++installed;
        EXPECT_FALSE(answer);
        if (!answer) {
            EXPECT_EQ(answer.error_text(), SEAL_TEXT);
        }
        expect_old_install();
    }
    std::cout << tried << " tampered bundles tried, " << installed << " installed\n";
    // At least 50 cases keeps the list from silently shrinking.
    EXPECT_GE(tried, 50);
    EXPECT_EQ(installed, 0);
}

// Folders of another user are only out of reach without root; these cases
// run the install in a child that has given root up.
class InstallAsNobody : public Install {
protected:
    fs::path const shared = tmp / "shared";
    fs::path const nobody_apps = tmp / "nobody-apps";

    void SetUp() override {
        Install::SetUp();
        // Skipping happens after the base SetUp, so the base fixture is still set up.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
        // At 0755 the unprivileged user can pass through tmp to reach shared and nobody_apps.
        fs::permissions(tmp.path(), fs::perms(0755));
        fs::create_directories(shared);
        // 01777 makes shared writable by everyone with the sticky bit, so entries can be removed
        // only by their owners.
        fs::permissions(shared, fs::perms(01777));
        fs::create_directories(nobody_apps);
        ASSERT_EQ(::chown(nobody_apps.c_str(), NOBODY, NOBODY), 0);
        publish_release();
    }

    std::string install_as_nobody() {
        auto s = settings();
        s.install_path = nobody_apps / "TALVERN.app";
        std::string const shared_text = shared.string();
        // Settings and the path are captured by value, since the lambda runs in a child.
        return as_nobody([s, shared_text] {
            ::setenv("TMPDIR", shared_text.c_str(), 1);
            auto answer = install_update(s);
            return answer ? to_compact(*answer) : answer.error_text();
        });
    }
};

// Another user's folder of the work folder's name, or a link in its place,
// is left alone: the run works in a private folder of its own beside it,
// and a later run clears that.
TEST_F(InstallAsNobody, WorksBesideAWorkFolderOfSomeoneElse) {
    // The link's target is open to everyone, so the run could write into it if it followed the
    // link.
    fs::create_directories(tmp / "target");
    fs::permissions(tmp / "target", fs::perms(0777));
    struct Case {
        std::string_view name;
        std::function<void(fs::path const&)> plant;
        fs::path untouched;
    };
    Case const cases[] = {
        {"root's open folder",
         [](fs::path const& at) {
             fs::create_directories(at);
             fs::permissions(at, fs::perms(0777));
         },
         shared / "talvern-update-65534"},
        {"root's link", [&](fs::path const& at) { fs::create_directory_symlink(tmp / "target", at); }, tmp / "target"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // shared is rebuilt with its 01777 mode for each case so no case sees another's leftovers.
        fs::remove_all(shared, ec);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        c.plant(shared / "talvern-update-65534");
        // The second run must clear the first run's folder, so one run folder is found after each
        // run.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(install_as_nobody(), ok_answer(nobody_apps / "TALVERN.app"));
            EXPECT_TRUE(fs::is_empty(c.untouched));
            auto const runs = folders_in(shared, "talvern-update-65534-");
            ASSERT_EQ(runs.size(), 1u) << "the earlier run's folder stays";
            struct stat st {};
            ASSERT_EQ(::lstat(runs.front().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, NOBODY);
            // The run folder must be a real folder owned by NOBODY with exactly mode 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(fs::exists(runs.front() / "TALVERN.app.zip"));
        }
        EXPECT_TRUE(seal_holds(nobody_apps / "TALVERN.app", trusted_identity));
    }
}

// What an earlier run left and cannot be removed stays where it is; the run
// goes on in a fresh folder of its own, never over it.
TEST_F(InstallAsNobody, GoesOnBesideALeftoverThatCannotBeRemoved) {
    fs::path const work_folder = shared / "talvern-update-65534";
    fs::path const earlier = work_folder / "run-Earli1";
    // locked and stuck are left out of the chown below and stay root's, so the unprivileged run
    // cannot remove them.
    fs::create_directories(earlier / "out" / "locked");
    spit(earlier / "out" / "locked" / "stuck", "root's");
    spit(earlier / "out" / "TALVERN.app" / "AppRun", "an earlier run's tree");
    for (auto const& p : {work_folder, earlier, earlier / "out", earlier / "out" / "TALVERN.app",
                          earlier / "out" / "TALVERN.app" / "AppRun"})
        ASSERT_EQ(::chown(p.c_str(), NOBODY, NOBODY), 0);
    // The work folder is private to NOBODY, as a run of its own would leave it.
    fs::permissions(work_folder, fs::perms(0700));
    EXPECT_EQ(install_as_nobody(), ok_answer(nobody_apps / "TALVERN.app"));
    EXPECT_TRUE(seal_holds(nobody_apps / "TALVERN.app", trusted_identity));
    EXPECT_TRUE(fs::exists(earlier / "out" / "locked" / "stuck"));
    // Everything of the earlier run that its owner could remove is gone, while stuck remains.
    EXPECT_FALSE(fs::exists(earlier / "out" / "TALVERN.app"));
    std::vector<fs::path> runs;
    // The earlier run's folder is set aside, leaving only this run's.
    for (auto const& run : folders_in(work_folder, "run-"))
        if (run != earlier) runs.push_back(run);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(fs::exists(runs.front() / "out" / "TALVERN.app" / "AppRun"));
}

}  // namespace
}  // namespace talvern
