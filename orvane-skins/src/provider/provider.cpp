// The skin provider: profile lookup, session textures and the fallback.
#include "orvane/skins/provider.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "texts.hpp"

namespace orvane::skins {

namespace {

using Json = nlohmann::json;
constexpr common::log::Logger logger{"orvane_skins::provider"};

std::string trimmed(std::string_view s) {
    return std::string(common::trim_white_space(s));
}

common::Result<Json> parse_object(std::string_view body) {
    // The false argument turns exceptions off, so broken JSON arrives as a discarded value and
    // becomes an ordinary error.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded()) return common::fail("response is not valid JSON");
    if (!j.is_object()) return common::fail("invalid type: expected an object");
    return j;
}

// A string member, none when absent, an error for another type.
common::Result<std::optional<std::string>> string_member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::optional<std::string>{};
    // A JSON null counts as a wrong type, not as absent.
    if (!it->is_string())
        return common::fail(fmt::format("invalid type for `{}`: expected a string", key));
    return std::optional<std::string>{it->get<std::string>()};
}

// Accepts only the form without dashes; a UUID written with dashes has 36 characters and fails the
// length test.
bool is_hex32(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::optional<std::uint64_t> declared_length(std::string_view raw) {
    std::string_view v = common::trim_white_space(raw);
    // One leading plus sign is allowed because from_chars does not accept it. "+12" gives 12,
    // while "12 bytes", "-5" or a number too big for 64 bits gives none, and the caller then
    // ignores the header.
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

// A failure of the main lookup. The flag decides in fetch_skin whether the fallback service may be
// asked.
struct PrimaryError {
    std::string message;
    bool retryable = false;
};

}  // namespace

// Sorts a reply into body, not found, retryable or fatal. The order matters: 404 and 429 must be
// taken out before the general test for 400 and above, and the size and transport tests apply only
// to replies with an accepted status.
JsonFetchOutcome classify_reply(const common::http::HttpReply& reply, bool en) {
    using K = JsonFetchOutcome::Kind;
    const auto language = en ? types::ServerLanguage::En : types::ServerLanguage::Zh;
    auto say = [language](types::LocalText t, auto&&... args) {
        return t.format(language, args...);
    };
    // Status 0 means that no HTTP answer arrived at all, so the failure counts as temporary.
    if (reply.status == 0)
        return {
            K::Retryable, {}, say(texts::text("provider.request_failed"), reply.transport_error)};
    const long s = reply.status;
    // These mean that the player or the skin does not exist, which is an answer and not an error.
    if (s == 204 || s == 404) return {K::NotFound, {}, {}};
    if (s == 429 || (s >= 500 && s <= 599))
        return {K::Retryable, {}, say(texts::text("provider.status_retryable"), s)};
    if (s >= 400) return {K::Fatal, {}, say(texts::text("provider.status_refused"), s)};
    if (reply.content_length) {
        // A length over the limit is refused here so that the message can name the declared size.
        // A length equal to the limit passes, and an unreadable one leaves the decision to the
        // real body size below.
        if (auto n = declared_length(*reply.content_length); n && *n > max_response_body)
            return {K::Fatal,
                    {},
                    say(texts::text("provider.declared_too_large"), *n, max_response_body)};
    }
    // build_agent lets the client take one byte more than the limit, so a body that is too long
    // can be told from one that fits exactly.
    if (reply.body_truncated || reply.body.size() > max_response_body)
        return {K::Fatal, {}, say(texts::text("provider.body_too_long"), max_response_body)};
    // A transport error next to a real status means the body may be incomplete, so it is not
    // handed to a parser. Being fatal, it does not lead to the fallback service either.
    if (!reply.transport_error.empty()) return {K::Fatal, {}, reply.transport_error};
    return {K::Body, reply.body, {}};
}

// The id is returned just as it was sent; fetch_skin trims it and checks its form.
common::Result<std::string> parse_profile_id(std::string_view body) {
    auto j = parse_object(body);
    if (!j) return std::unexpected(j.error());
    auto id = string_member(*j, "id");
    if (!id) return std::unexpected(id.error());
    if (!*id) return common::fail("missing field `id`");
    return **id;
}

common::Result<std::optional<SkinTexture>> parse_session_textures(std::string_view body) {
    auto j = parse_object(body);
    if (!j) return std::unexpected(j.error());
    auto props = j->find("properties");
    // A profile without properties is valid and simply has no skin.
    if (props == j->end()) return std::optional<SkinTexture>{};
    if (!props->is_array())
        return common::fail("invalid type for `properties`: expected a sequence");
    std::optional<SkinTexture> found;
    for (const Json& p : *props) {
        if (!p.is_object()) return common::fail("invalid type: expected a property object");
        auto name = string_member(p, "name");
        auto value = string_member(p, "value");
        auto sig = string_member(p, "signature");
        if (!name) return std::unexpected(name.error());
        if (!value) return std::unexpected(value.error());
        if (!sig) return std::unexpected(sig.error());
        if (!*name) return common::fail("missing field `name`");
        if (!*value) return common::fail("missing field `value`");
        // Runs after the type checks and does not leave the loop, so the first usable textures
        // entry wins while a malformed later entry still fails the whole reply. Entries without a
        // signature are passed over.
        if (found || **name != "textures" || !*sig) continue;
        SkinTexture t{trimmed(**value), trimmed(**sig)};
        // An entry that is blank after trimming does not end the search; a later one can still be
        // taken.
        if (t.value.empty() || t.signature.empty()) continue;
        found = std::move(t);
    }
    return found;
}

// Reads value and signature from textures.raw. A missing level means no skin, whereas a level of
// the wrong type is an error.
common::Result<std::optional<SkinTexture>> parse_fallback_textures(std::string_view body) {
    auto j = parse_object(body);
    if (!j) return std::unexpected(j.error());
    auto textures = j->find("textures");
    if (textures == j->end()) return std::optional<SkinTexture>{};
    if (!textures->is_object())
        return common::fail("invalid type for `textures`: expected an object");
    auto raw = textures->find("raw");
    if (raw == textures->end()) return std::optional<SkinTexture>{};
    if (!raw->is_object()) return common::fail("invalid type for `raw`: expected an object");
    auto value = string_member(*raw, "value");
    auto sig = string_member(*raw, "signature");
    if (!value) return std::unexpected(value.error());
    if (!sig) return std::unexpected(sig.error());
    // Absent members turn into empty strings, so absent and blank both end as no skin in the next
    // test.
    SkinTexture t{trimmed(value->value_or("")), trimmed(sig->value_or(""))};
    if (t.value.empty() || t.signature.empty()) return std::optional<SkinTexture>{};
    return std::optional<SkinTexture>{std::move(t)};
}

MojangSkinProvider::MojangSkinProvider(std::shared_ptr<SharedConfig> config)
    : config_(std::move(config)) {
    const SkinsConfig c = config_->get();
    // The settings the client is built with are remembered, so current_get can see when the
    // configuration has moved away from them.
    agent_timeout_ = c.effective_http_timeout_secs();
    agent_ca_file_ = c.ca_file;
    agent_ = build_agent(agent_timeout_, agent_ca_file_);
}

// No client is built for this form, because current_get returns the given function before it looks
// at agent_.
MojangSkinProvider::MojangSkinProvider(std::shared_ptr<SharedConfig> config, HttpGet get)
    : config_(std::move(config)), override_get_(std::move(get)) {}

std::shared_ptr<MojangSkinProvider> MojangSkinProvider::with_settings(std::uint64_t timeout_secs,
                                                                      bool fallback) {
    SkinsConfig c;
    c.http_timeout_secs = timeout_secs;
    // The requested timeout is stored first and then replaced by its effective value, so the
    // configuration holds the number that is really used.
    c.http_timeout_secs = c.effective_http_timeout_secs();
    c.fallback_api_enabled = fallback;
    return std::make_shared<MojangSkinProvider>(std::make_shared<SharedConfig>(std::move(c)));
}

std::shared_ptr<common::http::HttpClient> MojangSkinProvider::build_agent(
    std::uint64_t timeout_secs, const std::string& ca_file) {
    common::http::HttpClientSettings s;
    const std::chrono::milliseconds t{timeout_secs * 1000};
    s.connect_timeout = t;
    s.total_timeout = t;
    s.stall_timeout = t;
    s.user_agent = "Orvane-Skins/0.1";
    // The extra byte lets classify_reply notice a body over the limit instead of seeing one cut to
    // exactly the limit.
    s.max_body = max_response_body + 1;
    s.ca_file = ca_file;
    return std::make_shared<common::http::HttpClient>(std::move(s));
}

JsonFetchOutcome MojangSkinProvider::fetch_json_bytes(const HttpGet& get, const std::string& url,
                                                      bool en) {
    return classify_reply(get(url), en);
}

void MojangSkinProvider::set_language(types::ServerLanguage language) {
    // Relaxed order is enough because the flag stands alone and no other data is published through
    // it.
    english_.store(language == types::ServerLanguage::En, std::memory_order_relaxed);
}

// Returns the function used for all requests of one fetch. The client is reused until the timeout
// or the CA file in the configuration changes, so a reload takes effect with the next fetch.
HttpGet MojangSkinProvider::current_get(const SkinsConfig& c) {
    if (override_get_) return override_get_;
    const std::uint64_t timeout = c.effective_http_timeout_secs();
    std::shared_ptr<common::http::HttpClient> agent;
    {
        common::MutexLock lock(agent_mutex_);
        if (!agent_ || agent_timeout_ != timeout || agent_ca_file_ != c.ca_file) {
            agent_ = build_agent(timeout, c.ca_file);
            agent_timeout_ = timeout;
            agent_ca_file_ = c.ca_file;
        }
        // The caller gets its own shared pointer, so a client replaced by another thread stays
        // alive until the requests using it are done. The requests themselves run outside the
        // lock.
        agent = agent_;
    }
    return [agent](const std::string& url) { return agent->get(url); };
}

// Looks up the profile id by name, then the signed textures by id, and asks the fallback service
// only after a temporary failure. An empty optional means there is no skin; an error means the
// question could not be answered.
FetchResult MojangSkinProvider::fetch_skin(std::string_view name) {
    using K = JsonFetchOutcome::Kind;
    const bool en = english_.load(std::memory_order_relaxed);
    const auto language = en ? types::ServerLanguage::En : types::ServerLanguage::Zh;
    // The name goes into the URL paths without escaping, so it must be checked before any request
    // is built.
    if (!types::is_valid_player_name(name))
        return common::fail(texts::text("provider.invalid_name").format(language, name));
    // One copy of the configuration serves the whole fetch, so a reload halfway cannot mix old and
    // new addresses.
    const SkinsConfig c = config_->get();
    const HttpGet get = current_get(c);

    auto vendor = [&]() -> std::expected<std::optional<SkinTexture>, PrimaryError> {
        auto profile = fetch_json_bytes(
            get, fmt::format("{}/users/profiles/minecraft/{}", c.profile_api_url, name), en);
        if (profile.kind == K::NotFound) return std::nullopt;
        if (profile.kind != K::Body)
            return std::unexpected(PrimaryError{profile.error, profile.kind == K::Retryable});
        auto id = parse_profile_id(profile.body);
        // A reply that arrived but makes no sense is not retryable, so it is reported at once
        // without the fallback.
        if (!id) return std::unexpected(PrimaryError{id.error().message(), false});
        std::string hex = trimmed(*id);
        if (!is_hex32(hex))
            return std::unexpected(
                PrimaryError{texts::text("provider.invalid_uuid").format(language, hex), false});
        for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // unsigned=false asks for the signature as well; without it parse_session_textures would
        // skip the entry and report no skin.
        auto session = fetch_json_bytes(
            get,
            fmt::format("{}/session/minecraft/profile/{}?unsigned=false", c.session_api_url, hex),
            en);
        if (session.kind == K::NotFound) return std::nullopt;
        if (session.kind != K::Body)
            return std::unexpected(PrimaryError{session.error, session.kind == K::Retryable});
        auto textures = parse_session_textures(session.body);
        if (!textures) return std::unexpected(PrimaryError{textures.error().message(), false});
        return *textures;
    }();
    if (vendor) return *vendor;
    const PrimaryError& primary = vendor.error();
    // Example: 404 on the profile has already returned as no skin, 403 ends here with its message,
    // and 503 goes on to the fallback if that is enabled.
    if (!primary.retryable || !c.fallback_api_enabled) return common::fail(primary.message);

    logger.debug("Mojang 皮肤接口暂不可用，正在尝试备用皮肤接口",
                 {{"username", std::string(name)}, {"error", primary.message}});
    auto combined = [&](const std::string& fallback_error) {
        return common::fail(
            texts::text("provider.both_failed").format(language, primary.message, fallback_error));
    };
    auto fallback =
        fetch_json_bytes(get, fmt::format("{}/mojang/v2/user/{}", c.fallback_api_url, name), en);
    // The fallback's answer of not found is taken as final, and the earlier error is not reported.
    if (fallback.kind == K::NotFound) return std::optional<SkinTexture>{};
    if (fallback.kind != K::Body) return combined(fallback.error);
    auto textures = parse_fallback_textures(fallback.body);
    if (!textures) return combined(textures.error().message());
    return *textures;
}

}  // namespace orvane::skins
