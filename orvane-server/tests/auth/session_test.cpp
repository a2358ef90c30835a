// Session verification: the server-id hash, query building, the reply rules
// and the whole hasJoined exchange against a stand-in service on loopback.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

#include "orvane/server/auth/session.hpp"
#include "stand_in.hpp"

namespace orvane::server::auth {
namespace {

using testing::ScriptedReply;
using testing::StandInSessionService;
using types::ServerLanguage;

// Covers session verification from its small text rules up to whole exchanges. run_task drives one
// coroutine on its own io_context until it finishes, then returns its result or rethrows its
// exception, so the tests can stay synchronous. The hasJoined tests start a local service with a
// scripted reply, point a verifier at it and compare the profile or the error text; the reply
// rules are also run directly, without a connection. The signature tests make their own RSA keys
// and put one in place of the certificate keys, which lets them sign data the verifier should
// accept.
template <class T>
T run_task(asio::awaitable<T> task) {
    asio::io_context io;
    auto fut = asio::co_spawn(io, std::move(task), asio::use_future);
    io.run();
    return fut.get();
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ServerHash, KnownAnswers) {
    struct Case {
        std::string_view id;
        std::string_view hash;
    };
    // The SHA-1 digest is read as a signed 160-bit number and printed in hex without leading
    // zeros. For abc it starts with a9993e36, so the top bit is set and the negated value appears,
    // -5666c1c9 and so on. For ac a leading zero is dropped, leaving 39 digits that begin with c
    // but are still positive, so the sign must come from the digest and not from the printed text.
    const Case cases[] = {
        {"Notch", "4ed1f46bbe04bc756bcb17c0c7ce3e4632f06a48"},
        {"jeb_", "-7c9d5b0044c130109a5d7b5fb5c317c02b4e28c1"},
        {"simon", "88e16a1019277b15d58faf0541e11910eb756f6"},
        {"abc", "-5666c1c9b8f97e9545c1da8e87af3d93632f2763"},
        {"d", "3c363836cf4e16666669a25da280a1865c2d2874"},
        {"ac", "c11d463c749db5838e2c0e489bf869d531e5403"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mojang_server_hash(bytes_of(c.id), {}, {}), c.hash) << c.id;
}

TEST(ServerHash, PartsAreOneStream) {
    EXPECT_EQ(mojang_server_hash(bytes_of("a"), bytes_of("b"), bytes_of("c")),
              mojang_server_hash(bytes_of("abc"), {}, {}));
    EXPECT_EQ(mojang_server_hash({}, bytes_of("ab"), bytes_of("c")),
              mojang_server_hash(bytes_of("abc"), {}, {}));
}

TEST(PercentEncode, Table) {
    EXPECT_EQ(percent_encode_query_value("a b"), "a%20b");
    // Encoding works byte by byte, so one UTF-8 character gives two escapes, in capital hex.
    EXPECT_EQ(percent_encode_query_value("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percent_encode_query_value("Az09-._~"), "Az09-._~");
    EXPECT_EQ(percent_encode_query_value("2001:db8::1"), "2001%3Adb8%3A%3A1");
    // Escaping & and = keeps a value from starting another parameter, while the minus of a
    // negative hash stays as it is.
    EXPECT_EQ(percent_encode_query_value("-1f&x=y"), "-1f%26x%3Dy");
}

TEST(Base64Decode, Table) {
    struct Case {
        std::string_view text;
        std::string_view bytes;  // when it decodes
        std::string_view error;  // when it does not
    };
    // White space is dropped before the length is counted, so the spaced-out row still decodes. In
    // TR== the characters stand for 19 and 17, bits 010011 and 010001: the first eight are M and
    // the last four, 0001, are ignored. T=== has four characters but is a length error, since one
    // data character holds only six bits.
    const Case cases[] = {
        {"", "", ""},
        {"TWFu", "Man", ""},
        {"TWE=", "Ma", ""},
        {"TQ==", "M", ""},
        {" T W\tE\n=\r", "Ma", ""},
        {"TR==", "M", ""},  // unused low bits ignored
        {"TWE", "", "invalid base64 length"},
        {"TQ", "", "invalid base64 length"},
        {"T===", "", "invalid base64 length"},
        {"TQ=a", "", "invalid base64 padding"},
        {"TQ==TWFu", "", "invalid base64 padding"},
        {"TW-u", "", "invalid base64 character"},
    };
    for (const auto& c : cases) {
        auto r = base64_decode(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
            EXPECT_EQ(std::string(r->begin(), r->end()), c.bytes) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

TEST(HasJoinedQuery, SeparatorAndIpParameter) {
    const auto ip = [](std::string_view s) { return common::IpAddress::parse(s); };
    struct Case {
        std::string_view endpoint;
        bool prevent;
        std::optional<common::IpAddress> ip;
        std::string_view url;
    };
    const Case cases[] = {
        {"http://h/hasJoined", false, ip("203.0.113.7"),
         "http://h/hasJoined?username=Bob&serverId=-1a"},
        {"http://h/x?a=1", false, std::nullopt, "http://h/x?a=1&username=Bob&serverId=-1a"},
        {"http://h/hasJoined", true, ip("::ffff:203.0.113.7"),
         "http://h/hasJoined?username=Bob&serverId=-1a&ip=203.0.113.7"},
        {"http://h/hasJoined", true, ip("2001:db8::1"),
         "http://h/hasJoined?username=Bob&serverId=-1a&ip=2001%3Adb8%3A%3A1"},
        {"http://h/hasJoined", true, ip("0.0.0.0"), "http://h/hasJoined?username=Bob&serverId=-1a"},
        {"http://h/hasJoined", true, ip("::"), "http://h/hasJoined?username=Bob&serverId=-1a"},
        {"http://h/hasJoined", true, std::nullopt, "http://h/hasJoined?username=Bob&serverId=-1a"},
    };
    for (const auto& c : cases) {
        auto v = MojangSessionVerifier::with_endpoint(std::string(c.endpoint), c.prevent);
        EXPECT_EQ(v.has_joined_query("Bob", "-1a", c.ip), c.url);
    }
}

TEST(MojangVerifier, Construction) {
    types::config::NetworkConfig net;
    // A setting of blanks alone counts as unset and leads to the default address; around a real
    // one, blanks and tabs are trimmed.
    net.session_server_url = "   ";
    auto v = MojangSessionVerifier::from_network_config(net);
    EXPECT_EQ(v.has_joined_url(), kDefaultHasJoinedUrl);
    EXPECT_EQ(v.language(), ServerLanguage::Zh);
    net.session_server_url = "  http://127.0.0.1:1/hasJoined \t";
    net.prevent_proxy_connections = true;
    v = MojangSessionVerifier::from_network_config(net);
    EXPECT_EQ(v.has_joined_url(), "http://127.0.0.1:1/hasJoined");
    EXPECT_TRUE(v.prevent_proxy_connections());
    EXPECT_TRUE(v.should_authenticate());
    EXPECT_GE(v.certificate_keys_count(), 1u);

    types::config::ServerConfig cfg;
    cfg.language = ServerLanguage::En;
    EXPECT_EQ(MojangSessionVerifier::from_config(cfg).language(), ServerLanguage::En);
    EXPECT_EQ(MojangSessionVerifier::create().has_joined_url(), kDefaultHasJoinedUrl);

    const std::string dbg = v.debug_string();
    EXPECT_NE(dbg.find("MojangSessionVerifier"), std::string::npos);
    EXPECT_NE(dbg.find("certificate_keys_count: "), std::string::npos);
    // MII is how the base64 of a DER-encoded RSA key of this size begins, so its absence shows
    // that the debug text does not print the keys.
    EXPECT_EQ(dbg.find("MII"), std::string::npos);
}

TEST(OtherVerifiers, OfflineAndUnconfigured) {
    OfflineSessionVerifier offline;
    EXPECT_FALSE(offline.should_authenticate());
    auto p = run_task(offline.verify_session("Player1", "x", std::nullopt));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->name, "Player1");
    EXPECT_EQ(p->id, types::offline_uuid("Player1"));
    EXPECT_NE(p->id, types::offline_uuid("player1"));
    EXPECT_TRUE(p->properties.empty());

    // Asks for authentication and then refuses the session, so a server with no verifier set up
    // does not behave like an offline one.
    UnconfiguredOnlineSessionVerifier none;
    EXPECT_TRUE(none.should_authenticate());
    auto e = run_task(none.verify_session("Player1", "x", std::nullopt));
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().message(), kUnconfiguredOnlineText);

    ProfilePublicKey key{1, {1, 2, 3}, {4, 5}};
    EXPECT_FALSE(offline.verify_profile_public_key(761, common::Uuid{}, key));
    EXPECT_FALSE(none.verify_profile_public_key(761, common::Uuid{}, key));
}

// The compiler joins the two raw strings into one JSON text. The id has no hyphens, the second
// property has no signature, and its unknown member must be ignored.
constexpr std::string_view kGoodBody =
    R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","properties":[)"
    R"({"name":"textures","value":"dGV4","signature":"c2ln"},{"name":"extra","value":"v","more":1}]})";

// Each failing reply of the service and the text the login receives.
TEST(HasJoined, RepliesAgainstStandIn) {
    // The message is compared as a prefix, because a text may go on with details, as the one for
    // the bad UUID does after its colon.
    struct Case {
        std::string_view label;
        ScriptedReply reply;
        ServerLanguage lang;
        std::string_view message;  // empty: success
    };
    const std::string big(kMaxSessionBody + 1, ' ');
    // JSON allows trailing blanks, so padding the good body gives a valid reply of exactly the
    // limit, which must pass, while big is one byte over and must fail for its size.
    std::string exact = std::string(kGoodBody);
    exact.resize(kMaxSessionBody, ' ');
    // A 204 has its own text, while 403, 500 and 302 are reported by number. No-tch also differs
    // from the login name, yet the invalid-name text is expected, so the format is checked before
    // the match.
    const Case cases[] = {
        {"ok", {200, std::string(kGoodBody)}, ServerLanguage::En, ""},
        {"exactly 65536", {200, exact}, ServerLanguage::En, ""},
        {"204",
         {204, ""},
         ServerLanguage::En,
         "Failed to verify Mojang session (please log in with a valid Minecraft account)"},
        {"204 zh",
         {204, ""},
         ServerLanguage::Zh,
         "未通过 Mojang 正版会话校验（请确认使用正版账号登录）"},
        {"403",
         {403, "{}"},
         ServerLanguage::En,
         "Mojang session server returned unexpected HTTP status 403"},
        {"500", {500, "oops"}, ServerLanguage::Zh, "Mojang 会话服务器返回异常状态码 HTTP 500"},
        {"302",
         {302, ""},
         ServerLanguage::En,
         "Mojang session server returned unexpected HTTP status 302"},
        {"empty 200",
         {200, ""},
         ServerLanguage::En,
         "Failed to parse Mojang session response JSON"},
        {"bad json",
         {200, "{\"id\":"},
         ServerLanguage::En,
         "Failed to parse Mojang session response JSON"},
        {"missing name",
         {200, R"({"id":"069a79f444e94726a5befca90e38aaf5"})"},
         ServerLanguage::En,
         "Failed to parse Mojang session response JSON"},
        {"oversized", {200, big}, ServerLanguage::En, "Mojang session response body is too large"},
        {"broken transfer",
         {200, "{\"id\"", {}, 100},
         ServerLanguage::En,
         "Failed to read Mojang session response"},
        {"bad uuid",
         {200, R"({"id":"nope","name":"Notch"})"},
         ServerLanguage::En,
         "Mojang returned an invalid player UUID: "},
        {"bad name",
         {200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"No-tch"})"},
         ServerLanguage::En,
         "Mojang returned an invalid player username"},
        {"other name",
         {200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch2"})"},
         ServerLanguage::En,
         "Mojang returned a username that does not match the login request"},
    };
    for (const auto& c : cases) {
        StandInSessionService service(c.reply);
        auto v = MojangSessionVerifier::with_endpoint(service.has_joined_url(), false);
        v.set_language(c.lang);
        auto r = run_task(v.verify_session("notch", "-abc", std::nullopt));
        if (c.message.empty()) {
            ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error().full();
            // The login said notch: the match ignores case, and the profile keeps the spelling of
            // the service.
            EXPECT_EQ(r->name, "Notch") << c.label;
            EXPECT_EQ(r->id.to_string(), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
            ASSERT_EQ(r->properties.size(), 2u);
            EXPECT_EQ(r->properties[0], (types::ProfileProperty{"textures", "dGV4", "c2ln"}));
            EXPECT_EQ(r->properties[1], (types::ProfileProperty{"extra", "v", std::nullopt}));
        } else {
            ASSERT_FALSE(r.has_value()) << c.label;
            EXPECT_EQ(r.error().message().substr(0, c.message.size()), c.message) << c.label;
        }
        const auto reqs = service.requests();
        // Exactly one request per login, so a failed reply does not lead to a retry.
        ASSERT_EQ(reqs.size(), 1u) << c.label;
        EXPECT_EQ(reqs[0],
                  "GET /session/minecraft/hasJoined?username=notch&serverId=-abc HTTP/1.1");
        EXPECT_EQ(service.user_agents(), std::vector<std::string>{"Orvane/0.1.0"});
    }
}

TEST(HasJoined, JsonErrorIsTheCause) {
    StandInSessionService service({200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":5})"});
    auto v = MojangSessionVerifier::with_endpoint(service.has_joined_url(), false);
    v.set_language(ServerLanguage::En);
    auto r = run_task(v.verify_session("Notch", "1", std::nullopt));
    ASSERT_FALSE(r.has_value());
    // The outer entry is the general text and the second is the parser's reason, here that 5 is
    // not a string.
    ASSERT_EQ(r.error().chain().size(), 2u);
    EXPECT_NE(r.error().chain()[1].find("invalid type"), std::string::npos) << r.error().full();
}

TEST(HasJoined, UnreachableService) {
    std::uint16_t port;
    {
        // The service is destroyed at the end of this block and only its port number is kept, so
        // the connection should find nobody listening.
        StandInSessionService gone({200, ""});
        port = gone.port();
    }
    auto v = MojangSessionVerifier::with_endpoint(
        "http://127.0.0.1:" + std::to_string(port) + "/hasJoined", false);
    v.set_language(ServerLanguage::En);
    auto r = run_task(v.verify_session("Notch", "1", std::nullopt));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message().rfind("Could not reach Mojang session server: ", 0), 0u)
        << r.error().message();
}

TEST(HasJoined, SilentServiceTimesOut) {
    // The reply itself is good but comes after 9.5s, so only the verifier's own time limit can
    // make this fail. Finishing in under 9.4s shows that it gave up before the reply, and the
    // error is the one used for an unreachable service.
    StandInSessionService service({200, std::string(kGoodBody), std::chrono::milliseconds(9500)});
    auto v = MojangSessionVerifier::with_endpoint(service.has_joined_url(), false);
    v.set_language(ServerLanguage::En);
    const auto start = std::chrono::steady_clock::now();
    auto r = run_task(v.verify_session("Notch", "1", std::nullopt));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message().rfind("Could not reach Mojang session server: ", 0), 0u)
        << r.error().message();
    EXPECT_LT(took, std::chrono::milliseconds(9400));
}

TEST(HasJoinedReply, PropertiesOptionalAndIdForms) {
    // An id with hyphens is accepted as well, and an unknown member is skipped even with nested
    // values. Missing properties give an empty list.
    SessionHttpReply reply{
        200, "", R"({"name":"Bob","id":"069a79f4-44e9-4726-a5be-fca90e38aaf5","x":[1,{}]})"};
    auto r = evaluate_session_reply(reply, "bob", ServerLanguage::En);
    ASSERT_TRUE(r.has_value()) << r.error().full();
    EXPECT_TRUE(r->properties.empty());
    EXPECT_EQ(r->name, "Bob");

    // In order: a repeated member, a property without a value, properties that are not a list, a
    // top level that is not an object, and text after the end.
    const std::string_view bad[] = {
        R"({"id":"069a79f444e94726a5befca90e38aaf5","id":"069a79f444e94726a5befca90e38aaf5","name":"Bob"})",
        R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Bob","properties":[{"name":"t"}]})",
        R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Bob","properties":{}})",
        R"([])",
        R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Bob"} x)",
    };
    for (auto body : bad) {
        auto e = evaluate_session_reply({200, "", std::string(body)}, "bob", ServerLanguage::En);
        ASSERT_FALSE(e.has_value()) << body;
        EXPECT_EQ(e.error().message(), "Failed to parse Mojang session response JSON") << body;
    }
    // The name equals the login name, so the refusal comes from its 17 characters, one over
    // Minecraft's limit, and not from a mismatch.
    auto long_name = evaluate_session_reply(
        {200, "", R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"abcdefghijklmnopq"})"},
        "abcdefghijklmnopq", ServerLanguage::Zh);
    ASSERT_FALSE(long_name.has_value());
    EXPECT_EQ(long_name.error().message(), "Mojang 返回的玩家用户名格式无效");
}

// --- signatures ---

struct TestRsa {
    // Owned here and freed by the destructor, so a TestRsa stays a local that is not copied; a
    // copy would free the same key twice.
    EVP_PKEY* key = nullptr;
    explicit TestRsa(int bits) { key = EVP_RSA_gen(static_cast<unsigned>(bits)); }
    ~TestRsa() { EVP_PKEY_free(key); }
    std::vector<std::uint8_t> der() const {
        unsigned char* out = nullptr;
        const int n = i2d_PUBKEY(key, &out);
        std::vector<std::uint8_t> v(out, out + n);
        OPENSSL_free(out);
        return v;
    }
    std::vector<std::uint8_t> sign(const EVP_MD* md, std::span<const std::uint8_t> msg) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        EVP_DigestSignInit(ctx, &pctx, md, nullptr, key);
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
        std::size_t len = 0;
        // The first call, without a buffer, asks for the largest size; the second signs and sets
        // len to the real one.
        EVP_DigestSign(ctx, nullptr, &len, msg.data(), msg.size());
        std::vector<std::uint8_t> sig(len);
        EVP_DigestSign(ctx, sig.data(), &len, msg.data(), msg.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(len);
        return sig;
    }
};

TEST(Pkcs1Sha256, VerifiesOnlyTheSignedMessage) {
    TestRsa rsa(2048);
    const auto msg = bytes_of("token and salt");
    const auto sig = rsa.sign(EVP_sha256(), msg);
    const auto der = rsa.der();
    EXPECT_TRUE(verify_pkcs1v15_sha256_der(der, msg, sig));
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(der, bytes_of("token and salt!"), sig));
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(der, msg, {}));
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(der, msg, std::vector<std::uint8_t>(513, 1)));
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(std::vector<std::uint8_t>(601, 0x30), msg, sig));
    EXPECT_FALSE(verify_pkcs1v15_sha256_der({}, msg, sig));
    // SHA-1 signatures are not accepted here.
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(der, msg, rsa.sign(EVP_sha1(), msg)));

    TestRsa small(512);
    // The signature is genuine: 512 bits are 64 bytes, enough for the 62 that SHA-256 needs with
    // PKCS#1 v1.5 (11 of padding, 19 of prefix, 32 of digest). The refusal is therefore about the
    // key size.
    EXPECT_FALSE(verify_pkcs1v15_sha256_der(small.der(), msg, small.sign(EVP_sha256(), msg)));
}

TEST(ProfilePublicKeyCheck, SignedDataByProtocol) {
    TestRsa cert(2048);
    // Using a certificate key whose private half is at hand lets the test sign like the
    // certificate holder.
    auto cert_key = RsaVerifyKey::from_der(cert.der());
    ASSERT_TRUE(cert_key.has_value());
    auto v = MojangSessionVerifier::with_endpoint("http://127.0.0.1:1/", false)
                 .with_certificate_keys({*cert_key});

    TestRsa player(1024);
    ProfilePublicKey key;
    key.expires_at_ms = 1700000000123;
    key.key = player.der();
    auto uuid = common::Uuid::parse("069a79f4-44e9-4726-a5be-fca90e38aaf5");
    ASSERT_TRUE(uuid.has_value());

    // 760 and later: UUID bytes, expiry big-endian, key bytes.
    std::vector<std::uint8_t> data(uuid->bytes.begin(), uuid->bytes.end());
    // Writes the top byte first: 1700000000123 is 0x18BCFE5687B and becomes 00 00 01 8B CF E5 68
    // 7B.
    for (int s = 56; s >= 0; s -= 8)
        data.push_back(static_cast<std::uint8_t>(key.expires_at_ms >> s));
    data.insert(data.end(), key.key.begin(), key.key.end());
    key.signature = cert.sign(EVP_sha1(), data);
    EXPECT_TRUE(v.verify_profile_public_key(760, uuid, key));
    EXPECT_TRUE(v.verify_profile_public_key(761, uuid, key));
    // From 760 on the UUID is part of the signed data, so without it the key cannot be confirmed.
    // The same signature fails for 759, which signs another form.
    EXPECT_FALSE(v.verify_profile_public_key(761, std::nullopt, key));
    EXPECT_FALSE(v.verify_profile_public_key(759, uuid, key));
    EXPECT_FALSE(v.verify_profile_public_key(758, uuid, key));
    auto wrong = key;
    wrong.expires_at_ms += 1;
    EXPECT_FALSE(v.verify_profile_public_key(760, uuid, wrong));
    wrong = key;
    wrong.key.resize(601, 0);
    EXPECT_FALSE(v.verify_profile_public_key(760, uuid, wrong));
    wrong = key;
    wrong.signature.resize(513, 0);
    EXPECT_FALSE(v.verify_profile_public_key(760, uuid, wrong));

    // 759: expiry in decimal, then the key as PEM with 76-character lines.
    std::string pem = std::to_string(key.expires_at_ms) + "-----BEGIN RSA PUBLIC KEY-----\n";
    std::string b64;
    {
        // One extra byte for the closing zero that EVP_EncodeBlock writes, which is what lets out
        // be read as a C string.
        std::vector<unsigned char> out(4 * ((key.key.size() + 2) / 3) + 1);
        EVP_EncodeBlock(out.data(), key.key.data(), static_cast<int>(key.key.size()));
        b64 = reinterpret_cast<const char*>(out.data());
    }
    // The break goes before each piece but the first, and substr shortens the last: the 162 bytes
    // of a 1024-bit key give 216 characters, in lines of 76, 76 and 64. The breaks are signed too,
    // so they must match exactly.
    for (std::size_t i = 0; i < b64.size(); i += 76) pem += (i ? "\n" : "") + b64.substr(i, 76);
    pem += "\n-----END RSA PUBLIC KEY-----\n";
    ProfilePublicKey old = key;
    old.signature = cert.sign(EVP_sha1(), bytes_of(pem));
    // The UUID is not part of this form, so none is needed.
    EXPECT_TRUE(v.verify_profile_public_key(759, std::nullopt, old));
    EXPECT_FALSE(v.verify_profile_public_key(760, uuid, old));

    auto no_certs = MojangSessionVerifier::with_endpoint("http://127.0.0.1:1/", false)
                        .with_certificate_keys({});
    // An empty list means that no key is accepted; it does not bring back the built-in ones.
    EXPECT_FALSE(no_certs.verify_profile_public_key(760, uuid, key));
}

TEST(CertificateKeys, BuiltInKeysAre4096Bit) {
    const auto keys = default_mojang_certificate_keys();
    // Without this the loop would pass on an empty list.
    ASSERT_FALSE(keys.empty());
    for (const auto& k : keys) EXPECT_EQ(k.bits(), 4096);
}

}  // namespace
}  // namespace orvane::server::auth
