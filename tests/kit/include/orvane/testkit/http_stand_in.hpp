// A loopback HTTP stand-in for an outside web service, so no test reaches an
// outside host: scripted answers per path (also stalls, resets and lying
// lengths), a log of the paths asked for. Plain HTTP on 127.0.0.1, port 0.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testkit {

struct Answer {
    enum class Mode { Normal, NoLength, Stall, ResetMidBody, LyingLength };
    int status = 200;
    std::string body;
    Mode mode = Mode::Normal;
};

class StandIn {
public:
    StandIn() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~StandIn() {
        stop_ = true;
        thread_.join();
        for (auto& t : conns_) t.join();
        ::close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void script(const std::string& path, Answer a) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(a);
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clear_log() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            conns_.emplace_back([this, c] { serve(c); });
        }
    }
    void send_all(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            const ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    void serve(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        const auto sp1 = req.find(' ');
        const auto sp2 = req.find(' ', sp1 + 1);
        const std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
        Answer a{404, "", Answer::Mode::Normal};
        {
            std::lock_guard lock(mutex_);
            log_.push_back(path);
            if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nConnection: close\r\n";
        using M = Answer::Mode;
        if (a.mode == M::Normal || a.mode == M::ResetMidBody)
            head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (a.mode == M::LyingLength)
            head += "Content-Length: " + std::to_string(a.body.size() * 2) + "\r\n";
        head += "\r\n";
        if (a.mode == M::Stall) {
            // Answers nothing until the client gives up (it closes its end).
            for (int i = 0; i < 300 && !stop_; ++i) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) break;
            }
        } else if (a.mode == M::ResetMidBody) {
            send_all(c, head + a.body.substr(0, a.body.size() / 2));
            linger l{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else {
            send_all(c, head + a.body);
        }
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> conns_;  // touched by the accept thread only, joined at the end
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> log_;
};

}  // namespace orvane::testkit
