#pragma once
#include <grp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../child_step.hpp"
#include "../temp_dir.hpp"
#include "fixture_server.hpp"
#include "support/process.hpp"
#include "update/update_settings.hpp"

namespace talvern::testing {

namespace fs = std::filesystem;

struct KeyPair {
    std::string private_pem;
    std::string public_pem;
};

inline KeyPair make_key_pair() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    KeyPair pair;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    pair.private_pem.assign(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    size = BIO_get_mem_data(bio, &data);
    pair.public_pem.assign(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pair;
}

// Signs bytes as the seal does, for manifests written by hand.
inline std::string sign_bytes(std::string const& private_pem, std::string_view bytes) {
    BIO* bio = BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, signature, &size, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return std::string(reinterpret_cast<char const*>(signature), size);
}

inline void write_file(fs::path const& path, std::string_view bytes, fs::perms mode) {
    spit(path, bytes);
    fs::permissions(path, mode);
}

constexpr auto MODE_EXEC = fs::perms(0755);
constexpr auto MODE_READ = fs::perms(0644);

// A small Linux bundle: a launcher that leaves a mark, a program, a resource,
// a library with its link, and an empty folder.
inline void make_bundle(fs::path const& bundle) {
    fs::create_directories(bundle);
    fs::permissions(bundle, MODE_EXEC);
    write_file(bundle / "AppRun",
               "#!/bin/sh\n[ -n \"$TALVERN_TEST_LAUNCHED\" ] && echo launched > \"$TALVERN_TEST_LAUNCHED\"\n",
               MODE_EXEC);
    write_file(bundle / "usr/bin/talvern",
               "\x7f"
               "ELF pretend program",
               MODE_EXEC);
    write_file(bundle / "usr/share/talvern/readme.txt", "TALVERN desktop\n", MODE_READ);
    write_file(bundle / "usr/lib/libdesk.so.1", "pretend library", MODE_READ);
    fs::create_symlink("libdesk.so.1", bundle / "usr/lib/libdesk.so");
    fs::create_directories(bundle / "usr/share/empty");
    for (auto const* folder : {"usr", "usr/bin", "usr/share", "usr/share/talvern", "usr/lib", "usr/share/empty"})
        fs::permissions(bundle / folder, MODE_EXEC);
}

// Seals with the project's own tool; answers what it printed and its status.
inline Captured run_seal_tool(std::vector<std::string> args) {
    auto captured = run_capture(Run{.program = TALVERN_SEAL_TOOL, .args = std::move(args)});
    return captured ? *captured : Captured{};
}

inline std::string seal_with_tool(fs::path const& bundle, fs::path const& private_key) {
    auto captured = run_seal_tool({"seal", "--key", private_key.string(), bundle.string()});
    if (!captured.status.success()) return {};
    auto out = captured.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Zips the named entries of `folder` with Info-ZIP, links kept as links.
inline bool zip_folder(fs::path const& folder, fs::path const& archive, std::vector<std::string> entries) {
    std::vector<std::string> args{"-q", "-r", "-y", archive.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    auto captured = run_capture(Run{.program = "zip", .args = args, .cwd = folder});
    return captured && captured->status.success();
}

// A zip written by hand, for entry names Info-ZIP's zip would not write.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint32_t mode = 0100644;  // with the kind bits: 0120777 for a link
};

inline std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string make_zip(std::vector<ZipEntry> const& entries) {
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    std::string body, central;
    for (auto const& e : entries) {
        std::uint32_t const offset = static_cast<std::uint32_t>(body.size());
        std::uint32_t const crc = crc32_of(e.data);
        auto const size = static_cast<std::uint32_t>(e.data.size());
        auto const name_size = static_cast<std::uint32_t>(e.name.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0);  // stored
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, size);
        put32(body, size);
        put16(body, name_size);
        put16(body, 0);
        body += e.name;
        body += e.data;
        put32(central, 0x02014b50);
        put16(central, 0x031e);  // made by Unix, so the mode is read
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, name_size);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.mode << 16);
        put32(central, offset);
        central += e.name;
    }
    std::string zip = body + central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, static_cast<std::uint32_t>(body.size()));
    put16(zip, 0);
    return zip;
}

inline bool wait_for_file(fs::path const& path, std::chrono::milliseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(path);
}

}  // namespace talvern::testing
