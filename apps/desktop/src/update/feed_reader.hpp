#pragma once
#include <string_view>

#include "support/result.hpp"
#include "update/latest.hpp"

namespace talvern {

// Reads the feed document, either {"version":..,"url":..,"notes":..} or
// [version, url, notes], with this reader's own messages, each ending in
// " at line N column M".
Result<Latest> read_latest(std::string_view document);

}  // namespace talvern
