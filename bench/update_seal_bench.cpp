// The bundle seal check on bundles of several shapes, against sha256sum over
// the same files (the bare cost of hashing them). Median of five runs each.
// Bundles are written to a temporary folder and removed afterwards.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "update/bundle_seal.hpp"
#include "update/bundle_sealing.hpp"
#include "update/find_app.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs `work` five times and returns the middle of the sorted times in milliseconds; the first run
// that returns false ends the timing with -1.
double median_ms(std::function<bool()> const& work) {
    std::vector<double> runs;
    for (int k = 0; k < 5; ++k) {
        auto const start = Clock::now();
        if (!work()) return -1;
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    // With five sorted runs, index 2 is the median.
    return runs[2];
}

// `files` files of `size` bytes, 50 to a folder, plus a link beside each folder.
std::vector<std::string> write_bundle(fs::path const& bundle, int files, std::size_t size) {
    std::vector<std::string> paths;
    std::string bytes(size, '\0');
    // Each byte is derived from its position, so a file's content is not one repeated byte.
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 2654435761u) >> 13);
    for (int f = 0; f < files; ++f) {
        auto const folder = bundle / "usr" / ("part" + std::to_string(f / 50));
        // On the first file of each group of 50, the folder is made, along with a relative link
        // aliasN to part0 beside it; for example, file 120 lands in usr/part2, whose folder and
        // alias2 were made at file 100.
        if (f % 50 == 0) {
            fs::create_directories(folder);
            fs::create_symlink("part0", bundle / "usr" / ("alias" + std::to_string(f / 50)));
        }
        auto const path = folder / ("file" + std::to_string(f));
        // The first byte holds the file number cut to a char, so neighbouring files differ; files
        // 256 apart share it.
        bytes[0] = static_cast<char>(f);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        paths.push_back(path.string());
    }
    // AppRun is made executable and added last, so sha256sum also hashes it; the links are never
    // in `paths`.
    std::ofstream(bundle / "AppRun") << "#!/bin/sh\n";
    fs::permissions(bundle / "AppRun", fs::perms(0755));
    paths.push_back((bundle / "AppRun").string());
    return paths;
}

std::string private_key_pem() {
    // A fresh Ed25519 key for each run is written as PEM into a memory BIO, so no key file touches
    // the disk.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long const size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "talvern-bench-XXXXXX").string();
    fs::path const top = ::mkdtemp(pattern.data());
    std::string const key = private_key_pem();
    struct Shape {
        char const* name;
        int files;
        std::size_t size;
    };
    Shape const shapes[] = {
        {"many small files", 5000, 4096},
        {"typical bundle", 800, 128 * 1024},
        {"few large files", 20, 10u << 20},
    };
    std::printf("%-18s %8s %8s %14s %14s %12s\n", "bundle", "files", "MiB", "seal check ms", "sha256sum ms",
                "find_app ms");
    int status = 0;
    for (auto const& s : shapes) {
        auto const bundle = top / s.name / "TALVERN.app";
        auto const paths = write_bundle(bundle, s.files, s.size);
        // The identity that seal_bundle returns is what seal_holds checks the bundle against.
        auto identity = talvern::seal_bundle(bundle, key);
        if (!identity) {
            std::printf("%s: sealing failed: %s\n", s.name, identity.error_text().c_str());
            status = 1;
            continue;
        }
        double const check = median_ms([&] { return talvern::seal_holds(bundle, *identity); });
        double const baseline = median_ms([&] {
            // One sha256sum process hashes every listed file, which gives the bare hashing cost.
            auto run = talvern::run_capture(talvern::Run{.program = "sha256sum", .args = paths});
            return run && run->status.success();
        });
        // find_app over the same tree with the bundle renamed, so that the whole tree is walked.
        fs::rename(bundle, bundle.parent_path() / "walk");
        // The walk counts as done only when find_app finds nothing; otherwise it reports -1.
        double const walk = median_ms([&] { return !talvern::find_app(top / s.name).has_value(); });
        // Counts only the files' bytes: 800 × 131072 bytes gives 100 MiB.
        double const mib = static_cast<double>(s.files) * static_cast<double>(s.size) / (1 << 20);
        std::printf("%-18s %8d %8.1f %14.1f %14.1f %12.2f\n", s.name, s.files, mib, check, baseline, walk);
        // Only a failed seal check sets the exit status; the baseline and walk times are just
        // printed.
        if (check < 0) status = 1;
        std::error_code ec;
        // Each shape's tree is removed before the next one is written.
        fs::remove_all(top / s.name, ec);
    }
    std::error_code ec;
    fs::remove_all(top, ec);
    return status;
}
