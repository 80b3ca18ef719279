// Clearing trees of deep folder chains, as the install clears what an
// earlier run unpacked: each clear is a whole process, timed from start to
// exit, with its peak resident memory. Median of three runs each. The trees
// are made in a temporary folder and removed afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "update/work_folder.hpp"

namespace {

namespace fs = std::filesystem;

struct Shape {
    char const* name;
    int chains;
    int depth;
    std::string folder;  // each folder's name
    mode_t mode;         // each folder's mode once made
};

struct Measure {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// `chains` chains of `depth` folders under `top`, each ending in a file,
// made by descriptors so that no path grows with the depth.
bool make_tree(fs::path const& top, Shape const& shape) {
    fs::create_directories(top);
    for (int c = 0; c < shape.chains; ++c) {
        talvern::UniqueFd at(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string const first = "chain" + std::to_string(c);
        std::string name = first;
        for (int d = 0; d < shape.depth && at; ++d) {
            if (::mkdirat(at.get(), name.c_str(), 0700) != 0) return false;
            talvern::UniqueFd next(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // A folder's mode is set once it holds what comes below it.
            if (d > 0 && ::fchmod(at.get(), shape.mode) != 0) return false;
            at = std::move(next);
            name = shape.folder;
        }
        if (!at) return false;
        talvern::UniqueFd file(::openat(at.get(), "last", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (!file || ::fchmod(at.get(), shape.mode) != 0) return false;
    }
    return true;
}

Measure run(std::string const& measure, std::vector<std::string> args) {
    Measure m;
    auto got = talvern::run_capture(talvern::Run{.program = measure, .args = std::move(args)});
    if (!got || !got->status.success()) return m;
    int code = -1;
    if (std::sscanf(got->out.c_str(), "%lf %ld %d", &m.seconds, &m.peak_kib, &code) != 3) return m;
    m.ok = code == 0;
    return m;
}

int clear_mode(char const* path) {
    bool const whole = talvern::clear_tree(path);
    std::error_code ec;
    return whole && !fs::exists(fs::symlink_status(path, ec)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--clear") return clear_mode(argv[2]);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string pattern = (fs::temp_directory_path() / "talvern-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    fs::path const root = pattern;
    auto const self_path = fs::read_symlink("/proc/self/exe");
    std::string const self = self_path.string();
    std::string const measure = (self_path.parent_path() / "bench_measure").string();

    Shape const shapes[] = {
        {"one chain, 2,000 deep, 1-letter names", 1, 2000, "d", 0700},
        {"one chain, 2,000 deep, 1-letter names, read-only", 1, 2000, "d", 0500},
        {"one chain, 2,000 deep, 8-letter names", 1, 2000, "deepname", 0700},
        {"25 chains, 2,000 deep, 1-letter names", 25, 2000, "d", 0700},
    };
    std::printf("%-50s  %9s  %10s  %11s  %s\n", "tree", "folders", "time (s)", "peak (MiB)", "cleared");
    int failures = 0;
    for (auto const& shape : shapes) {
        std::vector<Measure> all;
        for (int k = 0; k < 3; ++k) {
            auto const top = root / "tree";
            if (!make_tree(top, shape)) {
                std::printf("%-50s  could not be made\n", shape.name);
                return 1;
            }
            all.push_back(run(measure, {self, "--clear", top.string()}));
            // What a clear left goes with chmod and rm, which cope with any depth.
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(top, ec))) continue;
            (void)talvern::run_to_end(talvern::Run{.program = "chmod", .args = {"-R", "u+rwx", top.string()}});
            (void)talvern::run_to_end(talvern::Run{.program = "rm", .args = {"-rf", top.string()}});
        }
        std::sort(all.begin(), all.end(), [](auto const& a, auto const& b) { return a.seconds < b.seconds; });
        auto const& m = all[1];
        bool const every = std::all_of(all.begin(), all.end(), [](auto const& x) { return x.ok; });
        std::printf("%-50s  %9d  %10.3f  %11.1f  %s\n", shape.name, shape.chains * shape.depth, m.seconds,
                    m.peak_kib / 1024.0, every ? "yes" : "NO");
        failures += every ? 0 : 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return failures == 0 ? 0 : 1;
}
