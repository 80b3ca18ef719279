#pragma once
#include <filesystem>
#include <string_view>

namespace talvern {

// The host log's folder under the product root; the product folders open it too.
inline constexpr std::string_view HOST_LOG_FOLDER = "var/logs";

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

}  // namespace talvern
