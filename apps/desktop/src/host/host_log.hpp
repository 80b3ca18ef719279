#pragma once
// Stand-in until branch host lands.
#include <cstdint>
#include <optional>

#include "support/json.hpp"
namespace talvern {
inline Result<Json> host_log_tail(std::optional<std::uint64_t> n) {
    return Json{{"lines", Json::array()}, {"n", n ? Json(*n) : Json(nullptr)}};
}
}  // namespace talvern
