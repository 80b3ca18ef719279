#pragma once
#include <string_view>

namespace talvern {

inline constexpr std::string_view APP_VERSION = "0.3.0";
// The bundle identifier; it also names the per-user configuration folder.
inline constexpr std::string_view APP_IDENTIFIER = "com.quenlow.talvern";

}  // namespace talvern
