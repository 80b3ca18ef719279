#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace talvern::window_shell {

// The origin of an absolute address as a page's location.origin writes it:
// scheme://host[:port], a default port left out. Nothing for an address
// without a host.
std::optional<std::string> origin_of(std::string_view address);

}  // namespace talvern::window_shell
