// Login steps that stand alone: the version policy texts, the time budget,
// reservations against the server's sets, and the encryption answer checks.
#include <gtest/gtest.h>

#include "orvane/server/auth/login_crypto.hpp"
#include "orvane/server/auth/reservation.hpp"
#include "orvane/server/network/login.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

// Runs single login decisions with no client connected: how long a login may take, which protocol
// it gets, whether a player may reserve a place, and whether the encryption answer holds. In the
// reservation tests one ServerInner per test carries the shared state: its pending sets, ban list
// and shutdown signal decide the outcome, and a reservation adds entries to the sets that its
// release removes. The encryption tests cover the size check, the decrypted token and secret, and
// the profile key behind a signed salt. Refusals are compared as whole texts, so these strings
// change together with the server's.
TEST(LoginTimes, FromHandshakeTimeout) {
    struct Case {
        std::chrono::seconds handshake, deadline, step;
    };
    // The rows fit a step of twice the handshake time, at most 10s, and a deadline of three times
    // it, held between 10s and 20s: 2s gives 4s, and 6s raised to 10s. Tripling the last row would
    // overflow a 64-bit count, so the cap cannot wait until after a plain multiplication.
    const Case cases[] = {{5s, 15s, 10s},
                          {2s, 10s, 4s},
                          {30s, 20s, 10s},
                          {1s, 10s, 2s},
                          {std::chrono::seconds(INT64_MAX / 2), 20s, 10s}};
    for (const auto& c : cases) {
        const auto t = network::login_times(c.handshake);
        EXPECT_EQ(t.deadline_after, c.deadline) << c.handshake.count();
        EXPECT_EQ(t.encryption_step, c.step) << c.handshake.count();
    }
}

TEST(LoginProtocol, RefusalTextsNameThePlayableVersions) {
    types::config::MultiVersionConfig on;
    // With 47 as the second argument only 47 is playable, though the same config accepts 340 once
    // that argument is 775. An accepted client gets its own protocol back, as the 340 case shows.
    EXPECT_EQ(network::resolve_login_protocol_localized(on, 47, 47, true), 47);
    EXPECT_EQ(network::resolve_login_protocol_localized(on, 47, 340, true).error(),
              "§cUnsupported client version (protocol 340). This server only supports Minecraft "
              "1.8.9 (protocol 47).");
    EXPECT_EQ(network::resolve_login_protocol_localized(on, 775, 340, true), 340);
    EXPECT_EQ(network::resolve_login_protocol_localized(on, 775, 12, true).error(),
              "§cUnsupported client version (protocol 12). Supported versions: Minecraft 1.8.9 - "
              "26.1.2 (protocol 47..=775).");
    EXPECT_EQ(network::resolve_login_protocol(on, 775, 12).error(),
              "§c不支持的客户端版本（协议号 12），服务器支持 Minecraft 1.8.9 - 26.1.2（协议 "
              "47..=775）。");
    EXPECT_EQ(network::resolve_login_protocol(on, 47, 12).error(),
              "§c不支持的客户端版本（协议号 12），当前服务器仅支持 Minecraft 1.8.9（协议 47）。");
    // Limits set in the config narrow the range at both ends, so 47 is refused here although the
    // default limits accept it; the text names 1.9 and 1.12.2 for 107 and 340.
    types::config::MultiVersionConfig narrow;
    narrow.min_protocol = 107;
    narrow.max_protocol = 340;
    EXPECT_EQ(network::resolve_login_protocol_localized(narrow, 775, 47, true).error(),
              "§cUnsupported client version (protocol 47). Supported versions: Minecraft 1.9 - "
              "1.12.2 (protocol 107..=340).");
    // Switched off, the config leaves only 47 playable even with 775 as the second argument, and
    // the text takes the single-version form.
    types::config::MultiVersionConfig off;
    off.enabled = false;
    EXPECT_EQ(network::resolve_login_protocol_localized(off, 775, 47, false), 47);
    EXPECT_EQ(network::resolve_login_protocol_localized(off, 775, 340, true).error(),
              "§cUnsupported client version (protocol 340). This server only supports Minecraft "
              "1.8.9 (protocol 47).");
    EXPECT_EQ(network::resolve_login_protocol_localized(off, 775, 340, false).error(),
              "§c不支持的客户端版本（协议号 340），当前服务器仅支持 Minecraft 1.8.9（协议 47）。");
}

class Reservations : public ::testing::Test {
protected:
    std::shared_ptr<ServerInner> make(std::uint32_t max_players, bool english = true) {
        types::config::ServerConfig cfg;
        cfg.language = english ? types::ServerLanguage::En : types::ServerLanguage::Zh;
        cfg.network.max_players = max_players;
        auto s = std::make_shared<ServerInner>(cfg);
        s->ban_list = std::make_shared<BanList>(std::nullopt, false);
        return s;
    }
    // Only the last byte is set from n, so values must stay within 0 to 255 to be distinct: 257
    // would give the same UUID as 1.
    static common::Uuid uuid(int n) {
        common::Uuid u;
        u.bytes[15] = static_cast<std::uint8_t>(n);
        return u;
    }
};

TEST_F(Reservations, DuplicatesCapacityAndRelease) {
    auto s = make(2);
    auto a = auth::LoginReservation::acquire(s, uuid(1), "alice");
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(s->pending_login_uuids.contains(uuid(1)));
    EXPECT_TRUE(s->pending_login_names.contains("alice"));
    // Same name (names arrive lower-cased) or same UUID while the first is pending.
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(2), "alice").error(),
              "§cYou are already logged in on this server.");
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(1), "bob").error(),
              "§cYou are already logged in on this server.");
    // Succeeds only if the two refused attempts left nothing behind, since one had used this UUID
    // and the other this name.
    auto b = auth::LoginReservation::acquire(s, uuid(2), "bob");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(3), "carol").error(),
              "§cThe server is full (2 / 2)!");
    {
        auto moved = std::move(*b);  // the claim moves with it
        EXPECT_TRUE(moved.active());
    }
    // The inner reservation went out of scope and took both entries with it, although the
    // moved-from b still exists.
    EXPECT_FALSE(s->pending_login_uuids.contains(uuid(2)));
    EXPECT_FALSE(s->pending_login_names.contains("bob"));
    EXPECT_TRUE(auth::LoginReservation::acquire(s, uuid(3), "carol")
                    .has_value());  // released again at once
}

TEST_F(Reservations, BansComeFirstAndShutdown) {
    // With room for nobody, a ban text can only appear if bans are checked before capacity.
    auto s = make(0, false);
    s->ban_list->ban_player(uuid(7), std::string("Eve"), "§cBanned: griefing", "test");
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(7), "other").error(), "§cBanned: griefing");
    // The call above matched the ban by UUID under another name; this one matches by name alone,
    // ignoring the capital in Eve.
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(8), "eve").error(), "§cBanned: griefing");
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(9), "zed").error(),
              "§c服务器人数已满（0 / 0）！");
    s->request_shutdown_signal();
    // The same player was told a moment ago that the server is full, so shutdown is checked before
    // capacity.
    EXPECT_EQ(auth::LoginReservation::acquire(s, uuid(9), "zed").error(),
              "§c服务器正在关闭，请稍后重新连接。");
}

TEST_F(Reservations, PromoteChecksBansAgainAndExpires) {
    auto s = make(5);
    auto r = auth::LoginReservation::acquire(s, uuid(1), "alice");
    ASSERT_TRUE(r.has_value());
    s->ban_list->ban_player(std::nullopt, std::string("alice"), "§cgone", "test");
    EXPECT_EQ(r->promote(nullptr, "Alice").error(), "§cgone");
    // A refused promote gives up the claim at once, while r is still in scope. The second call
    // therefore finds no active claim and reports expiry instead of the ban.
    EXPECT_FALSE(s->pending_login_uuids.contains(uuid(1)));
    EXPECT_FALSE(s->pending_login_names.contains("alice"));
    EXPECT_EQ(r->promote(nullptr, "Alice").error(), "§cLogin session expired. Please reconnect.");
}

TEST(EncryptionAnswer, SizesAreTheKeysBeforeDecryption) {
    auth::EncryptionAnswer a;
    a.shared_secret.assign(128, 1);
    a.proof = std::vector<std::uint8_t>(128, 2);
    EXPECT_FALSE(auth::encryption_answer_size_error(a, 128).has_value());
    a.proof = std::vector<std::uint8_t>(127, 2);
    EXPECT_EQ(auth::encryption_answer_size_error(a, 128),
              "verify token is 127 bytes, expected 128");
    // Both fields are now wrong and the secret is the one reported, so it is measured first.
    a.shared_secret.assign(129, 1);
    EXPECT_EQ(auth::encryption_answer_size_error(a, 128),
              "shared secret is 129 bytes, expected 128");
    a.shared_secret.assign(128, 1);
    a.proof = auth::SignedSalt{
        5, std::vector<std::uint8_t>(256, 3)};  // the signature is not under our key
    EXPECT_FALSE(auth::encryption_answer_size_error(a, 128).has_value());
}

TEST(EncryptionAnswer, TokenMustDecryptToTheSentFourBytes) {
    auto key = auth::RsaKeyPair::generate();
    ASSERT_TRUE(key.has_value());
    auth::OfflineSessionVerifier verifier;
    const std::vector<std::uint8_t> token{1, 2, 3, 4};
    const std::vector<std::uint8_t> secret(16, 0x5A);
    auto enc = [&](std::vector<std::uint8_t> plain) { return *key->encrypt_pkcs1(plain); };
    struct Case {
        std::vector<std::uint8_t> answered_token;
        bool ok;
    };
    // The wrong answers are a prefix, an extension and one changed byte, so both length and
    // content must count.
    const Case cases[] = {
        {{1, 2, 3, 4}, true}, {{1, 2, 3}, false}, {{1, 2, 3, 4, 5}, false}, {{1, 2, 3, 5}, false}};
    for (const auto& c : cases) {
        auth::EncryptionAnswer a{enc(secret), enc(c.answered_token)};
        auto out = auth::decrypt_encryption_answer(*key, verifier, a, token, std::nullopt,
                                                   std::nullopt, 47, true);
        ASSERT_EQ(out.secret.has_value(), c.ok);
        if (c.ok)
            EXPECT_TRUE(std::equal(secret.begin(), secret.end(), out.secret->begin()));
        else
            EXPECT_EQ(out.refusal, "§cEncryption handshake verification failed.");
    }
    // A secret that does not decrypt is not refused: implicit rejection gives 16 other bytes.
    auth::EncryptionAnswer junk{std::vector<std::uint8_t>(128, 7), enc(token)};
    auto out = auth::decrypt_encryption_answer(*key, verifier, junk, token, std::nullopt,
                                               std::nullopt, 47, true);
    // The token is right and the junk has the size of the key, so nothing reports the bad secret
    // at this point.
    ASSERT_TRUE(out.secret.has_value());
    // A signed salt without a profile key.
    auth::EncryptionAnswer salted{enc(secret), auth::SignedSalt{1, {1, 2, 3}}};
    out = auth::decrypt_encryption_answer(*key, verifier, salted, token, std::nullopt, std::nullopt,
                                          760, true);
    EXPECT_EQ(out.refusal, "§cMissing player public key required to verify signed salt.");
    // With a key the offline verifier cannot vouch for.
    auth::ProfilePublicKey pk{INT64_MAX, {1}, {1}};
    // INT64_MAX keeps the expiry check quiet, so the refusal comes from the verifier.
    out = auth::decrypt_encryption_answer(*key, verifier, salted, token, pk, std::nullopt, 760,
                                          false);
    EXPECT_EQ(out.refusal, "§c无法验证玩家公钥的 Mojang 签名证书。");
    // The offline verifier would still reject the certificate, so the expiry text shows that
    // expiry is checked first.
    pk.expires_at_ms = 1;
    out =
        auth::decrypt_encryption_answer(*key, verifier, salted, token, pk, std::nullopt, 760, true);
    EXPECT_EQ(out.refusal, "§cPlayer public key has expired.");
}

}  // namespace
}  // namespace orvane::server
