/*
 * Places a key in a PhfMap. phf_hashes splits one keyed SipHash-1-3 digest into three 32-bit
 * numbers: g picks the displacement pair, and f1 and f2 mix with that pair.
 */
#include "window_shell/perfect_hash.hpp"

#include "window_shell/siphash.hpp"

namespace talvern::window_shell {

PhfHashes phf_hashes(std::uint64_t hash_key, std::string_view key) {
    Hash128 const h = siphash13_128(0, hash_key, key);
    return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

std::uint32_t phf_position(PhfHashes const& h, Displacement const& d, std::size_t entries) {
    // The unsigned 32-bit sum wraps; the modulus needs entries above zero, which find_index checks
    // first.
    std::uint32_t const mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps modulo 2^32
    return static_cast<std::uint32_t>(mixed % entries);
}

}  // namespace talvern::window_shell
