/*
 * Fetches the feed's latest release and answers it as JSON beside the compiled-in version; a
 * failed fetch passes its error on unchanged.
 */
#include "update/update_check.hpp"

#include "support/version.hpp"
#include "update/update_feed.hpp"
#include "update/version_order.hpp"

namespace talvern {

Result<Json> check_update(UpdateSettings const& settings) {
    auto latest = fetch_latest(settings);
    if (!latest) return latest.error();
    Json answer = Json::object();
    answer["current"] = std::string(APP_VERSION);
    answer["latest"] = latest->version;
    // Only the digit runs are compared: "1.10" is newer than "1.9", since 10 > 9.
    answer["newer"] = version_greater(ver_parts(latest->version), ver_parts(APP_VERSION));
    answer["notes"] = latest->notes ? Json(*latest->notes) : Json(nullptr);
    answer["url"] = latest->url;
    return answer;
}

}  // namespace talvern
