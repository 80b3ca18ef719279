// Serves the splash page, the script bundle and the splash video from the
// compiled-in table (Brotli decoded on every request, the page's policy
// completed) and reads the same decoded bytes from files, for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/compiled_context.hpp"
#include "context/embedded_assets.hpp"
#include "support/files.hpp"
#include "window_shell/asset_serving.hpp"

namespace fs = std::filesystem;
namespace ws = talvern::window_shell;

namespace {

// Returns the first key, in the table's iteration order, that starts with `prefix` and ends with
// `suffix`, or an empty string when no key matches; the script bundle's key is found this way
// instead of being written in.
std::string find_key(ws::AssetTable const& table, std::string_view prefix, std::string_view suffix) {
    for (auto const& [key, stream] : ws::iterate(table))
        if (key.starts_with(prefix) && key.ends_with(suffix)) return std::string(key);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    ws::AssetTable const table = talvern::embedded_asset_table();
    std::string const policy = talvern::content_security_policy();
    std::string pattern = (fs::temp_directory_path() / "talvern-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in `pattern` in place, and the path it returns names the new
    // folder.
    fs::path const folder = ::mkdtemp(pattern.data());

    struct Subject {
        std::string name, key;
    };
    std::vector<Subject> const subjects = {{"splash page", "/splash.html"},
                                           {"script bundle", find_key(table, "/assets/", ".js")},
                                           {"splash video", "/brand/splash.mp4"}};
    for (auto const& s : subjects) {
        // A subject whose key `get` does not find is skipped and gets no benchmarks.
        auto bytes = ws::get(table, s.key);
        if (!bytes) continue;
        std::size_t const size = bytes->size();
        // The copy is named after the key's last part, so "/brand/splash.mp4" becomes splash.mp4
        // in the temporary folder.
        fs::path const file = folder / fs::path(s.key).filename();
        // The decoded bytes are written out, so both benchmarks of a subject cover the same bytes;
        // if the write fails, neither is registered.
        if (!talvern::write_whole(file, std::string_view(reinterpret_cast<char const*>(bytes->data()), size))) continue;

        // `table` and `policy` are captured by reference because they live in main until the
        // benchmarks have run; the key and size are copied.
        benchmark::RegisterBenchmark(("table/" + s.name).c_str(), [&table, &policy, key = s.key,
                                                                   size](benchmark::State& st) {
            for (auto _ : st) {
                auto served = ws::serve_asset(table, policy, key);
                benchmark::DoNotOptimize(served);
            }
            // Both benchmarks count the decoded size per iteration, so the table and file
            // throughputs compare directly.
            st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * size));
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("file/" + s.name).c_str(), [file, size](benchmark::State& st) {
            for (auto _ : st) {
                auto read = talvern::read_whole(file);
                benchmark::DoNotOptimize(read);
            }
            st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * size));
        })->Unit(benchmark::kMicrosecond);
    }

    // Initialize runs after registration and still reads the command-line flags, such as a filter,
    // before anything runs.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    fs::remove_all(folder, ec);
    return 0;
}
