#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "window_shell/perfect_hash.hpp"

namespace talvern {

// Where a perfect-hash map puts its keys: `order[position]` is the index of
// the key stored at that position.
struct PhfLayout {
    std::uint64_t hash_key = 0;
    std::vector<window_shell::Displacement> displacements;
    std::vector<std::size_t> order;
};

// One try with one hash key: nothing when two keys of a bucket cannot be
// placed, or when keys repeat.
std::optional<PhfLayout> try_perfect_hash(std::span<std::string const> keys, std::uint64_t hash_key);
// Tries hash keys from a fixed sequence until one places every key, so the
// same keys always give the same table.
Result<PhfLayout> build_perfect_hash(std::span<std::string const> keys);

// "'sha256-<base64 of SHA-256>'"
std::string csp_sha256(std::string_view bytes);

}  // namespace talvern
