#pragma once
#include <string_view>

namespace talvern {

inline constexpr std::string_view APP_VERSION = "0.3.0";

}  // namespace talvern
