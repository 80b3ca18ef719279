#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace talvern {

// Maps write their keys in ascending byte order; records that keep a fixed
// field order use OrderedJson.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact JSON; invalid UTF-8 in strings is replaced by U+FFFD rather than thrown.
std::string to_compact(Json const& value);
std::string to_compact(OrderedJson const& value);
// One JSON value with only white space around it, read by the text's length.
Result<Json> parse_json(std::string_view text);

}  // namespace talvern
