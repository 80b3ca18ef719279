#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "update/bundle_seal.hpp"
#include "update/bundle_sealing.hpp"
#include "update/install.hpp"
#include "update_fixture.hpp"

namespace talvern::testing {

std::string const SEAL_TEXT(SEAL_CHECK_FAILED);

class Install : public ::testing::Test {
protected:
    TempDir tmp;
    std::string const tmpdir_text = (tmp.path() / "tmp").string();
    std::string const launched_text = (tmp.path() / "launched").string();
    ScopedEnv tmpdir{"TMPDIR", tmpdir_text.c_str()};
    ScopedEnv launched_mark{"TALVERN_TEST_LAUNCHED", launched_text.c_str()};
    FixtureServer server;
    fs::path const staging = tmp / "staging";
    fs::path const install_path = tmp / "Applications" / "TALVERN.app";
    fs::path const work = tmp / "tmp" / ("talvern-update-" + std::to_string(::geteuid()));
    KeyPair const trusted = make_key_pair();
    KeyPair const other = make_key_pair();
    fs::path const trusted_key = tmp / "keys" / "trusted.pem";
    fs::path const other_key = tmp / "keys" / "other.pem";
    std::string trusted_identity;

    // Runs as an ordinary user: nobody when the tests run as root, with a
    // temporary folder shared by every user as /tmp is.
    uid_t const user = ::geteuid() == 0 ? NOBODY : ::geteuid();
    fs::path const user_tmp = tmp / "shared";
    fs::path user_work(uid_t u) const { return user_tmp / ("talvern-update-" + std::to_string(u)); }

    void SetUp() override {
        fs::permissions(tmp.path(), fs::perms(0755));
        fs::create_directories(user_tmp);
        fs::permissions(user_tmp, fs::perms(01777));
        spit(trusted_key, trusted.private_pem);
        spit(other_key, other.private_pem);
        trusted_identity = *seal_identity(trusted.public_pem);
        fs::create_directories(install_path.parent_path());
    }

    UpdateSettings settings() const {
        return UpdateSettings{.feed_url = server.url("/app/latest.json"),
                              .install_path = install_path,
                              .signing_identity = trusted_identity};
    }

    void publish(std::string archive, std::string_view version = "0.1.0") {
        publish_at(server.url("/TALVERN.app.zip"), std::move(archive), version);
    }
    // The feed names `url`; the archive is served at /TALVERN.app.zip.
    void publish_at(std::string const& url, std::string archive, std::string_view version = "0.1.0") {
        server.route("/app/latest.json",
                     {200, R"({"version":")" + std::string(version) + R"(","url":")" + url + R"("})"});
        server.route("/TALVERN.app.zip", {200, std::move(archive)});
    }

    // Zips entries of `folder` (relative names) and answers the archive's bytes.
    std::string zipped(fs::path const& folder, std::vector<std::string> entries) {
        auto const archive = tmp / "archive.zip";
        fs::remove(archive);
        EXPECT_TRUE(zip_folder(folder, archive, std::move(entries)));
        return slurp(archive);
    }

    fs::path sealed(fs::path const& bundle, fs::path const& key) {
        make_bundle(bundle);
        EXPECT_FALSE(seal_with_tool(bundle, key).empty());
        return bundle;
    }

    // An older install that a refused update must leave exactly as it was.
    void put_old_install() {
        fs::create_directories(install_path);
        spit(install_path / "old", "old bundle");
    }
    void expect_old_install() {
        EXPECT_EQ(slurp(install_path / "old"), "old bundle");
        EXPECT_FALSE(fs::exists(install_path / "AppRun"));
    }

    // Makes the tree the given user's, when the tests may.
    static void give_to(fs::path const& top, uid_t u) {
        if (::geteuid() != 0) return;
        ASSERT_EQ(::lchown(top.c_str(), u, u), 0) << top;
        if (!fs::is_directory(fs::symlink_status(top))) return;
        for (auto const& entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(::lchown(entry.path().c_str(), u, u), 0) << entry.path();
    }

    // The install as user `u` (as the test's own user when not root), in the
    // shared temporary folder, in a child of its own; `before` runs first
    // there, as that user, so what it changes stays in the child.
    std::string install_as(uid_t u, UpdateSettings const& s, std::function<void()> const& before = {}) {
        return finish(start_install_as(u, s, before));
    }
    // As install_as, in a child that `finish` collects: installs meant to run
    // at once are started one after the other from the test's one thread.
    ChildStep start_install_as(uid_t u, UpdateSettings const& s, std::function<void()> const& before = {}) {
        auto run = install_step(s, before);
        return ::geteuid() == 0 ? start_as_user(u, run) : start_in_child(run);
    }
    std::function<std::string()> install_step(UpdateSettings const& s, std::function<void()> const& before) const {
        std::string const shared_text = user_tmp.string();
        return [s, shared_text, before] {
            if (before) before();
            ::setenv("TMPDIR", shared_text.c_str(), 1);
            auto answer = install_update(s);
            return answer ? to_compact(*answer) : answer.error_text();
        };
    }

    // One step: a freshly made bundle sealed by `key`, zipped and named by the feed.
    void publish_release(fs::path const& key, std::string_view version = "0.1.0") {
        fs::path const at = tmp / "releases" / std::to_string(releases_++);
        sealed(at / "TALVERN.app", key);
        publish(zipped(at, {"TALVERN.app"}), version);
    }
    void publish_release() { publish_release(trusted_key); }

    // The folders in `folder` whose names begin with `prefix`: each run's own.
    static std::vector<fs::path> folders_in(fs::path const& folder, std::string_view prefix = "") {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto const& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        return found;
    }
    // The one run folder an install left in the work folder, beside the
    // install path's lock.
    fs::path last_run() const {
        auto const runs = folders_in(work, "run-");
        if (runs.size() != 1) ADD_FAILURE() << runs.size() << " run folders in " << work;
        return runs.empty() ? work / "none" : runs.front();
    }

    // A sealed release as zip entries written by hand, so that entries of
    // other kinds can stand beside it.
    // `media` bytes more in the bundle make it as large as a test needs.
    std::vector<ZipEntry> release_entries(std::size_t media = 0) {
        fs::path const at = tmp / "releases" / std::to_string(releases_++) / "TALVERN.app";
        make_bundle(at);
        if (media > 0) write_file(at / "usr/share/talvern/media.bin", std::string(media, 'm'), MODE_READ);
        EXPECT_FALSE(seal_with_tool(at, trusted_key).empty());
        std::vector<ZipEntry> entries{
            {"TALVERN.app/", "", 040000u | static_cast<std::uint32_t>(fs::status(at).permissions())}};
        for (auto const& entry : fs::recursive_directory_iterator(at)) {
            std::string const name = "TALVERN.app/" + entry.path().lexically_relative(at).string();
            auto const st = fs::symlink_status(entry.path());
            auto const mode = static_cast<std::uint32_t>(st.permissions());
            if (fs::is_symlink(st))
                entries.push_back({name, fs::read_symlink(entry.path()).string(), 0120777});
            else if (fs::is_directory(st))
                entries.push_back({name + "/", "", 040000u | mode});
            else
                entries.push_back({name, slurp(entry.path()), 0100000u | mode});
        }
        return entries;
    }

    std::string install_text() { return install_text_with(settings()); }
    static std::string install_text_with(UpdateSettings const& s) {
        auto answer = install_update(s);
        return answer ? to_compact(*answer) : answer.error_text();
    }
    std::string ok_answer() const { return ok_answer(install_path); }
    static std::string ok_answer(fs::path const& path) { return R"({"ok":true,"path":")" + path.string() + R"("})"; }

private:
    int releases_ = 0;
};

// An install of the user's own, in a folder of theirs, beside a folder of
// theirs that no install may touch.
class UserInstall : public Install {
protected:
    fs::path const apps = tmp / "user-apps";
    fs::path const user_install = apps / "TALVERN.app";
    fs::path const victim = tmp / "victim";

    void SetUp() override {
        Install::SetUp();
        fs::create_directories(apps);
        spit(victim / "keep", "the victim's own file");
        give_to(apps, user);
        give_to(victim, user);
    }

    UpdateSettings user_settings() const {
        auto s = settings();
        s.install_path = user_install;
        return s;
    }
};

}  // namespace talvern::testing
