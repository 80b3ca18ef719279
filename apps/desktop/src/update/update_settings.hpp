#pragma once
// Stand-in until branch update lands.
#include <filesystem>
#include <string>
namespace talvern {
struct UpdateSettings { std::string feed_url; std::filesystem::path install_path; std::string signing_identity; };
inline UpdateSettings compiled_update_settings() { return {}; }
}  // namespace talvern
