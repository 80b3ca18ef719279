#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

// The manifest of a bundle as the seal lists it; shared by sealing and the check.
namespace talvern::seal {

inline constexpr std::string_view SEAL_FOLDER = "_CodeSignature";
// The seal folder's three files.
inline constexpr std::string_view MANIFEST_NAME = "CodeResources";
inline constexpr std::string_view SIGNATURE_NAME = "signature";
inline constexpr std::string_view KEY_NAME = "signer.pub";
inline constexpr std::size_t SIGNATURE_SIZE = 64;

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);
// An entry others may write to could be changed after the check, and would
// be installed as it is. A link's own mode means nothing.
inline bool shared_writable(struct stat const& st) {
    return !S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
// The bundle's own folder, never through a link.
Result<UniqueFd> open_real_folder(std::filesystem::path const& path);
// The manifest of the bundle open at `root_fd`: a header naming the signer,
// then one line per entry outside _CodeSignature/, sorted by path.
Result<std::string> manifest_of(int root_fd, std::string_view identity);

}  // namespace talvern::seal
