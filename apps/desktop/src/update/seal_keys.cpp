/*
 * Reads an Ed25519 public key from PEM text and names a key by hashing its DER
 * SubjectPublicKeyInfo form.
 */
#include "update/seal_keys.hpp"

#include <openssl/pem.h>

#include "update/seal_manifest.hpp"

namespace talvern::seal {

Result<Pkey> read_public_key(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail("out of memory");
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Unreadable PEM and keys of any other type fail alike.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 public key in PEM");
    return key;
}

std::string identity_of(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    int const size = i2d_PUBKEY(key, &der);
    if (size <= 0) return {};
    std::string identity =
        "ed25519:" + sha256_hex(std::string_view(reinterpret_cast<char const*>(der), static_cast<std::size_t>(size)));
    // The DER buffer from i2d_PUBKEY is freed only after hashing.
    OPENSSL_free(der);
    return identity;
}

}  // namespace talvern::seal
