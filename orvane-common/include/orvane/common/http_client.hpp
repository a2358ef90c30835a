// One HTTP(S) GET client for the whole system: connect, stall and total time
// limits, a user agent, verified certificates (the system's roots or a CA
// file), no redirects and a bounded body.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvane::common::http {

struct HttpClientSettings {
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds total_timeout{8000};
    // No byte for this long while sending or receiving ends the exchange; 0 leaves it to the
    // total limit.
    std::chrono::milliseconds stall_timeout{0};
    std::string user_agent = "Orvane/0.1.0";
    std::size_t max_body = 65537;  // bytes kept; more marks the reply truncated
    std::string ca_file;           // empty: the system's trusted roots
};

// The outcome of one exchange.
struct HttpReply {
    long status = 0;                              // 0: no response
    std::string transport_error;                  // set when the exchange failed
    std::string body;                             // at most max_body bytes
    bool body_truncated = false;                  // more than max_body bytes were offered
    std::optional<std::string> content_length{};  // the raw header value, when sent
};

// Safe to use from several threads at once: each request has its own handle.
class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings = {});
    // Blocks until the exchange ends; never throws.
    HttpReply get(const std::string& url) const;
    const HttpClientSettings& settings() const { return settings_; }

private:
    HttpClientSettings settings_;
};

}  // namespace orvane::common::http
