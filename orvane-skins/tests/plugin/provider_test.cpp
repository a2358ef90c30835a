// The skin provider: scripted service answers through a fake transport, and
// the real HTTPS client against the loopback stand-in.
#include <gtest/gtest.h>

#include <map>

#include "orvane/skins/provider.hpp"
#include "orvane/testkit/http_stand_in.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using namespace orvane::skins;
using common::http::HttpReply;
using K = JsonFetchOutcome::Kind;

// The plain form of an id, 32 hex digits without hyphens, which the session path below repeats;
// the malformed ids in the tests are made from it.
constexpr std::string_view kId = "0a0b0c0d00004000800000000000d12e";
const std::string kProfile = "/users/profiles/minecraft/DizEraz";
const std::string kSession =
    "/session/minecraft/profile/0a0b0c0d00004000800000000000d12e"
    "?unsigned=false";
const std::string kFallback = "/mojang/v2/user/DizEraz";

std::string profile_body(std::string_view id) {
    return R"({"id":")" + std::string(id) + R"("})";
}
// The first textures entry has no signature and must be passed over in favour of the second, whose
// value and signature lose their surrounding spaces.
const std::string kSigned =
    R"({"properties":[{"name":"textures","value":"unsigned"},)"
    R"({"name":"textures","value":" orvane-value ","signature":" orvane-sig "}]})";

// A fake transport: it answers from a table by path and notes each request in order.
struct Scripted {
    std::map<std::string, HttpReply> replies;
    std::vector<std::string> log;
    // The returned function points back at this object, so the object must stay in place and
    // outlive the provider that uses it.
    HttpGet get() {
        return [this](const std::string& url) {
            // Cuts off the 9 characters of the base address that config_with sets, so the table
            // and the log hold bare paths.
            const std::string path = url.substr(std::string_view("https://x").size());
            // Logged before the lookup, so a request that no test scripted shows up as well.
            log.push_back(path);
            auto it = replies.find(path);
            // An unscripted path answers 404, which reads as "no such skin" and not as a network
            // failure.
            return it == replies.end() ? HttpReply{404, "", "", false} : it->second;
        };
    }
};

// All three services share one base address; their paths differ, so the log still tells which of
// them was asked.
std::shared_ptr<SharedConfig> config_with(bool fallback) {
    SkinsConfig c;
    c.fallback_api_enabled = fallback;
    c.profile_api_url = c.session_api_url = c.fallback_api_url = "https://x";
    return std::make_shared<SharedConfig>(c);
}

// Retryable is for trouble that may pass, namely no HTTP answer at all (status 0), 429 and 503,
// while 403 is fatal and both 204 and 404 mean not found. A 200 becomes a body only if it arrived
// whole and within the limit.
TEST(SkinReply, StatusAndSizeDecideTheOutcome) {
    struct Case {
        HttpReply reply;
        K kind;
        std::string error;
    };
    // One byte over the limit of 65536; the last case has exactly 65536 bytes and still passes.
    const std::string big(max_response_body + 1, 'x');
    // The declared length is judged apart from the body: " +70000 " is read as 70000 despite the
    // spaces and the sign and is fatal although only "{}" arrived, while "seventy" is no number
    // and is ignored. A 200 with an error text is a body that broke off, and it is fatal with that
    // text.
    const std::vector<Case> cases = {
        {{0, "connection refused", "", false},
         K::Retryable,
         "皮肤接口网络请求失败: connection refused"},
        {{204, "", "", false}, K::NotFound, ""},
        {{404, "", "{}", false}, K::NotFound, ""},
        {{429, "", "", false}, K::Retryable, "远程皮肤接口返回异常状态码 HTTP 429"},
        {{503, "", "", false}, K::Retryable, "远程皮肤接口返回异常状态码 HTTP 503"},
        {{403, "", "", false}, K::Fatal, "远程皮肤接口返回 HTTP 403"},
        {{200, "", "{}", false, " +70000 "},
         K::Fatal,
         "皮肤接口响应体过大 (70000 字节 > 上限 65536 字节)"},
        {{200, "", "{}", false, "seventy"}, K::Body, ""},
        {{200, "", big, true}, K::Fatal, "皮肤接口响应体超过 65536 字节限制"},
        {{200, "connection reset", "{\"id\"", false, "100"}, K::Fatal, "connection reset"},
        {{200, "", std::string(max_response_body, ' '), false}, K::Body, ""},
    };
    for (const auto& c : cases) {
        const auto out = classify_reply(c.reply);
        EXPECT_EQ(out.kind, c.kind) << c.reply.status << " " << c.error;
        EXPECT_EQ(out.error, c.error);
    }
}

// The fallback is asked only after a retryable failure of the profile service and only when the
// config allows it. Not found, a fatal status and a malformed answer all end the fetch at once.
// The list of requested paths proves both the order and the absence of further requests.
TEST(SkinProvider, VendorAnswersAndWhenTheFallbackIsAsked) {
    // An error and a missing texture are different results: with error false and no texture, the
    // fetch succeeded and found no skin.
    struct Case {
        std::string what;
        std::map<std::string, HttpReply> replies;
        bool fallback_on;
        std::optional<std::string> texture;  // value, when found
        bool error;
        std::vector<std::string> asked;
    };
    // The fallback service nests the texture under "raw", unlike the session service with its list
    // of properties.
    const HttpReply fallback_ok{
        200, "", R"({"textures":{"raw":{"value":"fb-value","signature":"fb-sig"}}})", false};
    // The upper-case id works only because it is lowered before the session path is built; as
    // sent, it would hit an unscripted path and find nothing. Ids of 31 digits or with hyphens are
    // refused before any session request. An empty textures object from the fallback means no
    // skin, not a failure.
    const std::vector<Case> cases = {
        {"signed second textures",
         {{kProfile, {200, "", profile_body(kId), false}}, {kSession, {200, "", kSigned, false}}},
         true,
         "orvane-value",
         false,
         {kProfile, kSession}},
        {"upper-case id goes lower",
         {{kProfile, {200, "", profile_body("0A0B0C0D00004000800000000000D12E"), false}},
          {kSession, {200, "", kSigned, false}}},
         true,
         "orvane-value",
         false,
         {kProfile, kSession}},
        {"204: nothing, no fallback",
         {{kProfile, {204, "", "", false}}, {kFallback, fallback_ok}},
         true,
         std::nullopt,
         false,
         {kProfile}},
        {"403: fatal, no fallback",
         {{kProfile, {403, "", "", false}}, {kFallback, fallback_ok}},
         true,
         std::nullopt,
         true,
         {kProfile}},
        {"503 with fallback",
         {{kProfile, {503, "", "", false}}, {kFallback, fallback_ok}},
         true,
         "fb-value",
         false,
         {kProfile, kFallback}},
        {"503 without fallback",
         {{kProfile, {503, "", "", false}}, {kFallback, fallback_ok}},
         false,
         std::nullopt,
         true,
         {kProfile}},
        {"31-digit id",
         {{kProfile, {200, "", profile_body(kId.substr(1)), false}}},
         true,
         std::nullopt,
         true,
         {kProfile}},
        {"hyphenated id",
         {{kProfile, {200, "", profile_body("0a0b0c0d-0000-4000-8000-00000000d12e"), false}}},
         true,
         std::nullopt,
         true,
         {kProfile}},
        {"no textures",
         {{kProfile, {200, "", profile_body(kId), false}},
          {kSession,
           {200, "", R"({"properties":[{"name":"cape","value":"v","signature":"s"}]})", false}}},
         true,
         std::nullopt,
         false,
         {kProfile, kSession}},
        {"bad JSON",
         {{kProfile, {200, "", "{\"id\":", false}}},
         true,
         std::nullopt,
         true,
         {kProfile}},
        {"fallback empty textures",
         {{kProfile, {0, "timeout", "", false}},
          {kFallback, {200, "", R"({"textures":{}})", false}}},
         true,
         std::nullopt,
         false,
         {kProfile, kFallback}},
        {"both fail",
         {{kProfile, {500, "", "", false}}, {kFallback, {502, "", "", false}}},
         true,
         std::nullopt,
         true,
         {kProfile, kFallback}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so the log starts empty and holds just this case's requests.
        Scripted s{c.replies, {}};
        MojangSkinProvider provider(config_with(c.fallback_on), s.get());
        const auto r = provider.fetch_skin("DizEraz");
        EXPECT_EQ(s.log, c.asked) << c.what;
        // Stops here on a mismatch, because the texture check below makes sense only for the
        // expected kind of result.
        ASSERT_EQ(!r.has_value(), c.error) << c.what;
        if (r) {
            // The result is an optional inside an expected; this flattens it to the bare value so
            // that it can be compared with the table.
            EXPECT_EQ(r->has_value() ? std::optional((*r)->value) : std::nullopt, c.texture)
                << c.what;
        }
    }
    Scripted s;
    MojangSkinProvider provider(config_with(true), s.get());
    // Nothing, 17 characters, a hyphen, a space and a non-ASCII letter: each breaks the name rule
    // of 1 to 16 letters, digits or underscores. They are refused before a request, so the log
    // stays empty.
    for (std::string_view bad : {"", "abcdefghijklmnopq", "Diz-Eraz", "Diz Eraz", "Orvané"}) {
        const auto r = provider.fetch_skin(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "无效的 Minecraft 用户名: " + std::string(bad));
    }
    EXPECT_TRUE(s.log.empty());
}

// On an English server the errors that reach the log are English.
TEST(SkinProvider, ErrorsInTheServersLanguage) {
    // Both failures are retryable, so the fallback is asked too and the final message joins the
    // two reasons.
    Scripted s{{{kProfile, {500, "", "", false}}, {kFallback, {0, "", "", false}}}, {}};
    MojangSkinProvider provider(config_with(true), s.get());
    // Without this call the provider's messages are Chinese, as the other tests expect.
    provider.set_language(types::ServerLanguage::En);
    const auto down = provider.fetch_skin("DizEraz");
    ASSERT_FALSE(down);
    // The text after the last colon is left open; only the fixed wording and the order of the two
    // reasons count.
    EXPECT_EQ(down.error().message().rfind("both the Mojang and the fallback skin services failed "
                                           "(Mojang: skin service answered HTTP 500; fallback: "
                                           "skin service request failed: ",
                                           0),
              0U)
        << down.error().message();
    const auto bad = provider.fetch_skin("Diz-Eraz");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "invalid Minecraft user name: Diz-Eraz");
}

// No transport is passed in, so the provider uses its own HTTP client, and faults on the wire are
// tested from end to end.
TEST(SkinProvider, RealClientAgainstTheLoopbackStandIn) {
    testkit::StandIn stand_in;
    SkinsConfig c;
    // Keeps the stalled answer near the end of this test short.
    c.http_timeout_secs = 1;
    c.profile_api_url = c.session_api_url = c.fallback_api_url = stand_in.base();
    auto config = std::make_shared<SharedConfig>(c);
    MojangSkinProvider provider(config);

    stand_in.script(kProfile, {200, profile_body(kId)});
    stand_in.script(kSession, {200, kSigned});
    auto found = provider.fetch_skin("DizEraz");
    ASSERT_TRUE(found && found->has_value()) << (found ? "none" : found.error().message());
    EXPECT_EQ(**found, (SkinTexture{"orvane-value", "orvane-sig"}));

    using M = testkit::Answer::Mode;
    struct Case {
        testkit::Answer profile;
        std::string error_start;
    };
    // With no declared length to reject, the limit has to act on the bytes as they come in, so
    // 70000 spaces are stopped and the message names no total. For the two broken bodies only the
    // failure is checked, as their text comes from the client.
    const std::vector<Case> cases = {
        {{200, std::string(70000, ' '), M::NoLength}, "皮肤接口响应体超过 65536 字节限制"},
        {{200, profile_body(kId), M::ResetMidBody}, ""},
        {{200, profile_body(kId), M::LyingLength}, ""},
    };
    for (const auto& k : cases) {
        stand_in.script(kProfile, k.profile);
        // Forgets the requests of earlier rounds, so the comparison below sees only this fetch.
        stand_in.clear_log();
        const auto r = provider.fetch_skin("DizEraz");
        ASSERT_FALSE(r) << static_cast<int>(k.profile.mode);
        if (!k.error_start.empty()) {
            EXPECT_EQ(r.error().message(), k.error_start);
        }
        // Body faults are fatal: the fallback is not asked.
        EXPECT_EQ(stand_in.requests(), std::vector<std::string>{kProfile});
    }

    // A stall is network trouble: retryable, so the fallback is asked; 1 s bounds it.
    stand_in.script(kProfile, {200, "", M::Stall});
    // The fallback answers that there is no such player, which turns the stall into a success
    // without a skin.
    stand_in.script(kFallback, {404, ""});
    stand_in.clear_log();
    const auto started = std::chrono::steady_clock::now();
    const auto stalled = provider.fetch_skin("DizEraz");
    ASSERT_TRUE(stalled) << stalled.error().message();
    EXPECT_FALSE(stalled->has_value());
    // A loose bound, far above the 1 s timeout, so a slow machine does not fail the test but a
    // hanging client does.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(stand_in.requests(), (std::vector<std::string>{kProfile, kFallback}));
}

// The same server is asked with different CA files configured; only the one that issued its
// certificate lets the request through.
TEST(SkinProvider, HttpsNeedsACertificateFromATrustedCa) {
    testkit::TempDir dir;
    const testkit::TestCa ca(dir / "orvane-ca.pem");
    const testkit::TestCa stranger(dir / "stranger-ca.pem");
    testkit::StandIn stand_in(ca);
    stand_in.script(kProfile, {200, profile_body(kId)});
    stand_in.script(kSession, {200, kSigned});
    SkinsConfig c;
    // With the fallback off, the profile request's own error comes back unchanged and not as part
    // of a combined message.
    c.fallback_api_enabled = false;
    c.profile_api_url = c.session_api_url = c.fallback_api_url = stand_in.base();
    ASSERT_EQ(c.profile_api_url.rfind("https://", 0), 0u);
    struct Case {
        std::string ca_file;
        bool found;
    };
    for (const auto& k : std::vector<Case>{
             {ca.pem_file().string(), true}, {stranger.pem_file().string(), false}, {"", false}}) {
        // Each round copies the changed config into a new provider, so no client or connection is
        // carried over from the round before.
        c.ca_file = k.ca_file;
        MojangSkinProvider provider(std::make_shared<SharedConfig>(c));
        stand_in.clear_log();
        const auto r = provider.fetch_skin("DizEraz");
        if (k.found) {
            ASSERT_TRUE(r && r->has_value()) << (r ? "none" : r.error().message());
            EXPECT_EQ((*r)->value, "orvane-value");
            EXPECT_EQ(stand_in.requests(), (std::vector<std::string>{kProfile, kSession}));
        } else {
            ASSERT_FALSE(r) << k.ca_file;
            // A refused certificate is reported like any other failed connection, with the same
            // opening words as status 0.
            EXPECT_EQ(r.error().message().rfind("皮肤接口网络请求失败: ", 0), 0u)
                << r.error().message();
            EXPECT_TRUE(stand_in.requests().empty()) << k.ca_file;  // refused before asking
        }
    }
}

// HTTPS is accepted for any host, and plain HTTP only for the loopback host.
TEST(SkinProvider, ServiceAddressesAreHttpsOrLoopback) {
    for (std::string_view ok : {"https://api.mojang.com", "https://h:8443/base/",
                                "http://127.0.0.1:9", "http://localhost:80", "http://[::1]:1"})
        EXPECT_TRUE(checked_service_url(ok)) << ok;
    // All trailing slashes go, not just one, because the request paths begin with a slash of their
    // own.
    EXPECT_EQ(*checked_service_url("https://h/base//"), "https://h/base");
    // The whole host is compared, so a name that merely begins like a loopback one is refused. A
    // missing host or scheme, another scheme, user information and a query are refused as well.
    for (std::string_view bad :
         {"http://api.mojang.com", "ftp://h", "https://", "api.mojang.com", "http://127.0.0.1.evil",
          "https://u@h", "https://h/?q", "http://localhost.evil:80"})
        EXPECT_FALSE(checked_service_url(bad)) << bad;
}

}  // namespace
