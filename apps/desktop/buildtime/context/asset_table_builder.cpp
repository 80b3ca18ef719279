/*
 * Builds a minimal perfect hash layout for a set of string keys by hash and displace, and formats
 * script hashes for a content security policy. Each key is hashed once, keys are grouped into
 * buckets of about five by the `g` hash, and buckets are placed fullest first by searching
 * displacement pairs until every key of the bucket lands in its own free slot. build_perfect_hash
 * runs try_perfect_hash over a fixed sequence of hash keys from splitmix64 until one places every
 * key. csp_sha256 stands apart from the hashing.
 */
#include "context/asset_table_builder.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <set>

namespace talvern {
namespace ws = window_shell;

namespace {

// Average keys per bucket: bucket_count is n / 5 rounded up, so 12 keys give (12 + 4) / 5 = 3
// buckets.
constexpr std::size_t KEYS_PER_BUCKET = 5;

// Advances the caller's state on each call, so repeated calls from one starting state give the
// same sequence every time.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::optional<PhfLayout> try_perfect_hash(std::span<std::string const> keys, std::uint64_t hash_key) {
    PhfLayout layout;
    layout.hash_key = hash_key;
    std::size_t const n = keys.size();
    // No keys gives a layout with only the hash key, no displacements and an empty order.
    if (n == 0) return layout;
    // Repeated keys could never take two distinct slots, so they fail before any search.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != n) return std::nullopt;

    std::vector<ws::PhfHashes> hashes;
    hashes.reserve(n);
    for (auto const& k : keys) hashes.push_back(ws::phf_hashes(hash_key, k));

    std::size_t const bucket_count = (n + KEYS_PER_BUCKET - 1) / KEYS_PER_BUCKET;
    struct Bucket {
        std::size_t index;
        std::vector<std::size_t> keys;
    };
    std::vector<Bucket> buckets(bucket_count);
    // The sort below reorders buckets, so each keeps its own index to store its displacement where
    // lookups expect it.
    for (std::size_t b = 0; b < bucket_count; ++b) buckets[b].index = b;
    for (std::size_t k = 0; k < n; ++k) buckets[hashes[k].g % bucket_count].keys.push_back(k);
    // The fullest buckets are placed first, while the table is still empty.
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](Bucket const& a, Bucket const& b) { return a.keys.size() > b.keys.size(); });

    // One slot per key (a minimal table); each slot holds the index of the key placed there.
    std::vector<std::optional<std::size_t>> slots(n);
    // Stamps slots taken by keys of the current attempt; bumping `generation` clears every stamp
    // at once, and catches two keys of one bucket landing on the same slot.
    std::vector<std::uint64_t> tried(n, 0);
    std::uint64_t generation = 0;
    layout.displacements.assign(bucket_count, {0, 0});
    std::vector<std::pair<std::size_t, std::size_t>> placing;

    for (Bucket const& bucket : buckets) {
        bool placed = false;
        // Up to n times n displacement pairs are tried per bucket before the hash key is given up.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                placing.clear();
                ++generation;
                bool fits = true;
                for (std::size_t k : bucket.keys) {
                    std::size_t const at = ws::phf_position(hashes[k], {d1, d2}, n);
                    // Rejects a slot filled by an earlier bucket or already claimed by another key
                    // of this bucket in this attempt.
                    if (slots[at] || tried[at] == generation) {
                        fits = false;
                        break;
                    }
                    tried[at] = generation;
                    placing.emplace_back(at, k);
                }
                if (!fits) continue;
                // Slots are written only once every key of the bucket fits, so a failed attempt
                // leaves the table unchanged.
                layout.displacements[bucket.index] = {d1, d2};
                for (auto [at, k] : placing) slots[at] = k;
                placed = true;
            }
        }
        // A single bucket with no fitting pair rejects the whole hash key.
        if (!placed) return std::nullopt;
    }
    layout.order.reserve(n);
    // n keys in n distinct slots fill every slot, so each optional holds a value here.
    for (auto const& s : slots) layout.order.push_back(*s);
    return layout;
}

Result<PhfLayout> build_perfect_hash(std::span<std::string const> keys) {
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size())
        return fail("perfect hash: a key appears twice");
    // A fixed seed makes the hash keys, and so the table, the same on every build.
    std::uint64_t state = 0x5441424c45ULL;
    // Up to 100000 hash keys are tried before the build fails.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        if (auto layout = try_perfect_hash(keys, splitmix64(state))) return std::move(*layout);
    }
    return fail("perfect hash: no hash key places every key");
}

std::string csp_sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes, whose base64 is 44 characters plus a NUL, well inside 64.
    unsigned char encoded[64] = {};
    int const n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    // EVP_EncodeBlock's count leaves out the NUL it writes, so only the base64 text goes between
    // the quotes.
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n)) + "'";
}

}  // namespace talvern
