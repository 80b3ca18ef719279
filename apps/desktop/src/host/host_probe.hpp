#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace talvern {

inline constexpr std::uint16_t HOST_PORT = 7461;

// TALVERN_ROOT when it is set and valid UTF-8 (an empty value gives the empty
// path), otherwise the build-time root. Read afresh at every call.
std::filesystem::path product_root();
// The base, one "/" unless the base is empty or already ends in one, then the
// relative part as it is. Nothing is normalised.
std::filesystem::path join_path(std::filesystem::path const& base, std::string_view relative);
// The host's files under a product root (the current one unless given).
std::filesystem::path host_script_path(std::filesystem::path const& root = product_root());
std::filesystem::path host_log_folder(std::filesystem::path const& root = product_root());
std::filesystem::path host_log_path(std::filesystem::path const& root = product_root());

// True when the host's script can be found under the product root (links followed).
bool is_studio_disk();
// One connection attempt to 127.0.0.1:7461 within 350 ms, closed at once.
bool host_up();

}  // namespace talvern
