#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "host/product_root.hpp"

namespace talvern {

inline constexpr std::uint16_t HOST_PORT = 7461;

namespace host_address {

constexpr std::size_t digits(unsigned value) { return value < 10 ? 1 : 1 + digits(value / 10); }

// `prefix` followed by HOST_PORT in decimal, as a constant text.
template <std::size_t N>
struct WithPort {
    static constexpr std::size_t SIZE = N - 1 + digits(HOST_PORT);
    char text[SIZE]{};
    explicit constexpr WithPort(char const (&prefix)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) text[i] = prefix[i];
        unsigned value = HOST_PORT;
        for (std::size_t i = SIZE; i-- > N - 1; value /= 10) text[i] = static_cast<char>('0' + value % 10);
    }
    constexpr std::string_view view() const { return {text, SIZE}; }
};

inline constexpr WithPort ORIGIN("http://127.0.0.1:");

}  // namespace host_address

// The host's address as a web origin, "http://127.0.0.1:7461".
inline constexpr std::string_view HOST_ORIGIN = host_address::ORIGIN.view();

// True when the host's script can be found under the product root (links followed).
bool is_studio_disk(std::filesystem::path const& root = product_root());
// One connection attempt to 127.0.0.1:7461 within 350 ms, closed at once.
bool host_up();

}  // namespace talvern
