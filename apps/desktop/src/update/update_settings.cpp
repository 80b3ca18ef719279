/*
 * Builds the update settings from the compiled-in feed address, install path and signing identity;
 * waits and size bound keep their defaults.
 */
#include "update/update_settings.hpp"

#include "talvern/settings.hpp"

namespace talvern {

UpdateSettings compiled_update_settings() {
    return UpdateSettings{
        .feed_url = std::string(settings::UPDATE_FEED_URL),
        .install_path = std::filesystem::path(std::string(settings::INSTALL_PATH)),
        .signing_identity = std::string(settings::SIGNING_IDENTITY),
    };
}

}  // namespace talvern
