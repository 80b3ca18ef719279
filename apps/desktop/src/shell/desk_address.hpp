#pragma once
#include <string>
#include <string_view>

#include "host/host_probe.hpp"
#include "support/result.hpp"

namespace talvern {

inline constexpr std::string_view DEFAULT_DESK = HOST_ORIGIN;

// White space trimmed from both ends once, then every trailing "/" removed.
std::string clean_desk_address(std::string_view url);
// {"url":...} and a newline, as desk.json holds it.
std::string desk_json(std::string_view url);

// The stored desk address, or DEFAULT_DESK; never empty, never fails.
std::string get_desk_url();
// Stores the cleaned address and answers it; fails with the I/O error's text.
Result<std::string> set_desk_url(std::string_view url);

}  // namespace talvern
