/*
 * Decides whether a bundle carries a valid seal: a folder holding exactly a public key, a
 * signature and a manifest, with no links, set-id bits or modes that shared_writable flags. The
 * key must give the expected identity, and the signature must verify over the manifest bytes. Only
 * then is the manifest compared byte for byte with one that manifest_of rebuilds from the bundle
 * itself. Any failure answers false.
 */
#include "update/bundle_seal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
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

constexpr std::size_t MAX_MANIFEST = 64u << 20;
constexpr std::size_t MAX_KEY = 16u << 10;

// Reads a regular file of the seal folder, refusing links and oversize files.
Result<std::string> read_seal_file(int seal_fd, std::string_view name, std::size_t limit) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO or device from
    // blocking it before S_ISREG turns it away.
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
        // The size is checked again while reading, as the file may have grown since fstat.
        if (bytes.size() > limit) return fail("not a seal file");
        if (*got < sizeof buffer) return bytes;
    }
}

// writes by others: the manifest does not list the seal folder's own modes.
bool seal_folder_is_clean(int seal_fd) {
    struct stat folder {};
    if (::fstat(seal_fd, &folder) != 0 || (folder.st_mode & (S_ISUID | S_ISGID)) || shared_writable(folder))
        return false;
    // A second descriptor for the same folder goes to fdopendir, because closedir closes the
    // descriptor it is given, and seal_fd stays owned by the caller's UniqueFd.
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
    // Any other name fails at once, and a folder cannot list a name twice, so 3 means each of the
    // three files is there exactly once.
    return found == 3;
}

}  // namespace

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
    // This is checked before any verification, so a seal made with another key fails without its
    // signature being tried.
    if (identity.empty() || identity != expected_identity) return false;

    // The signature first: not one line of an unverified manifest is read.
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1) return false;
    int const verified =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<unsigned char const*>(signature->data()), signature->size(),
                         reinterpret_cast<unsigned char const*>(manifest->data()), manifest->size());
    // Only 1 counts as verified; 0 (a bad signature) and a negative value (an error) are both
    // refusals.
    if (verified != 1) return false;

    auto actual = manifest_of(root->get(), identity);
    return actual && *actual == *manifest;
}

}  // namespace talvern
