// Logins of a real minecraft-protocol client against a running server on
// 127.0.0.1: offline, online with encryption against a stand-in session
// service, the refusals of a failing service, the name and BungeeCord rules,
// and the key-exchange login of the newest clients from a client of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "key_exchange_client.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/multiversion/session_keys.hpp"
#include "orvane/server/auth/rsa_key_pair.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/testkit/live_server.hpp"
#include "stand_in.hpp"

namespace orvane::server {
namespace {

using auth::testing::ScriptedReply;
using auth::testing::StandInSessionService;

// Fixture that runs a server in this process and drives clients against it. A test builds a config
// with english(), passes it to start() with an optional verifier, calls login() and inspects the
// JSON that the client script reports. The config and the verifier must be in place before the
// server is built, which is why start() stores both first. Tests that loop over cases call start()
// and stop() once per case.
class LoginLive : public ::testing::Test {
protected:
    LoginLive() {
        // The callback reads verifier_ when it runs, not here, where the pointer is still null.
        // Without a verifier the builder passes through unchanged.
        live_.with_builder([this](ServerBuilder b) {
            return verifier_ ? std::move(b).with_auth_provider(verifier_) : std::move(b);
        });
    }
    // Leaving out the verifier clears the one from an earlier start. The ASSERT returns from this
    // helper only; the calling test carries on after a failed start.
    void start(ServerConfig cfg, std::shared_ptr<const auth::SessionVerifier> verifier = nullptr) {
        live_.config() = std::move(cfg);
        verifier_ = std::move(verifier);
        ASSERT_TRUE(live_.start());
    }
    void stop() { live_.stop(); }
    ServerInner& server() { return live_.server(); }
    // `plain`: the client keeps reading unencrypted after its encryption answer.
    // `fake_host`: the handshake's server-address text, '|' standing for NUL.
    // `joins`: the login must end with the client spawned.
    nlohmann::json login(const std::string& name, const std::string& version = "1.8.9",
                         bool plain = false, const std::string& fake_host = "",
                         bool joins = false) {
        // The script takes its arguments by position, so "-" fills the third place when `plain` is
        // off and the host text stays fourth.
        std::vector<std::string> args{name, version, plain ? "plain" : "-"};
        if (!fake_host.empty()) args.push_back(fake_host);
        std::vector<std::string> clients;
        if (joins) clients.push_back(name);
        return live_.peer({.script = "auth-login.js", .args = std::move(args), .clients = clients})
            .value;
    }
    // Returns a copy that each test may alter before start(). No language is set here, although
    // the tests look for English texts, so those rest on the defaults.
    ServerConfig english(bool online) const {
        auto cfg = live_.default_config();
        cfg.world.level_type = "empty";
        cfg.network.online_mode = online;
        return cfg;
    }

    testkit::LiveServer live_;
    // Held by the fixture so that the builder callback can still reach it after start() has taken
    // over its argument.
    std::shared_ptr<const auth::SessionVerifier> verifier_;
};

// The UUID is undashed, as the session service sends it, while the tests expect the dashed form in
// the login success. The failure cases reuse this valid body, so that what is wrong there is the
// status, the size or the transfer.
constexpr std::string_view kProfile =
    R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","properties":[{"name":"textures","value":"dGV4",)"
    R"("signature":"c2ln"}]})";

// The client logs in as "notch" and the service answers "Notch". The player must end up with the
// service's spelling, while the request must still carry the name the client sent.
TEST_F(LoginLive, OnlineLoginGetsTheServicesProfile) {
    // Created before the verifier because its URL goes into it, and kept until the end of the test
    // because the login queries it.
    StandInSessionService service({200, std::string(kProfile)});
    auto verifier = std::make_shared<auth::MojangSessionVerifier>(
        auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
    start(english(true), verifier);
    const auto out = login("notch", "1.8.9", false, "", true);
    // ASSERT, because the checks below index into "success", and a const JSON object must not be
    // indexed with a key it lacks.
    ASSERT_TRUE(out.contains("success")) << out.dump();
    EXPECT_EQ(out["encrypted"], true);
    EXPECT_EQ(out["success"]["username"], "Notch");
    EXPECT_EQ(out["success"]["uuid"], "069a79f4-44e9-4726-a5be-fca90e38aaf5");
    // The service's skin reaches the client with its own tab-list entry.
    ASSERT_EQ(out.value("properties", nlohmann::json::array()).size(), 1u) << out.dump();
    EXPECT_EQ(out["properties"][0]["value"], "dGV4");
    EXPECT_EQ(out["properties"][0]["signature"], "c2ln");
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The server asked with the hash the client computed from the same exchange.
    EXPECT_EQ(reqs[0], "GET /session/minecraft/hasJoined?username=notch&serverId=" +
                           auth::percent_encode_query_value(out["hash"].get<std::string>()) +
                           " HTTP/1.1");
}

// Newer clients: the service knows each name under its own capitalisation and UUID.
struct KnownProfile {
    // The lower-case name the client logs in with and the service looks up; `name` is the spelling
    // it gives back.
    const char* login;
    const char* name;
    const char* id;
};
// The order matters: the test of newer clients pairs entry i with version i, and the key-exchange
// test reads entry 2 by index.
constexpr KnownProfile kKnownProfiles[]{
    {"orvane12", "Orvane12", "1f0a6b4c2d3e4f5061728394a5b6c7d8"},
    {"orvane16", "Orvane16", "2e1b7c5d3e4f506172839405b6c7d8e9"},
    {"orvane20", "Orvane20", "3d2c8d6e4f5061728394a5b6c7d8e9fa"},
};

// Works on the request line alone. "...?username=orvane16&serverId=..." gives "orvane16", which
// selects the second entry.
ScriptedReply known_profile_reply(const std::string& line) {
    const auto at = line.find("username=");
    // 9 is the length of "username=". If no '&' follows, the count becomes very large and substr
    // stops at the end of the line; that text matches no entry.
    const auto name =
        at == std::string::npos ? std::string() : line.substr(at + 9, line.find('&', at) - at - 9);
    for (const auto& p : kKnownProfiles) {
        if (name == p.login) {
            return {200, std::string(R"({"id":")") + p.id + R"(","name":")" + p.name +
                             R"(","properties":[{"name":"textures","value":"RGl6RXJheg==",)"
                             R"("signature":"T3J2YW5l"}]})"};
        }
    }
    // An unknown name gets the empty 204, which the server treats as a failed session check.
    return {204, ""};
}

// All three versions log in to one server and one service, so a state left behind by one login
// would show in the next. Each uses a name of its own.
TEST_F(LoginLive, NewerClientsLogInOnlineAndJoin) {
    StandInSessionService service{StandInSessionService::Script(&known_profile_reply)};
    auto verifier = std::make_shared<auth::MojangSessionVerifier>(
        auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
    start(english(true), verifier);
    const std::vector<std::string> versions{"1.12.2", "1.16.5", "1.20.4"};
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const auto& profile = kKnownProfiles[i];
        const auto out = login(profile.login, versions[i], false, "", true);
        ASSERT_TRUE(out.contains("success")) << versions[i] << " " << out.dump();
        EXPECT_EQ(out["encrypted"], true) << versions[i];
        EXPECT_EQ(out["success"]["username"], profile.name) << versions[i];
        // Parsed and printed again to turn the undashed table entry into the dashed text that the
        // client reports.
        const auto id = *common::Uuid::parse(profile.id);
        EXPECT_EQ(out["success"]["uuid"], id.to_string()) << versions[i];
        // The service's skin reaches the client with its own tab-list entry.
        ASSERT_EQ(out.value("properties", nlohmann::json::array()).size(), 1u)
            << versions[i] << " " << out.dump();
        EXPECT_EQ(out["properties"][0]["value"], "RGl6RXJheg==") << versions[i];
        EXPECT_EQ(out["properties"][0]["signature"], "T3J2YW5l") << versions[i];
        const auto reqs = service.requests();
        // The service keeps its list across the loop, so the count grows 1, 2, 3. A login that
        // asked twice would be caught here.
        ASSERT_EQ(reqs.size(), i + 1) << versions[i];
        // The server asked with the hash this client computed from its own exchange.
        EXPECT_EQ(
            reqs[i],
            "GET /session/minecraft/hasJoined?username=" + std::string(profile.login) +
                "&serverId=" + auth::percent_encode_query_value(out["hash"].get<std::string>()) +
                " HTTP/1.1")
            << versions[i];
    }
}

// The newest clients: the key exchange, then each direction encrypted on its own.
namespace sc = protocol::multiversion::session_crypto;

// Any fixed bytes serve as the exchange's constant between the two test ends.
sc::SaltSuffix test_salt_suffix() {
    sc::SaltSuffix s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(0xD0 + i);
    return s;
}

// What one run of key_exchange_login() saw. A field stays empty when the login did not get that
// far, so an empty `name` means that no login success arrived.
struct ExchangeOutcome {
    std::string disconnect;  // the refusal's JSON text, if one came
    std::string name;        // from the login success
    // Undashed, so that it can be compared with the ids in kKnownProfiles directly.
    std::string uuid;
    std::string auth_code;  // what the client's end computed
    // The flag from the server's key request. It also goes into the key derivation, so it has to
    // be passed on as received.
    bool authenticated = false;
    std::string brand;  // the first configuration packet after the encrypted acknowledgement
};

// How the client answers the key request: correctly, with one bit of the digest flipped, or with
// its public key one byte short.
enum class Answer { Good, WrongDigest, ShortKey };

// Plays the client's side in order: handshake, login start, key request, key response, switch to
// encryption, login success, acknowledgement. A refusal is a normal result and lands in
// `disconnect`; an unexpected packet is reported with ADD_FAILURE and ends the run early, since
// the ASSERT macros cannot be used in a function that returns a value.
ExchangeOutcome key_exchange_login(std::uint16_t port, const std::string& name, Answer answer) {
    using auth::testing::FieldReader;
    using auth::testing::put_string;
    using auth::testing::put_varint;
    ExchangeOutcome out;
    auth::testing::KeyExchangeClient c(port);
    EXPECT_TRUE(c.connected());
    std::vector<std::uint8_t> hello;
    put_varint(hello, 778);
    put_string(hello, "127.0.0.1");
    // The port goes out high byte first: 25565 is 0x63DD and becomes 0x63 0xDD.
    hello.push_back(static_cast<std::uint8_t>(port >> 8));
    hello.push_back(static_cast<std::uint8_t>(port));
    // The next state asked for; 2 leads to login.
    put_varint(hello, 2);
    c.send(0, hello);
    std::vector<std::uint8_t> start;
    put_string(start, name);
    start.resize(start.size() + 16, 0x11);  // the client's own UUID
    c.send(0, start);

    const auto request = c.read();
    if (!request || request->first != 1) {
        ADD_FAILURE() << "no key request";
        return out;
    }
    FieldReader r{request->second};
    const std::int64_t challenge = r.i64();
    const std::string server_name = r.string();
    const auto server_spki = r.byte_array();
    // take() returns an empty vector at the end of the payload, so a missing flag reads as false
    // and the check below reports it.
    out.authenticated = r.take(1) == std::vector<std::uint8_t>{1};
    // Both halves are needed: `ok` catches a payload that is too short, and the cursor catches one
    // with bytes left over.
    EXPECT_TRUE(r.ok && r.at == request->second.size());
    EXPECT_EQ(server_name, "server");

    // A fixed private key, so that each run uses the same client key pair. The bytes run 3, 10, 17
    // and so on up to 220, which still fits in a byte.
    sc::Bytes32 secret{};
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto pair = sc::X25519KeyPair::from_private_bytes(secret);
    // The challenge, the server's key and the flag go in as they were read, along with the name
    // and the protocol number sent earlier. Changing one of them on this side alone would leave
    // the two ends with different digests.
    auto keys = sc::SessionKeys::derive(true, pair, name, server_spki, "server",
                                        {778, challenge, out.authenticated}, test_salt_suffix());
    if (!keys) {
        ADD_FAILURE() << keys.error().to_string();
        return out;
    }
    // Taken before the answer is sent, so the outcome carries the code even when the server
    // refuses.
    out.auth_code = keys->compute_keys_authentication_digest();
    std::vector<std::uint8_t> response;
    // An X25519 public key in SubjectPublicKeyInfo form is 44 bytes long: a 12-byte header and the
    // 32-byte key.
    const std::size_t key_size = answer == Answer::ShortKey ? 43 : 44;
    // The prefix states the shortened length too. The packet therefore still parses, and it is the
    // key check that refuses it, with "len=43" in its text.
    put_varint(response, static_cast<std::int32_t>(key_size));
    response.insert(response.end(), pair.public_spki().begin(),
                    pair.public_spki().begin() + static_cast<std::ptrdiff_t>(key_size));
    sc::Bytes32 digest = keys->compute_integrity_digest();
    // One flipped bit is enough to make the digest differ, while its length and the rest of the
    // packet stay valid.
    if (answer == Answer::WrongDigest) digest[31] ^= 1;
    response.insert(response.end(), digest.begin(), digest.end());
    c.send(1, response);

    // A refusal at this point arrives unencrypted, and no key is set yet, so read() can take
    // either answer.
    auto next = c.read();
    if (next && next->first == 0) {
        out.disconnect = FieldReader{next->second}.string();
        return out;
    }
    if (!next || next->first != 6 || next->second != std::vector<std::uint8_t>{1}) {
        ADD_FAILURE() << "no apply-options packet";
        return out;
    }
    const sc::IvPair ivs = keys->derive_iv_pair();
    // Must come before the next read, because what the server sends after its apply-options packet
    // is encrypted. read() stopped exactly at the end of that packet, so no encrypted byte has
    // been taken as plain. The a_to_b stream is this client's inbound side and b_to_a its outbound
    // side.
    c.key_inbound(keys->stream_a_to_b.data(), ivs.a_to_b_iv.data());
    c.send(5, {});  // unencrypted: the server keys its inbound side after reading it
    c.key_outbound(keys->stream_b_to_a.data(), ivs.b_to_a_iv.data());

    // Runs until a login success, a refusal or the end of the stream; packets with other ids are
    // skipped.
    for (;;) {
        auto p = c.read();
        if (!p) {
            ADD_FAILURE() << "the encrypted login ended early";
            return out;
        }
        if (p->first == 0) {
            out.disconnect = FieldReader{p->second}.string();
            return out;
        }
        if (p->first != 2) continue;
        FieldReader success{p->second};
        const auto id = success.take(16);
        out.name = success.string();
        // take() gives an empty vector for a payload that is too short, and `uuid` then stays
        // empty.
        if (id.size() == 16) {
            common::Uuid u;
            std::copy(id.begin(), id.end(), u.bytes.begin());
            out.uuid = u.to_simple();
        }
        break;
    }
    // The acknowledgement goes out encrypted; the server's answer proves it read it.
    c.send(3, {});
    // The two strings are read in order, first the channel and then the brand. If another packet
    // comes first, `brand` stays empty and the caller's comparison fails.
    if (auto brand = c.read(); brand) {
        FieldReader b{brand->second};
        if (b.string() == "minecraft:brand") out.brand = b.string();
    }
    return out;
}

TEST_F(LoginLive, KeyExchangeLoginOfTheNewestClients) {
    StandInSessionService service{StandInSessionService::Script(&known_profile_reply)};
    auto verifier = std::make_shared<auth::MojangSessionVerifier>(
        auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
    auto cfg = english(true);
    // KeyExchangeClient reads frames without a compression header, so compression has to be off
    // for the whole login.
    cfg.network.compression_threshold = -1;
    start(cfg, verifier);
    // Both settings belong to the running server, so they follow start(), and they must be in
    // place before the first login. 778 is the protocol number the client announces, and the
    // suffix must equal the one it derives its keys with.
    server().playable_protocol.store(778);
    server().key_exchange_salt_suffix = test_salt_suffix();

    const auto good = key_exchange_login(live_.port(), "orvane20", Answer::Good);
    EXPECT_EQ(good.disconnect, "") << good.disconnect;
    EXPECT_TRUE(good.authenticated);
    EXPECT_EQ(good.name, "Orvane20");
    EXPECT_EQ(good.uuid, kKnownProfiles[2].id);
    EXPECT_EQ(good.brand, "Orvane 1.8.9-26.4.1");
    ASSERT_EQ(good.auth_code.size(), 40u);
    // The session check was asked with the exchange's code, which both ends computed alike.
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0], "GET /session/minecraft/hasJoined?username=orvane20&serverId=" +
                           good.auth_code + " HTTP/1.1");

    struct Case {
        Answer answer;
        const char* text;
    };
    // The short key is expected to fail with the parser's own message, so a change to that wording
    // shows up here.
    const std::vector<Case> refusals{
        {Answer::WrongDigest, "Encryption integrity signature mismatch."},
        {Answer::ShortKey,
         "Key exchange failed: invalid frame: invalid X.509 X25519 SubjectPublicKeyInfo (len=43)"},
    };
    for (const auto& c : refusals) {
        // The service knows "orvane16", so a session check would have succeeded. The request count
        // below can therefore show that none was made.
        const auto out = key_exchange_login(live_.port(), "orvane16", c.answer);
        EXPECT_NE(out.disconnect.find(c.text), std::string::npos) << out.disconnect;
        // An empty name means that no login success followed the failed exchange.
        EXPECT_EQ(out.name, "");
    }
    // No session check for an exchange that failed.
    EXPECT_EQ(service.requests().size(), 1u);
}

// Each row is one way for the session check to fail, and all must end in the same refusal text.
// The 500 row carries a valid profile, so its status alone has to cause the refusal. The oversized
// row is valid JSON followed by 65537 spaces, so there it is the size alone.
TEST_F(LoginLive, FailingServiceRefusesWithItsText) {
    struct Case {
        const char* what;
        ScriptedReply reply;
    };
    const std::vector<Case> cases{
        {"no content", {204, ""}},
        {"not found", {404, "{}"}},
        {"server error", {500, std::string(kProfile)}},
        {"bad JSON", {200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":)"}},
        {"JSON without a name", {200, R"({"id":"069a79f444e94726a5befca90e38aaf5"})"}},
        {"oversized body", {200, std::string(kProfile) + std::string(65537, ' ')}},
        {"broken transfer", {200, std::string(kProfile), {}, 100}},
        // Slower than the verifier's own request time-out, faster than the login's bound.
        {"time-out", {200, std::string(kProfile), std::chrono::milliseconds(9000)}},
    };
    for (const auto& c : cases) {
        // New for each row, so that the request count checked below belongs to this row only.
        StandInSessionService service(c.reply);
        auto verifier = std::make_shared<auth::MojangSessionVerifier>(
            auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
        start(english(true), verifier);
        const auto out = login("Notch");
        // The checks in this loop are EXPECTs, so a failing row still reaches stop() and the
        // remaining rows run.
        EXPECT_FALSE(out.contains("success")) << c.what << " " << out.dump();
        EXPECT_NE(out.value("disconnect", "")
                      .find("Failed to verify your Minecraft session. Please restart your client "
                            "and try again."),
                  std::string::npos)
            << c.what << " " << out.dump();
        // Exactly one request: a failed check is not tried again.
        EXPECT_EQ(service.requests().size(), 1u) << c.what;
        // Stops the server while the service it asks still exists, and before the next row starts
        // another.
        stop();
    }
}

// A verifier that never answers within the login's fixed ten seconds.
class SilentVerifier final : public auth::SessionVerifier {
public:
    // Has to be true, so that the login takes the online path and reaches verify_session().
    bool should_authenticate() const override { return true; }
    asio::awaitable<common::Result<types::GameProfile>> verify_session(
        std::string, std::string, std::optional<common::IpAddress>) const override {
        // Twelve seconds is longer than the login's ten, so the server gives up first. The wait is
        // a timer on the coroutine's own executor and does not block the thread that runs the
        // login.
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::seconds(12));
        std::error_code ec;
        // A cancelled timer is reported through `ec` instead of being thrown out of the coroutine.
        co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return common::fail("late");
    }
};

TEST_F(LoginLive, SessionCheckIsBoundedToTenSeconds) {
    start(english(true), std::make_shared<SilentVerifier>());
    const auto t0 = std::chrono::steady_clock::now();
    const auto out = login("Notch");
    const auto took = std::chrono::steady_clock::now() - t0;
    // The text is what proves the bound. An answer that came after the verifier's twelve seconds
    // would also pass the time limits below.
    EXPECT_NE(out.value("disconnect", "")
                  .find("Session verification timed out. Please try again shortly."),
              std::string::npos)
        << out.dump();
    // The client's own start-up is inside the measurement, and it is slow on a busy machine.
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(20));
}

// The semaphore has no permits, so the login can never get its turn and has to be refused once its
// wait runs out.
TEST_F(LoginLive, FullAuthenticationQueueRefusesAfterItsWait) {
    auto cfg = english(true);
    cfg.network.handshake_timeout_secs = 1;  // encryption step 2 s
    start(cfg, std::make_shared<SilentVerifier>());
    // Replaced after start(), because the queue belongs to the running server, and before the
    // login that is to wait on it.
    server().auth_queue = async::Semaphore::create(0);
    const auto t0 = std::chrono::steady_clock::now();
    // The refusal comes before the server knows the shared secret, so it is unencrypted.
    const auto out = login("Notch", "1.8.9", true);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_NE(
        out.value("disconnect", "").find("Authentication queue is busy. Please try again shortly."),
        std::string::npos)
        << out.dump();
    // The wait is two seconds; the lower limit leaves 200 ms for timing differences. The upper
    // limit lies under the ten seconds of the session check, so a login that got past the queue
    // would miss it.
    EXPECT_GE(took, std::chrono::milliseconds(1800));
    EXPECT_LT(took, std::chrono::seconds(8));
}

// The first login checks the UUID derived from the name, as no service is asked. The listener is
// added only afterwards, so it does not touch Player1.
TEST_F(LoginLive, OfflineLoginAndPreLoginRename) {
    start(english(false));
    auto out = login("Player1", "1.8.9", false, "", true);
    ASSERT_TRUE(out.contains("success")) << out.dump();
    EXPECT_EQ(out.value("encrypted", false), false);
    EXPECT_EQ(out["success"]["uuid"], types::offline_uuid("Player1").to_string());

    // A listener that renames the player to something the name rule refuses.
    server().event_bus->register_listener<plugin::PlayerPreLoginEvent>(
        "test", plugin::EventPriority::Normal,
        [](plugin::PlayerPreLoginEvent& e) { e.name = "bad-name"; });
    // "Player2" is a valid name in itself, so the refusal shows that the name rule is applied to
    // what the listener leaves behind.
    out = login("Player2");
    EXPECT_FALSE(out.contains("success")) << out.dump();
    EXPECT_NE(out.value("disconnect", "").find("Invalid username"), std::string::npos)
        << out.dump();
}

// What a proxy writes into the handshake: host, client address, UUID, properties.
constexpr std::string_view kForwarded =
    R"(play.example.net|203.0.113.9|069a79f444e94726a5befca90e38aaf5|[{"name":"textures","value":"dGV4","signature":"c2ln"}])";

// The UUID and the skin come from the forwarded handshake, while the username stays the one the
// client sent.
TEST_F(LoginLive, BungeeCordForwardedIdentityFromTrustedProxy) {
    auto cfg = english(false);
    cfg.bungeecord.enabled = true;  // 127.0.0.1 is trusted by default
    start(cfg);
    const auto out = login("Proxied", "1.8.9", false, std::string(kForwarded), true);
    ASSERT_TRUE(out.contains("success")) << out.dump();
    EXPECT_EQ(out["success"]["uuid"], "069a79f4-44e9-4726-a5be-fca90e38aaf5");
    EXPECT_EQ(out["success"]["username"], "Proxied");
    // Checked before indexing, because a const JSON object must not be indexed with a key it
    // lacks.
    ASSERT_TRUE(out.contains("properties")) << out.dump();
    ASSERT_EQ(out["properties"].size(), 1u) << out.dump();
    EXPECT_EQ(out["properties"][0]["name"], "textures");
    EXPECT_EQ(out["properties"][0]["value"], "dGV4");
    EXPECT_EQ(out["properties"][0]["signature"], "c2ln");
}

TEST_F(LoginLive, BungeeCordForwardedHandshakeFromUntrustedAddressRefused) {
    auto cfg = english(false);
    cfg.bungeecord.enabled = true;
    cfg.bungeecord.trusted_proxies = {"10.0.0.1/32"};
    start(cfg);
    const auto out = login("Proxied", "1.8.9", false, std::string(kForwarded));
    EXPECT_FALSE(out.contains("success")) << out.dump();
    EXPECT_NE(out.value("disconnect", "")
                  .find("Direct connections are not allowed. Please join through the "
                        "BungeeCord / Waterfall proxy!"),
              std::string::npos)
        << out.dump();
}

// Runs one server per row, with `configure` applied to a fresh config, so a setting from one row
// does not reach the next.
TEST_F(LoginLive, RefusalsReachTheClientWithTheirTexts) {
    struct Case {
        const char* what;
        std::function<void(ServerConfig&)> configure;
        std::string name;
        std::string version;
        std::string text;
    };
    // The version rows test both ends of the range: 770 is one above the configured limit of 769,
    // and protocol 5 lies below the lowest, 47. With max_players at 0 the server counts as full
    // with nobody on it.
    const std::vector<Case> cases{
        {"bad name", [](ServerConfig&) {}, "bad-name", "1.8.9",
         "Invalid username (must be 1-16 alphanumeric or underscore characters)."},
        {"server full", [](ServerConfig& c) { c.network.max_players = 0; }, "Player1", "1.8.9",
         "The server is full (0 / 0)!"},
        {"banned", [](ServerConfig&) {}, "Banned1", "1.8.9", "You are banned: testing"},
        {"unsupported version", [](ServerConfig& c) { c.multiversion.enabled = false; }, "Player1",
         "1.12.2",
         "Unsupported client version (protocol 340). This server only supports Minecraft 1.8.9 "
         "(protocol 47)."},
        {"version above the allowed range",
         [](ServerConfig& c) { c.multiversion.max_protocol = 769; }, "Player1", "1.21.5",
         "Unsupported client version (protocol 770). Supported versions: Minecraft 1.8.9 - "
         "1.21.4 (protocol 47..=769)."},
        {"unsupported old version", [](ServerConfig&) {}, "Player1", "1.7",
         "Unsupported client version (protocol 5). Supported versions: Minecraft 1.8.9 - 26.1.2 "
         "(protocol 47..=775)."},
    };
    for (const auto& c : cases) {
        auto cfg = english(false);
        c.configure(cfg);
        start(cfg);
        // Added in each row, but it concerns only the one that logs in as "Banned1". The ban is
        // stored under the offline UUID, the same one an offline login with that name receives. It
        // follows start() because the list belongs to the running server.
        server().ban_list->ban_player(types::offline_uuid("Banned1"), "Banned1",
                                      "§cYou are banned: testing", "test");
        const auto out = login(c.name, c.version);
        EXPECT_FALSE(out.contains("success")) << c.what << " " << out.dump();
        // Searches inside the message instead of comparing it whole, so the colour code in front
        // of the ban reason does not matter.
        EXPECT_NE(out.value("disconnect", "").find(c.text), std::string::npos)
            << c.what << " " << out.dump();
        stop();
    }
}

// The first client runs alongside the test and must have spawned before the second one tries.
// Otherwise the name would not be taken yet and the second login could succeed.
TEST_F(LoginLive, SecondLoginOfAnOnlineNameRefused) {
    start(english(false));
    auto first = live_.run_peer(
        {.script = "player-bot.js", .args = {"walk", "Twin", "60"}, .clients = {"Twin"}});
    ASSERT_TRUE(live_.wait_for_spawn(first, "Twin"));
    // ASSERT, since the refusal below means nothing unless exactly the first player is online.
    ASSERT_EQ(server().online_player_count(), 1u);
    // Names compare without regard to letter case.
    const auto out = login("twin");
    EXPECT_FALSE(out.contains("success")) << out.dump();
    EXPECT_NE(out.value("disconnect", "").find("You are already logged in on this server."),
              std::string::npos)
        << out.dump();
    // The first client is told to stop only now, because its presence is what causes the refusal.
    first.tell("stop");
    first.finish();
}

}  // namespace
}  // namespace orvane::server
