#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvern::testing {

// The update server's stand-in: HTTP/1.1 on 127.0.0.1 at a free port, one
// canned reply per path, each connection closed after its reply.
class FixtureServer {
public:
    // serve checks the fields in this order: held first, then stall, endless and zeros. Any other
    // reply is sent as status, body and Location. pause_after applies only to that last form.
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;  // sent as Location when not empty
        bool stall = false;    // accept, read the request, never answer
        bool endless = false;  // status 200 and a body that never ends
        // When set, the body is this many zero bytes, made as they are sent,
        // with a Content-Length only when `with_length`.
        std::optional<std::uint64_t> zeros{};
        bool with_length = true;
        // The answer waits until release() has been called.
        bool held = false;
        // After this many bytes of the body, the rest waits until the path
        // has been asked `resume_at_hits` times.
        std::optional<std::size_t> pause_after{};
        // Counts every hit on the path, including the one being served. So 2 resumes the body when
        // a second request for the same path arrives.
        int resume_at_hits = 0;
    };

    FixtureServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose. getsockname reads the chosen port back into address.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        accepter_ = std::thread([this] { accept_loop(); });
    }

    ~FixtureServer() {
        {
            std::lock_guard lock(mutex_);
            // stopping_ is set under the lock, so a handler waiting on hit_ cannot miss it between
            // testing its predicate and sleeping.
            stopping_ = true;
        }
        hit_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        accepter_.join();
        // Handlers are joined only after accepter_, the only thread that adds to handlers_, so the
        // vector no longer changes while it is walked.
        for (auto& t : handlers_) t.join();
        ::close(listener_);
    }

    FixtureServer(FixtureServer const&) = delete;
    FixtureServer& operator=(FixtureServer const&) = delete;

    // Replaces any earlier replies for the path. Hit counts are kept.
    void route(std::string const& path, Reply reply) { route_each(path, {std::move(reply)}); }
    // The n-th request for the path gets the n-th reply, later ones the last.
    void route_each(std::string const& path, std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(replies);
    }

    // The flag is never cleared, so every held reply goes out after this, including ones requested
    // later.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        hit_.notify_all();
    }

    // Waits until the path has been asked `count` times; false when that
    // has not happened within `limit`.
    bool wait_for_hits(std::string const& path, int count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock before waiting, so hits counted before the call
        // already count.
        return hit_.wait_for(lock, limit, [&] { return hits_[path] >= count; });
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    int hits(std::string const& path) {
        std::lock_guard lock(mutex_);
        // operator[] adds a zero entry for a path never asked, so such a path reads as 0.
        return hits_[path];
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepter_;
    std::vector<std::thread> handlers_;
    std::mutex mutex_;
    std::condition_variable hit_;
    std::map<std::string, std::vector<Reply>> routes_;
    std::map<std::string, int> hits_;
    bool released_ = false;

    void accept_loop() {
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
            // A 50 ms poll lets the loop see stopping_ without blocking in accept.
            if (::poll(&p, 1, 50) < 0) continue;
            if (stopping_) return;
            if (!(p.revents & POLLIN)) continue;
            int const fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            handlers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        std::string request;
        char buffer[4096];
        // Reads only up to the blank line that ends the headers. The poll timeout lets a stop end
        // the wait for a client that sends nothing.
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t const got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The path is the second word of the request line, so "GET /feed HTTP/1.1" gives "/feed".
        // A request without two spaces gives an empty path, which is counted and answered like any
        // unrouted path.
        auto const first_space = request.find(' ');
        auto const second_space = request.find(' ', first_space + 1);
        std::string const path = first_space == std::string::npos || second_space == std::string::npos
                                     ? std::string()
                                     : request.substr(first_space + 1, second_space - first_space - 1);
        Reply reply{404, "not found", "", false};
        {
            std::unique_lock lock(mutex_);
            // hit is this request's zero-based index. It is counted and announced before a held
            // reply waits, so wait_for_hits sees requests that are still held.
            int const hit = hits_[path]++;
            hit_.notify_all();
            if (auto found = routes_.find(path); found != routes_.end())
                reply = found->second[std::min<std::size_t>(static_cast<std::size_t>(hit), found->second.size() - 1)];
            // A held reply waits here, with the mutex released, until release() or the server
            // stops.
            hit_.wait(lock, [&] { return stopping_ || !reply.held || released_; });
        }
        if (reply.stall) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
            return;
        }
        if (reply.endless) {
            std::string const head = "HTTP/1.1 200 Fixture\r\nConnection: close\r\n\r\n";
            std::string const block(65536, ' ');
            // MSG_NOSIGNAL makes a send to a closed client fail with an error instead of raising
            // SIGPIPE in the test process.
            bool sent = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            // Until the client goes away.
            while (sent && !stopping_) sent = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0;
            ::close(fd);
            return;
        }
        if (reply.zeros) {
            std::string head = "HTTP/1.1 200 Fixture\r\nConnection: close\r\n";
            // Without a length, the body ends only when the socket closes.
            if (reply.with_length) head += "Content-Length: " + std::to_string(*reply.zeros) + "\r\n";
            head += "\r\n";
            std::string const block(65536, '\0');
            bool sent = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            for (std::uint64_t left = *reply.zeros; sent && left > 0 && !stopping_;) {
                auto const n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
                ssize_t const put = ::send(fd, block.data(), n, MSG_NOSIGNAL);
                sent = put > 0;
                // Partial sends are allowed, so only the bytes actually put are subtracted from
                // what is left.
                if (sent) left -= static_cast<std::uint64_t>(put);
            }
            ::close(fd);
            return;
        }
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                               " Fixture\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n";
        if (!reply.location.empty()) response += "Location: " + reply.location + "\r\n";
        response += "\r\n" + reply.body;
        std::string_view rest = response;
        if (reply.pause_after) {
            // The first part is the head plus pause_after body bytes, clamped to the whole
            // response. With an 80-byte head, a 100-byte body and pause_after 10, it sends 90
            // bytes. If that send fails, the rest is dropped.
            auto const first = std::min(rest.size(), response.size() - reply.body.size() + *reply.pause_after);
            bool const sent = ::send(fd, rest.data(), first, MSG_NOSIGNAL) == static_cast<ssize_t>(first);
            rest.remove_prefix(sent ? first : rest.size());
            std::unique_lock lock(mutex_);
            // Waits for the path's total hit count. If no later request comes, it waits until the
            // server stops.
            hit_.wait(lock, [&] { return stopping_ || hits_[path] >= reply.resume_at_hits; });
        }
        while (!rest.empty()) {
            ssize_t const put = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (put <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(put));
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read to the end before the socket goes.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }
};

// A listener that never accepts: a connection that reached it waits in its
// queue, so afterwards whether anyone came is known at once.
class SilentListener {
public:
    // Binds with port 0 so the kernel picks a free port, then reads it back. It never accepts, so
    // connections stay in the backlog of 64.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(SilentListener const&) = delete;
    SilentListener& operator=(SilentListener const&) = delete;
    std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
    // A zero timeout returns at once. The listener turns readable as soon as a connection waits in
    // its queue.
    bool reached() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace talvern::testing
