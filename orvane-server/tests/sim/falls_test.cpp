// Falls as the server wires them: the movement handler's landing goes through
// the damage pipeline (hurt sound, armour ignored, Feather Falling), a fatal
// fall ends in the death message and the respawn at the spawn, and a rider's
// position packets are ignored with its fall state kept clear.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::fallstest {
namespace {

namespace cb = protocol::packets::play::clientbound;
using play::handler::MovementSample;
using protocol::packets::PlayClientbound;

// Pairs a registered player with the receiving end of its packet queue. The read helpers take the
// lock for one expression and return a copy, so a test holds no guard when it calls the handler
// next.
struct Client {
    PlayerPtr player;
    OutboundReceiver rx;

    // Packets are decoded for the player's own protocol version. Tests also call this just to
    // throw away what was queued before the step they check.
    std::vector<PlayClientbound> drain() { return testkit::drain(rx, player->protocol_version); }
    types::Location location() const { return player->state.read()->location; }
    float health() const { return player->state.read()->health; }
    double fall_distance() const { return *player->fall_distance.lock(); }
};

// Picks one packet type out of the variant list and keeps the order in which the packets were
// sent. The result is empty when there is none, so a caller checks the size before it indexes.
template <class T>
std::vector<T> only(const std::vector<PlayClientbound>& packets) {
    std::vector<T> out;
    for (const auto& p : packets)
        if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
    return out;
}

// Names in sending order. Comparing the whole vector also proves that no further sound was sent.
std::vector<std::string> sounds(const std::vector<PlayClientbound>& packets) {
    std::vector<std::string> out;
    for (const auto& s : only<cb::SoundEffect>(packets)) out.push_back(s.sound_name);
    return out;
}

// Fixture with one flat overworld whose ground top is at y 4. GoogleTest builds a new fixture for
// each test, so players, listeners and the scripted anticheat do not carry over.
class FallsTest : public ::testing::Test {
protected:
    // The language is fixed because the fatal fall test looks for the English death text in the
    // chat.
    static types::config::ServerConfig english() {
        types::config::ServerConfig c;
        c.language = types::ServerLanguage::En;
        return c;
    }
    void SetUp() override {
        auto w =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        // Chunks -2 to 1 on both axes cover the blocks from -32 to 31, which holds every x and z
        // the tests stand on. The same square is marked as loaded for each player in join().
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) w->ensure_chunk_loaded(cx, cz);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // missing world.
        ASSERT_TRUE(server.worlds->register_world("world", w).has_value());
        server.default_world_name = "world";
        // The respawn test expects a dead player back at exactly this place, and y 4 puts him on
        // the ground without a further fall.
        w->set_spawn_location({0.5, 4, 0.5, 0, 0, true});
        // game() dereferences server.game, so join() and the tests depend on this call having been
        // made.
        install_game_state(server);
    }
    // Takes the players out the way a leaving session does: first off the roster, then out of the
    // tracking, then the leave is announced.
    void TearDown() override {
        for (auto& c : clients) {
            (void)unregister_online_player(server, c.player->uuid(), c.player->entity_id,
                                           lower_case_name(c.player->name()));
            clear_viewer_tracking_on_disconnect(game().tracking, *c.player);
            announce_leave(game().tracking, c.player, std::nullopt);
        }
        // Players refer to each other through these maps. Emptying them after everybody has left
        // breaks the cycles that would otherwise keep the player objects alive.
        for (auto& c : clients) {
            c.player->player_trackers.lock()->clear();
        }
    }
    GameState& game() { return *server.game; }

    // Builds a survival player without a socket, registers him and links him into the tracking.
    // The returned reference stays good over later joins, because push_back on a deque does not
    // move the elements already in it.
    Client& join(const std::string& name, types::Location at, std::int32_t protocol = 47) {
        // The list does not shrink during a test, so ids do not repeat: the first player gets 700,
        // the second 701.
        const auto id = static_cast<std::int32_t>(700 + clients.size());
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        // Has to be done before the state is moved into the player below.
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) state.loaded_chunks.insert({cx, cz});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, protocol, "1.8.9",
                                               "world", std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        clients.push_back(Client{created.player, std::move(created.outbound)});
        // The newcomer is synced both as a viewer and as a target, so players who joined earlier
        // and the new one can get each other's packets.
        sync_viewer_tracking(game().tracking, created.player);
        sync_player_visibility_for_target(game().tracking, created.player);
        return clients.back();
    }
    // Position packets one block apart from y `from` down to the ground at y 4.
    void fall(const Client& c, double from) {
        // From 9 this sends y 8, 7, 6 and 5 in the air. The landing at 4 is left to the last
        // packet, the one with the ground flag, and that makes five blocks in all.
        for (double y = from - 1; y > 4; y -= 1)
            play::handler::handle_movement(server, c.player, {0.5, y, 0.5, 0, 0, false}, true);
        play::handler::handle_movement(server, c.player, {0.5, 4, 0.5, 0, 0, true}, true);
    }
    // Writes the state directly, with no movement packet and no event. The fall distance is not
    // touched, so a test that needs another value has to set it itself.
    void place(const Client& c, types::Location at, float health) {
        auto l = c.player->state.lock();
        l->location = at;
        l->health = health;
    }

    // Declared before the clients, so it is destroyed after them.
    ServerInner server{english()};
    std::deque<Client> clients;
};

// The same five-block fall three times, with nothing changed but the boots. That way the health
// left shows what armour and enchantment each do to fall damage.
TEST_F(FallsTest, LandingHurtsThroughThePipeline) {
    auto& p = join("Faller", {0.5, 9, 0.5, 0, 0, false});
    const types::ItemStack boots{313, 1, 0, std::nullopt};
    struct Case {
        const char* what;
        std::optional<types::ItemStack> boots;
        // Health left out of 20: 2 points off gives 18, and 64% of 2 is 1.28, which gives 18.72.
        float health;
    };
    // Five blocks deal ceil(5 - 3) = 2; armour points do not count for a fall,
    // Feather Falling IV (EPF 12) keeps 64% of it.
    for (const auto& c : {Case{"bare", std::nullopt, 18.0F}, Case{"diamond boots", boots, 18.0F},
                          Case{"feather falling", boots.with_enchants({{2, 4}}), 18.72F}}) {
        // The round before left him on the ground with less health, so he goes back up with all 20
        // points. The fall distance needs no reset, since the check after each landing has shown
        // it to be 0.
        place(p, {0.5, 9, 0.5, 0, 0, false}, 20.0F);
        {
            // Slot 8 is the boots slot. The empty case also takes off whatever an earlier round
            // put on.
            p.player->state.lock()->inventory.slots[8] = c.boots;
        }
        // Without this the second landing would meet the hurt frames of the first, and an equal
        // hit inside them does no damage.
        p.player->reset_hurt_frames();
        // Drops the packets of the join and of earlier rounds, so that the counts below are about
        // this landing alone.
        p.drain();
        fall(p, 9);
        EXPECT_NEAR(p.health(), c.health, 1e-4) << c.what;
        // The landing uses up the fall distance. If it stayed, the next landing would be charged
        // for these five blocks again.
        EXPECT_EQ(p.fall_distance(), 0.0) << c.what;
        const auto got = p.drain();
        const auto health = only<cb::UpdateHealth>(got);
        // The four packets in the air must not send a health update, so there is exactly one. It
        // is an ASSERT because the next line indexes the list.
        ASSERT_EQ(health.size(), 1U) << c.what;
        EXPECT_NEAR(health[0].health, c.health, 1e-4) << c.what;
        EXPECT_EQ(sounds(got), std::vector<std::string>{"game.player.hurt.fall.small"}) << c.what;
        // Status 2 is the hurt animation. It has to carry the player's own entity id, and other
        // statuses may be among the packets without failing the check.
        bool hurt_shown = false;
        for (const auto& s : only<cb::EntityStatus>(got))
            hurt_shown |= s.entity_id == p.player->entity_id.raw() && s.status == 2;
        EXPECT_TRUE(hurt_shown) << c.what;
    }
}

// The order of the two effects shows in the result: 7 x 0.8 - 4 = 1.6 leaves 18.4, while taking
// the absorption off first would give (7 - 4) x 0.8 = 2.4 and leave 17.6.
TEST_F(FallsTest, ResistanceAndAbsorptionTakeTheirPart) {
    auto& p = join("Faller", {0.5, 14, 0.5, 0, 0, false});
    // Ten blocks deal 7: resistance I leaves 5.6 of it, absorption takes 4 of that.
    {
        (*p.player->potion_effects.lock())[11] = {0, 1'000'000};
    }
    {
        *p.player->absorption.lock() = 4.0F;
    }
    p.drain();
    fall(p, 14);
    EXPECT_NEAR(p.health(), 18.4F, 1e-4);
    // The sound does not go by the health lost: here 1.6 points come off and the big sound plays,
    // while the 2 points of a bare five-block fall gave the small one.
    EXPECT_EQ(sounds(p.drain()), std::vector<std::string>{"game.player.hurt.fall.big"});
}

// Thirty blocks deal ceil(30 - 3) = 27 points, more than the 20 he has. Death, message and respawn
// must all be finished when the landing packet's call returns.
TEST_F(FallsTest, FatalFallDiesAndRespawnsAtTheSpawn) {
    auto& p = join("Faller", {0.5, 34, 0.5, 0, 0, false});
    // A second player near the spawn, whose queue shows what the others are told of the death.
    auto& watcher = join("Watcher", {3.5, 4, 3.5, 0, 0, true});
    std::atomic<int> deaths{0};
    // Checks the cause as the event passes and counts the deaths, so a death handled twice would
    // show up as 2.
    server.event_bus->register_listener<plugin::PlayerDeathEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDeathEvent& e) {
            EXPECT_EQ(e.cause, plugin::DamageCause::Fall);
            ++deaths;
        });
    // Away from the spawn, so the respawn is seen to move him.
    place(p, {6.5, 34, 6.5, 0, 0, false}, 20.0F);
    watcher.drain();
    // Written out here because fall() works in the column at 0.5, 0.5, and these packets have to
    // stay at 6.5. They go from y 33 down to 5, with the landing sent separately.
    for (double y = 33; y > 4; y -= 1)
        play::handler::handle_movement(server, p.player, {6.5, y, 6.5, 0, 0, false}, true);
    play::handler::handle_movement(server, p.player, {6.5, 4, 6.5, 0, 0, true}, true);

    EXPECT_EQ(deaths.load(), 1);
    // The test sends no respawn request, so a cleared flag means the server brought him back by
    // itself.
    EXPECT_FALSE(p.player->dead.load());
    EXPECT_FLOAT_EQ(p.health(), 20.0F);
    EXPECT_EQ(p.fall_distance(), 0.0);
    const auto at = p.location();
    // He landed at 6.5, 6.5, so 0.5 on both axes can only come from the respawn.
    EXPECT_DOUBLE_EQ(at.x, 0.5);
    EXPECT_DOUBLE_EQ(at.y, 4.0);
    EXPECT_DOUBLE_EQ(at.z, 0.5);
    const auto chat = only<cb::ChatMessage>(watcher.drain());
    ASSERT_EQ(chat.size(), 1U);
    // Searches the serialized text for the sentence, so colours and the nesting of the component
    // are left open.
    EXPECT_NE(chat[0].message.to_json_string_legacy().find("Faller died."), std::string::npos);
    const auto health = only<cb::UpdateHealth>(p.drain());
    // His queue was not drained before, so it may hold earlier health updates as well. Only the
    // last one has to show full health, and back() needs a list that is not empty.
    ASSERT_FALSE(health.empty());
    EXPECT_FLOAT_EQ(health.back().health, 20.0F);

    // The respawned player moves again.
    play::handler::handle_movement(server, p.player, {1.5, 4, 0.5, 0, 0, true}, true);
    EXPECT_DOUBLE_EQ(p.location().x, 1.5);
    EXPECT_FLOAT_EQ(p.health(), 20.0F);
}

// Looks at which moves make the handler report a neighbour's push to the anticheat, by the
// client's protocol and by the distance to the others.
TEST_F(FallsTest, AClientThatIsPushedHearsOfItsNeighbours) {
    // The scripted anticheat records the calls made to it, and the pushes are counted from that
    // record.
    auto ac = std::make_shared<testkit::ScriptedAnticheat>();
    server.anticheat = ac;
    auto& old = join("Walker", {0.5, 4, 0.5, 0, 0, true});
    auto& newer = join("Pusher", {5.5, 4, 0.5, 0, 0, true}, 107);
    join("Stander", {2.5, 4, 0.5, 0, 0, true});
    // Counts over the whole test and not since the last move, so the expected numbers below are
    // running totals. Each matching call adds 1, as the comparison turns into 0 or 1.
    const auto pushes = [&](const Client& c) {
        std::size_t n = 0;
        for (const auto& call : ac->calls("note_entity_push_nearby"))
            n += call.player == c.player->uuid();
        return n;
    };
    // 1.8 clients are never pushed; from 1.9 a player within 1.85 blocks pushes.
    play::handler::handle_movement(server, old.player, {1.5, 4, 0.5, 0, 0, true}, true);
    // He now stands one block from Stander, well within reach, so it is his protocol 47 that keeps
    // the count at 0.
    EXPECT_EQ(pushes(old), 0U);
    play::handler::handle_movement(server, newer.player, {4.5, 4, 0.5, 0, 0, true}, true);
    // At 4.5 he is 2.0 blocks from Stander at 2.5, just out of reach.
    EXPECT_EQ(pushes(newer), 0U);
    play::handler::handle_movement(server, newer.player, {4.0, 4, 0.5, 0, 0, true}, true);
    // At 4.0 he is 1.5 blocks from Stander but still 2.5 from Walker, so one neighbour is reported
    // and not two.
    EXPECT_EQ(pushes(newer), 1U);
}

// While the link stands, the vehicle decides where the rider is. His own packets may change the
// look, and neither they nor a direct call of the fall code may hurt him.
TEST_F(FallsTest, RiderPositionIgnoredAndFallStateKeptClear) {
    auto& horse = join("Horse", {0.5, 4, 0.5, 0, 0, true});
    auto& rider = join("Rider", {0.5, 20, 0.5, 0, 0, false});
    {
        // The link is kept in two maps, one for each direction, and both are written under the one
        // lock so that they agree.
        auto& links = game().tracking.passengers;
        common::MutexLock lock(links.passenger_lock);
        links.passenger_by_vehicle.insert(horse.player->uuid(), rider.player->uuid());
        links.vehicle_by_passenger.insert(rider.player->uuid(), horse.player->uuid());
    }
    sync_carried_passenger(game().tracking, horse.player->uuid(), "world", horse.location());
    // The place the vehicle gives him is the baseline for the checks below. If the carrying itself
    // failed they would mean nothing, hence the ASSERT on the height.
    const auto carried = rider.location();
    ASSERT_DOUBLE_EQ(carried.y, 4 + kPassengerHeight);
    {
        *rider.player->fall_distance.lock() = 12.0;
    }
    // Cleared so that the check further down shows that the ignored packets with a new look set it
    // again.
    rider.player->movement_dirty.store(false);

    // Moves of its own, down to the ground, change nothing but the look.
    play::handler::handle_movement(server, rider.player, {8.5, 30, 8.5, 0, 0, false}, true);
    // The 12 blocks put in by hand are gone after one packet, although that packet reported him in
    // the air.
    EXPECT_EQ(rider.fall_distance(), 0.0);
    play::handler::handle_movement(server, rider.player, {0.5, 4, 0.5, 90, 10, true}, true);
    auto at = rider.location();
    // Neither the 8.5, 30, 8.5 of the first packet nor the ground position of the second reached
    // the state.
    EXPECT_DOUBLE_EQ(at.x, carried.x);
    EXPECT_DOUBLE_EQ(at.y, carried.y);
    EXPECT_DOUBLE_EQ(at.z, carried.z);
    EXPECT_FLOAT_EQ(at.yaw, 90.0F);
    EXPECT_FLOAT_EQ(at.pitch, 10.0F);
    EXPECT_TRUE(rider.player->movement_dirty.load());
    // Taken as a fall, the drop from y 30 to 4 would deal ceil(26 - 3) = 23 points and kill him.
    EXPECT_FLOAT_EQ(rider.health(), 20.0F);

    // A descent seen while riding is no fall either.
    play::handler::update_fall_damage(server, rider.player, "world",
                                      MovementSample{0.5, 30, 0.5, 0, 0, false},
                                      MovementSample{0.5, 4, 0.5, 0, 0, true});
    // The samples went straight to the fall code here, past the handler that drops a rider's
    // position. So the fall code must notice the vehicle itself.
    EXPECT_FLOAT_EQ(rider.health(), 20.0F);
    EXPECT_EQ(rider.fall_distance(), 0.0);

    // Off the vehicle, its packets move it again.
    detach_all_links(game().tracking, rider.player->uuid());
    // Read after the link is gone. Sending back this height and look leaves the sideways step as
    // the change to be seen.
    const auto before = rider.location();
    play::handler::handle_movement(server, rider.player,
                                   {1.5, before.y, 0.5, before.yaw, before.pitch, false}, true);
    EXPECT_DOUBLE_EQ(rider.location().x, 1.5);
}

// A move hands back where it found the player and, when it can vouch for it, where it left him;
// the end it gives is the state as read after the move, and the parts a packet did not carry come
// from where the move found him.
TEST_F(FallsTest, AMoveHandsBackOnlyTheEndsTheStateShowsAfterIt) {
    using play::handler::KeptFields;
    using play::handler::MovementEnds;
    // One player serves all the cases; each case puts him back at its own start.
    auto& p = join("Walker", {0.5, 4, 0.5, 30, 5, true});
    // The listener is registered once and does what this variable says, so a case can switch it on
    // for its own move.
    enum class Listener { none, redirect, cancel, teleport };
    Listener listener = Listener::none;
    server.event_bus->register_listener<plugin::PlayerMoveEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerMoveEvent& e) {
            // The event's target can be changed: a walk to 1.5 ends at 2.5. The teleport instead
            // moves the player while the event is still being handled, so the move finds him
            // elsewhere afterwards.
            if (listener == Listener::redirect) e.to.x += 1.0;
            if (listener == Listener::cancel) e.cancelled = true;
            if (listener == Listener::teleport)
                api::teleport_player(game().sim, p.player, {9.5, 4, 9.5, 0, 0, true});
        });
    // One row is a start, a packet and the end expected from it. The chunk rows differ in how the
    // border is crossed: by the packet, into negative z, or only because the listener adds a
    // block.
    struct Case {
        const char* what;
        types::Location start;
        MovementSample sample;
        bool has_position;
        // Names the parts the packet did not carry. The zeros in the sample are then just filler:
        // a walk keeping the look sends 0, 0 and must end with 30, 5.
        KeptFields kept;
        Listener listener;
        float health;
        bool after;  // whether the move vouches for where it left him
        types::Location left;
    };
    const types::Location home{0.5, 4, 0.5, 30, 5, true};
    for (const auto& c : {
             Case{"a walk",
                  home,
                  {1.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::none,
                  20.0F,
                  true,
                  {1.5, 4, 0.5, 30, 5, true}},
             Case{"a walk keeping the look",
                  home,
                  {1.5, 4, 0.5, 0, 0, true},
                  true,
                  KeptFields::look,
                  Listener::none,
                  20.0F,
                  true,
                  {1.5, 4, 0.5, 30, 5, true}},
             Case{"a look keeping the place",
                  home,
                  {0, 0, 0, 90, 10, true},
                  false,
                  KeptFields::position,
                  Listener::none,
                  20.0F,
                  true,
                  {0.5, 4, 0.5, 90, 10, true}},
             Case{"standing up",
                  {0.5, 4, 0.5, 30, 5, false},
                  {0, 0, 0, 0, 0, true},
                  false,
                  KeptFields::both,
                  Listener::none,
                  20.0F,
                  true,
                  home},
             Case{"a walk a plug-in sends further",
                  home,
                  {1.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::redirect,
                  20.0F,
                  true,
                  {2.5, 4, 0.5, 30, 5, true}},
             Case{"a walk a plug-in cancels",
                  home,
                  {1.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::cancel,
                  20.0F,
                  false,
                  home},
             Case{"a walk a plug-in answers with a teleport",
                  home,
                  {1.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::teleport,
                  20.0F,
                  false,
                  {9.5, 4, 9.5, 0, 0, true}},
             Case{"a walk into the next chunk",
                  {15.5, 4, 0.5, 30, 5, true},
                  {16.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::none,
                  20.0F,
                  true,
                  {16.5, 4, 0.5, 30, 5, true}},
             Case{"a walk over the axis into the chunk before",
                  {0.5, 4, 0.5, 30, 5, true},
                  {0.5, 4, -0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::none,
                  20.0F,
                  true,
                  {0.5, 4, -0.5, 30, 5, true}},
             Case{"a walk a plug-in sends into the next chunk",
                  {14.5, 4, 0.5, 30, 5, true},
                  {15.5, 4, 0.5, 30, 5, true},
                  true,
                  KeptFields::none,
                  Listener::redirect,
                  20.0F,
                  true,
                  {16.5, 4, 0.5, 30, 5, true}},
             Case{"a fatal landing",
                  {6.5, 40, 6.5, 0, 0, false},
                  {6.5, 4, 6.5, 0, 0, true},
                  true,
                  KeptFields::none,
                  Listener::none,
                  1.0F,
                  false,
                  {0.5, 4, 0.5, 0, 0, true}},
         }) {
        listener = Listener::none;
        // The fall distance and peak are set to match the start, so no case inherits a fall from
        // the one before. For the fatal landing that is 36 blocks with a peak at y 40, enough to
        // kill in one packet.
        place(p, c.start, c.health);
        *p.player->fall_distance.lock() = c.start.y - 4.0;
        *p.player->fall_peak_y.lock() = c.start.y;
        p.player->reset_hurt_frames();
        // Switched on for the move alone and off again before the results are read.
        listener = c.listener;
        // A new object for each case, so an end left over from an earlier move cannot satisfy the
        // checks.
        MovementEnds ends;
        play::handler::handle_movement(server, p.player, c.sample, c.has_position, ends, c.kept);
        listener = Listener::none;
        const auto at = p.location();
        // Where he was found is reported in all cases, also when the move is cancelled, overtaken
        // by a teleport or fatal.
        EXPECT_EQ(ends.before, c.start) << c.what;
        // The end is missing when something other than the move settled it: a cancel, a teleport
        // or the respawn after a death.
        EXPECT_EQ(ends.after.has_value(), c.after) << c.what;
        if (ends.after) {
            EXPECT_EQ(*ends.after, at) << c.what;
            // The expected value comes from the state and not from the packet. With the listener
            // adding a block, 15.5 is still in chunk 0 but the player ends at 16.5, in chunk 1.
            // Likewise z -0.5 belongs to chunk -1, which rounding toward zero would miss.
            EXPECT_EQ(ends.crossed_chunk, entities::chunk_of(c.start) != entities::chunk_of(at))
                << c.what;
        }
        EXPECT_DOUBLE_EQ(at.x, c.left.x) << c.what;
        EXPECT_DOUBLE_EQ(at.y, c.left.y) << c.what;
        EXPECT_DOUBLE_EQ(at.z, c.left.z) << c.what;
        // Look and ground flag are compared only for the moves that vouch for their end.
        if (c.after) {
            EXPECT_FLOAT_EQ(at.yaw, c.left.yaw) << c.what;
            EXPECT_FLOAT_EQ(at.pitch, c.left.pitch) << c.what;
            EXPECT_EQ(at.on_ground, c.left.on_ground) << c.what;
        }
        p.drain();
    }
    // A dead player's move reads nothing and vouches for nothing.
    p.player->dead.store(true);
    // Both ends start empty and have to stay so, which tells a move that was not looked at from
    // one that was cancelled, since the latter still fills in where it began.
    MovementEnds ends;
    play::handler::handle_movement(server, p.player, {3.5, 4, 0.5, 0, 0, true}, true, ends);
    p.player->dead.store(false);
    EXPECT_FALSE(ends.before.has_value());
    EXPECT_FALSE(ends.after.has_value());
}

// Asks the world directly whether a position has ground under it, with no player involved. The
// fence stands apart from the flat ground, so each probe meets one of the two.
TEST_F(FallsTest, GroundSupportFromOneBoxRead) {
    auto w = server.worlds->get_world("world");
    // The flat ground's top is at y 4; a fence (top 1.5) is found from y 5.5.
    w->set_block({3, 4, 0}, 85 << 4);
    // The probes sit close to the limits: 0.1 above the ground still counts and 0.2 does not. A
    // player is 0.6 wide, so from x 2.75 he reaches 3.05, into the fence's block, but from 2.6
    // only 2.9. At y 300 there are no blocks, and the answer must simply be no.
    struct Case {
        double x, y, z;
        bool supported;
    };
    for (const auto& c :
         {Case{0.5, 4.0, 0.5, true}, Case{0.5, 4.1, 0.5, true}, Case{0.5, 4.2, 0.5, false},
          Case{3.5, 5.5, 0.5, true}, Case{3.5, 5.4, 0.5, true}, Case{2.75, 5.5, 0.5, true},
          Case{2.6, 5.5, 0.5, false}, Case{0.5, 300.0, 0.5, false}}) {
        EXPECT_EQ(play::handler::is_server_supported_on_ground(*w, c.x, c.y, c.z, 47), c.supported)
            << c.x << " " << c.y;
    }
}

}  // namespace
}  // namespace orvane::server::fallstest
