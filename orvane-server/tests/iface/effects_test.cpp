// Sounds, particles and explosions on a wired server: encodings, who is
// reached, and the knockback told to the client and the anticheat.
#include <gtest/gtest.h>

#include <cmath>

#include "orvane/server/api/operations.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Triggers sounds, particles and explosions and checks both the encoded packet fields and who
// receives them. Explosions come in two forms: one works out each player's push from the distance,
// the other takes blocks and pushes from the caller. Either way a push goes to the client in the
// explosion packet and to the anticheat, and the two must agree. Queues are drained after all
// joins, so that join traffic does not mix with the effects.
class Effects : public WiredServer {};

TEST_F(Effects, SoundPitchAndPositionEncodings) {
    auto& a = join("Alice");
    a.drain();
    // Pitch is scaled by 63 and held within 0 to 255: 1.0 gives 63, 5.0 would be 315 and becomes
    // 255, and -1.0 becomes 0.
    for (float pitch : {1.0F, 5.0F, -1.0F})
        api->play_sound(a.uuid(), "note.harp", -0.0625, 0, 1, 1, pitch);
    const auto sounds = only<cb::SoundEffect>(a.drain());
    ASSERT_EQ(sounds.size(), 3U);
    EXPECT_EQ(sounds[0].pitch, 63);
    EXPECT_EQ(sounds[1].pitch, 255);
    EXPECT_EQ(sounds[2].pitch, 0);
    // Positions are sent in eighths of a block. Here x is -0.0625 * 8 = -0.5 and ends at -1, where
    // plain truncation would give 0; z is 1 * 8 = 8.
    EXPECT_EQ(sounds[0].x, -1);
    EXPECT_EQ(sounds[0].z, 8);
}

TEST_F(Effects, KnockbackOfRadiusFourTwoBlocksEast) {
    const auto m = api::explosion_knockback(0, 4, 0, 4.0F, 2, 4, 0);
    ASSERT_TRUE(m);
    EXPECT_NEAR((*m)[0], 0.7922, 1e-4);
    // The push has an upward part although the target stands level with the centre, while z is
    // exactly 0 because there is no offset along it.
    EXPECT_NEAR((*m)[1], 0.2858, 1e-4);
    EXPECT_EQ((*m)[2], 0.0);
    // At 20 blocks the explosion is out of reach, and the result is empty rather than a zero push.
    EXPECT_FALSE(api::explosion_knockback(0, 4, 0, 4.0F, 20, 4, 0));
}

TEST_F(Effects, ExplosionPushesASurvivalPlayerButNotACreativeOne) {
    // Sam stands two blocks east of the centre at x 0.5, the same geometry as in the knockback
    // test above, so the same numbers are expected.
    auto& s = join("Sam", {2.5, 4, 0.5, 0, 0, true});
    auto& c = join("Cora", {-1.5, 4, 0.5, 0, 0, true});
    auto& far = join("Far", {100.5, 4, 0.5, 0, 0, true});
    c.set_mode(types::GameMode::Creative);
    drain_all();
    api->spawn_explosion("world", 0.5, 4, 0.5, 4.0F, true);
    const auto pushed = only<cb::Explosion>(s.drain());
    ASSERT_EQ(pushed.size(), 1U);
    EXPECT_NEAR(pushed[0].motion_x, 0.7922F, 1e-4);
    EXPECT_NEAR(pushed[0].motion_y, 0.2858F, 1e-4);
    EXPECT_TRUE(pushed[0].records.empty());
    const auto calm = only<cb::Explosion>(c.drain());
    ASSERT_EQ(calm.size(), 1U);
    // A creative player in range still gets the packet, with zero motion, and is not reported to
    // the anticheat.
    EXPECT_EQ(calm[0].motion_x, 0.0F);
    EXPECT_TRUE(only<cb::Explosion>(far.drain()).empty());
    const auto kb = ac->calls("register_explosion_knockback");
    ASSERT_EQ(kb.size(), 1U);
    EXPECT_EQ(kb[0].player, s.uuid());
    EXPECT_EQ(kb[0].values.back(), 15);
    EXPECT_EQ(s.player->velocity_epoch.load(), 1U);
}

TEST_F(Effects, DetailedExplosionReachesAListedPlayerFarAwayAndKeepsNearBlocks) {
    auto& listed = join("Listed", {1000.5, 4, 0.5, 0, 0, true});
    auto& near = join("Near", {0.5, 4, 0.5, 0, 0, true}, "world", 765);
    drain_all();
    // Records are offsets from the centre's block (0, 4, 0), so (-2, 3, 0) becomes (-2, -1, 0).
    // The block at x 200 is too far for such an offset and is left out.
    const types::BlockPos blocks[] = {{1, 4, 1}, {200, 4, 0}, {-2, 3, 0}};
    // The same player is listed twice. He gets one packet, and the later entry wins for both the
    // motion and the number passed to the anticheat. Being listed is also what reaches him 1000
    // blocks away.
    const plugin::ExplosionKnockback pushes[] = {{listed.uuid(), 0.5, 0.25, 0, 7},
                                                 {listed.uuid(), 0.1, 0.2, 0.3, 9}};
    api->spawn_explosion_detailed("world", 0.5, 4.5, 0.5, 3.0F, blocks, pushes);
    const auto got = listed.drain();
    const auto e = only<cb::Explosion>(got);
    ASSERT_EQ(e.size(), 1U);
    EXPECT_EQ(e[0].motion_z, 0.3F);
    ASSERT_EQ(e[0].records.size(), 2U);
    EXPECT_EQ(e[0].records[0], (cb::ExplosionRecord{1, 0, 1}));
    EXPECT_EQ(e[0].records[1], (cb::ExplosionRecord{-2, -1, 0}));
    const auto boom = only<cb::SoundEffect>(got);
    ASSERT_EQ(boom.size(), 1U);
    EXPECT_EQ(boom[0].sound_name, "random.explode");
    // On the scale where 63 is normal pitch, 44 is about 0.7.
    EXPECT_EQ(boom[0].pitch, 44);
    EXPECT_EQ(ac->calls("register_explosion_knockback").at(0).values.back(), 9);
    const auto near_got = near.drain();
    EXPECT_EQ(only<cb::Explosion>(near_got).size(), 1U);
    EXPECT_TRUE(only<cb::SoundEffect>(near_got).empty());
}

TEST_F(Effects, ParticlesAndWorldSoundsGoToTheWorldOnly) {
    auto& a = join("Alice");
    // The world has to exist before Bob can join it.
    add_world("other");
    auto& b = join("Bob", {0.5, 4, 0.5, 0, 0, true}, "other");
    drain_all();
    api->spawn_particle("world", 5, 1.5, 2.5, 3.5, 0.1F, 0.2F, 0.3F, 0.5F, 7);
    api->play_sound_world("world", "random.click", 1, 2, 3, 1, 1);
    const auto got = a.drain();
    const auto p = only<cb::Particle>(got);
    ASSERT_EQ(p.size(), 1U);
    EXPECT_EQ(p[0].count, 7);
    EXPECT_FALSE(p[0].long_distance);
    EXPECT_EQ(only<cb::SoundEffect>(got).size(), 1U);
    // Checks the whole queue, not one packet type, so nothing at all may leak into the other
    // world.
    EXPECT_TRUE(b.drain().empty());
}

}  // namespace
}  // namespace orvane::server::ifacetest
