// The session service's HTTP client: one GET with connect and total time
// limits, a user agent, the system's trusted roots and a bounded body.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "orvane/server/auth/session.hpp"

namespace orvane::server::auth {

struct HttpClientSettings {
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds total_timeout{8000};
    std::string user_agent = "Orvane/0.1.0";
    std::size_t max_body = kMaxSessionBody + 1;  // bytes kept; more marks the reply truncated
};

// Safe to use from several threads at once: each request has its own handle.
class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings = {});
    // Blocks until the exchange ends; never throws.
    SessionHttpReply get(const std::string& url) const;
    const HttpClientSettings& settings() const { return settings_; }

private:
    HttpClientSettings settings_;
};

}  // namespace orvane::server::auth
