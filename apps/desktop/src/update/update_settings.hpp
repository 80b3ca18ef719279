#pragma once
#include <chrono>
#include <filesystem>
#include <string>

namespace talvern {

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
};

UpdateSettings compiled_update_settings();

}  // namespace talvern
