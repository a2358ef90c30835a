// libcurl GET for the session service.
#include "http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvane::server::auth {

namespace {

// Performs one blocking GET over libcurl and hands back status, body and any transport error in a
// single reply. The constructor runs libcurl's global setup once per process, since that must
// precede the first handle. Each request then owns a fresh handle, while on_body fills the reply
// through a BodySink that caps its size.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
    std::string* body;
    std::size_t max;
    bool truncated = false;
};

// Keeps the stored body at or below max, so the subtraction cannot wrap. With max 10 and 8 bytes
// stored, a 5-byte chunk has room 2: two bytes are kept, truncated is set, and returning 0 makes
// libcurl end the transfer with CURLE_WRITE_ERROR.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    const std::size_t room = sink->max - sink->body->size();
    if (n > room) {
        sink->body->append(data, room);
        sink->truncated = true;
        return 0;  // stop reading: the rest can only be too much
    }
    sink->body->append(data, n);
    return n;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

}  // namespace

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {
    global_init_once();
}

SessionHttpReply HttpClient::get(const std::string& url) const {
    SessionHttpReply reply;
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) {
        reply.transport_error = "failed to create an HTTP request handle";
        return reply;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    BodySink sink{&reply.body, settings_.max_body};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, which would be process-wide and unsuitable
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
    // Redirects are answers in their own right (an unexpected status), never followed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    reply.body_truncated = sink.truncated;
    // A write error caused by the size cap is not a transport failure; the caller sees
    // body_truncated instead.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.truncated)) {
        reply.transport_error =
            errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    }
    return reply;
}

}  // namespace orvane::server::auth
