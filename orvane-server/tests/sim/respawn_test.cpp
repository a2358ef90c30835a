// The respawn request: who may ask, what is reset, where the listeners send
// the player, the chunk unloads of old clients and the chunk budget.
#include <gtest/gtest.h>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/play/respawn.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using protocol::packets::play::serverbound::ClientStatusAction;

// Kills joined players, sends the respawn request for them and checks flags, positions and
// packets. The listener from SetUp counts the events and overwrites the destination when to_world
// or to_location is set, so a test picks the destination before it calls respawn. dead empties the
// queue at the end, so the next drain shows only what came after the death.
class RespawnTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        server.event_bus->register_listener<plugin::PlayerRespawnEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerRespawnEvent& e) {
                ++respawn_events;
                if (to_world) e.world = *to_world;
                if (to_location) e.position = *to_location;
            });
    }
    Client& dead(const std::string& name, std::int32_t protocol = 47) {
        auto& c = join(name, {3.5, 4, 3.5, 0, 0, true}, types::GameMode::Survival, protocol);
        // Health 0 goes through the API rather than edit, and the player is then waiting for a
        // respawn, with awaiting_respawn set.
        api::set_health(server, *c.player, 0.0F, 20);
        c.drain();
        return c;
    }
    void respawn(Client& c) {
        play::handler::handle_client_status(server, c.player, ClientStatusAction::PerformRespawn);
    }

    int respawn_events = 0;
    std::optional<std::string> to_world;
    std::optional<types::Location> to_location;
};

TEST_F(RespawnTest, ADeadPlayerComesBackWhole) {
    auto& c = dead("Fallen");
    *c.player->cursor_item.lock() = types::ItemStack{264, 3, 0, std::nullopt};
    // The cursor stack, the effect and the invisibility are put on after the death, so it is the
    // respawn that has to remove them.
    api::add_potion_effect(server, *c.player, 1, 0, 600);
    c.player->invisible.store(true);
    c.drain();
    respawn(c);
    EXPECT_EQ(respawn_events, 1);
    const auto packets = c.drain();
    EXPECT_EQ(only<cb::Respawn>(packets).size(), 1u);
    const auto health = only<cb::UpdateHealth>(packets);
    ASSERT_FALSE(health.empty());
    EXPECT_FLOAT_EQ(health.back().health, 20.0F);
    bool cursor_cleared = false;
    // Window -1 with slot -1 addresses the stack on the cursor; sent without an item, it empties
    // it.
    for (const auto& s : only<cb::SetSlot>(packets))
        cursor_cleared |= s.window_id == -1 && s.slot == -1 && !s.item;
    EXPECT_TRUE(cursor_cleared);
    EXPECT_FALSE(*c.player->cursor_item.lock());
    EXPECT_TRUE(c.player->potion_effects.lock()->empty());
    EXPECT_FALSE(c.player->invisible.load());
    EXPECT_FALSE(c.player->dead.load());
    EXPECT_FALSE(c.player->dying.load());
    EXPECT_EQ(only<cb::PlayerPosLook>(packets).size(), 1u);
    // 1.8 clients unload every chunk they held.
    std::size_t unloads = 0;
    // A mask of 0 carries no sections and is how 1.8 unloads a chunk; chunks of the flat world
    // sent anew have a mask above 0.
    for (const auto& d : only<cb::ChunkData>(packets)) unloads += d.primary_bit_mask == 0;
    // The 4 x 4 chunks that join marked as held.
    EXPECT_EQ(unloads, 16u);

    respawn(c);  // a second request does nothing
    EXPECT_EQ(respawn_events, 1);
    EXPECT_TRUE(only<cb::Respawn>(c.drain()).empty());
}

TEST_F(RespawnTest, ALivingPlayerOrAnotherActionIsIgnored) {
    auto& alive = join("Alive", {3.5, 4, 3.5, 0, 0, true});
    respawn(alive);
    auto& c = dead("Fallen");
    // Another action from a dead player must leave the wait for a respawn in place.
    play::handler::handle_client_status(server, c.player, ClientStatusAction::RequestStats);
    EXPECT_EQ(respawn_events, 0);
    EXPECT_TRUE(c.player->awaiting_respawn.load());
}

TEST_F(RespawnTest, ListenersChooseTheWorldAndTheLocation) {
    auto arena =
        world::World::create("arena", std::make_shared<world::FlatGenerator>(), std::nullopt,
                             types::Difficulty::Normal, types::Dimension::Overworld);
    ASSERT_TRUE(server.worlds->register_world("arena", arena).has_value());
    auto& a = dead("Mover");
    to_world = "arena";
    to_location = types::Location{8.5, 4, 8.5, 0, 0, true};
    respawn(a);
    EXPECT_EQ(a.player->current_world(), "arena");
    EXPECT_EQ(only<cb::Respawn>(a.drain()).size(), 1u);
    EXPECT_FALSE(a.player->dead.load());

    auto& b = dead("Stayer");
    // No world is registered under this name, so the player stays in "world", yet the location
    // from the same event still counts.
    to_world = "nowhere";
    to_location = types::Location{-5.5, 4, 6.5, 0, 0, true};
    respawn(b);
    EXPECT_EQ(b.player->current_world(), "world");
    EXPECT_DOUBLE_EQ(b.state().location.x, -5.5);
    EXPECT_DOUBLE_EQ(b.state().location.z, 6.5);
    EXPECT_EQ(only<cb::Respawn>(b.drain()).size(), 1u);
}

TEST_F(RespawnTest, ADisconnectDuringTheRequestEndsItQuietly) {
    auto& c = dead("Leaver");
    // Kicks the player from within the event, after the request has begun and before any packet of
    // it; the request has to notice that before it goes on.
    server.event_bus->register_listener<plugin::PlayerRespawnEvent>(
        "test", plugin::EventPriority::High,
        [&](plugin::PlayerRespawnEvent&) { c.player->kick(types::ChatComponent::text("gone")); });
    respawn(c);
    EXPECT_FALSE(c.player->dying.load());
    EXPECT_TRUE(only<cb::Respawn>(c.drain()).empty());
}

TEST_F(RespawnTest, TheChunkBudgetLimitsWhatGoesOutAtOnce) {
    server.chunk_wire_cache = std::make_shared<ChunkWireCache>(256);
    to_location = types::Location{0.5, 4, 0.5, 0, 0, true};
    // 5 x 5 = 25 chunks are encoded ahead for protocol 47, the default of dead, so the cache
    // covers view distance 2 around chunk 0,0.
    for (int cx = -2; cx <= 2; ++cx)
        for (int cz = -2; cz <= 2; ++cz)
            ASSERT_TRUE(encode_chunk_wire_frames_impl("world", *world, *server.chunk_wire_cache, cx,
                                                      cz, 47, -1));
    // Budget 0 means no limit, so the 25 chunks go out together; budget 1 lets one out.
    for (const auto& [budget, sent] : {std::pair{0u, 25u}, std::pair{1u, 1u}}) {
        server.live_config.lock()->performance.max_chunks_per_tick = budget;
        auto& c = dead("Budget" + std::to_string(budget));
        c.edit([](world::PlayerState& s) { s.view_distance = 2; });
        respawn(c);
        // join put 16 chunks in this set, so a size of 1 also shows that the respawn emptied it
        // first.
        EXPECT_EQ(c.state().loaded_chunks.size(), sent) << budget;
    }
}

}  // namespace
}  // namespace orvane::server::playtest
