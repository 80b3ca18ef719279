#pragma once
#include "support/json.hpp"
#include "support/result.hpp"
#include "update/update_settings.hpp"

namespace talvern {

// Downloads the bundle the feed names into a private folder of this run's
// own, unpacks it, finds it, checks its seal, puts it at the install path,
// checks the copy again and starts its launcher. Answers {"ok":true,"path":INSTALL_PATH}.
Result<Json> install_update(UpdateSettings const& settings);

}  // namespace talvern
