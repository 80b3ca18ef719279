#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvern::testing {

// The update server's stand-in: HTTP/1.1 on 127.0.0.1 at a free port, one
// canned reply per path, each connection closed after its reply.
class FixtureServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;  // sent as Location when not empty
        bool stall = false;    // accept, read the request, never answer
        bool endless = false;  // status 200 and a body that never ends
    };

    FixtureServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        accepter_ = std::thread([this] { accept_loop(); });
    }

    ~FixtureServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        accepter_.join();
        for (auto& t : handlers_) t.join();
        ::close(listener_);
    }

    FixtureServer(FixtureServer const&) = delete;
    FixtureServer& operator=(FixtureServer const&) = delete;

    void route(std::string const& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    int hits(std::string const& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepter_;
    std::vector<std::thread> handlers_;
    std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::map<std::string, int> hits_;

    void accept_loop() {
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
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
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t const got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        auto const first_space = request.find(' ');
        auto const second_space = request.find(' ', first_space + 1);
        std::string const path = first_space == std::string::npos || second_space == std::string::npos
                                     ? std::string()
                                     : request.substr(first_space + 1, second_space - first_space - 1);
        Reply reply{404, "not found", "", false};
        {
            std::lock_guard lock(mutex_);
            ++hits_[path];
            if (auto found = routes_.find(path); found != routes_.end()) reply = found->second;
        }
        if (reply.stall) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
            return;
        }
        if (reply.endless) {
            std::string const head = "HTTP/1.1 200 Fixture\r\nConnection: close\r\n\r\n";
            std::string const block(65536, ' ');
            bool sent = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            // Until the client goes away.
            while (sent && !stopping_) sent = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0;
            ::close(fd);
            return;
        }
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                               " Fixture\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n";
        if (!reply.location.empty()) response += "Location: " + reply.location + "\r\n";
        response += "\r\n" + reply.body;
        std::string_view rest = response;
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

}  // namespace talvern::testing
