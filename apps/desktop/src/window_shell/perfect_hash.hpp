#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace talvern::window_shell {

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

// The three numbers a key's hash gives for the lookup.
struct PhfHashes {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

PhfHashes phf_hashes(std::uint64_t hash_key, std::string_view key);
// Where the key sits in a table of `entries` entries, given its hashes.
std::uint32_t phf_position(PhfHashes const& h, Displacement const& d, std::size_t entries);

template <typename V>
struct PhfEntry {
    std::string_view key;
    V value;
};

// A perfect-hash map built at build time: every key of the build sits at
// the position the lookup computes for it, and a lookup compares one key.
template <typename V>
struct PhfMap {
    std::uint64_t hash_key = 0;
    std::span<Displacement const> displacements;
    std::span<PhfEntry<V> const> entries;

    // The index of the entry holding `key`, or nothing.
    std::optional<std::size_t> find_index(std::string_view key) const {
        if (displacements.empty() || entries.empty()) return std::nullopt;
        PhfHashes const h = phf_hashes(hash_key, key);
        Displacement const& d = displacements[h.g % displacements.size()];
        std::size_t const at = phf_position(h, d, entries.size());
        if (entries[at].key != key) return std::nullopt;
        return at;
    }
    PhfEntry<V> const* find(std::string_view key) const {
        auto at = find_index(key);
        return at ? &entries[*at] : nullptr;
    }
};

}  // namespace talvern::window_shell
