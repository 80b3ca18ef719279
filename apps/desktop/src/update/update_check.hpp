#pragma once
#include "support/json.hpp"
#include "support/result.hpp"
#include "update/update_settings.hpp"

namespace talvern {

// {"current","latest","newer","notes","url"}; notes null when the feed has none.
Result<Json> check_update(UpdateSettings const& settings);

}  // namespace talvern
