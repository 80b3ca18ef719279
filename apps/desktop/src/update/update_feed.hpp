#pragma once
#include "support/result.hpp"
#include "update/latest.hpp"
#include "update/update_settings.hpp"

namespace talvern {

// Fetches the feed with curl and reads it. A curl that cannot be started gives
// the operating system's text; any unsuccessful or expired run "could not
// reach update feed"; a bad document the reader's text.
Result<Latest> fetch_latest(UpdateSettings const& settings);

}  // namespace talvern
