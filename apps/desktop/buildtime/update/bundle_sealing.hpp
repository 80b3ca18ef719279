#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

// Sealing a release: only the sealing tool, its benchmark and the tests make
// seals; the program only checks them (update/bundle_seal.hpp).
namespace talvern {

// "ed25519:" and the lower-case hex SHA-256 of the public key's DER form.
Result<std::string> seal_identity(std::string_view public_key_pem);

// The manifest of a bundle as it stands: a header naming the signer, then one
// line per entry outside _CodeSignature/, sorted by path. Links are read,
// never followed; anything a seal cannot hold is an error.
Result<std::string> bundle_manifest(std::filesystem::path const& bundle, std::string_view identity);

// Writes _CodeSignature/ (CodeResources, signature, signer.pub) with an
// Ed25519 private key in PEM. Answers the signer's identity.
Result<std::string> seal_bundle(std::filesystem::path const& bundle, std::string_view private_key_pem);

}  // namespace talvern
