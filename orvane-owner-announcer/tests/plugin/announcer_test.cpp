// The owner-join announcer against the recording fake server.
#include <gtest/gtest.h>

#include <fstream>

#include "orvane/owner_announcer/plugin.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using namespace orvane::owner_announcer;
using common::Uuid;

// Two raw keys fold to "alice". The value of "Alice" wins although " alice " is written after it,
// so "last" means byte order of the raw keys, where a space sorts before "A". The blank key is
// dropped, which leaves alice and bob.
TEST(AnnouncerConfig, NamesFoldAndTheLastRawKeyWins) {
    auto c = OwnerAnnouncerConfig::from_toml_str(
        "[announcements]\n\"Alice\" = [\"upper\"]\n\" alice \" = [\"spaced\"]\n\"   \" = [\"x\"]\n"
        "Bob = []\n");
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->announcements.size(), 2u);
    EXPECT_EQ(c->announcements.at("alice"), Lines{"upper"});
    EXPECT_EQ(c->lookup("  ALICE "), Lines{"upper"});
    // Bob is listed with no lines, and the lookup still yields a value: an empty list is not the
    // same as an unlisted name, which yields nothing.
    EXPECT_EQ(c->lookup("bob"), Lines{});
    EXPECT_FALSE(c->lookup(" "));
    EXPECT_TRUE(OwnerAnnouncerConfig::sample_default().lookup("Orvane_Alt"));
}

TEST(AnnouncerConfig, FaultyFilesFailWhole) {
    // Each text holds one fault, in order: a table given as a number, lines given as a bare
    // string, a line that is not a string, a flag that is not a boolean, a key that is no UUID, a
    // repeated key and an unclosed header.
    const std::vector<std::string> bad = {
        "announcements = 5",
        "[announcements]\nx = \"line\"",
        "[announcements]\nx = [1]",
        "allow_offline_username_match = \"yes\"",
        "[announcements_by_uuid]\nOrvane = [\"x\"]",
        "allow_offline_username_match = true\nallow_offline_username_match = false",
        "[announcements",
    };
    for (const auto& text : bad) EXPECT_FALSE(OwnerAnnouncerConfig::from_toml_str(text)) << text;
    // Unknown keys do not fail the file, and a UUID key may stand in braces.
    auto ok = OwnerAnnouncerConfig::from_toml_str(
        "unknown = 1\n[announcements_by_uuid]\n\"{0A0B0C0D-0000-4000-8000-000000000001}\" = "
        "[\"x\"]");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->announcements_by_uuid.size(), 1u);
}

// The last argument of lookup_player is the online mode. An entry by UUID matches even offline and
// comes before one by name; a name counts only when the server is online or the flag is set.
TEST(AnnouncerConfig, NamesNeedOnlineModeOrTheFlag) {
    const Uuid owner = Uuid::name_based_md5("OfflinePlayer:Dizer");
    OwnerAnnouncerConfig c;
    c.announcements["dizer"] = {"by name"};
    c.announcements_by_uuid[owner] = {"by id"};
    EXPECT_EQ(c.lookup_player(owner, "Dizer", false), Lines{"by id"});
    const Uuid other = Uuid::name_based_md5("x");
    EXPECT_EQ(c.lookup_player(other, "Dizer", true), Lines{"by name"});
    EXPECT_FALSE(c.lookup_player(other, "Dizer", false));
    c.allow_offline_username_match = true;
    EXPECT_EQ(c.lookup_player(other, "Dizer", false), Lines{"by name"});
}

class AnnouncerTest : public ::testing::Test {
protected:
    // Sets the online mode before on_enable, so the plug-in starts under it. The function returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves this function, not the
    // calling test.
    void enable(OwnerAnnouncerConfig config, bool online = true) {
        auto settings = server->config();
        settings.network.online_mode = online;
        server->set_config(settings);
        plugin = OwnerAnnouncerPlugin::with_config(std::move(config));
        ctx.plugin_id = "orvane-owner-announcer";
        ctx.server = server;
        ctx.events = events;
        ASSERT_TRUE(plugin->on_enable(ctx));
    }
    // Returns the event after the listeners have changed it, so a test can see whether the join
    // message was taken away.
    plugin::PlayerJoinEvent join(const std::string& name) {
        const Uuid id = server->add_player(name);
        plugin::PlayerJoinEvent e{name, types::ChatComponent::text(name + " joined"), id};
        events->fire(e);
        return e;
    }
    std::vector<std::string> broadcasts() const {
        std::vector<std::string> out;
        for (const auto& b : server->broadcasts()) out.push_back(b.to_plain_text());
        return out;
    }

    std::shared_ptr<testkit::FakeServer> server = std::make_shared<testkit::FakeServer>();
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    plugin::PluginContext ctx;
    // Declared last and so destroyed first, while the context, the bus and the server still exist.
    std::unique_ptr<OwnerAnnouncerPlugin> plugin;
};

TEST_F(AnnouncerTest, ListedPlayerIsGreetedInsteadOfTheJoinMessage) {
    OwnerAnnouncerConfig c;
    // The colour codes do not show in the plain text compared below, and the empty line is
    // broadcast as a line of its own.
    c.announcements["dizer"] = {"§6§lThe owner is here", ""};
    enable(c);
    auto listed = join("Dizer");
    EXPECT_FALSE(listed.join_message);
    EXPECT_EQ(broadcasts(), (std::vector<std::string>{"The owner is here", ""}));
    auto other = join("Eraz");
    EXPECT_TRUE(other.join_message);
    EXPECT_EQ(broadcasts().size(), 2u);
}

TEST_F(AnnouncerTest, ARestoredJoinMessageOrInvisibilityDropsTheLines) {
    OwnerAnnouncerConfig c;
    c.announcements["dizer"] = {"hello"};
    enable(c);
    // Puts a message back at Highest priority. For the broadcasts to stay empty, the lines must
    // not go out before this listener has run.
    const auto id = events->register_listener<plugin::PlayerJoinEvent>(
        "other", plugin::EventPriority::Highest,
        [](plugin::PlayerJoinEvent& e) { e.join_message = types::ChatComponent::text("back"); });
    auto e = join("Dizer");
    EXPECT_TRUE(e.join_message);
    EXPECT_TRUE(broadcasts().empty());
    // Left in place, this listener would set the message for the hidden player too, and the check
    // on j would prove nothing.
    events->unregister(id);

    // join() would fire the event at once, so the player is added by hand to be invisible before
    // the event.
    const Uuid hidden = server->add_player("Dizer2");
    server->set_invisible(hidden, true);
    OwnerAnnouncerConfig c2;
    c2.announcements["dizer2"] = {"hello"};
    // enable() replaces the plug-in but keeps the bus, so the old one is disabled and its
    // listeners removed first.
    ASSERT_TRUE(plugin->on_disable(ctx));
    events->unregister_plugin("orvane-owner-announcer");
    enable(c2);
    plugin::PlayerJoinEvent j{"Dizer2", types::ChatComponent::text("joined"), hidden};
    events->fire(j);
    EXPECT_TRUE(j.join_message);
    EXPECT_TRUE(broadcasts().empty());
}

TEST_F(AnnouncerTest, OfflineModeNeedsTheFlagAndTheFileIsReadAtEnable) {
    testkit::TempDir dir;
    {
        // The inner block closes the stream, so the text is on disk before the plug-in reads it.
        std::ofstream out(dir / "owner_announcer.toml");
        out << "[announcements]\nDizer = [\"hi\"]\n";
    }
    auto settings = server->config();
    settings.network.online_mode = false;
    server->set_config(settings);
    plugin = OwnerAnnouncerPlugin::with_config_path(dir / "owner_announcer.toml");
    ctx.plugin_id = "orvane-owner-announcer";
    ctx.server = server;
    ctx.events = events;
    ASSERT_TRUE(plugin->on_enable(ctx));
    EXPECT_TRUE(join("Dizer").join_message);
    {
        std::ofstream out(dir / "owner_announcer.toml");
        // The flag has to stand above the header; below it, TOML would make it a key of the
        // announcements table.
        out << "allow_offline_username_match = true\n[announcements]\nDizer = [\"hi\"]\n";
    }
    ASSERT_TRUE(plugin->on_disable(ctx));
    events->unregister_plugin("orvane-owner-announcer");
    // The same object is enabled again, so the new flag can only come from a fresh read of the
    // file.
    ASSERT_TRUE(plugin->on_enable(ctx));
    server->remove_player(Uuid::name_based_md5("OfflinePlayer:Dizer"));
    EXPECT_FALSE(join("Dizer").join_message);
    // One "hi" in all: the first join, without the flag, broadcast nothing.
    EXPECT_EQ(broadcasts(), std::vector<std::string>{"hi"});
}

}  // namespace
