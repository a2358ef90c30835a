// The example plug-in's commands, listeners and query bookkeeping against the
// recording fake server and the framework's own registries.
#include <gtest/gtest.h>

#include "orvane/example_plugin/plugin.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"

namespace {

using namespace orvane;
using namespace orvane::example_plugin;
using common::Uuid;

std::vector<std::string> utf_parts(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        auto s = plugin::read_utf(bytes);
        if (!s) break;
        out.push_back(*s);
    }
    return out;
}

std::vector<std::uint8_t> reply(std::initializer_list<std::string_view> parts) {
    std::vector<std::uint8_t> out;
    for (auto p : parts) (void)plugin::write_utf(out, p);
    return out;
}

class ExampleTest : public ::testing::Test, protected testkit::PluginHost<> {
protected:
    void SetUp() override {
        server->set_language(types::ServerLanguage::En);
        ASSERT_TRUE(example->on_enable(context("example-plugin")));
    }
    plugin::CommandDispatchResult run(const plugin::CommandSender& sender, std::string_view line) {
        return dispatch(sender, line);
    }
    std::unique_ptr<ExamplePlugin> example = std::make_unique<ExamplePlugin>();
};

TEST_F(ExampleTest, HubSendsLobbyFreelyAndOtherServersOnlyWithThePermission) {
    const Uuid p = server->add_player("Dizer");
    const auto sender = plugin::CommandSender::player("Dizer", p);
    for (std::string_view line : {"hub", "hub  ", "hub LOBBY", "lobby"}) {
        server->clear_records();
        ASSERT_EQ(run(sender, line).kind, plugin::CommandDispatchResult::Kind::Executed) << line;
        const auto sent = server->plugin_messages();
        ASSERT_EQ(sent.size(), 1u) << line;
        EXPECT_EQ(sent[0].channel, "BungeeCord");
        EXPECT_EQ(utf_parts(sent[0].payload), (std::vector<std::string>{"Connect", "lobby"}));
    }
    server->clear_records();
    run(sender, "hub survival");
    EXPECT_TRUE(server->plugin_messages().empty());
    EXPECT_EQ(server->plain_messages(p).back(),
              "You do not have permission to switch to non-lobby servers (requires "
              "orvane.command.bungee).");
    run(plugin::CommandSender::console(), "hub");
    EXPECT_EQ(server->console_messages().back().to_plain_text(),
              "Only players can switch BungeeCord servers.");
}

TEST_F(ExampleTest, ConsoleQueriesRelayThroughTheFirstPlayerAndRepliesLoseControls) {
    run(plugin::CommandSender::console(), "bcinfo");
    EXPECT_EQ(server->console_messages().back().to_plain_text(),
              "No online players are available to relay the BungeeCord request.");
    EXPECT_TRUE(example->pending_queries()->queue.empty());

    const Uuid relay = server->add_player("Dizer");
    run(plugin::CommandSender::console(), "bcinfo");
    const auto sent = server->plugin_messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(utf_parts(sent[0].payload), std::vector<std::string>{"GetServer"});
    EXPECT_EQ(utf_parts(sent[1].payload), std::vector<std::string>{"GetServers"});

    plugin::PluginMessageEvent current{"BungeeCord",
                                       reply({"GetServer", "dz\x1b[2J\x07one\xc2\x9b"}), relay};
    events->fire(current);
    plugin::PluginMessageEvent list{"BungeeCord", reply({"GetServers", "lobby, dz1"}), relay};
    events->fire(list);
    events->fire(list);  // nobody asked a second time
    const auto console = server->console_messages();
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(console[console.size() - 2].to_plain_text(), "Current BungeeCord server: dz[2Jone");
    EXPECT_EQ(console.back().to_plain_text(), "Proxy server list: lobby, dz1");
    EXPECT_TRUE(example->pending_queries()->queue.empty());
}

TEST(ExampleQueries, ExpireAfterTenSecondsAndStayBounded) {
    PendingQueries pending;
    const Uuid relay = Uuid::name_based_md5("relay");
    for (int i = 0; i < 65; ++i) record_console_query(pending, relay, 1, false);
    EXPECT_EQ(pending.queue.size(), 64u);
    const auto oldest = pending.queue.front();
    const auto at = oldest.sent_at + query_lifetime;
    auto taken = take_console_query(pending, relay, 1, at);  // exactly 10 s: still live
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, oldest.id);
    EXPECT_FALSE(take_console_query(pending, relay, 0, at));
    const auto later = pending.queue.back().sent_at + query_lifetime + std::chrono::milliseconds(1);
    EXPECT_FALSE(take_console_query(pending, relay, 1, later));
    EXPECT_TRUE(pending.queue.empty());
    EXPECT_EQ(strip_control_characters("a\tb\x7f"
                                       "c\xc2\x85"
                                       "d\xc2\xa7"
                                       "e"),
              "abcd\xc2\xa7"
              "e");
}

TEST_F(ExampleTest, BottomBedrockIsProtectedWithoutTheBypass) {
    const Uuid p = server->add_player("Dizer");
    struct Case {
        std::int32_t y;
        std::uint16_t id;
        bool cancelled;
    };
    for (const Case c : {Case{3, 7, true}, Case{4, 7, true}, Case{5, 7, false}, Case{0, 1, false},
                         Case{-10, 7, true}}) {
        plugin::BlockBreakEvent e{p, {1, c.y, 1}, types::BlockState::from_id_meta(c.id, 0)};
        events->fire(e);
        EXPECT_EQ(e.cancelled, c.cancelled) << c.y << " " << c.id;
    }
    permissions->add_op(p);
    plugin::BlockBreakEvent e{p, {1, 3, 1}, types::BlockState::from_id_meta(7, 0)};
    events->fire(e);
    EXPECT_FALSE(e.cancelled);
}

TEST_F(ExampleTest, WelcomeJoinGreetingAndHeartbeat) {
    const Uuid p = server->add_player("Dizer");
    run(plugin::CommandSender::player("Dizer", p), "welcome a b c");
    const auto banner = server->messages().back().text;
    EXPECT_EQ(banner.to_plain_text(), "[Orvane] a b c");
    ASSERT_EQ(banner.extra().size(), 1u);
    ASSERT_TRUE(banner.extra()[0].click_event());
    EXPECT_EQ(banner.extra()[0].click_event()->value, "/hub lobby");
    EXPECT_TRUE(banner.extra()[0].hover_event());

    plugin::PlayerJoinEvent join{"Dizer", std::nullopt, p};
    events->fire(join);
    ASSERT_TRUE(join.join_message);
    EXPECT_EQ(join.join_message->to_plain_text(), "Dizer joined the server!");
    EXPECT_EQ(server->plain_messages(p).back(), "Welcome to Orvane, Dizer!");
    ASSERT_FALSE(server->titles().empty());
    EXPECT_EQ(server->titles().back().stay, 60);
    for (std::uint64_t t = 1; t <= 40; ++t) scheduler->tick(t, *server);
    EXPECT_EQ(example->heartbeat_count(), 2u);
}

TEST(ExampleHub, NotRegisteredWhenAnotherHubExists) {
    struct OtherHub final : plugin::CommandHandler {
        plugin::CommandDescription describe() const override {
            return {"spawn", {"Hub"}, "", "", {}};
        }
        common::Result<void> execute(const plugin::CommandContext&) override { return {}; }
    };
    auto services = std::make_shared<plugin::ServiceRegistry>();
    auto commands =
        std::make_shared<plugin::CommandRegistry>(plugin::CommandRegistry::with_services(services));
    commands->register_command("lobby", std::make_shared<OtherHub>());
    plugin::PluginContext ctx;
    ctx.plugin_id = "example-plugin";
    ctx.server = std::make_shared<testkit::FakeServer>();
    ctx.events = std::make_shared<plugin::EventBus>();
    ctx.commands = commands;
    ctx.scheduler = std::make_shared<plugin::TaskScheduler>();
    ctx.services = services;
    auto example = std::make_unique<ExamplePlugin>();
    ASSERT_TRUE(example->on_enable(ctx));
    std::size_t hubs = 0;
    for (const auto& command : commands->list_commands()) hubs += command.name == "hub";
    EXPECT_EQ(hubs, 0u);
}

}  // namespace
