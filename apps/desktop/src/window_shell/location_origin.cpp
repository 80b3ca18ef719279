#include "window_shell/location_origin.hpp"

#include "window_shell/url.hpp"

namespace talvern::window_shell {

std::optional<std::string> origin_of(std::string_view address) {
    auto const url = parse_url(address);
    if (!url || !url->has_authority || url->host.empty()) return std::nullopt;
    std::string origin = url->scheme + "://" + url->host;
    if (url->port) origin += ":" + std::to_string(*url->port);
    return origin;
}

}  // namespace talvern::window_shell
