/*
 * Derives every host path from one product root, chosen at each call from TALVERN_ROOT or the
 * build setting, by plain string joining with no normalisation.
 */
#include "host/product_root.hpp"

#include <cstdlib>
#include <string>

#include "support/utf8.hpp"
#include "talvern/settings.hpp"

namespace talvern {

std::filesystem::path product_root() {
    char const* value = std::getenv("TALVERN_ROOT");
    // An unset value, or one that is not valid UTF-8, falls back to the build root.
    if (value && is_valid_utf8(value)) return std::filesystem::path(value);
    return std::filesystem::path(std::string(settings::BUILD_ROOT));
}

std::filesystem::path join_path(std::filesystem::path const& base, std::string_view relative) {
    std::string joined = base.string();
    // Example: "/opt/t" and "var/logs" give "/opt/t/var/logs"; an empty base gives "var/logs",
    // relative to the working folder.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += relative;
    return std::filesystem::path(std::move(joined));
}

std::filesystem::path host_script_path(std::filesystem::path const& root) {
    return join_path(root, "src/host/server.mjs");
}

std::filesystem::path host_log_folder(std::filesystem::path const& root) { return join_path(root, HOST_LOG_FOLDER); }

std::filesystem::path host_log_path(std::filesystem::path const& root) {
    return join_path(host_log_folder(root), "host.log");
}

}  // namespace talvern
