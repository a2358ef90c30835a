// A stand-in session service for tests: a tiny HTTP/1.1 server on
// 127.0.0.1 that answers every request with one scripted reply (or the reply
// a script gives for the request line) and records the request lines it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::server::auth::testing {

struct ScriptedReply {
    int status = 200;
    std::string body;
    // Stay silent this long before answering (the client may give up first).
    std::chrono::milliseconds delay{0};
    // Announce more body than is sent, then close: a broken transfer.
    std::size_t short_by = 0;
};

class StandInSessionService {
public:
    using Script = std::function<ScriptedReply(const std::string& request_line)>;

    explicit StandInSessionService(ScriptedReply reply)
        : StandInSessionService([reply = std::move(reply)](const std::string&) { return reply; }) {}
    explicit StandInSessionService(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~StandInSessionService() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::uint16_t port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string has_joined_url() const { return base_url() + "/session/minecraft/hasJoined"; }

    // "GET /path?query HTTP/1.1" lines, in arrival order.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::string> user_agents() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return agents_;
    }

private:
    bool wait_readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void run() {
        while (!stop_) {
            if (!wait_readable(fd_, 50)) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            serve(c);
            ::close(c);
        }
    }

    void serve(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos && !stop_) {
            if (!wait_readable(c, 50)) continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, static_cast<std::size_t>(n));
        }
        const std::string line = req.substr(0, req.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(line);
            const auto ua = req.find("User-Agent: ");
            if (ua != std::string::npos)
                agents_.push_back(req.substr(ua + 12, req.find("\r\n", ua) - ua - 12));
        }
        const ScriptedReply reply = script_(line);
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        while (std::chrono::steady_clock::now() < until && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop_) return;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        if (reply.status != 204)
            head +=
                "Content-Length: " + std::to_string(reply.body.size() + reply.short_by) + "\r\n";
        head += "Content-Type: application/json\r\nConnection: close\r\n\r\n";
        std::string all = head + (reply.status == 204 ? std::string() : reply.body);
        std::size_t off = 0;
        while (off < all.size()) {
            const ssize_t n = ::send(c, all.data() + off, all.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }

    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;  // guarded by mutex_
    std::vector<std::string> agents_;    // guarded by mutex_
    std::thread thread_;
};

}  // namespace orvane::server::auth::testing
