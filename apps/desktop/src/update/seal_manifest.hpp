#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "support/result.hpp"

// The manifest of a bundle as the seal lists it; shared by sealing and the check.
namespace talvern::seal {

inline constexpr std::string_view SEAL_FOLDER = "_CodeSignature";

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);
// An entry others may write to could be changed after the check, and would
// be installed as it is. A link's own mode means nothing.
inline bool shared_writable(struct stat const& st) {
    return !S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
// The manifest of the bundle open at `root_fd`: a header naming the signer,
// then one line per entry outside _CodeSignature/, sorted by path.
Result<std::string> manifest_of(int root_fd, std::string_view identity);

}  // namespace talvern::seal
