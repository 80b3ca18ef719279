/*
 * Answers two questions about the host: whether its script exists under a product root, and
 * whether anything accepts TCP connections on the loopback host port. The second uses a
 * non-blocking connect, waits for it to finish with poll against one fixed deadline, then reads
 * SO_ERROR to tell success from refusal.
 */
#include "host/host_probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "support/unique_fd.hpp"

namespace talvern {
namespace {

// One budget for the whole wait: after an EINTR, poll resumes with only the time left, not a fresh
// 350 ms.
constexpr std::chrono::milliseconds PROBE_TIMEOUT{350};

}  // namespace

bool is_studio_disk(std::filesystem::path const& root) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as no script.
    return ::stat(host_script_path(root).c_str(), &st) == 0;
}

bool host_up() {
    // Non-blocking so that connect returns EINPROGRESS at once instead of waiting out the kernel's
    // own connect timeout.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(HOST_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0) return true;
    // Any other error, such as ECONNREFUSED when nothing listens, means the host is down.
    if (errno != EINPROGRESS) return false;

    auto const deadline = std::chrono::steady_clock::now() + PROBE_TIMEOUT;
    pollfd wait{fd.get(), POLLOUT, 0};
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int const ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0) break;
        if (ready == 0) return false;
        // Only an interrupted poll is retried; any other poll error counts as down.
        if (errno != EINTR) return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // POLLOUT only says the attempt finished; SO_ERROR is 0 only when the connection was actually
    // made.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}

}  // namespace talvern
