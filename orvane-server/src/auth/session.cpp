// Session verifiers (online, offline, unconfigured) and the hasJoined query:
// building the URL, running the request on the blocking pool and turning the
// reply into a profile or the verifier's error text.
#include "orvane/server/auth/session.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "orvane/common/utf8.hpp"
#include "orvane/server/blocking.hpp"
#include "texts.hpp"

namespace orvane::server::auth {

namespace {

// Touches only A to Z, whatever the locale; bytes of multi-byte UTF-8 characters pass through
// unchanged.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 character such as C3 A9 becomes
// %C3%A9. Characters like & and = are escaped as well and cannot start a new parameter.
std::string percent_encode_query_value(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Must be unsigned: a negative char would turn c >> 4 into a negative index.
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// --- the JSON answer ---

namespace {

// Reads one object from the reader's current position, with its keys in any order. name and value
// are required; signature may be missing.
common::JsonResult<HasJoinedProperty> read_property(common::JsonReader& r) {
    if (auto ok = r.begin_object("struct HasJoinedProperty"); !ok)
        return std::unexpected(ok.error());
    HasJoinedProperty p;
    // Separate flags are needed because an empty string is a present value and must not count as a
    // missing field.
    bool has_name = false;
    bool has_value = false;
    static constexpr common::JsonFieldKey kKeys[] = {{"name", 0}, {"value", 1}, {"signature", 2}};
    auto filled = common::read_fields(r, kKeys, [&](unsigned field) -> common::JsonResult<void> {
        // field is the number given to the key in kKeys, so the table and these branches must
        // change together.
        if (field == 2) {
            auto s = r.read_optional_string();
            if (!s) return std::unexpected(s.error());
            p.signature = std::move(*s);
            return {};
        }
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        (field == 0 ? p.name : p.value) = std::move(*s);
        (field == 0 ? has_name : has_value) = true;
        return {};
    });
    if (!filled) return std::unexpected(filled.error());
    if (!has_name) return std::unexpected(r.missing_field("name"));
    if (!has_value) return std::unexpected(r.missing_field("value"));
    return p;
}

}  // namespace

// Builds the result field by field, and the first error ends the parse. id and name are required,
// while nothing insists on properties, so its list may stay empty. The contents are not judged
// here; evaluate_session_reply does that.
common::JsonResult<HasJoinedResponse> parse_has_joined_response(std::string_view body) {
    auto reader = common::JsonReader::from_text(body);
    if (!reader) return std::unexpected(reader.error());
    common::JsonReader& r = *reader;
    if (auto ok = r.begin_object("struct HasJoinedResponse"); !ok)
        return std::unexpected(ok.error());
    HasJoinedResponse out;
    bool has_id = false;
    bool has_name = false;
    static constexpr common::JsonFieldKey kKeys[] = {{"id", 0}, {"name", 1}, {"properties", 2}};
    auto filled = common::read_fields(r, kKeys, [&](unsigned field) -> common::JsonResult<void> {
        if (field == 2) {
            if (auto ok = r.begin_array(); !ok) return ok;
            while (r.next_element()) {
                auto p = read_property(r);
                if (!p) return std::unexpected(p.error());
                out.properties.push_back(std::move(*p));
            }
            return {};
        }
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        (field == 0 ? out.id : out.name) = std::move(*s);
        (field == 0 ? has_id : has_name) = true;
        return {};
    });
    if (!filled) return std::unexpected(filled.error());
    if (!has_id) return std::unexpected(r.missing_field("id"));
    if (!has_name) return std::unexpected(r.missing_field("name"));
    return out;
}

// Turns a finished reply into a profile without doing any I/O. The order of the checks decides
// which text is reported when several apply, and the body is parsed only after status, size and
// transport have passed.
common::Result<types::GameProfile> evaluate_session_reply(const SessionHttpReply& reply,
                                                          std::string_view login_name,
                                                          types::ServerLanguage lang) {
    using common::Error;
    // Status 0 stands for a request that got no HTTP status at all; transport_error then holds the
    // reason.
    if (reply.status == 0) {
        return std::unexpected(
            Error(texts::text("auth.unreachable").format(lang, reply.transport_error)));
    }
    // Has to come before the general status check, or a plain refusal would be reported as an
    // unexpected status.
    if (reply.status == 204)
        return std::unexpected(Error(std::string(texts::text("auth.not_verified").in(lang))));
    if (reply.status != 200) {
        return std::unexpected(Error(
            texts::text("auth.unexpected_status").format(lang, std::to_string(reply.status))));
    }
    // Tested before transport_error, so a reply that is both too large and broken off is reported
    // as too large.
    if (reply.body_truncated || reply.body.size() > kMaxSessionBody) {
        return std::unexpected(Error(std::string(texts::text("auth.too_large").in(lang))));
    }
    // The status was 200 but reading the body failed. Parsing the partial text would blame the
    // JSON instead.
    if (!reply.transport_error.empty()) {
        return std::unexpected(Error(reply.transport_error)
                                   .context(std::string(texts::text("auth.read_failed").in(lang))));
    }
    auto parsed = parse_has_joined_response(reply.body);
    if (!parsed) {
        return std::unexpected(Error(parsed.error().to_string())
                                   .context(std::string(texts::text("auth.bad_json").in(lang))));
    }
    auto id = types::parse_uuid_flexible(parsed->id);
    if (!id)
        return std::unexpected(
            Error(texts::text("auth.bad_uuid").format(lang, id.error().message())));
    if (!types::is_valid_player_name(parsed->name))
        return std::unexpected(Error(std::string(texts::text("auth.bad_name").in(lang))));
    // Only the case may differ. The profile takes the service's spelling: login "steve" with the
    // answer "Steve" gives the profile name "Steve".
    if (!equal_ignore_ascii_case(parsed->name, login_name)) {
        return std::unexpected(Error(std::string(texts::text("auth.name_mismatch").in(lang))));
    }
    types::GameProfile profile;
    profile.id = *id;
    profile.name = std::move(parsed->name);
    profile.properties.reserve(parsed->properties.size());
    // The reference is not const so that the strings can be moved out; parsed must not be read
    // after this loop.
    for (auto& p : parsed->properties) {
        profile.properties.push_back(
            types::ProfileProperty{std::move(p.name), std::move(p.value), std::move(p.signature)});
    }
    return profile;
}

// --- verifiers ---

bool SessionVerifier::verify_profile_public_key(std::int32_t, const std::optional<common::Uuid>&,
                                                const ProfilePublicKey&) const {
    // The default answer is no, so a verifier that does not override this method rejects every
    // profile key.
    return false;
}

// Ignores the server hash and the address and makes no request: the profile is derived from the
// claimed name alone.
asio::awaitable<common::Result<types::GameProfile>> OfflineSessionVerifier::verify_session(
    std::string login_name, std::string, std::optional<common::IpAddress>) const {
    co_return types::GameProfile::offline(std::move(login_name));
}

// Fails every login with a fixed text, so a missing setup does not turn into unverified logins.
asio::awaitable<common::Result<types::GameProfile>>
UnconfiguredOnlineSessionVerifier::verify_session(std::string, std::string,
                                                  std::optional<common::IpAddress>) const {
    co_return common::fail(std::string(kUnconfiguredOnlineText));
}

// The other factories all end up here. The endpoint is taken as it is, and the language is Zh
// until a caller changes it. The client sits in a shared_ptr because running jobs hold on to it
// too.
MojangSessionVerifier MojangSessionVerifier::with_endpoint(std::string endpoint,
                                                           bool prevent_proxy_connections) {
    MojangSessionVerifier v;
    v.has_joined_url_ = std::move(endpoint);
    v.certificate_keys_ = default_mojang_certificate_keys();
    v.http_client_ = std::make_shared<const HttpClient>();
    v.prevent_proxy_connections_ = prevent_proxy_connections;
    v.language_ = types::ServerLanguage::Zh;
    return v;
}

MojangSessionVerifier MojangSessionVerifier::create() {
    return with_endpoint(std::string(kDefaultHasJoinedUrl), false);
}

MojangSessionVerifier MojangSessionVerifier::from_network_config(
    const types::config::NetworkConfig& network) {
    std::string endpoint(kDefaultHasJoinedUrl);
    if (network.session_server_url) {
        // An absent or blank setting keeps the default URL. The trimmed view points into the
        // configuration, so it is copied into a string of its own.
        const std::string_view trimmed = common::trim_white_space(*network.session_server_url);
        if (!trimmed.empty()) endpoint = std::string(trimmed);
    }
    return with_endpoint(std::move(endpoint), network.prevent_proxy_connections);
}

MojangSessionVerifier MojangSessionVerifier::from_config(
    const types::config::ServerConfig& config) {
    MojangSessionVerifier v = from_network_config(config.network);
    // The language belongs to the outer configuration, so from_network_config alone cannot set it.
    v.language_ = config.language;
    return v;
}

// Callable only on an rvalue, since it moves the whole verifier into the result. The new list
// replaces the default keys, and an empty one makes every profile key check fail.
MojangSessionVerifier MojangSessionVerifier::with_certificate_keys(
    std::vector<RsaVerifyKey> keys) && {
    certificate_keys_ = std::move(keys);
    return std::move(*this);
}

// Shows how many keys there are, not the keys themselves. Doubled braces print as single ones.
std::string MojangSessionVerifier::debug_string() const {
    return fmt::format(
        "MojangSessionVerifier {{ has_joined_url: \"{}\", prevent_proxy_connections: {}, "
        "certificate_keys_count: {} }}",
        has_joined_url_, prevent_proxy_connections_, certificate_keys_.size());
}

std::string MojangSessionVerifier::has_joined_query(
    std::string_view login_name, std::string_view server_hash,
    const std::optional<common::IpAddress>& client_ip) const {
    std::string url = has_joined_url_;
    // An endpoint that already carries a query is extended with &, so "?a=1" continues as
    // "?a=1&username=".
    url += has_joined_url_.find('?') != std::string::npos ? '&' : '?';
    url += "username=";
    url += percent_encode_query_value(login_name);
    url += "&serverId=";
    url += percent_encode_query_value(server_hash);
    // The address is sent only when the setting is on and the address is known.
    if (prevent_proxy_connections_ && client_ip) {
        const common::IpAddress ip = client_ip->canonical();
        const bool unspecified = ip == common::IpAddress::v4(std::uint32_t{0}) ||
                                 ip == common::IpAddress::v6(std::array<std::uint8_t, 16>{});
        if (!unspecified) {
            url += "&ip=";
            url += percent_encode_query_value(ip.to_string());
        }
    }
    return url;
}

asio::awaitable<common::Result<types::GameProfile>> MojangSessionVerifier::verify_session(
    std::string login_name, std::string server_hash,
    std::optional<common::IpAddress> client_ip) const {
    // Everything the job needs is copied now: the verifier is not touched after the first
    // suspension.
    std::string url = has_joined_query(login_name, server_hash, client_ip);
    // This copy keeps the client alive even if the verifier is destroyed while the request is
    // running.
    std::shared_ptr<const HttpClient> client = http_client_;
    const types::ServerLanguage lang = language_;
    // A named job: temporaries inside a co_await expression are not safe with every compiler.
    auto job = [url = std::move(url), name = std::move(login_name), client,
                lang]() -> common::Result<types::GameProfile> {
        // Both the request and the parsing of its reply run inside the job, away from the
        // coroutine's own thread.
        return evaluate_session_reply(client->get(url), name, lang);
    };
    // Both handlers only record a text, and the single exit below turns it into the localised
    // error. Ordinary failures do not come this way: they arrive as an error inside result.
    std::string failure;
    try {
        auto result = co_await run_blocking(std::move(job));
        co_return result;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown panic";
    }
    co_return std::unexpected(common::Error(texts::text("auth.aborted").format(lang, failure)));
}

}  // namespace orvane::server::auth
