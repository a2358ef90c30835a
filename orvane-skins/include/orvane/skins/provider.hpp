// Turning a user name into that account's signed skin texture through the
// profile and session services, with an outside fallback service.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvane/common/error.hpp"
#include "orvane/common/http_client.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/skins/config.hpp"
#include "orvane/skins/lock_ranks.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::skins {

struct SkinTexture {
    std::string value;
    std::string signature;
    friend bool operator==(const SkinTexture&, const SkinTexture&) = default;
};

// A texture, or none when no such account or skin exists.
using FetchResult = common::Result<std::optional<SkinTexture>>;

class SkinProvider {
public:
    virtual ~SkinProvider() = default;
    // Called from the fetch threads, several at once.
    virtual FetchResult fetch_skin(std::string_view name) = 0;
};

inline constexpr std::size_t max_response_body = 65536;

struct JsonFetchOutcome {
    enum class Kind : std::uint8_t { Body, NotFound, Retryable, Fatal };
    Kind kind = Kind::NotFound;
    std::string body;   // Body
    std::string error;  // Retryable and Fatal
};

// One GET: the URL in, the reply out. The real one is the shared HTTPS client.
using HttpGet = std::function<common::http::HttpReply(const std::string& url)>;

// Sorts one reply into body, not found, retryable or fatal; error texts in
// English when `en`, else in Chinese.
JsonFetchOutcome classify_reply(const common::http::HttpReply& reply, bool en = false);

// Parsed service answers; the texture, none, or the parse error text.
common::Result<std::string> parse_profile_id(std::string_view body);
common::Result<std::optional<SkinTexture>> parse_session_textures(std::string_view body);
common::Result<std::optional<SkinTexture>> parse_fallback_textures(std::string_view body);

class MojangSkinProvider final : public SkinProvider {
public:
    explicit MojangSkinProvider(std::shared_ptr<SharedConfig> config);
    // A provider whose requests go through `get` instead of the HTTPS client.
    MojangSkinProvider(std::shared_ptr<SharedConfig> config, HttpGet get);
    static std::shared_ptr<MojangSkinProvider> with_settings(std::uint64_t timeout_secs,
                                                             bool fallback);
    static std::shared_ptr<common::http::HttpClient> build_agent(std::uint64_t timeout_secs,
                                                                 const std::string& ca_file);
    static JsonFetchOutcome fetch_json_bytes(const HttpGet& get, const std::string& url,
                                             bool en = false);
    // The language of the error texts (they end up in the server's log).
    void set_language(types::ServerLanguage language);

    FetchResult fetch_skin(std::string_view name) override;

private:
    HttpGet current_get(const SkinsConfig& config);

    std::shared_ptr<SharedConfig> config_;
    HttpGet override_get_;
    common::RankedMutex agent_mutex_{ranks::provider_agent};
    std::uint64_t agent_timeout_ ORVANE_GUARDED_BY(agent_mutex_) = 0;
    std::string agent_ca_file_ ORVANE_GUARDED_BY(agent_mutex_);
    std::shared_ptr<common::http::HttpClient> agent_ ORVANE_GUARDED_BY(agent_mutex_);
    std::atomic<bool> english_{false};
};

}  // namespace orvane::skins
