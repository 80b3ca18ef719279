/*
 * Computes SipHash-1-3 with a 128-bit result. The key seeds four state words; the input is
 * absorbed eight bytes at a time in little-endian order, with a last block that carries the tail
 * bytes and the length. Three rounds give the first half of the output, a further tweak and three
 * more rounds give the second.
 */
#include "window_shell/siphash.hpp"

#include <cstring>

namespace talvern::window_shell {
namespace {

// Only called with b from 13 to 32, so neither shift reaches 64.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
    std::uint64_t mix() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Reads n bytes, at most eight, as a little-endian number; missing high bytes stay zero.
std::uint64_t load_le(unsigned char const* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    s.v1 ^= 0xee;
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const n = bytes.size();
    // whole is the largest multiple of eight not above n: 11 bytes give whole = 8, one full block
    // and a 3-byte tail.
    std::size_t const whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(p + i, 8));
    // The last block always comes, even for an empty or block-aligned input; its top byte holds
    // the length modulo 256, so 11 bytes put 11 there.
    s.absorb(load_le(p + whole, n - whole) | (std::uint64_t{n & 0xff} << 56));
    s.v2 ^= 0xee;
    for (int i = 0; i < 3; ++i) s.round();
    std::uint64_t const h1 = s.mix();
    s.v1 ^= 0xdd;
    for (int i = 0; i < 3; ++i) s.round();
    // The second half is read after more rounds on the same state, so it depends on the first.
    return {h1, s.mix()};
}

}  // namespace talvern::window_shell
