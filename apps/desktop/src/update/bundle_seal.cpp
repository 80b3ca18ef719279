#include "update/bundle_seal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "update/seal_keys.hpp"
#include "update/seal_manifest.hpp"

namespace talvern {
namespace {

using namespace seal;

constexpr std::string_view MANIFEST_NAME = "CodeResources";
constexpr std::string_view SIGNATURE_NAME = "signature";
constexpr std::string_view KEY_NAME = "signer.pub";
constexpr std::size_t MAX_MANIFEST = 64u << 20;
constexpr std::size_t MAX_KEY = 16u << 10;
constexpr std::size_t SIGNATURE_SIZE = 64;

Result<UniqueFd> open_real_folder(std::filesystem::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return last_os_error();
    return fd;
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

Result<void> write_file(int dir_fd, std::string_view name, std::string_view bytes) {
    UniqueFd fd(
        ::openat(dir_fd, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return last_os_error();
    if (auto written = write_full(fd.get(), bytes); !written) return written.error();
    if (fd.reset() != 0) return last_os_error();
    return {};
}

}  // namespace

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
