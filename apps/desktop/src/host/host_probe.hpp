#pragma once
// Stand-in until branch host lands.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "talvern/settings.hpp"

namespace talvern {
inline constexpr std::uint16_t HOST_PORT = 7461;
inline std::filesystem::path product_root() {
    if (char const* r = std::getenv("TALVERN_ROOT")) return r;
    return std::filesystem::path(std::string(settings::BUILD_ROOT));
}
inline bool is_studio_disk() {
    std::error_code ec;
    return std::filesystem::exists(product_root() / "src/host/server.mjs", ec);
}
inline bool host_up() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(HOST_PORT);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 350) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}
}  // namespace talvern
