/*
 * Computes a signer's identity and a bundle's manifest, and seals a bundle by signing the manifest
 * with Ed25519 and writing three files into its seal folder. seal_bundle parses the private key,
 * opens the bundle folder, removes any existing seal folder, builds the manifest relative to the
 * opened folder, signs it, then creates the seal folder and writes the manifest, the signature and
 * the public key in PEM. Key parsing, identity and manifest building come from the seal helpers.
 */
#include "update/bundle_sealing.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "update/seal_keys.hpp"
#include "update/seal_manifest.hpp"

namespace talvern {
namespace {

using namespace seal;

// Creates or truncates `name` inside `dir_fd` with mode 0644; O_NOFOLLOW makes a link at that name
// an error instead of a path to write through.
Result<void> write_file(int dir_fd, std::string_view name, std::string_view bytes) {
    UniqueFd fd(
        ::openat(dir_fd, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return last_os_error();
    if (auto written = write_full(fd.get(), bytes); !written) return written.error();
    // The result of closing is checked too, so an error reported only at close is not lost.
    if (fd.reset() != 0) return last_os_error();
    return {};
}

}  // namespace

Result<std::string> seal_identity(std::string_view public_key_pem) {
    auto key = read_public_key(public_key_pem);
    if (!key) return key.error();
    return identity_of(key->get());
}

// The manifest is built from the opened folder's descriptor, not from the path again.
Result<std::string> bundle_manifest(std::filesystem::path const& bundle, std::string_view identity) {
    auto root = open_real_folder(bundle);
    if (!root) return root.error();
    return manifest_of(root->get(), identity);
}

Result<std::string> seal_bundle(std::filesystem::path const& bundle, std::string_view private_key_pem) {
    Bio bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
    if (!bio) return fail("out of memory");
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // Any PEM key that is not Ed25519 is refused before the bundle is touched.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 private key in PEM");

    auto root = open_real_folder(bundle);
    if (!root) return root.error();
    std::error_code ec;
    auto const seal_path = bundle / SEAL_FOLDER;
    // symlink_status sees a link named like the seal folder as a link, and the check below refuses
    // it, so remove_all only ever deletes a real folder.
    auto const seal_status = std::filesystem::symlink_status(seal_path, ec);
    if (std::filesystem::exists(seal_status)) {
        if (!std::filesystem::is_directory(seal_status)) return fail("_CodeSignature is not a folder");
        // Removing the old seal lets mkdirat below succeed; it would fail on an existing folder.
        std::filesystem::remove_all(seal_path, ec);
        if (ec) return os_error(ec.value());
    }

    std::string const identity = identity_of(key.get());
    auto manifest = manifest_of(root->get(), identity);
    if (!manifest) return manifest.error();

    // Ed25519 signs the whole message in one call with no separate digest, so the init passes null
    // for the digest; signature_size goes in as room and comes back as the length written.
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
    // pem_data points into the memory BIO and stays usable only while `out` lives, which covers
    // the writes below.
    long const pem_size = BIO_get_mem_data(out.get(), &pem_data);

    // A failure from here on leaves the seal folder with only the files already written; the next
    // seal_bundle removes it.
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

}  // namespace talvern
