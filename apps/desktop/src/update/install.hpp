#pragma once
// Stand-in until branch update lands.
#include "support/json.hpp"
#include "update/update_settings.hpp"
namespace talvern {
inline Result<Json> install_update(UpdateSettings const&) { return fail("could not reach update feed"); }
}  // namespace talvern
