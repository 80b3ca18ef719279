#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "support/result.hpp"

namespace talvern {

inline constexpr std::uint64_t MAX_ZIP_ENTRIES = 100'000;

// What an archive's listing declares it unpacks to.
struct ZipDeclared {
    std::uint64_t total = 0;    // bytes, all entries together
    std::uint64_t largest = 0;  // bytes, the largest entry
};

// Reads the archive's listing with unzip's own reader, never its contents.
// None when it has more than MAX_ZIP_ENTRIES entries, more than `bound`
// bytes unpacked in all or an encrypted entry (whose unpack would ask for a
// password), or when the listing cannot be read; the system's text when
// unzip cannot be run.
Result<std::optional<ZipDeclared>> read_zip_listing(std::filesystem::path const& archive, std::uint64_t bound);

}  // namespace talvern
