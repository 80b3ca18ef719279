#include "update/bundle_seal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "support/ascii.hpp"
#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace talvern {
namespace {

constexpr std::string_view SEAL_FOLDER = "_CodeSignature";
constexpr std::string_view MANIFEST_NAME = "CodeResources";
constexpr std::string_view SIGNATURE_NAME = "signature";
constexpr std::string_view KEY_NAME = "signer.pub";
constexpr std::string_view HEADER = "TALVERN-SEAL 1 ";
constexpr std::size_t MAX_MANIFEST = 64u << 20;
constexpr std::size_t MAX_KEY = 16u << 10;
constexpr std::size_t SIGNATURE_SIZE = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

std::string hex(unsigned char const* bytes, std::size_t size) {
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
        out += LOWER_HEX_DIGITS[bytes[k] >> 4];
        out += LOWER_HEX_DIGITS[bytes[k] & 0xf];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

Result<std::string> sha256_of_fd(int fd) {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 unavailable");
    char buffer[65536];
    for (;;) {
        auto got = read_full(fd, buffer, sizeof buffer);
        if (!got) return got.error();
        EVP_DigestUpdate(ctx.get(), buffer, *got);
        if (*got < sizeof buffer) break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    return hex(digest, size);
}

std::string mode_text(mode_t mode) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

// A link may only point at something inside the bundle: relative, with its
// ".." steps all at the front and no more of them than the link's own depth.
// Any link met further along the target then resolves inside as well.
bool link_stays_inside(std::string_view target, std::size_t depth) {
    if (target.empty() || target.front() == '/') return false;
    std::size_t ups = 0;
    bool descended = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        auto const slash = target.find('/', start);
        auto const part =
            target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") {
            if (descended) return false;
            ++ups;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return ups <= depth;
}

// An entry others may write to could be changed after the check, and would
// be installed as it is. A link's own mode means nothing.
bool shared_writable(struct stat const& st) { return !S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }
constexpr char SHARED_WRITABLE[] = "an entry that group or others may write to";

bool name_fits_manifest(std::string_view name) {
    return name.find('\n') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

struct Line {
    std::string path;
    std::string text;
};

struct PendingFolder {
    std::string path;  // relative; "." for the bundle itself
    std::size_t depth;
};

Result<void> list_folder(int root_fd, PendingFolder const& folder, std::vector<Line>& lines,
                         std::vector<PendingFolder>& pending) {
    // A descriptor of its own even for the bundle itself: listing moves the offset.
    int const fd = ::openat(root_fd, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int const e = errno;
        ::close(fd);
        return os_error(e);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) return last_os_error();
            break;
        }
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (folder.path == "." && name == SEAL_FOLDER) continue;
        if (!name_fits_manifest(name)) return fail("a name the seal cannot hold");
        std::string const path = folder.path == "." ? std::string(name) : folder.path + "/" + std::string(name);

        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_os_error();
        if (st.st_mode & (S_ISUID | S_ISGID)) return fail("set-user-id or set-group-id bit");
        if (shared_writable(st)) return fail(SHARED_WRITABLE);
        std::string const mode = mode_text(st.st_mode);
        if (S_ISDIR(st.st_mode)) {
            lines.push_back({path, "folder " + mode + " 0 - " + path + "\n"});
            pending.push_back({path, folder.depth + 1});
        } else if (S_ISREG(st.st_mode)) {
            // Non-blocking, so that a pipe swapped in cannot stall the walk.
            UniqueFd file(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!file) return last_os_error();
            struct stat opened {};
            if (::fstat(file.get(), &opened) != 0) return last_os_error();
            if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
                opened.st_mode != st.st_mode)
                return fail("entry changed while read");
            auto digest = sha256_of_fd(file.get());
            if (!digest) return digest.error();
            lines.push_back(
                {path, "file " + mode + " " + std::to_string(opened.st_size) + " " + *digest + " " + path + "\n"});
        } else if (S_ISLNK(st.st_mode)) {
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            ssize_t const got = ::readlinkat(::dirfd(dir), entry->d_name, target.data(), target.size());
            if (got < 0) return last_os_error();
            if (static_cast<std::size_t>(got) >= target.size()) return fail("link changed while read");
            target.resize(static_cast<std::size_t>(got));
            if (!link_stays_inside(target, folder.depth)) return fail("a link that leaves the bundle");
            lines.push_back({path, "link " + mode + " " + std::to_string(target.size()) + " " + sha256_hex(target) +
                                       " " + path + "\n"});
        } else {
            return fail("a device, pipe or socket");
        }
    }
    return {};
}

Result<UniqueFd> open_real_folder(std::filesystem::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return last_os_error();
    return fd;
}

Result<std::string> manifest_of(int root_fd, std::string_view identity) {
    struct stat root {};
    if (::fstat(root_fd, &root) != 0) return last_os_error();
    if (root.st_mode & (S_ISUID | S_ISGID)) return fail("set-user-id or set-group-id bit");
    if (shared_writable(root)) return fail(SHARED_WRITABLE);
    std::vector<Line> lines{{".", "folder " + mode_text(root.st_mode) + " 0 - .\n"}};
    // Folders wait on a list of their own rather than on the call stack.
    std::vector<PendingFolder> pending{{".", 0}};
    while (!pending.empty()) {
        PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        if (auto listed = list_folder(root_fd, folder, lines, pending); !listed) return listed.error();
    }
    std::sort(lines.begin(), lines.end(), [](Line const& a, Line const& b) { return a.path < b.path; });
    std::string manifest = std::string(HEADER) + std::string(identity) + "\n";
    for (auto const& line : lines) manifest += line.text;
    return manifest;
}

// Reads a regular file of the seal folder, refusing links and oversize files.
Result<std::string> read_seal_file(int seal_fd, std::string_view name, std::size_t limit) {
    UniqueFd fd(::openat(seal_fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return last_os_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) return fail("not a seal file");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        auto got = read_full(fd.get(), buffer, sizeof buffer);
        if (!got) return got.error();
        bytes.append(buffer, *got);
        if (bytes.size() > limit) return fail("not a seal file");
        if (*got < sizeof buffer) return bytes;
    }
}

// The seal folder holds exactly its three files, and none of it is open to
// writes by others: the manifest does not list the seal folder's own modes.
bool seal_folder_is_clean(int seal_fd) {
    struct stat folder {};
    if (::fstat(seal_fd, &folder) != 0 || (folder.st_mode & (S_ISUID | S_ISGID)) || shared_writable(folder))
        return false;
    int const fd = ::openat(seal_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
    std::size_t found = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name != MANIFEST_NAME && name != SIGNATURE_NAME && name != KEY_NAME) return false;
        struct stat st {};
        if (::fstatat(seal_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_mode & (S_ISUID | S_ISGID)) || shared_writable(st))
            return false;
        ++found;
    }
    return found == 3;
}

Result<Pkey> read_public_key(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail("out of memory");
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 public key in PEM");
    return key;
}

std::string identity_of(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    int const size = i2d_PUBKEY(key, &der);
    if (size <= 0) return {};
    std::string identity =
        "ed25519:" + sha256_hex(std::string_view(reinterpret_cast<char const*>(der), static_cast<std::size_t>(size)));
    OPENSSL_free(der);
    return identity;
}

Result<void> write_file(int dir_fd, std::string_view name, std::string_view bytes) {
    UniqueFd fd(
        ::openat(dir_fd, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return last_os_error();
    if (auto written = write_full(fd.get(), bytes); !written) return written.error();
    if (fd.reset() != 0) return last_os_error();
    return {};
}

}  // namespace

Result<std::string> seal_identity(std::string_view public_key_pem) {
    auto key = read_public_key(public_key_pem);
    if (!key) return key.error();
    return identity_of(key->get());
}

Result<std::string> bundle_manifest(std::filesystem::path const& bundle, std::string_view identity) {
    auto root = open_real_folder(bundle);
    if (!root) return root.error();
    return manifest_of(root->get(), identity);
}

Result<std::string> seal_bundle(std::filesystem::path const& bundle, std::string_view private_key_pem) {
    Bio bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
    if (!bio) return fail("out of memory");
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 private key in PEM");

    auto root = open_real_folder(bundle);
    if (!root) return root.error();
    std::error_code ec;
    auto const seal_path = bundle / SEAL_FOLDER;
    auto const seal_status = std::filesystem::symlink_status(seal_path, ec);
    if (std::filesystem::exists(seal_status)) {
        if (!std::filesystem::is_directory(seal_status)) return fail("_CodeSignature is not a folder");
        std::filesystem::remove_all(seal_path, ec);
        if (ec) return os_error(ec.value());
    }

    std::string const identity = identity_of(key.get());
    auto manifest = manifest_of(root->get(), identity);
    if (!manifest) return manifest.error();

    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char signature[SIGNATURE_SIZE];
    std::size_t signature_size = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &signature_size, reinterpret_cast<unsigned char const*>(manifest->data()),
                       manifest->size()) != 1)
        return fail("signing failed");

    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PUBKEY(out.get(), key.get()) != 1) return fail("could not write the public key");
    char* pem_data = nullptr;
    long const pem_size = BIO_get_mem_data(out.get(), &pem_data);

    if (::mkdirat(root->get(), std::string(SEAL_FOLDER).c_str(), 0755) != 0) return last_os_error();
    UniqueFd seal_fd(
        ::openat(root->get(), std::string(SEAL_FOLDER).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!seal_fd) return last_os_error();
    if (auto w = write_file(seal_fd.get(), MANIFEST_NAME, *manifest); !w) return w.error();
    if (auto w = write_file(seal_fd.get(), SIGNATURE_NAME,
                            std::string_view(reinterpret_cast<char const*>(signature), signature_size));
        !w)
        return w.error();
    if (auto w = write_file(seal_fd.get(), KEY_NAME, std::string_view(pem_data, static_cast<std::size_t>(pem_size)));
        !w)
        return w.error();
    return identity;
}

bool seal_holds(std::filesystem::path const& bundle, std::string_view expected_identity) {
    if (expected_identity.empty()) return false;
    auto root = open_real_folder(bundle);
    if (!root) return false;
    UniqueFd seal_fd(
        ::openat(root->get(), std::string(SEAL_FOLDER).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!seal_fd || !seal_folder_is_clean(seal_fd.get())) return false;

    auto key_pem = read_seal_file(seal_fd.get(), KEY_NAME, MAX_KEY);
    auto signature = read_seal_file(seal_fd.get(), SIGNATURE_NAME, SIGNATURE_SIZE);
    auto manifest = read_seal_file(seal_fd.get(), MANIFEST_NAME, MAX_MANIFEST);
    if (!key_pem || !signature || !manifest) return false;

    auto key = read_public_key(*key_pem);
    if (!key) return false;
    std::string const identity = identity_of(key->get());
    if (identity.empty() || identity != expected_identity) return false;

    // The signature first: not one line of an unverified manifest is read.
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1) return false;
    int const verified =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<unsigned char const*>(signature->data()), signature->size(),
                         reinterpret_cast<unsigned char const*>(manifest->data()), manifest->size());
    if (verified != 1) return false;

    auto actual = manifest_of(root->get(), identity);
    return actual && *actual == *manifest;
}

}  // namespace talvern
