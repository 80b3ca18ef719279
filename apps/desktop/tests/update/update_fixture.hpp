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
#include <map>
#include <optional>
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

// A zip written by hand, for entries Info-ZIP's zip would not write: odd
// names, modes of its own, sizes that are not what the entry holds.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint32_t mode = 0100644;  // with the kind bits: 0120777 for a link, 040755 for a folder
    // The unpacked size the headers declare; the data's own size when unset.
    // Declared entries are deflated (as one stored block), so that unzip
    // does not take the size as the stored data's length.
    std::optional<std::uint32_t> declared_size{};
    bool wrong_crc = false;
    // When set, the entry inflates to this many zero bytes instead of `data`,
    // from a small deflate stream.
    std::optional<std::uint64_t> zeros{};
    // Marked as made on MS-DOS, where unzip takes a backslash in a name for
    // a folder step; the mode then is not read, only the folder bit.
    bool ms_dos = false;
};

inline std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::uint32_t crc32_of_zeros(std::uint64_t count) {
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint64_t k = 0; k < count; ++k) crc = table[crc & 0xff] ^ (crc >> 8);
    return ~crc;
}

// One block with the fixed codes: a zero, then copies of 258 bytes at
// distance 1, then the zeros left over: some 13 bits per 258 bytes.
inline std::string deflated_zeros(std::uint64_t count) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    auto put = [&](std::uint32_t value, int n) {  // least significant bit first
        bits |= value << held;
        held += n;
        while (held >= 8) {
            out += static_cast<char>(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
    };
    auto code = [&](std::uint32_t value, int n) {  // Huffman codes go most significant bit first
        for (int k = n - 1; k >= 0; --k) put((value >> k) & 1u, 1);
    };
    put(1, 1);  // the final block
    put(1, 2);  // fixed codes
    std::uint64_t left = count;
    if (left > 0) {
        code(0x30, 8);  // the literal 0
        --left;
    }
    for (; left >= 258; left -= 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    if (held > 0) out += static_cast<char>(bits & 0xff);
    return out;
}

// Built in memory, in one pass: a hundred thousand entries cost a moment.
// More than 65,535 entries get the Zip64 end records.
inline std::string make_zip(std::vector<ZipEntry> const& entries) {
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    auto put64 = [&](std::string& s, std::uint64_t v) {
        put32(s, static_cast<std::uint32_t>(v));
        put32(s, static_cast<std::uint32_t>(v >> 32));
    };
    std::string body, central;
    for (auto const& e : entries) {
        std::uint32_t const offset = static_cast<std::uint32_t>(body.size());
        std::uint32_t const crc = (e.zeros ? crc32_of_zeros(*e.zeros) : crc32_of(e.data)) ^ (e.wrong_crc ? 1u : 0u);
        bool const deflated = e.declared_size.has_value() || e.zeros.has_value();
        std::string stored = e.data;
        if (e.zeros) {
            stored = deflated_zeros(*e.zeros);
        } else if (deflated) {
            // A final stored block: BFINAL=1, BTYPE=00, LEN, NLEN, the bytes.
            auto const n = static_cast<std::uint32_t>(e.data.size());
            stored = "\x01";
            put16(stored, n);
            put16(stored, ~n & 0xffff);
            stored += e.data;
        }
        auto const packed = static_cast<std::uint32_t>(stored.size());
        auto const size = e.declared_size.value_or(static_cast<std::uint32_t>(e.zeros ? *e.zeros : e.data.size()));
        auto const name_size = static_cast<std::uint32_t>(e.name.size());
        std::uint32_t const method = deflated ? 8 : 0;
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, method);
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, packed);
        put32(body, size);
        put16(body, name_size);
        put16(body, 0);
        body += e.name;
        body += stored;
        put32(central, 0x02014b50);
        // Made by Unix, so the mode is read, unless marked as made on MS-DOS.
        put16(central, e.ms_dos ? 0x0014 : 0x031e);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, packed);
        put32(central, size);
        put16(central, name_size);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.ms_dos ? ((e.mode & 0170000u) == 040000u ? 0x10u : 0u) : e.mode << 16);
        put32(central, offset);
        central += e.name;
    }
    std::string zip = body + central;
    std::uint64_t const count = entries.size();
    bool const zip64 = count > 0xffff;
    if (zip64) {
        std::uint64_t const record = zip.size();
        put32(zip, 0x06064b50);
        put64(zip, 44);
        put16(zip, 45);
        put16(zip, 45);
        put32(zip, 0);
        put32(zip, 0);
        put64(zip, count);
        put64(zip, count);
        put64(zip, central.size());
        put64(zip, body.size());
        put32(zip, 0x07064b50);
        put32(zip, 0);
        put64(zip, record);
        put32(zip, 1);
    }
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, zip64 ? 0xffff : static_cast<std::uint32_t>(count));
    put16(zip, zip64 ? 0xffff : static_cast<std::uint32_t>(count));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, static_cast<std::uint32_t>(body.size()));
    put16(zip, 0);
    return zip;
}

inline std::string sha256_text(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned k = 0; k < size; ++k) {
        out += "0123456789abcdef"[digest[k] >> 4];
        out += "0123456789abcdef"[digest[k] & 0xf];
    }
    return out;
}

// Every entry under the path, links not followed: kind, mode and bytes or
// target, so that two snapshots are equal only for the same tree.
inline std::map<std::string, std::string> tree_of(fs::path const& top) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    auto const describe = [](fs::path const& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return std::string("missing");
        std::string const mode = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) return "link " + mode + " " + fs::read_symlink(p).string();
        if (S_ISREG(st.st_mode)) return "file " + mode + " sha256 " + sha256_text(slurp(p));
        return "other " + mode;
    };
    tree["."] = describe(top);
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        tree[fs::relative(it->path(), top).string()] = describe(it->path());
    return tree;
}

inline bool wait_for_file(fs::path const& path, std::chrono::milliseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(path);
}

// A second ordinary user, for installs by two users in turn.
constexpr uid_t OTHER_USER = 65533;

}  // namespace talvern::testing
