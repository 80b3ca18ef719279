#pragma once
// Stand-in until branch host lands.
#include <string_view>

#include "support/json.hpp"
namespace talvern {
inline Result<Json> open_folder(std::string_view id) {
    if (id != "logs") return Json{{"error", "unknown folder"}, {"ok", false}};
    return Json{{"ok", true}, {"path", "logs"}};
}
}  // namespace talvern
