// The player record: wire units, token buckets, effects, metadata and views.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "orvane/server/entities/units.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

TEST(WireUnits, AngleBytes) {
    struct Case {
        float degrees;
        std::uint8_t expected;
    };
    // A full turn is 256 steps and the result wraps into one byte: -90 degrees is -64 steps, so
    // 192, and 720.5 degrees is about 512.4 steps, two whole turns, so 0. NaN has no direction and
    // must come out as 0, not as the result of an undefined float-to-integer cast.
    for (const Case c : {Case{-90.0F, 192}, Case{360.0F, 0}, Case{90.0F, 64}, Case{0.0F, 0},
                         Case{-1.0F, 255}, Case{720.5F, 0}, Case{std::nanf(""), 0}}) {
        EXPECT_EQ(entities::angle_byte(c.degrees), c.expected) << c.degrees;
    }
}

TEST(WireUnits, FixedPointSaturates) {
    // Fixed point has 32 units to the block, so 1e10 blocks lies far outside 32 bits and has to
    // clamp to the nearest limit instead of wrapping to the other side of the world.
    EXPECT_EQ(entities::fixed_point(1e10), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(entities::fixed_point(-1e10), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(entities::fixed_point(std::nan("")), 0);
    // Rounding is towards minus infinity: -0.01 * 32 is -0.32, which becomes -1. Truncation would
    // give 0 and fold both sides of the origin onto one unit.
    EXPECT_EQ(entities::fixed_point(-0.01), -1);
    EXPECT_EQ(entities::fixed_point(1.5), 48);
}

TEST(TokenBucket, RefillsAtItsRateAndNeverOverfills) {
    const Instant t0 = Clock::now();
    // Ten tokens at most, three back each second, starting full. The bucket takes the time from
    // its caller, so the test needs no sleeping.
    TokenBucket b = TokenBucket::full(10, 3, t0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(b.try_consume(t0));
    EXPECT_FALSE(b.try_consume(t0));
    // 330 ms gives back 0.99 of a token and 340 ms gives 1.02. The refused call in between must
    // not lose the fraction gained so far, or the next one would find only 0.03.
    EXPECT_FALSE(b.try_consume(t0 + 330ms));
    EXPECT_TRUE(b.try_consume(t0 + 340ms));
    // A long rest gives at most the capacity.
    const Instant later = t0 + 3600s;
    // The loop ends because the time stands still at one instant: an hour would earn 10800 tokens,
    // the cap leaves 10, and repeated calls at that instant add none.
    int taken = 0;
    while (b.try_consume(later)) ++taken;
    EXPECT_EQ(taken, 10);
}

TEST(PlayerRecord, StartsFromItsState) {
    // The position is x, y, z, yaw, pitch and on-ground. The sync state must already hold it in
    // wire units: 10.5 * 32 = 336, -3.25 * 32 = -104, and the angles -90 and 90 become 192 and 64.
    auto created = make_test_player("Alice", 7, {10.5, 64, -3.25, -90.0F, 90.0F, true});
    auto& p = *created.player;
    EXPECT_EQ(p.entity_id, types::EntityId(7));
    EXPECT_EQ(p.compression_threshold, -1);
    EXPECT_FALSE(p.closed.load());
    // The lowest 32-bit value can't be mistaken for a latency that was really sent.
    EXPECT_EQ(p.last_sent_latency.load(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(p.swing_tick.load(), kNoTick);
    auto g = p.movement_sync.lock();
    EXPECT_EQ(g->world, "world");
    EXPECT_EQ(g->x, 336);
    EXPECT_EQ(g->z, -104);
    EXPECT_EQ(g->yaw, 192);
    EXPECT_EQ(g->pitch, 64);
    EXPECT_FALSE(g->force_teleport);
}

// The world name read without the lock follows every write through the
// lock, and a name read before a write stays what it was.
TEST(PlayerRecord, UnlockedWorldNameFollowsEveryWrite) {
    auto created = make_test_player("Alice", 7, {0.5, 64, 0.5, 0, 0, true});
    auto& p = *created.player;
    const std::string& first = p.world.unlocked();
    EXPECT_EQ(first, "world");
    // The first write changes the name, the third returns to the starting one, and the fourth
    // writes the name already in place.
    for (const char* name : {"orvane_arena", "dizeraz_lobby", "world", "world"}) {
        const std::string& before = p.world.unlocked();
        // One is a reference to the published string, the other a copy of its text. Comparing them
        // after the write shows that the old string was neither changed nor freed, which readers
        // holding such a reference rely on.
        const std::string was = before;
        *p.world.lock() = name;
        EXPECT_EQ(p.world.unlocked(), name);
        EXPECT_EQ(p.current_world(), name);
        EXPECT_EQ(before, was);
    }
    // The same name is one interned string.
    EXPECT_EQ(&p.world.unlocked(), &first);
}

TEST(PlayerRecord, EffectAmplifierExpiresAtItsTick) {
    auto created = make_test_player("Bob", 2);
    auto& p = *created.player;
    {
        // Each entry is an amplifier and its expiry tick. The braces release the guard before the
        // queries below, which would otherwise run with this lock still held.
        auto g = p.potion_effects.lock();
        (*g)[3] = {2, 100};
        (*g)[4] = {-1, 200};
    }
    EXPECT_EQ(p.effect_amplifier(3, 99), std::optional<std::uint8_t>(2));
    // The expiry tick itself no longer counts: an effect ending at 100 is active at 99 and gone at
    // 100.
    EXPECT_EQ(p.effect_amplifier(3, 100), std::nullopt);
    // A negative amplifier reads as 0. A plain cast of -1 to the unsigned byte would give 255.
    EXPECT_EQ(p.effect_amplifier(4, 150), std::optional<std::uint8_t>(0));
    EXPECT_EQ(p.effect_amplifier(5, 1), std::nullopt);
    // Both are read at the same tick: effect 3 ended at 100, so haste is empty, while effect 4
    // lasts until 200 and gives the clamped 0.
    const auto [haste, fatigue] = p.raw_mining_effect_amplifiers(150);
    EXPECT_EQ(haste, std::nullopt);
    EXPECT_EQ(fatigue, std::optional<std::uint8_t>(0));
}

TEST(PlayerRecord, ItemUseSetsTheFlagBlockingOnlyForSwords) {
    auto created = make_test_player("Carol", 3);
    auto& p = *created.player;
    // Metadata is built anew on each call, so the lambda sees the changes made between calls.
    // std::get throws if entry 0 holds another type than a signed byte.
    auto flags = [&] { return std::get<std::int8_t>(*p.current_metadata().get(0)); };
    EXPECT_EQ(flags(), 0);
    // Both kinds set the in-use bit 0x10, but only kind 2 counts as blocking.
    for (const auto& [kind, blocking] : {std::pair<std::uint8_t, bool>{1, false}, {2, true}}) {
        {
            auto g = p.active_item_use.lock();
            ActiveItemUse use;
            use.kind = kind;
            *g = use;
        }
        EXPECT_EQ(p.is_sword_blocking(), blocking);
        EXPECT_EQ(flags(), 0x10);
    }
    p.invisible = true;
    {
        auto g = p.state.lock();
        g->sneaking = true;
        g->sprinting = true;
    }
    // The item use from the last pass of the loop is still active, so its 0x10 joins sneaking
    // 0x02, sprinting 0x08 and invisible 0x20.
    EXPECT_EQ(flags(), 0x02 | 0x08 | 0x10 | 0x20);
}

TEST(PlayerRecord, MetadataOrderAndAbsorption) {
    auto created = make_test_player("Dave", 4);
    auto& p = *created.player;
    {
        auto g = p.absorption.lock();
        *g = std::nanf("");
    }
    auto m = p.current_metadata();
    std::vector<std::uint8_t> indexes;
    for (const auto& [i, v] : m.entries()) indexes.push_back(i);
    // The entries come out in ascending index order; a vector comparison checks the order as well
    // as the set.
    EXPECT_EQ(indexes, (std::vector<std::uint8_t>{0, 6, 7, 10, 17}));
    // A NaN absorption goes out as 0, so a bad value in the record doesn't reach the client.
    EXPECT_EQ(std::get<float>(*m.get(17)), 0.0F);
    EXPECT_EQ(std::get<std::int8_t>(*m.get(10)), 0x7F);
    EXPECT_EQ(std::get<std::int32_t>(*m.get(7)), 0);
    {
        auto g = p.potion_effects.lock();
        (*g)[1] = {0, 1000};
    }
    EXPECT_EQ(std::get<std::int32_t>(*p.current_metadata().get(7)), 8171462);
}

TEST(PlayerRecord, ListEntryFromStateProfileWithoutDisplayName) {
    auto created = make_test_player("Erin", 5);
    auto& p = *created.player;
    {
        // One guard covers all three changes and is gone before the entry is built from the same
        // state.
        auto g = p.state.lock();
        g->profile.properties.push_back({"textures", "v", std::nullopt});
        g->ping_ms = 42;
        g->gamemode = types::GameMode::Creative;
    }
    const auto e = p.to_player_list_entry();
    EXPECT_EQ(e.name, "Erin");
    EXPECT_EQ(e.properties.size(), 1U);
    EXPECT_EQ(e.ping, 42);
    EXPECT_EQ(e.game_mode, types::GameMode::Creative);
    EXPECT_FALSE(e.display_name.has_value());
}

TEST(PlayerRecord, SnapshotCopiesRecordAndState) {
    auto created = make_test_player("Finn", 6, {1, 2, 3, 4, 5, true});
    auto& p = *created.player;
    p.invisible = true;
    const auto s = p.snapshot();
    EXPECT_EQ(s.name, "Finn");
    EXPECT_EQ(s.world, "world");
    EXPECT_EQ(s.location.y, 2);
    EXPECT_TRUE(s.location.on_ground);
    EXPECT_EQ(s.protocol_version, 47);
    EXPECT_EQ(s.version_name, "1.8.9");
    EXPECT_TRUE(s.invisible);
}

TEST(PlayerRecord, MovementSyncAndFall) {
    auto created = make_test_player("Gus", 8);
    auto& p = *created.player;
    // The flag is raised first so that the sync below has something to clear.
    p.mark_force_teleport_sync();
    p.movement_dirty = true;
    p.mark_movement_synced("nether", {1, 2, 3, 180.0F, 0.0F, false});
    {
        auto g = p.movement_sync.lock();
        EXPECT_EQ(g->world, "nether");
        // Half a turn is 128 of the 256 steps.
        EXPECT_EQ(g->yaw, 128);
        EXPECT_FALSE(g->force_teleport);
    }
    EXPECT_FALSE(p.movement_dirty.load());
    *p.fall_peak_y.lock() = 70.0;
    *p.fall_distance.lock() = 3.0;
    p.reset_fall();
    EXPECT_FALSE(p.fall_peak_y.lock()->has_value());
    EXPECT_EQ(*p.fall_distance.lock(), 0.0);
}

// Whatever a guard last wrote, the calls that pass over idle values without their
// locks leave exactly what the locked writes would have: a fall's reset clears
// both halves bit for bit, a rise in the air written 0 ends one kept.
TEST(PlayerRecord, FallAndAirRiseWrittenThroughTheirGuardsAreClearedAsUnderTheLocks) {
    struct Case {
        const char* what;
        std::optional<double> peak;
        double distance;
        double air_dy;
    };
    const Case cases[] = {
        {"nothing kept", std::nullopt, 0.0, 0.0},      {"a peak alone", 71.5, 0.0, 0.0},
        {"a distance alone", std::nullopt, 2.5, 0.0},  {"both and a rise", 80.0, 6.0, -0.3},
        {"a negative zero", std::nullopt, -0.0, -0.0},
    };
    for (const Case& c : cases) {
        auto created = make_test_player("Gus", 8);
        auto& p = *created.player;
        *p.fall_peak_y.lock() = c.peak;
        *p.fall_distance.lock() = c.distance;
        *p.last_air_dy.lock() = c.air_dy;
        // Peak and distance can each be set without the other, so a shortcut that looked at the
        // peak alone would leave the 2.5 of the third case behind.
        p.reset_fall();
        p.set_last_air_dy(0.0);
        EXPECT_FALSE(p.fall_kept()) << c.what;
        EXPECT_FALSE(p.fall_peak_y.lock()->has_value()) << c.what;
        // The bits are compared because -0.0 == 0.0 holds: an ordinary comparison would pass even
        // if the sign bit of the last case had survived.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*p.fall_distance.lock()), 0U) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*p.last_air_dy.lock()), 0U) << c.what;
        // The shortcut for idle values must still let a real rise through after a reset.
        p.set_last_air_dy(0.42);
        EXPECT_EQ(*p.last_air_dy.lock(), 0.42) << c.what;
    }
}

TEST(PlayerRecord, MeasuredLatencyReadsAsItsGuardLeftIt) {
    auto created = make_test_player("Gus", 8);
    auto& p = *created.player;
    EXPECT_EQ(p.measured_latency(), std::nullopt);
    // Zero and the largest 32-bit number are real measurements here, distinct from having none, so
    // neither can double as the mark for an empty value. The last pass empties it again.
    for (const std::optional<std::uint32_t> ms :
         {std::optional<std::uint32_t>{0}, std::optional<std::uint32_t>{1000},
          std::optional<std::uint32_t>{std::numeric_limits<std::uint32_t>::max()},
          std::optional<std::uint32_t>{}}) {
        *p.measured_latency_ms.lock() = ms;
        EXPECT_EQ(p.measured_latency(), ms);
    }
}

}  // namespace
}  // namespace orvane::server
