// A loopback HTTP(S) stand-in for an outside web service, so no test reaches
// an outside host: scripted answers per path (also stalls, resets and lying
// lengths), a log of the paths asked for. On 127.0.0.1, port 0; with HTTPS
// its certificate for 127.0.0.1 is signed by a test CA made at start.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

// A test CA: its key, its certificate and that certificate as a PEM file.
class TestCa {
public:
    explicit TestCa(const std::filesystem::path& pem_file) : pem_(pem_file) {
        key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        cert_ = make_cert(key_, "Orvane test CA", nullptr, nullptr, true);
        FILE* f = std::fopen(pem_.c_str(), "w");
        PEM_write_X509(f, cert_);
        std::fclose(f);
    }
    ~TestCa() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;
    const std::filesystem::path& pem_file() const { return pem_; }

    // A certificate for 127.0.0.1 signed by this CA, for `key`.
    X509* issue_for_loopback(EVP_PKEY* key) const {
        return make_cert(key, "127.0.0.1", cert_, key_, false);
    }

private:
    static X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key,
                           bool ca) {
        static std::atomic<long> serial{1};
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        };
        if (ca) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add(NID_basic_constraints, "CA:FALSE");
            add(NID_subject_alt_name, "IP:127.0.0.1");
        }
        X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256());
        return x;
    }

    std::filesystem::path pem_;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

class StandIn {
public:
    // Plain HTTP.
    StandIn() { open(); }
    // HTTPS with a certificate from `ca`.
    explicit StandIn(const TestCa& ca) {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* cert = ca.issue_for_loopback(key);
        tls_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(tls_, cert);
        SSL_CTX_use_PrivateKey(tls_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        open();
    }
    ~StandIn() {
        stop_ = true;
        thread_.join();
        for (auto& t : conns_) t.join();
        ::close(fd_);
        if (tls_) SSL_CTX_free(tls_);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    std::string base() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    }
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
    struct Conn {
        int fd;
        SSL* ssl = nullptr;
        long recv(char* buf, int n) const {
            return ssl ? SSL_read(ssl, buf, n) : ::recv(fd, buf, static_cast<std::size_t>(n), 0);
        }
        void send_all(const std::string& s) const {
            std::size_t off = 0;
            while (off < s.size()) {
                const long n =
                    ssl ? SSL_write(ssl, s.data() + off, static_cast<int>(s.size() - off))
                        : ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return;
                off += static_cast<std::size_t>(n);
            }
        }
    };

    void open() {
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
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            conns_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int fd) {
        Conn c{fd};
        if (tls_) {
            c.ssl = SSL_new(tls_);
            SSL_set_fd(c.ssl, fd);
            if (SSL_accept(c.ssl) != 1) {  // a client that refuses the certificate ends here
                SSL_free(c.ssl);
                ::close(fd);
                return;
            }
        }
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if ((!c.ssl || SSL_pending(c.ssl) == 0) && ::poll(&p, 1, 2000) <= 0) break;
            const long n = c.recv(buf, sizeof buf);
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
        bool reset = false;
        if (a.mode == M::Stall) {
            // Answers nothing until the client gives up (it closes its end).
            for (int i = 0; i < 300 && !stop_; ++i) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        } else if (a.mode == M::ResetMidBody) {
            c.send_all(head + a.body.substr(0, a.body.size() / 2));
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            reset = true;
        } else {
            c.send_all(head + a.body);
        }
        if (c.ssl) {
            if (!reset) SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
        }
        ::close(fd);
    }

    int fd_ = -1;
    int port_ = 0;
    SSL_CTX* tls_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> conns_;  // touched by the accept thread only, joined at the end
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> log_;
};

}  // namespace orvane::testkit
