// The simulation as the server wires it (one game state with tracking,
// damage, containers and the world phases linked), on a server without
// sockets: arrows through the damage pipeline with knockback, item pickup
// order, vitals timing with real damage, void death and respawn, and a move
// to a world of another dimension seen by the players there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/play/respawn.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/arrows.hpp"
#include "orvane/server/sim/damage.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/sim/transfer.hpp"
#include "orvane/server/sim/vitals.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::gametest {
namespace {

namespace cb = protocol::packets::play::clientbound;
using plugin::DamageCause;
using protocol::packets::PlayClientbound;

// Holds a player and the packets meant for him, so a test can read both the state and what the
// client would have been told.
struct Client {
    PlayerPtr player;
    OutboundReceiver rx;

    // Everything queued since the last call, pre-framed broadcasts decoded back.
    std::vector<PlayClientbound> drain() { return testkit::drain(rx, player->protocol_version); }
    // The guard lives until the value has been copied out, and the caller is left holding no lock.
    float health() const {
        auto l = player->state.read();
        return l->health;
    }
};

// Copies out the packets of one type in sending order; callers check the size before they index.
template <class T>
std::vector<T> only(const std::vector<PlayClientbound>& packets) {
    std::vector<T> out;
    for (const auto& p : packets) {
        if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
    }
    return out;
}

// True as soon as one sound has exactly this name. Other sounds beside it do not matter, unlike a
// comparison of the full list.
bool has_sound(const std::vector<PlayClientbound>& packets, std::string_view name) {
    for (const auto& s : only<cb::SoundEffect>(packets)) {
        if (s.sound_name == name) return true;
    }
    return false;
}

// Fixture with two flat worlds and no ticking of its own. The tests call the tick functions
// themselves with the tick number they want, which makes the timing exact.
class GameTest : public ::testing::Test {
protected:
    // English is needed for the death message that the void test searches for.
    static types::config::ServerConfig english() {
        types::config::ServerConfig c;
        c.language = types::ServerLanguage::En;
        return c;
    }
    void SetUp() override {
        // The second world differs in name and dimension alone. The transfer test needs the other
        // dimension, and the despawn test uses it to show that clearing one world spares the
        // other.
        for (const auto& [name, dim] : {std::pair{"world", types::Dimension::Overworld},
                                        std::pair{"nether", types::Dimension::Nether}}) {
            auto w = world::World::create(name, std::make_shared<world::FlatGenerator>(),
                                          std::nullopt, types::Difficulty::Normal, dim);
            for (int cx = -2; cx <= 1; ++cx)
                for (int cz = -2; cz <= 1; ++cz) w->ensure_chunk_loaded(cx, cz);
            ASSERT_TRUE(server.worlds->register_world(name, w).has_value());
        }
        server.default_world_name = "world";
        // Where the void test and the respawn writer expect the player to come back.
        server.worlds->get_world("world")->set_spawn_location({0.5, 4, 0.5, 0, 0, true});
        install_game_state(server);
        // Players shoot each other in the tests, so this is set whatever the default is. The guard
        // is the last thing in the function and is let go when it ends.
        auto lock = server.live_config.lock();
        lock->world.pvp = true;
    }
    // Players hold each other through their tracker maps; leave as a session does.
    void TearDown() override {
        for (auto& c : clients) {
            (void)unregister_online_player(server, c.player->uuid(), c.player->entity_id,
                                           lower_case_name(c.player->name()));
            clear_viewer_tracking_on_disconnect(game().tracking, *c.player);
            announce_leave(game().tracking, c.player, std::nullopt);
        }
        // A separate loop, run when everybody has left, so the references between players go last
        // and in one sweep.
        for (auto& c : clients) {
            auto g = c.player->player_trackers.lock();
            g->clear();
        }
    }
    GameState& game() { return *server.game; }

    // A player standing on the flat ground, with the chunks around the origin
    // loaded, who sees the players and entities there.
    Client& join(const std::string& name, types::Location at, const std::string& world = "world") {
        // Entries stay in the list even when a test unregisters a player early, so ids do not
        // repeat within a test: 500, 501 and so on.
        const auto id = static_cast<std::int32_t>(500 + clients.size());
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        // The chunk set is filled in before the state is moved into the player, and it matches the
        // square loaded in SetUp().
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) state.loaded_chunks.insert({cx, cz});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, 47, "1.8.9", world,
                                               std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        clients.push_back(Client{created.player, std::move(created.outbound)});
        // Both directions are synced, the new player as viewer and as target.
        sync_viewer_tracking(game().tracking, created.player);
        sync_player_visibility_for_target(game().tracking, created.player);
        return clients.back();
    }
    void drain_all() {
        for (auto& c : clients) c.drain();
    }
    // Taken again for each tick, so players who joined or were unregistered in between are counted
    // rightly.
    std::vector<PlayerPtr> snapshot() const { return server.all_players(); }
    // Puts an arrow in flight straight into the entity map, with no bow, no draw and no spawn
    // packet. It does nothing until a test ticks the arrows.
    types::EntityId shoot(const Client& shooter, types::Location at, entities::Velocity3 v,
                          std::uint8_t power, std::uint8_t punch) {
        entities::ArrowEntry a;
        a.world = "world";
        a.location = at;
        a.velocity = v;
        a.entity_id = server.allocate_entity_id();
        a.shooter_uuid = shooter.player->uuid();
        a.age_ticks = 10;
        a.power = power;
        a.punch = punch;
        // The map is keyed by the same id the entry carries. A test uses the returned id later to
        // ask whether the arrow is still there.
        game().entities.arrows.insert(a.entity_id, a);
        return a.entity_id;
    }

    ServerInner server{english()};
    std::deque<Client> clients;
};

// Three arrows at the same target without a reset in between, so the second and third show how the
// hurt frames of the first treat an equal and a harder hit.
TEST_F(GameTest, ArrowHitGoesThroughDamageKnockbackAndHurtFrames) {
    auto& shooter = join("Shooter", {0.5, 4, -10.5, 0, 0, true});
    auto& target = join("Target", {0.5, 4, 2.5, 0, 0, true});
    drain_all();

    // Speed 3, power 2: ceil(2 x 3 + 1.5) = 8; punch 1 pushes 1.0 along the flight and 0.5 up.
    const auto first = shoot(shooter, {0.5, 5, 0.5, 0, 0, false}, {0, 0, 3}, 2, 1);
    // One tick is enough: at speed 3 the arrow goes from z 0.5 past the target at z 2.5.
    tick_arrows_with_snapshot(game().world_sim, snapshot());
    // An arrow that hits is used up and leaves the entity map in the same tick.
    EXPECT_FALSE(game().entities.arrows.contains(first));
    EXPECT_FLOAT_EQ(target.health(), 12.0F);
    auto got = target.drain();
    const auto health = only<cb::UpdateHealth>(got);
    ASSERT_EQ(health.size(), 1U);
    EXPECT_FLOAT_EQ(health[0].health, 12.0F);
    const auto push = only<cb::EntityVelocity>(got);
    ASSERT_EQ(push.size(), 1U);
    EXPECT_EQ(push[0].entity_id, target.player->entity_id.raw());
    // The packet counts in 1/8000 of a block per tick, so 0.5 up is 4000 and 1.0 along z is 8000.
    // The zero on x shows that the push follows the flight.
    EXPECT_EQ(push[0], (cb::EntityVelocity{target.player->entity_id.raw(), 0, 4000, 8000}));
    EXPECT_TRUE(has_sound(got, "random.bowhit"));
    // The shooter gets the sound that confirms the hit, and he also sees the target's hurt
    // animation, status 2, under the target's entity id.
    auto seen = shooter.drain();
    EXPECT_TRUE(has_sound(seen, "random.successful_hit"));
    bool hurt_shown = false;
    for (const auto& s : only<cb::EntityStatus>(seen))
        hurt_shown |= s.entity_id == target.player->entity_id.raw() && s.status == 2;
    EXPECT_TRUE(hurt_shown);

    // Inside the hurt frames the same hit lands nothing: no sound, no push.
    shoot(shooter, {0.5, 5, 0.5, 0, 0, false}, {0, 0, 3}, 2, 1);
    tick_arrows_with_snapshot(game().world_sim, snapshot());
    // The first arrow already took 8, and another 8 has no excess over it, so the health stays at
    // 12.
    EXPECT_FLOAT_EQ(target.health(), 12.0F);
    got = target.drain();
    EXPECT_TRUE(only<cb::EntityVelocity>(got).empty());
    EXPECT_FALSE(has_sound(shooter.drain(), "random.successful_hit"));

    // A harder one (power 4: ceil(6 + 2.5) = 9) gets its excess of 1 through, with sounds but no
    // push.
    shoot(shooter, {0.5, 5, 0.5, 0, 0, false}, {0, 0, 3}, 4, 1);
    tick_arrows_with_snapshot(game().world_sim, snapshot());
    // 9 against the 8 already taken lets 1 point through: 12 - 1 = 11. The shooter hears a hit
    // again, but the target is not pushed a second time.
    EXPECT_FLOAT_EQ(target.health(), 11.0F);
    EXPECT_TRUE(only<cb::EntityVelocity>(target.drain()).empty());
    EXPECT_TRUE(has_sound(shooter.drain(), "random.successful_hit"));
}

// The same 8-point arrow against three sets of protection. The health left shows the two
// reductions multiplied together.
TEST_F(GameTest, ArrowDamageThroughArmourAndResistance) {
    auto& shooter = join("Shooter", {0.5, 4, -10.5, 0, 0, true});
    auto& target = join("Target", {0.5, 4, 2.5, 0, 0, true});
    struct Case {
        bool diamond;
        bool resistance;
        // Health left out of 20: 8 bare points leave 12, 20% of 8 is 1.6 and leaves 18.4, and 80%
        // of that is 1.28 and leaves 18.72.
        float health;
    };
    // 8 points; full diamond keeps 20%, resistance I keeps 80% of that.
    for (const Case c :
         {Case{false, false, 12.0F}, Case{true, false, 18.4F}, Case{true, true, 18.72F}}) {
        {
            // Health and armour are set under one lock, which is let go before the arrows are
            // ticked.
            auto l = target.player->state.lock();
            l->health = 20.0F;
            // Items 310 to 313 go into slots 5 to 8, head to feet. In the bare case the same loop
            // empties the slots.
            for (int i = 0; i < 4; ++i) {
                l->inventory.slots[5 + i] =
                    c.diamond ? std::optional(types::ItemStack{static_cast<std::int16_t>(310 + i),
                                                               1, 0, std::nullopt})
                              : std::nullopt;
            }
        }
        // Needed between the cases: the arrow deals the same 8 points each time and would do
        // nothing inside the hurt frames of the last one.
        target.player->reset_hurt_frames();
        {
            auto g = target.player->potion_effects.lock();
            // Cleared first, so the effect is there only in the case that asks for it.
            g->clear();
            if (c.resistance) (*g)[11] = {0, 1'000'000};
        }
        shoot(shooter, {0.5, 5, 0.5, 0, 0, false}, {0, 0, 3}, 2, 0);
        tick_arrows_with_snapshot(game().world_sim, snapshot());
        EXPECT_NEAR(target.health(), c.health, 1e-4) << c.diamond << c.resistance;
    }
}

// The item lies at x 1.0, half a block from Near and 1.5 from Far, and has no pickup delay. Far is
// there to lose the race and to see it.
TEST_F(GameTest, NearerPlayerPicksUpFirstAndGetsTheSlot) {
    auto& near = join("Near", {1.5, 4, 0.5, 0, 0, true});
    auto& far = join("Far", {-0.5, 4, 0.5, 0, 0, true});
    const auto id =
        spawn_dropped_item_with_delay(game().world_sim, "world", {1.0, 4.125, 0.5, 0, 0, true},
                                      types::ItemStack{264, 3, 0, std::nullopt}, 0, 0, 0, 0);
    drain_all();
    tick_dropped_items_with_snapshot(game().world_sim, 1, snapshot());
    // Three items fit into one slot, so nothing is left behind on the ground.
    EXPECT_FALSE(game().entities.dropped_items.contains(id));
    {
        auto l = near.player->state.read();
        // Slot 36 is the first slot of the hotbar in the window's numbering, and the packet below
        // must name the same one.
        EXPECT_EQ(l->inventory.slots[36], (types::ItemStack{264, 3, 0, std::nullopt}));
    }
    const auto got = near.drain();
    const auto slots = only<cb::SetSlot>(got);
    ASSERT_EQ(slots.size(), 1U);
    EXPECT_EQ(slots[0].slot, 36);
    // Far is told of the pickup too, with Near's entity id as the collector, so his client can
    // show who took it.
    const auto collect = only<cb::CollectItem>(far.drain());
    ASSERT_EQ(collect.size(), 1U);
    EXPECT_EQ(collect[0].collector_entity_id, near.player->entity_id.raw());
    EXPECT_EQ(collect[0].count, 3);
    // The far player saw the nearer one take it into his hand.
    EXPECT_EQ(indexed_dropped_item_count(game().dropped_items, "world"), 0U);
}

// Drives the vitals tick by tick and writes down when health changes, so both the intervals and
// the effect of the hurt frames are checked.
TEST_F(GameTest, PoisonWitherAndRegenerationTiming) {
    auto& p = join("Sick", {0.5, 4, 0.5, 0, 0, true});
    {
        auto g = p.player->potion_effects.lock();
        (*g)[19] = {0, 1'000'000};  // poison: every 25 ticks
        (*g)[20] = {0, 1'000'000};  // wither: every 40 ticks
    }
    // Tick number and points lost.
    std::vector<std::pair<std::uint64_t, float>> losses;
    float last = p.health();
    for (std::uint64_t t = 1; t <= 100; ++t) {
        tick_player_vitals_with_snapshot(game().world_sim, t, snapshot());
        // A gain on a tick would be recorded as a negative loss, so the exact comparison below
        // also rules out healing in between.
        if (p.health() != last) losses.emplace_back(t, last - p.health());
        last = p.health();
    }
    // Each hit comes when the previous one's hurt frames have run down to 10 or less.
    // Wither at 80 meets the frames of the poison hit at 75 (15 ticks left, same amount): nothing.
    const std::vector<std::pair<std::uint64_t, float>> expected{
        {25, 1.0F}, {40, 1.0F}, {50, 1.0F}, {75, 1.0F}, {100, 1.0F}};
    // The hit at 50 comes 10 ticks after the one at 40, just late enough to count, while 80 comes
    // 5 ticks after 75 and is swallowed.
    EXPECT_EQ(losses, expected);

    {
        auto g = p.player->potion_effects.lock();
        // Poison and wither have to go first, or their hits would mix with the healing measured
        // here.
        g->clear();
        (*g)[10] = {0, 1'000'000};  // regeneration: every 50 ticks
    }
    {
        auto l = p.player->state.lock();
        l->food = 0;  // no natural regeneration
    }
    const float before = p.health();
    // The tick number goes on from 101 instead of starting over. Of the ticks up to 200 only 150
    // and 200 are multiples of 50, so two points are expected.
    for (std::uint64_t t = 101; t <= 200; ++t)
        tick_player_vitals_with_snapshot(game().world_sim, t, snapshot());
    EXPECT_FLOAT_EQ(p.health(), before + 2.0F);  // ticks 150 and 200
}

// Follows a player below the world through four hits, the death on the fifth and the time after
// the respawn, with one running tick number.
TEST_F(GameTest, VoidKillsOnceAndRespawnsAtSpawn) {
    auto& diver = join("Diver", {0.5, -70, 0.5, 0, 0, false});
    auto& watcher = join("Watcher", {3.5, 4, 3.5, 0, 0, true});
    {
        auto l = diver.player->state.lock();
        // Something to lose: with an empty inventory the check after the death would prove
        // nothing.
        l->inventory.slots[36] = types::ItemStack{276, 1, 0, std::nullopt};
    }
    std::atomic<int> deaths{0};
    server.event_bus->register_listener<plugin::PlayerDeathEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDeathEvent&) { ++deaths; });
    drain_all();
    // Void damage every 10 ticks, 4 points each: the fifth hit kills.
    std::uint64_t t = 1;
    // Hits at 10, 20, 30 and 40 take 16 of the 20 points. The counter lives outside the loops, so
    // the next one goes on at 41.
    for (; t <= 40; ++t) tick_player_vitals_with_snapshot(game().world_sim, t, snapshot());
    EXPECT_FLOAT_EQ(diver.health(), 4.0F);
    for (; t <= 50; ++t) tick_player_vitals_with_snapshot(game().world_sim, t, snapshot());
    // The hit at 50 takes the last 4 points, and the death is counted once.
    EXPECT_EQ(deaths.load(), 1);
    // Death and respawn are done within the same tick, with no request from the client.
    EXPECT_FALSE(diver.player->dead.load());
    {
        auto l = diver.player->state.read();
        EXPECT_FLOAT_EQ(l->health, 20.0F);
        EXPECT_EQ(l->food, 20);
        EXPECT_DOUBLE_EQ(l->location.y, 4.0);
        // The item put into slot 36 did not come back with him.
        for (const auto& slot : l->inventory.slots) EXPECT_FALSE(slot.has_value());
    }
    const auto chat = only<cb::ChatMessage>(watcher.drain());
    // One death gives the watcher one message, although the diver had been hurt five times.
    ASSERT_EQ(chat.size(), 1U);
    EXPECT_NE(chat[0].message.to_json_string_legacy().find("Diver died."), std::string::npos);
    // At the spawn nothing hurts any more.
    for (; t <= 100; ++t) tick_player_vitals_with_snapshot(game().world_sim, t, snapshot());
    EXPECT_FLOAT_EQ(diver.health(), 20.0F);
    // Fifty more ticks, in which the void would have struck five times, add neither damage nor a
    // second death.
    EXPECT_EQ(deaths.load(), 1);
}

// Hits from several threads see the same last point of health. The death must run once a round,
// and the server must be left with a living player each time.
TEST_F(GameTest, ConcurrentFatalHitsRunTheDeathOnce) {
    auto& victim = join("Victim", {0.5, 4, 0.5, 0, 0, true});
    std::atomic<int> deaths{0};
    server.event_bus->register_listener<plugin::PlayerDeathEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDeathEvent&) { ++deaths; });
    // One point of health left and four hits of 5 at once: one of them kills; the
    // rest land on the respawned player (at most 15 points) or on nobody.
    for (int round = 0; round < 20; ++round) {
        // The victim may carry hurt frames from the hits of the round before, and these could
        // swallow the blow that has to kill.
        victim.player->reset_hurt_frames();
        {
            auto l = victim.player->state.lock();
            l->health = 1.0F;
        }
        std::vector<std::thread> hitters;
        // Holds the threads back until all of them exist, so the hits fall as close together as
        // possible.
        std::atomic<bool> go{false};
        for (int i = 0; i < 4; ++i) {
            // The index is copied, because the loop changes it while the threads start. The rest
            // is shared by reference and outlives them, as they are joined within the round.
            hitters.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                // Two threads hit as void and two as melee, so the race also runs between
                // different causes.
                const auto cause = i % 2 == 0 ? DamageCause::Void : DamageCause::Melee;
                damage_player_checked(game().sim, victim.player->uuid(), 5.0F, std::nullopt, cause);
            });
        }
        go = true;
        // After the joins no hit is under way any more, and the checks below read a settled state.
        for (auto& h : hitters) h.join();
        // One more death than rounds finished before: two threads both seeing the fatal blow as
        // theirs would make this number too high.
        EXPECT_EQ(deaths.load(), round + 1);
        EXPECT_FALSE(victim.player->dead.load());
        // The worst case is one hit that kills and three that land on the respawned player: 20 - 3
        // x 5 = 5.
        EXPECT_GE(victim.health(), 5.0F);
    }
}

// A change of world seen by three clients: the one who travels, one already in the nether and one
// who stays behind.
TEST_F(GameTest, TransferToTheNetherRespawnsAndShowsThePlayersThere) {
    auto& local = join("Local", {0.5, 4, 0.5, 0, 0, true}, "nether");
    auto& traveller = join("Traveller", {2.5, 4, 2.5, 0, 0, true});
    auto& stayer = join("Stayer", {3.5, 4, 3.5, 0, 0, true});
    // Without chunk services the batch is the 3 x 3 square, sent as it is.
    game().sim.hooks.prepare_immediate_chunks = [](const std::shared_ptr<world::World>&,
                                                   std::int32_t cx, std::int32_t cz, std::uint8_t,
                                                   std::int32_t, std::int32_t) {
        // Nine positions with empty frames around the target chunk, which is all the transfer
        // needs to go on.
        ImmediateChunks out;
        for (int x = cx - 1; x <= cx + 1; ++x)
            for (int z = cz - 1; z <= cz + 1; ++z)
                out.immediate.emplace_back(types::ChunkPos{x, z}, ChunkWireFrames{});
        return out;
    };
    // Reports every chunk of the batch as sent without queueing anything.
    game().sim.hooks.send_chunk_batch = [](ConnectedPlayer&, std::optional<types::ChunkPos>,
                                           const ChunkBatch& b) {
        std::vector<types::ChunkPos> sent;
        for (const auto& [pos, frames] : b) sent.push_back(pos);
        return sent;
    };
    // Clears away the packets of the joins, when Traveller and Stayer were shown to each other.
    drain_all();
    ASSERT_TRUE(transfer_player_world_internal(game().sim, traveller.player->uuid(), "nether",
                                               {1.5, 4, 1.5, 0, 0, true}, false));
    EXPECT_EQ(traveller.player->current_world(), "nether");
    const auto got = traveller.drain();
    const auto respawn = only<cb::Respawn>(got);
    // One respawn packet, carrying the new dimension, makes the client change worlds.
    ASSERT_EQ(respawn.size(), 1U);
    EXPECT_EQ(respawn[0].dimension, types::Dimension::Nether);
    // A new dimension wipes the client: no unloads of the old chunks.
    for (const auto& c : only<cb::ChunkData>(got)) EXPECT_NE(c.primary_bit_mask, 0);
    // The tracking has to change on three sides: the traveller is shown Local, Local is shown the
    // traveller, and Stayer is told to remove him.
    bool sees_local = false;
    for (const auto& s : only<cb::SpawnPlayer>(got)) sees_local |= s.uuid == local.player->uuid();
    EXPECT_TRUE(sees_local);
    bool local_sees = false;
    for (const auto& s : only<cb::SpawnPlayer>(local.drain()))
        local_sees |= s.uuid == traveller.player->uuid();
    EXPECT_TRUE(local_sees);
    bool left = false;
    for (const auto& d : only<cb::DestroyEntities>(stayer.drain())) {
        // The ids may be spread over several packets, so all of them are searched.
        for (auto id : d.entity_ids) left |= id == traveller.player->entity_id.raw();
    }
    EXPECT_TRUE(left);
    // Local and Traveller; a transfer that left the old world's count or the new one's unchanged
    // would not give 2.
    EXPECT_EQ(world_player_count(server, "nether"), 2U);
}

}  // namespace
}  // namespace orvane::server::gametest

namespace orvane::server::gametest {
namespace {

// Random drops (some thrown, some below the world), merges, pickups by players
// walking about, and despawns by age and by falling out: every item is in
// exactly one place at the end.
TEST_F(GameTest, ItemCountsConservedOnTheWiredGameState) {
    // Fixed seeds make a failing run repeatable, and the trace names the seed that failed.
    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U}) {
        SCOPED_TRACE(seed);
        // The fixture lives through all five seeds, so items left by the last one have to go. The
        // index is cleared with the map, or the two sizes compared at the end would not match.
        game().entities.dropped_items.remove_if([](const auto&, const auto&) { return true; });
        game().dropped_items.remove_if([](const auto&, const auto&) { return true; });
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(-6.0, 6.0);
        std::uniform_real_distribution<double> throw_v(-0.3, 0.3);
        std::vector<Client*> walkers;
        // The names contain the seed, so the walkers of one round differ from those of the next.
        // The stored pointers stay valid because the deque does not move its elements.
        for (int i = 0; i < 3; ++i) {
            auto& c = join(fmt::format("W{}x{}", seed, i), {pos(rng), 4, pos(rng), 0, 0, true});
            walkers.push_back(&c);
        }
        // Every item dropped must end in one of four places: on the ground, in an inventory, aged
        // out or fallen out. These are the running sums for the last two.
        long dropped = 0, aged_out = 0, fell_out = 0;
        std::unordered_map<types::EntityId, int> doomed;  // below the world: count
        auto run_tick = [&](std::uint64_t t) {
            tick_dropped_items_with_snapshot(game().world_sim, t, snapshot());
            for (auto it = doomed.begin(); it != doomed.end();) {
                // An item below the world has no walker near it, so its absence from the map means
                // it fell out. It is then counted with the number it was dropped with.
                if (!game().entities.dropped_items.contains(it->first)) {
                    fell_out += it->second;
                    // erase() hands back the next position, which keeps the loop valid while
                    // entries are removed.
                    it = doomed.erase(it);
                } else {
                    ++it;
                }
            }
            // Nothing here looks at the packets; draining keeps the queues from growing over
            // hundreds of ticks.
            drain_all();
        };
        for (std::uint64_t t = 1; t <= 600; ++t) {
            // About one drop in two ticks, with 1 to 40 items of one of three kinds. So few kinds
            // make it likely that equal stacks meet and merge.
            if (rng() % 2 == 0) {
                const auto n = static_cast<std::int8_t>(1 + rng() % 40);
                const auto kind = static_cast<std::int16_t>(1 + rng() % 3);
                // About one drop in ten starts at y -60, below the world, and the others start at
                // 4.5 to 6.5, above the ground.
                const bool below = rng() % 10 == 0;
                const types::Location at{
                    pos(rng), below ? -60.0 : 4.5 + (rng() % 3), pos(rng), 0, 0, false};
                const auto id = spawn_dropped_item_with_delay(
                    game().world_sim, "world", at, types::ItemStack{kind, n, 0, std::nullopt},
                    static_cast<std::uint16_t>(rng() % 30), throw_v(rng), 0.1, throw_v(rng));
                // Counted at the drop, before any merge or pickup can change the stack.
                dropped += n;
                if (below) doomed[id] = n;
            }
            if (t % 60 == 0) {
                // Now and then about a quarter of the items are set to the age limit and counted
                // as gone at once. The tick that follows must therefore remove them and not hand
                // them to a walker.
                game().entities.dropped_items.for_each_mut([&](const types::EntityId& id, auto& e) {
                    // Items below the world are left out, since they are counted when they fall
                    // and would otherwise be counted twice.
                    if (!doomed.contains(id) && rng() % 4 == 0) {
                        e.age_ticks = kItemMaxAge;
                        aged_out += e.item.count;
                    }
                });
            }
            // The walkers are moved by writing the state, and kept within 6 blocks of the origin,
            // where the items are dropped.
            for (auto* w : walkers) {
                auto l = w->player->state.lock();
                l->location.x = std::clamp(l->location.x + throw_v(rng), -6.0, 6.0);
                l->location.z = std::clamp(l->location.z + throw_v(rng), -6.0, 6.0);
            }
            run_tick(t);
        }
        // A falling item may have absorbed another falling one: let all of them
        // leave the world, so each is counted once, by its own first count.
        for (std::uint64_t t = 601; !doomed.empty() && t <= 1200; ++t) run_tick(t);
        // The loop above also stops at tick 1200, so this tells whether all of them really fell
        // out by then.
        EXPECT_TRUE(doomed.empty());
        long on_ground = 0;
        game().entities.dropped_items.for_each(
            [&](const types::EntityId&, const auto& e) { on_ground += e.item.count; });
        long held = 0;
        for (auto* w : walkers) {
            auto l = w->player->state.read();
            // An empty slot counts as 0.
            for (const auto& slot : l->inventory.slots) held += slot ? slot->count : 0;
        }
        // The sum would also hold if nothing had happened, so these three make sure that pickups,
        // falls and ageing all took place.
        EXPECT_GT(held, 0);
        EXPECT_GT(fell_out, 0);
        EXPECT_GT(aged_out, 0);
        // Too small a left side means items were lost, too large a one means some were doubled,
        // for example by a merge that kept both stacks.
        EXPECT_EQ(on_ground + held + aged_out + fell_out, dropped);
        // All items here are in one world, so its index must hold as many ids as the entity map.
        EXPECT_EQ(indexed_dropped_item_count(game().dropped_items, "world"),
                  game().entities.dropped_items.size());
        // Takes the walkers off the roster, so the next seed's snapshots do not include them and
        // nobody from this round can pick up its items.
        for (auto* w : walkers) {
            (void)unregister_online_player(server, w->player->uuid(), w->player->entity_id,
                                           lower_case_name(w->player->name()));
        }
    }
}

}  // namespace
}  // namespace orvane::server::gametest

namespace orvane::server::gametest {
namespace {

// Clears one world of items and arrows and checks four things: the returned counts, the index,
// what the viewer is told, and that the other world keeps its item.
TEST_F(GameTest, WorldWideDespawnsOfItemsAndArrows) {
    auto& viewer = join("Viewer", {0.5, 4, 0.5, 0, 0, true});
    std::vector<types::EntityId> here;
    for (int i = 0; i < 3; ++i) {
        here.push_back(spawn_dropped_item_with_delay(
            game().world_sim, "world", {0.5 + i, 4.125, 0.5, 0, 0, true},
            types::ItemStack{1, 1, 0, std::nullopt}, 0, 0, 0, 0));
    }
    // Stands at the same coordinates as the first item, so the world is what tells the two apart.
    const auto elsewhere =
        spawn_dropped_item_with_delay(game().world_sim, "nether", {0.5, 4.125, 0.5, 0, 0, true},
                                      types::ItemStack{1, 1, 0, std::nullopt}, 0, 0, 0, 0);
    // High up at y 30, and the arrows are not ticked in this test, so it is still there when the
    // world is cleared.
    const auto arrow = shoot(viewer, {0.5, 30, 0.5, 0, 0, false}, {0, 0, 1}, 0, 0);
    viewer.drain();

    // The return value is the number removed: three items, with the one in the nether left out.
    EXPECT_EQ(despawn_dropped_items_in_world(game().world_sim, "world"), 3U);
    EXPECT_EQ(despawn_world_arrows(game().world_sim, "world"), 1U);
    EXPECT_EQ(indexed_dropped_item_count(game().dropped_items, "world"), 0U);
    EXPECT_EQ(indexed_dropped_item_count(game().dropped_items, "nether"), 1U);
    EXPECT_TRUE(game().entities.dropped_items.contains(elsewhere));
    EXPECT_FALSE(game().entities.arrows.contains(arrow));
    // Collected over all packets, since the ids may come together or one by one.
    std::vector<std::int32_t> destroyed;
    for (const auto& d : only<cb::DestroyEntities>(viewer.drain()))
        destroyed.insert(destroyed.end(), d.entity_ids.begin(), d.entity_ids.end());
    for (const auto id : here)
        EXPECT_NE(std::find(destroyed.begin(), destroyed.end(), id.raw()), destroyed.end());
    // A new drop after the clear gets a fresh index set.
    spawn_dropped_item_with_delay(game().world_sim, "world", {0.5, 4.125, 0.5, 0, 0, true},
                                  types::ItemStack{1, 1, 0, std::nullopt}, 0, 0, 0, 0);
    // The set that was emptied by the clear must take new ids again, and nothing of the old three
    // may come back.
    EXPECT_EQ(indexed_dropped_item_count(game().dropped_items, "world"), 1U);
}

}  // namespace
}  // namespace orvane::server::gametest

namespace orvane::server::gametest {
namespace {

// Each kind of location write leaves the player's place (what the visibility
// and despawn scans read without the state lock) where its location is.
TEST_F(GameTest, EveryWriterOfALocationMovesThePlaceWithIt) {
    // Needed for the setback writer, whose call to the anticheat is counted at the end.
    auto ac = std::make_shared<testkit::ScriptedAnticheat>();
    server.anticheat = ac;
    auto& mover = join("Mover", {3.5, 4, 3.5, 0, 0, true});
    join("Watcher", {1.5, 4, 1.5, 0, 0, true});
    const auto move = [&](double x, double z) {
        play::handler::handle_movement(server, mover.player, {x, 4, z, 10, 0, true}, true);
    };
    // An ASSERT inside a lambda returns from the lambda alone. A failed transfer then shows up a
    // second time in the loop, because the player has not moved.
    const auto travel = [&](const std::string& world, types::Location to) {
        ASSERT_TRUE(
            transfer_player_world_internal(game().sim, mover.player->uuid(), world, to, false));
    };
    // Builds a violation whose action is a setback and sends it through the bridge, so the
    // location is written on the same way as for a real check.
    const auto set_back = [&](types::Location to) {
        anticheat::CheckViolation v;
        v.player_name = mover.player->name();
        v.uuid = mover.player->uuid();
        v.check = anticheat::CheckType::Speed;
        v.vl = 5;
        v.max_vl = 40;
        v.action = anticheat::action::Setback{to};
        (void)anticheat_bridge::process_violations(server, mover.player, {v});
    };
    // The player has to be at zero health before the client's request for a respawn means
    // anything.
    const auto respawn = [&] {
        api::set_health(server, *mover.player, 0.0F, 20);
        play::handler::handle_client_status(
            server, mover.player,
            protocol::packets::play::serverbound::ClientStatusAction::PerformRespawn);
    };
    // One way of writing a location, with a name for the trace.
    struct Writer {
        const char* what;
        std::function<void()> write;
    };
    // The order matters: each writer starts where the last one ended and must finish somewhere
    // else. The change back to the overworld needs the change to the nether before it, and the
    // respawn starts from 7.5, -9.5 so that the spawn is a new place.
    const std::vector<Writer> writers{
        {"a move", [&] { move(4.25, 2.75); }},
        {"a move into the next chunk", [&] { move(-0.5, -1.25); }},
        {"a teleport",
         [&] { api::teleport_player(game().sim, mover.player, {-20.25, 4, 9.5, 0, 0, true}); }},
        {"a setback", [&] { set_back({-18.5, 4, 7.5, 0, 0, true}); }},
        {"a world change", [&] { travel("nether", {1.5, 4, -2.5, 0, 0, true}); }},
        {"a world change back", [&] { travel("world", {7.5, 4, -9.5, 0, 0, true}); }},
        {"a respawn", respawn},
        {"a guard let go early",
         [&] {
             // The guard is unlocked by hand before its scope ends, so the place has to be brought
             // up to date by the unlock and not just by the destructor.
             auto lock = mover.player->state.lock();
             lock->location.x = 12.0;
             lock->location.z = -3.0;
             lock.unlock();
         }},
        {"a moved guard",
         [&] {
             // Writes once before and once after the guard is moved. The second write, z 31.5, has
             // to be the one that counts, and the emptied guard, destroyed after the new one, must
             // not disturb it.
             auto lock = mover.player->state.lock();
             lock->location = {-5.5, 4, 30.5, 0, 0, true};
             auto kept = std::move(lock);
             kept->location.z = 31.5;
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        // A copy, so no lock is held while the writer takes its own.
        const types::Location before = mover.player->state.read()->location;
        w.write();
        const types::Location after = mover.player->state.read()->location;
        EXPECT_FALSE(after.x == before.x && after.z == before.z);  // the writer did move it
        const auto place = mover.player->place.read();
        // Compared exactly: the place is meant to be the same number as the location, not
        // something near it.
        EXPECT_EQ(place.x, after.x);
        EXPECT_EQ(place.z, after.z);
        drain_all();
    }
    // Makes sure the setback really went through the bridge and was reported to the anticheat.
    EXPECT_GE(ac->count("on_player_setback"), 1U);
}

}  // namespace
}  // namespace orvane::server::gametest
