#pragma once
#include <cstdint>
#include <string_view>

namespace talvern::window_shell {

struct Hash128 {
    std::uint64_t h1;  // the first half of the output
    std::uint64_t h2;
};

// SipHash-1-3 with its 128-bit output (one compression round, three
// finalisation rounds), over the bytes as given.
Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace talvern::window_shell
