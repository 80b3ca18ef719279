#pragma once
#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

// Ed25519 keys and the signer's identity, for sealing and the check.
namespace talvern::seal {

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

Result<Pkey> read_public_key(std::string_view pem);
// "ed25519:" and the lower-case hex SHA-256 of the key's DER form; empty when
// the key cannot be written.
std::string identity_of(EVP_PKEY* key);

}  // namespace talvern::seal
