#include "update/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../child_step.hpp"
#include "../temp_dir.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;
namespace fs = std::filesystem;

// Every run clears what the others left while they make their own folders:
// a folder is never taken from its run before the run holds it.
TEST(WorkFolder, RunsStartedAtOnceAreNeverRefused) {
    TempDir tmp;
    fs::permissions(tmp.path(), fs::perms(0755));
    struct Case {
        std::string_view name;
        uid_t user;           // each run's
        std::string work_of;  // the owner of the work folder's name, when planted
    };
    std::vector<Case> cases{{"in the user's work folder", ::geteuid(), ""}};
    // Another user's folder at the work folder's name: the runs work beside
    // it, directly in the shared temporary folder.
    if (::geteuid() == 0) cases.push_back({"beside another user's work folder", NOBODY, "root"});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const shared = tmp / std::string(c.name);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        if (!c.work_of.empty()) fs::create_directories(shared / ("talvern-update-" + std::to_string(c.user)));
        ScopedEnv tmpdir("TMPDIR", shared.c_str());
        constexpr int RUNS = 6, EACH = 1500;
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<std::pair<pid_t, int>> runs;
        for (int r = 0; r < RUNS; ++r) {
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            pid_t const child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                ::close(report[0]);
                if (c.user != ::geteuid() && (::setgid(c.user) != 0 || ::setuid(c.user) != 0)) ::_exit(1);
                char go;
                (void)::read(start[0], &go, 1);
                // The first refusal's text, then how many there were.
                std::string first;
                int refused = 0;
                for (int k = 0; k < EACH; ++k) {
                    auto made = fresh_run_folder();
                    if (!made && refused++ == 0) first = made.error_text();
                }
                std::string const text = refused == 0 ? "" : std::to_string(refused) + " refused: " + first + "\n";
                (void)::write(report[1], text.data(), text.size());
                ::_exit(0);
            }
            ::close(report[1]);
            runs.emplace_back(child, report[0]);
        }
        ::close(start[0]);
        // All start together once the pipe closes.
        ::close(start[1]);
        std::string failures;
        for (auto const& [child, report] : runs) {
            char buffer[4096];
            for (ssize_t got; (got = ::read(report, buffer, sizeof buffer)) > 0;) failures.append(buffer, got);
            ::close(report);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        EXPECT_EQ(failures, "");
    }
}

}  // namespace
}  // namespace talvern
