#include "window_shell/ipc_request.hpp"

#include "support/percent.hpp"
#include "support/white_space.hpp"

namespace talvern::window_shell {

std::optional<IpcAddress> parse_ipc_address(std::string_view uri) {
    std::string const prefix = std::string(IPC_SCHEME) + "://" + std::string(PAGE_HOST) + "/";
    if (!uri.starts_with(prefix)) return std::nullopt;
    uri.remove_prefix(prefix.size());
    IpcAddress address;
    if (auto const q = uri.find('?'); q != std::string_view::npos) {
        address.raw = uri.substr(q + 1) == "body=raw";
        uri = uri.substr(0, q);
    }
    if (auto const hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
    address.command = percent_decode_bytes(uri);
    return address;
}

std::optional<Caller> classify_origin(std::string_view header) {
    header = trim_white_space(header);
    auto const sep = header.find("://");
    if (header.empty() || header == "null" || sep == std::string_view::npos || sep == 0) return std::nullopt;
    // An origin is scheme, host and port only.
    if (header.find_first_of("/?#", sep + 3) != std::string_view::npos) return std::nullopt;
    std::string_view const scheme = header.substr(0, sep);
    std::string_view const host = header.substr(sep + 3);
    if (host.empty()) return std::nullopt;
    Caller caller;
    caller.origin = std::string(header);
    bool const own = (scheme == PAGE_SCHEME || scheme == IPC_SCHEME) && host == PAGE_HOST;
    caller.kind = own ? Origin::local : Origin::remote;
    return caller;
}

}  // namespace talvern::window_shell
