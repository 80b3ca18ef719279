#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "support/result.hpp"

namespace talvern {

// What an archive may make: entries and the folders their names pass
// through, and names of how many steps ("a/b/c" is three, and so is
// "a\b\c", which unzip unpacks as "a/b/c" from an archive made on MS-DOS).
// A release bundle holds a few thousand entries, some ten steps deep.
inline constexpr std::uint64_t MAX_ZIP_ENTRIES = 100'000;
inline constexpr std::uint64_t MAX_ZIP_DEPTH = 64;

// What an archive's listing declares it unpacks to.
struct ZipDeclared {
    std::uint64_t total = 0;    // bytes, all entries together
    std::uint64_t largest = 0;  // bytes, the largest entry
    std::uint64_t made = 0;     // entries and the folders their names pass through
};

// Reads the archive's listing with unzip's own reader, never its contents.
// None when it makes more than MAX_ZIP_ENTRIES entries and folders, has a
// name more than MAX_ZIP_DEPTH steps deep, more than `bound`
// bytes unpacked in all or an encrypted entry (whose unpack would ask for a
// password), or when the listing cannot be read; the system's text when
// unzip cannot be run.
Result<std::optional<ZipDeclared>> read_zip_listing(std::filesystem::path const& archive, std::uint64_t bound);

}  // namespace talvern
