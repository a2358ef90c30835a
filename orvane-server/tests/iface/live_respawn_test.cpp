// A player killed far from the spawn respawns through the teleport: he is
// sent the spawn chunks and stands on the ground there, another player sees
// him there, and the console shows the death message.
#include <gtest/gtest.h>

#include <cmath>

#include "live_fixture.hpp"
#include "orvane/server/sim/damage.hpp"

namespace orvane::server::ifacetest {
namespace {

// The test moves Alpha 200 blocks away, kills him through the simulation and follows his return,
// first in the server's chunk set and teleport epoch, then in both clients' records. Each wait
// confirms one stage before the next begins, because the spawn chunk is loaded both at the start
// and at the end.
class LiveRespawn : public LiveProbe {};

TEST_P(LiveRespawn, KilledFarAwayRespawnsOnTheSpawnChunks) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mf:Bravo"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha && live.wait_for_spawn(run, "Bravo"));
    const auto spawn = live.server().default_world()->spawn_location();
    // floor comes before the cast because a cast truncates towards zero. At x = -0.5 floor gives
    // -1 and the shift chunk -1, while a bare cast would give chunk 0.
    const types::ChunkPos spawn_chunk{static_cast<std::int32_t>(std::floor(spawn.x)) >> 4,
                                      static_cast<std::int32_t>(std::floor(spawn.z)) >> 4};
    ASSERT_EQ(
        probe(fmt::format("probe teleport_player Alpha {} {} {}", spawn.x + 200, spawn.y, spawn.z)),
        "ok");
    const auto holds_spawn_chunk = [&] {
        auto l = alpha->state.read();
        return l->loaded_chunks.contains(spawn_chunk);
    };
    // Without seeing the chunk leave first, the later wait for its return would succeed at once on
    // the chunks from the join.
    ASSERT_TRUE(testkit::wait_until("the spawn chunk leaves Alpha's view", 10s,
                                    [&] { return !holds_spawn_chunk(); }));
    const auto epoch = alpha->teleport_epoch.load();
    EXPECT_GT(damage_player_checked(live.server().game->sim, alpha->uuid(), 1000.0F, std::nullopt,
                                    plugin::DamageCause::Void),
              0);
    // The epoch must already have advanced when the damage call returns, so the respawn teleport
    // begins within that call.
    EXPECT_GT(alpha->teleport_epoch.load(), epoch);
    ASSERT_TRUE(testkit::wait_until("the spawn chunks are sent again", 10s, holds_spawn_chunk));
    ASSERT_TRUE(testkit::wait_until("Bravo sees Alpha", 10s, [&] {
        auto b = player_by_name(live.server(), "bravo");
        return b && b->is_tracking_player(alpha->uuid());
    }));
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha") && r.contains("Bravo")) << r;
    const auto& a = r["Alpha"];
    ASSERT_NEAR(a["positions"].back()["x"].get<double>(), spawn.x, 1e-9) << a["positions"];
    // The seq of the far position splits the record. It must be found, since with 0 the chunks of
    // the join would count as sent again.
    int away = 0;
    for (const auto& p : a["positions"])
        if (std::abs(p["x"].get<double>() - (spawn.x + 200)) < 1e-9) away = p["seq"];
    ASSERT_GT(away, 0) << a["positions"];
    bool spawn_chunk_again = false;
    for (const auto& c : after(a["chunks"], away))
        spawn_chunk_again |= c[0] == spawn_chunk.x && c[1] == spawn_chunk.z;
    EXPECT_TRUE(spawn_chunk_again) << a["chunks"];
    // The final state shows where the client itself came to rest, not just what it was sent.
    ASSERT_TRUE(a["final"].is_object()) << a;
    EXPECT_TRUE(a["final"]["on_ground"].get<bool>()) << a["final"];
    EXPECT_NEAR(a["final"]["x"].get<double>(), spawn.x, 0.5);
    EXPECT_NEAR(a["final"]["y"].get<double>(), spawn.y, 0.5);
    const int eid = a["entity_id"];
    // If Bravo has no record of Alpha, this value stays and the distance check fails.
    double seen_x = 1e9;
    int seen_at = 0;
    // Alpha may reappear to Bravo by a spawn or a teleport packet, so the newest of both kinds by
    // seq decides.
    for (const auto* kind : {"spawns", "teleports"}) {
        for (const auto& e : r["Bravo"][kind]) {
            if (e["entity_id"] == eid && e["seq"].get<int>() > seen_at) {
                seen_at = e["seq"];
                seen_x = e["x"];
            }
        }
    }
    EXPECT_NEAR(seen_x, spawn.x, 0.1) << r["Bravo"];
    bool logged = false;
    for (const auto& rec : capture.records()) logged |= rec.message == "[Chat] Alpha died.";
    EXPECT_TRUE(logged);
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveRespawn, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
