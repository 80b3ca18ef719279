#pragma once
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace talvern {

// Opens one of the nine product folders by id, creating it when nothing
// stands at its path: {"ok":true,"path":...}, or {"error":"unknown folder","ok":false}
// for an id not in the table. The folder opener is started and not waited
// for; the call fails only when it cannot be started.
Result<Json> open_folder(std::string_view id);

}  // namespace talvern
