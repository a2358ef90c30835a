// The manager's tick driver, the caches, enabling and disabling arenas, the
// final reset, and the effects it carries out once the arena is unlocked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/fixture.hpp"
#include "orvane/common/lock_order.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::DizerazArenaStateChangeEvent;

TEST(ManagerTick, SecondsAreSpreadOverTheTicksByOffset) {
    ManagerFixture f;
    // Offsets follow the registrations: the 20th arena has offset 19, the
    // 21st offset 0 again.
    for (int i = 0; i < 21; ++i) f.add_arena("orvane_" + std::to_string(100 + i), 2, 4);
    // The names count from 100, so index 19 is orvane_119 and index 20, the 21st arena, is
    // orvane_120.
    const std::string early = "orvane_119";
    const std::string late = "orvane_120";
    EXPECT_EQ(f.manager->get_arena_arc(early)->lock()->second_tick_offset, 19U);
    EXPECT_EQ(f.manager->get_arena_arc(late)->lock()->second_tick_offset, 0U);
    // Two players reach the minimum of both arenas, which starts their countdowns at 20. A
    // countdown drops by one per arena second, which makes it a visible clock for the ticks below.
    f.fill(early, 2);
    f.fill(late, 2);
    ASSERT_EQ(f.manager->get_arena(early)->countdown, std::optional<std::uint64_t>(20));

    // The expected values fit one rule: an arena has its second when tick plus offset is a
    // multiple of 20. That gives 1 + 19 = 20, 20 + 0 = 20 and 21 + 19 = 40.
    f.manager->tick();  // tick 1: offset 19 runs its second
    EXPECT_EQ(f.manager->get_arena(early)->countdown, std::optional<std::uint64_t>(19));
    EXPECT_EQ(f.manager->get_arena(late)->countdown, std::optional<std::uint64_t>(20));
    // Ticks 2 to 19 bring a second to neither arena: the sums run from 21 to 38 for offset 19 and
    // from 2 to 19 for offset 0.
    for (int t = 2; t < 20; ++t) f.manager->tick();
    EXPECT_EQ(f.manager->get_arena(late)->countdown, std::optional<std::uint64_t>(20));
    f.manager->tick();  // tick 20: offset 0
    EXPECT_EQ(f.manager->get_arena(late)->countdown, std::optional<std::uint64_t>(19));
    EXPECT_EQ(f.manager->get_arena(early)->countdown, std::optional<std::uint64_t>(19));
    f.manager->tick();  // tick 21: offset 19 again
    EXPECT_EQ(f.manager->get_arena(early)->countdown, std::optional<std::uint64_t>(18));
    EXPECT_EQ(f.manager->tick_count(), 21U);
}

TEST(ManagerTick, OnlyEmptyQuietArenasTickIdle) {
    ManagerFixture f;
    f.add_arena("orvane_empty", 2, 4);
    f.add_arena("orvane_one", 2, 4);
    f.fill("orvane_one", 1);
    // Its world loaded, then nobody left in it.
    ASSERT_TRUE(f.manager->leave_arena(f.fill("orvane_empty", 1)[0]));
    for (int t = 0; t < 5; ++t) f.manager->tick();
    // Idle time is counted in ticks, not seconds, so five calls give 5. The last check shows that
    // the occupied arena was ticked just as often, so its idle count of 0 does not come from being
    // passed over.
    EXPECT_EQ(f.manager->get_arena_arc("orvane_empty")->lock()->idle_ticks, 5U);
    EXPECT_EQ(f.manager->get_arena_arc("orvane_one")->lock()->idle_ticks, 0U);
    EXPECT_EQ(f.manager->get_arena_arc("orvane_one")->lock()->tick, 5U);
}

// A player moved from one arena to another: whichever synchronises last,
// the index names the arena that holds him.
TEST(ManagerCaches, AnotherArenasEntryIsNeverRemoved) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    const Uuid steve = f.fill("orvane_a", 1)[0];
    const auto schedule = f.manager->global_cfg()->phase_schedule.as_array();
    {
        // The guard holds the arena's lock to the end of the block, as the sync works on the
        // locked arena. The index is read after the block, with the lock released.
        auto b = f.manager->get_arena_arc("orvane_b")->lock();
        // Puts Steve into the second arena by hand while the first still lists him, which is the
        // overlap a move between arenas can leave.
        b->players.emplace(steve, MatchPlayerState::joining(steve, "Steve"));
        // The players map was changed directly, so the flag has to be set here for the sync to
        // pick up the change.
        b->assignments_dirty = true;
        (void)f.manager->sync_caches_and_take_effects(*b, schedule);
    }
    EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_b"));
    {
        auto a = f.manager->get_arena_arc("orvane_a")->lock();
        // The first arena now synchronises last, after the index entry already names orvane_b.
        // Removing the entry by player alone would lose him; it may go only if it still names the
        // arena that is synchronising.
        a->players.erase(steve);
        a->assignments_dirty = true;
        (void)f.manager->sync_caches_and_take_effects(*a, schedule);
    }
    EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_b"));
    {
        auto b = f.manager->get_arena_arc("orvane_b")->lock();
        // The counterpart: the arena that does own the entry removes it, so the rule above leaves
        // no entry behind.
        b->players.erase(steve);
        b->assignments_dirty = true;
        (void)f.manager->sync_caches_and_take_effects(*b, schedule);
    }
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
}

// Above the void a move reads only the player index: it goes through while
// another thread, here this one, holds the arena's lock.
TEST(ManagerCaches, AMoveAboveTheVoidTakesNoArenaLock) {
    common::lock_order::enable_checks();
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    const Uuid steve = f.fill("orvane_a", 1)[0];
    // The guard lives to the end of the test. If on_player_move took this arena's lock, the same
    // thread would be locking it a second time.
    auto held = f.manager->get_arena_arc("orvane_a")->lock();
    // Half a block above void_y is still outside the void, so the call returns false and leaves
    // the move alone.
    EXPECT_FALSE(
        f.manager->on_player_move(steve, {0.5, held->config.void_y + 0.5, 0.5, 0, 0, true}));
}

TEST(ManagerEnable, Table) {
    struct Case {
        const char* name;
        ArenaState start;
        bool enable;
        ArenaState expected;
        std::size_t notifications;
    };
    const std::vector<Case> cases{
        {"enable disabled", ArenaState::Disabled, true, ArenaState::Waiting, 1},
        {"enable waiting", ArenaState::Waiting, true, ArenaState::Waiting, 0},
        {"disable waiting", ArenaState::Waiting, false, ArenaState::Disabled, 1},
        {"disable starting", ArenaState::Starting, false, ArenaState::Disabled, 1},
        {"disable playing", ArenaState::Playing, false, ArenaState::Playing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerFixture f;
        auto config = ManagerFixture::config("orvane_a", 2, 4);
        // The Disabled start comes from the configuration at registration, not from a call to
        // set_arena_enabled, so the call under test is the first one made.
        config.enabled = c.start != ArenaState::Disabled;
        f.add_arena(config);
        std::vector<Uuid> players;
        // One player is below the minimum of 2 and keeps the arena Waiting, yet gives the index
        // check below somebody to look for. Two players bring it to Starting, and force_start
        // takes it on to Playing.
        if (c.start == ArenaState::Waiting && !c.enable) players = f.fill("orvane_a", 1);
        if (c.start == ArenaState::Starting || c.start == ArenaState::Playing)
            players = f.fill("orvane_a", 2);
        if (c.start == ArenaState::Playing) {
            ASSERT_TRUE(f.manager->force_start("orvane_a"));
        }
        ASSERT_EQ(f.state("orvane_a"), c.start);
        // Recording starts only after the arena has reached its start state, so the count covers
        // the change made by set_arena_enabled and not the steps that led there.
        auto states = f.record<DizerazArenaStateChangeEvent>();

        // The call succeeds in the cases that change no state too. For a running match it stores
        // the flag alone: the state stays Playing, no event is sent and the players remain indexed
        // until the reset.
        ASSERT_TRUE(f.manager->set_arena_enabled("orvane_a", c.enable));
        EXPECT_EQ(f.state("orvane_a"), c.expected);
        EXPECT_EQ(f.manager->get_arena("orvane_a")->state, c.expected);
        EXPECT_EQ(states->size(), c.notifications);
        // The flag follows the request in each case, even where the state does not.
        EXPECT_EQ(f.manager->get_arena_arc("orvane_a")->lock()->config.enabled, c.enable);
        for (const Uuid& u : players)
            EXPECT_EQ(f.manager->player_arena(u).has_value(), c.expected != ArenaState::Disabled);
        // The match went on; its reset follows the flag.
        if (c.start == ArenaState::Playing) {
            ASSERT_TRUE(f.manager->force_stop("orvane_a"));
            EXPECT_EQ(f.state("orvane_a"), ArenaState::Disabled);
        }
    }
    ManagerFixture f;
    EXPECT_EQ(f.error_of(f.manager->set_arena_enabled("nowhere", true)), "Unknown arena 'nowhere'");
}

TEST(ManagerShutdown, NoMatchNoFurnitureNoLobbyWindow) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    f.fill("orvane_b", 1);
    const Uuid lobby = f.player("Steve");
    ASSERT_TRUE(f.manager->open_quick_buy_editor(lobby));
    ASSERT_TRUE(f.server->open_window(lobby).has_value());
    // The entities must exist before the reset, or the zero count after it would prove nothing.
    ASSERT_GT(f.server->entity_count(), 0U);

    f.manager->shutdown_reset_all();
    // Asks only that the match is over, leaving open which state the reset arena ends in.
    EXPECT_NE(f.state("orvane_a"), ArenaState::Playing);
    EXPECT_EQ(f.server->entity_count(), 0U);
    EXPECT_EQ(f.manager->total_playing(), 0U);
}

// Every effect and event runs with no lock of the manager or an arena held,
// so a listener may call the service again.
TEST(ManagerEffects, NothingRunsUnderALock) {
    common::lock_order::enable_checks();
    // Counts the transfers as well as those made with a lock held, because zero locked calls would
    // also be the result if no transfer took place. The call is still passed on to the fake, so
    // the players really change worlds.
    struct Watching : testkit::FakeServer {
        std::atomic<int> locked_calls{0};
        std::atomic<int> moves{0};
        bool transfer_player_world(const Uuid& player, std::string_view world,
                                   const types::Location& target) override {
            ++moves;
            if (common::lock_order::held_count() != 0) ++locked_calls;
            return FakeServer::transfer_player_world(player, world, target);
        }
    };
    auto fake = std::make_shared<Watching>();
    ManagerFixture f(types::ServerLanguage::En, fake);
    f.add_arena("orvane_a", 2, 4);
    int locked_events = 0;
    int reentrant = 0;
    f.record<DizerazArenaStateChangeEvent>([&](DizerazArenaStateChangeEvent& e) {
        // The count is read before the service calls below, so locks taken by those calls cannot
        // affect it.
        if (common::lock_order::held_count() != 0) ++locked_events;
        // Locks the arena again: would deadlock under its lock.
        if (f.manager->arena_world(e.arena_id)) ++reentrant;
        (void)f.manager->get_arena(e.arena_id);
    });
    f.record<dizeraz_api::DizerazPlayerLeaveArenaEvent>([&](auto&) {
        if (common::lock_order::held_count() != 0) ++locked_events;
        (void)f.manager->player_arena(Uuid{});
    });
    const auto players = f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    // Forty ticks hold two seconds for an arena whatever its offset, so the running match also
    // produces its periodic effects before the leave and the stop.
    for (int t = 0; t < 40; ++t) f.manager->tick();
    ASSERT_TRUE(f.manager->leave_arena(players[0]));
    ASSERT_TRUE(f.manager->force_stop("orvane_a"));
    // The lower bounds show that the callbacks and transfers really ran. Without them the two zero
    // checks below could pass on a manager that did nothing.
    EXPECT_GT(reentrant, 2);
    EXPECT_GE(fake->moves.load(), 4);
    EXPECT_EQ(locked_events, 0);
    EXPECT_EQ(fake->locked_calls.load(), 0);
}

TEST(ManagerEffects, StalePlacementsAreSkipped) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    const Uuid steve = f.fill("orvane_a", 1)[0];
    const auto schedule = f.manager->global_cfg()->phase_schedule.as_array();
    // Builds a placement of Steve into `world`. With check_arena set, it is valid only while he is
    // still in expected_arena; without it, only a newer placement or an invalidation makes it
    // stale.
    auto place = [&](std::string world, bool check) {
        PlacePlayer p;
        p.player = steve;
        p.world = std::move(world);
        p.check_arena = check;
        p.expected_arena = "orvane_a";
        return DeferredEffect{p};
    };
    // Stands in for one locked step of the manager: queue, synchronise, take the effects out. The
    // guard ends with the lambda, so the caller runs execute_effects with the lock released.
    auto take = [&](std::vector<DeferredEffect> queued, bool invalidate = false) {
        auto a = f.manager->get_arena_arc("orvane_a")->lock();
        // Replaces the queue instead of appending, so that only the effects of this step come
        // back.
        a->pending_effects = std::move(queued);
        auto effects = f.manager->sync_caches_and_take_effects(*a, schedule);
        if (invalidate) {
            // Added after the effects were taken and then synchronised, so it hits placements that
            // are already in the caller's hands and no longer in the arena's queue.
            a->placement_invalidations.push_back(steve);
            (void)f.manager->sync_caches_and_take_effects(*a, schedule);
        }
        return effects;
    };
    auto world = [&] { return f.server->get_player(steve)->world; };
    // The target worlds all exist, so a player who did not move was skipped and not turned away
    // for an unknown world.
    for (const char* w : {"w_first", "w_second", "w_dead", "w_waiting", "w_left"})
        f.server->add_world(w);

    // A later placement supersedes an earlier one not yet carried out.
    f.manager->execute_effects(take({place("w_first", false), place("w_second", false)}));
    EXPECT_EQ(world(), "w_second");
    // A death or respawn in between makes it stale.
    f.manager->execute_effects(take({place("w_dead", false)}, true));
    // Still the world of the step before, which shows that the move to w_dead was dropped.
    EXPECT_EQ(world(), "w_second");
    // A waiting-room placement needs the player still in that arena.
    f.manager->execute_effects(take({place("w_waiting", true)}));
    EXPECT_EQ(world(), "w_waiting");
    // Taken while Steve is in orvane_a but carried out after he has joined orvane_b, so
    // expected_arena no longer matches.
    auto stale = take({place("w_left", true)});
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_b"));
    // Read after the join, since joining moves him as well. The stale placement must leave him
    // where the join put him.
    const std::string now = world();
    f.manager->execute_effects(std::move(stale));
    EXPECT_EQ(world(), now);
}

TEST(ManagerEffects, AQuitMakesPendingPlacementsStaleNotTheRest) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.server->add_world("w_pending");
    const Uuid steve = f.fill("orvane_a", 1)[0];
    std::vector<DeferredEffect> pending;
    {
        // The block ends before on_player_quit is called, so the quit does not meet an arena lock
        // held by this same thread.
        auto a = f.manager->get_arena_arc("orvane_a")->lock();
        PlacePlayer p;
        p.player = steve;
        p.world = "w_pending";
        a->pending_effects.emplace_back(p);
        // An effect that does not depend on the player. It has to survive the quit, and its event
        // is what the test counts at the end.
        a->pending_effects.emplace_back(
            FireArenaStateChange{{"orvane_a", ArenaState::Waiting, ArenaState::Waiting}});
        pending = f.manager->sync_caches_and_take_effects(
            *a, f.manager->global_cfg()->phase_schedule.as_array());
    }
    auto states = f.record<DizerazArenaStateChangeEvent>();
    f.manager->on_player_quit(steve);
    // The baseline is taken after the quit, so a transfer made by the quit itself would not be
    // counted against the pending placement.
    const std::size_t moves = f.server->call_count("transfer_player_world");
    f.manager->execute_effects(std::move(pending));
    EXPECT_EQ(f.server->call_count("transfer_player_world"), moves);
    // The recorder was registered after the arena was filled, so the one event is the one queued
    // above.
    EXPECT_EQ(states->size(), 1U);
}

TEST(ManagerEffects, GeneratorDropsFollowTheirEvents) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    int seen = 0;
    types::Location moved{1000.5, 70.0, 1000.5, 0.0F, 0.0F, false};
    f.record<dizeraz_api::DizerazGeneratorSpawnEvent>(
        [&](dizeraz_api::DizerazGeneratorSpawnEvent& e) {
            ++seen;
            // Odd events drop nothing and even ones are moved, so both kinds of change a listener
            // can make are mixed in one run. After four events, two drops are expected, both at
            // `moved`.
            if (seen % 2 == 1)
                e.item.count = 0;  // drops nothing
            else
                e.location = moved;
        });
    const std::size_t before = f.server->call_count("spawn_dropped_item");
    // Goes by events seen, not by a fixed number of ticks. One tick may bring several events, so
    // `seen` can end above 4.
    for (int t = 0; t < 100 && seen < 4; ++t) f.manager->tick();
    ASSERT_GE(seen, 4);
    const std::size_t dropped = f.server->call_count("spawn_dropped_item") - before;
    // Integer division matches the odd and even rule: with 5 events, numbers 2 and 4 drop
    // something, and 5 / 2 is 2.
    EXPECT_EQ(dropped, static_cast<std::size_t>(seen / 2));
    std::size_t at_moved = 0;
    {
        auto a = f.manager->get_arena_arc("orvane_a")->lock();
        for (std::int32_t id : a->spawned_drops) {
            auto e = f.server->entity(EntityId(id));
            // Exact comparison is sound here, because 1000.5 has an exact binary form and the
            // location is passed on without arithmetic.
            if (e && e->location.x == moved.x && e->location.z == moved.z) ++at_moved;
        }
    }
    EXPECT_EQ(at_moved, dropped);
}

TEST(ManagerEffects, DropsOfAMatchThatEndedMeanwhileAreRemoved) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    bool stopped = false;
    f.record<dizeraz_api::DizerazGeneratorSpawnEvent>([&](auto&) {
        // Stops the match from inside the event, between the generator's decision and the drop.
        // The flag keeps later events from stopping it again, and it is set only if force_stop
        // succeeded.
        if (!stopped) stopped = static_cast<bool>(f.manager->force_stop("orvane_a"));
    });
    for (int t = 0; t < 100 && !stopped; ++t) f.manager->tick();
    ASSERT_TRUE(stopped);
    // The drop belongs to a match that was reset while its event ran, so it has to be despawned
    // again. Its id must not stay in the arena's list either, or the next match would start with
    // it.
    EXPECT_GE(f.server->call_count("despawn_entity"), 1U);
    EXPECT_TRUE(f.manager->get_arena_arc("orvane_a")->lock()->spawned_drops.empty());
}

// A trap trigger becomes an event first; a cancelled one leaves the trap in
// the defenders' queue, one that goes through takes it and starts the cooldown.
TEST(ManagerEffects, TrapTriggersWaitForTheirEvent) {
    // Each pass builds its own fixture, so a trap or cooldown left by the cancelled pass cannot
    // reach the other one.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "let through");
        ManagerFixture f;
        f.add_arena("orvane_a", 2, 2);
        const auto players = f.fill("orvane_a", 2);
        ASSERT_TRUE(f.manager->force_start("orvane_a"));
        const Uuid intruder = players[0];
        // Asked of the manager, so the test does not depend on which team each player was given.
        const TeamColor defenders = *f.manager->player_team(players[1]);
        types::Location bed;
        {
            auto a = f.manager->get_arena_arc("orvane_a")->lock();
            auto& team = a->teams.at(defenders);
            team.upgrades.trap_queue.push_back(dizeraz_api::TrapType::Kind::Alarm);
            // The middle of the block above the bed's foot: a foot at x 10, y 64 gives 10.5 and
            // 65.0. That puts the intruder well within reach of the defenders' trap.
            bed = {team.bed_foot.x + 0.5, team.bed_foot.y + 1.0, team.bed_foot.z + 0.5, 0, 0, true};
        }
        f.server->move_player(intruder, bed);
        auto triggers = f.record<dizeraz_api::DizerazTrapTriggerEvent>(
            [&](dizeraz_api::DizerazTrapTriggerEvent& e) { e.cancelled = cancel; });
        // Stops at the first trigger but allows up to eight ticks, so the test does not rely on
        // intruders being looked for on every tick.
        for (int t = 0; t < 8 && triggers->empty(); ++t) f.manager->tick();
        ASSERT_FALSE(triggers->empty());
        EXPECT_EQ(triggers->front().intruder, intruder);
        EXPECT_EQ(triggers->front().team, defenders);
        auto a = f.manager->get_arena_arc("orvane_a")->lock();
        EXPECT_EQ(a->teams.at(defenders).upgrades.trap_queue.size(), cancel ? 1U : 0U);
        // Exactly 200, ten seconds at 20 ticks each, because the loop ended with the tick that
        // fired the trap and nothing has counted it down since. A cancelled trigger starts no
        // cooldown.
        EXPECT_EQ(a->teams.at(defenders).trap_cooldown_ticks, cancel ? 0U : 200U);
    }
}

}  // namespace
}  // namespace orvane::dizeraz::test
