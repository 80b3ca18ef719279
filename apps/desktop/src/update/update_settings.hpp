#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace talvern {

inline constexpr std::uint64_t MAX_UPDATE_BYTES = std::uint64_t{4} << 30;

// Where the update comes from, where it goes and whose seal it must carry;
// the compiled-in settings unless a test passes its own.
struct UpdateSettings {
    std::string feed_url;
    std::filesystem::path install_path;
    std::string signing_identity;
    // Bounds on the waits, so that a stalled server cannot hold the window
    // for ever. The download's allows a large bundle on a slow line.
    std::chrono::milliseconds feed_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds download_timeout{std::chrono::minutes(20)};
    std::chrono::milliseconds tool_timeout{std::chrono::minutes(5)};
    // How long an install waits for another one to finish with the install
    // path: past the copy's own bound, so that it waits out another's copy.
    std::chrono::milliseconds hold_timeout{std::chrono::minutes(6)};
    // The most the download may bring and the unpack may write in all.
    std::uint64_t size_bound = MAX_UPDATE_BYTES;
};

UpdateSettings compiled_update_settings();

}  // namespace talvern
