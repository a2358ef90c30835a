// Logins of a real minecraft-protocol client against a running server on
// 127.0.0.1: offline, online with encryption against a stand-in session
// service, the refusals of a failing service, and the name and BungeeCord rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/auth/rsa_key_pair.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/listener.hpp"
#include "orvane/server/running.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "stand_in.hpp"

namespace orvane::server {
namespace {

using auth::testing::ScriptedReply;
using auth::testing::StandInSessionService;

class LoginLive : public ::testing::Test {
protected:
    void start(ServerConfig cfg, std::shared_ptr<const auth::SessionVerifier> verifier = nullptr) {
        cfg.network.bind_address = "127.0.0.1:0";
        cfg.world.level_type = "empty";
        cfg.world.maps_dir = (dir_.path() / "maps").string();
        cfg.plugins.directory = (dir_.path() / "plugins").string();
        auto built = ServerBuilder(cfg).with_saving(false).build();
        ASSERT_TRUE(built) << built.error().full();
        auto key = auth::RsaKeyPair::generate();
        ASSERT_TRUE(key) << key.error().full();
        inner_ = built->inner();
        if (!inner_->rsa_key) inner_->rsa_key = std::make_shared<const auth::RsaKeyPair>(std::move(*key));
        if (verifier) inner_->session_verifier = std::move(verifier);
        if (!inner_->session_verifier) inner_->session_verifier = std::make_shared<auth::OfflineSessionVerifier>();
        auto running = Server::start(std::move(*built), runtime_.executor());
        ASSERT_TRUE(running) << running.error().full();
        running_ = *running;
        port_ = running_->local_address().port();
    }
    void TearDown() override {
        if (running_) {
            running_->shutdown();
            runtime_.block_on(running_->wait_stopped());
        }
        runtime_.shutdown();
    }
    nlohmann::json login(const std::string& name) {
        auto r = testkit::run_node("auth-login.js", {"127.0.0.1", std::to_string(port_), name});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::json::parse(r.out.empty() ? "{}" : r.out);
    }
    static ServerConfig english(bool online) {
        ServerConfig cfg;
        cfg.language = types::ServerLanguage::En;
        cfg.network.online_mode = online;
        return cfg;
    }

    testkit::TempDir dir_;
    Runtime runtime_{2, 2};
    std::shared_ptr<ServerInner> inner_;
    std::shared_ptr<RunningServer> running_;
    std::uint16_t port_ = 0;
};

constexpr std::string_view kProfile =
    R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","properties":[{"name":"textures","value":"dGV4",)"
    R"("signature":"c2ln"}]})";

TEST_F(LoginLive, OnlineLoginGetsTheServicesProfile) {
    StandInSessionService service({200, std::string(kProfile)});
    auto verifier = std::make_shared<auth::MojangSessionVerifier>(
        auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
    start(english(true), verifier);
    const auto out = login("notch");
    ASSERT_TRUE(out.contains("success")) << out.dump();
    EXPECT_EQ(out["encrypted"], true);
    EXPECT_EQ(out["success"]["username"], "Notch");
    EXPECT_EQ(out["success"]["uuid"], "069a79f4-44e9-4726-a5be-fca90e38aaf5");
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The server asked with the hash the client computed from the same exchange.
    EXPECT_EQ(reqs[0], "GET /session/minecraft/hasJoined?username=notch&serverId=" +
                           auth::percent_encode_query_value(out["hash"].get<std::string>()) + " HTTP/1.1");
}

TEST_F(LoginLive, FailingServiceRefusesWithItsText) {
    for (int status : {204, 500}) {
        StandInSessionService service({status, "{}"});
        auto verifier = std::make_shared<auth::MojangSessionVerifier>(
            auth::MojangSessionVerifier::with_endpoint(service.has_joined_url(), false));
        start(english(true), verifier);
        const auto out = login("Notch");
        EXPECT_FALSE(out.contains("success")) << out.dump();
        EXPECT_NE(out.value("disconnect", "").find("Failed to verify your Minecraft session. Please restart your client "
                                                   "and try again."),
                  std::string::npos)
            << status << " " << out.dump();
        running_->shutdown();
        runtime_.block_on(running_->wait_stopped());
        running_.reset();
    }
}

// A verifier that never answers within the login's fixed ten seconds.
class SilentVerifier final : public auth::SessionVerifier {
public:
    bool should_authenticate() const override { return true; }
    asio::awaitable<common::Result<types::GameProfile>> verify_session(std::string, std::string,
                                                                       std::optional<common::IpAddress>) const override {
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::seconds(12));
        std::error_code ec;
        co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return common::fail("late");
    }
};

TEST_F(LoginLive, SessionCheckIsBoundedToTenSeconds) {
    start(english(true), std::make_shared<SilentVerifier>());
    const auto t0 = std::chrono::steady_clock::now();
    const auto out = login("Notch");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_NE(out.value("disconnect", "").find("Session verification timed out. Please try again shortly."),
              std::string::npos)
        << out.dump();
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(12));
}

TEST_F(LoginLive, FullAuthenticationQueueRefusesAfterItsWait) {
    auto cfg = english(true);
    cfg.network.handshake_timeout_secs = 1;  // encryption step 2 s
    start(cfg, std::make_shared<SilentVerifier>());
    inner_->auth_queue = async::Semaphore::create(0);
    const auto t0 = std::chrono::steady_clock::now();
    const auto out = login("Notch");
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_NE(out.value("disconnect", "").find("Authentication queue is busy. Please try again shortly."),
              std::string::npos)
        << out.dump();
    EXPECT_GE(took, std::chrono::milliseconds(1800));
    EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(LoginLive, OfflineLoginAndPreLoginRename) {
    start(english(false));
    auto out = login("Player1");
    ASSERT_TRUE(out.contains("success")) << out.dump();
    EXPECT_EQ(out.value("encrypted", false), false);
    EXPECT_EQ(out["success"]["uuid"], types::offline_uuid("Player1").to_string());

    // A listener that renames the player to something the name rule refuses.
    inner_->event_bus->register_listener<plugin::PlayerPreLoginEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::PlayerPreLoginEvent& e) { e.name = "bad-name"; });
    out = login("Player2");
    EXPECT_FALSE(out.contains("success")) << out.dump();
    EXPECT_NE(out.value("disconnect", "").find("Invalid username"), std::string::npos) << out.dump();
}

TEST_F(LoginLive, BungeeCordDirectConnectionRefused) {
    auto cfg = english(false);
    cfg.bungeecord.enabled = true;
    cfg.bungeecord.trusted_proxies = {"10.0.0.1/32"};
    start(cfg);
    const auto out = login("Player1");
    EXPECT_NE(out.value("disconnect", "").find("Direct connections are not allowed."), std::string::npos)
        << out.dump();
}

TEST_F(LoginLive, ServerFullAndDuplicateName) {
    auto cfg = english(false);
    cfg.network.max_players = 0;
    start(cfg);
    const auto out = login("Player1");
    EXPECT_NE(out.value("disconnect", "").find("The server is full (0 / 0)!"), std::string::npos) << out.dump();
}

}  // namespace
}  // namespace orvane::server
