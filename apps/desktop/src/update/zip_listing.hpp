#pragma once
#include <cstdint>
#include <filesystem>

#include "support/result.hpp"

namespace talvern {

inline constexpr std::uint64_t MAX_ZIP_ENTRIES = 100'000;
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = std::uint64_t{4} << 30;

// Reads the archive's listing with unzip's own reader, never its contents.
// False when it has more than MAX_ZIP_ENTRIES entries, more than
// MAX_UNPACKED_BYTES unpacked in all or an encrypted entry (whose unpack
// would ask for a password), or when the listing cannot be read; the
// system's text when unzip cannot be run.
Result<bool> zip_listing_fits(std::filesystem::path const& archive);

}  // namespace talvern
