// The host log tail against `cat LOG > /dev/null` and `tail -n 80` on logs of
// several sizes: each run is a whole process, timed from start to exit, with
// its peak resident memory. The largest log's figures are then set beside
// their goals. The logs are written to a temporary folder and removed
// afterwards.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_log.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

namespace {

struct Measure {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// A log of about `bytes`, lines of the kind a host writes.
void write_log(std::filesystem::path const& path, std::uint64_t bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::uint64_t line = 0;
    while (block.size() < (4u << 20)) {
        block += "2026-12-15T19:25:02.123Z [host] GET /api/clips?from=" + std::to_string(line) + " 200 1.8ms";
        // Now and then a line outside ASCII, as titles and names bring them.
        block += line % 16 == 0 ? " \u201ccaf\u00e9 \u2014 r\u00e9sum\u00e9\u201d\n" : " sync ok\n";
        ++line;
    }
    for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        auto const n = std::min<std::uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(n));
    }
    out << "last line\n";
}

// Through the small launcher beside this program, which reports the figures.
Measure run(std::string const& measure, std::vector<std::string> args, std::vector<std::string> const& env) {
    talvern::Run launch{.program = measure, .args = std::move(args)};
    for (auto const& e : env) {
        auto const eq = e.find('=');
        launch.env.set.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    Measure m;
    auto got = talvern::run_capture(launch);
    if (!got || !got->status.success()) return m;
    int code = -1;
    if (std::sscanf(got->out.c_str(), "%lf %ld %d", &m.seconds, &m.peak_kib, &code) != 3) return m;
    m.ok = code == 0;
    return m;
}

Measure median_of(std::string const& measure, int times, std::vector<std::string> const& args,
                  std::vector<std::string> const& env) {
    std::vector<Measure> all;
    for (int i = 0; i < times; ++i) all.push_back(run(measure, args, env));
    std::sort(all.begin(), all.end(), [](auto const& a, auto const& b) { return a.seconds < b.seconds; });
    return all[all.size() / 2];
}

// The bracketed choice of the kernel's setting, "always [madvise] never".
std::string huge_pages() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    auto const open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? "not offered"
                                                                   : line.substr(open + 1, close - open - 1);
}

int tail_mode() {
    auto got = talvern::host_log_tail(std::nullopt);
    if (!got) {
        std::fprintf(stderr, "%s\n", got.error_text().c_str());
        return 1;
    }
    std::string const text = talvern::to_compact(*got);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--tail") return tail_mode();

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::uint64_t> sizes_mib = {10, 100, 1024};
    if (argc > 1) {
        sizes_mib.clear();
        for (int i = 1; i < argc; ++i) sizes_mib.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "talvern-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    std::filesystem::path const root = pattern;
    auto const log = root / "var/logs/host.log";
    auto const self_path = std::filesystem::read_symlink("/proc/self/exe");
    std::string const self = self_path.string();
    std::string const measure = (self_path.parent_path() / "bench_measure").string();

    std::printf("%-9s  %-22s  %11s  %12s\n", "log", "reader", "time (s)", "peak (MiB)");
    int failures = 0;
    struct {
        std::uint64_t mib = 0;
        double time_ratio = 0;
        double peak_ratio = 0;
    } last;
    for (auto const mib : sizes_mib) {
        write_log(log, mib << 20);
        int const times = mib >= 1024 ? 3 : 5;
        // One unmeasured read puts the file in the page cache for both.
        run(measure, {self, "--tail"}, {"TALVERN_ROOT=" + root.string()});
        auto const ours = median_of(measure, times, {self, "--tail"}, {"TALVERN_ROOT=" + root.string()});
        // bench_measure sends the child's output to /dev/null.
        auto const cat = median_of(measure, times, {"cat", log.string()}, {});
        auto const theirs = median_of(measure, times, {"tail", "-n", "80", log.string()}, {});
        for (auto const& [name, m] : {std::pair{"host_log_tail (n 80)", ours}, std::pair{"cat LOG > /dev/null", cat},
                                      std::pair{"tail -n 80", theirs}}) {
            std::printf("%5llu MiB  %-22s  %11.3f  %12.1f%s\n", static_cast<unsigned long long>(mib), name, m.seconds,
                        m.peak_kib / 1024.0, m.ok ? "" : "  (failed)");
            failures += m.ok ? 0 : 1;
        }
        if (mib == sizes_mib.back()) {
            double const file_kib = static_cast<double>(std::filesystem::file_size(log)) / 1024.0;
            last = {.mib = mib, .time_ratio = ours.seconds / cat.seconds, .peak_ratio = ours.peak_kib / file_kib};
        }
        std::filesystem::remove(log);
    }
    std::printf("goals, %llu MiB log (transparent huge pages: %s):\n", static_cast<unsigned long long>(last.mib),
                huge_pages().c_str());
    std::printf("  time   host_log_tail / cat       %5.2f  (goal <= 3.00)%s\n", last.time_ratio,
                last.time_ratio <= 3.0 ? "" : "  MISSED");
    std::printf("  peak   host_log_tail / file size %5.2f  (goal <= 1.10)%s\n", last.peak_ratio,
                last.peak_ratio <= 1.1 ? "" : "  MISSED");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return failures == 0 ? 0 : 1;
}
