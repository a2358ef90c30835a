// The anticheat's per-tick decay over 100 and 1000 online players,
// recent-place writers with the pruner, and the Timer check per move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_protocol.hpp"

using namespace orvane::anticheat;

namespace {

orvane::common::Uuid id_of(std::int64_t n) {
    orvane::common::Uuid id;
    for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return id;
}

void BM_TickDecay(benchmark::State& state) {
    auto engine = CheckEngine::with_language({}, 1);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        engine->on_player_join(id_of(i), "Bot", "dz_arena", orvane::types::Location{}, 0);
        engine->with_player(id_of(i), [](PlayerCheckData& p) {
            p.vl_of(CheckType::Speed) = 3.0;
            p.combat.reach_buffer = 1.0;
            p.speed_ticks = 400;
        });
    }
    std::uint64_t tick = 0;
    for (auto _ : state) engine->tick_decay(++tick, 20);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickDecay)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The Timer check on every move: steady 50 ms moves (about 22 times kept),
// and a client sending every 30 ms (about 34 kept, short of a finding).
void BM_TimerCheck(benchmark::State& state) {
    PlayerCheckData p(id_of(1), "Bot", "dz_arena", orvane::types::Location{}, 0);
    const std::uint64_t step = state.range(0) == 0 ? 50 : 30;
    std::uint64_t now = 100000;
    for (auto _ : state) {
        now += step;
        auto found = check_timer(p, now, true, false, 47);
        benchmark::DoNotOptimize(found);
        // Keeps the fast sender short of the balance finding.
        p.timer_balance_ms = -150.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimerCheck)->Arg(0)->Arg(1);

// Each thread records places in its own world; thread 0 also prunes.
void BM_RecentPlaces(benchmark::State& state) {
    static RecentWorldPlaces* places = nullptr;
    if (state.thread_index() == 0) places = new RecentWorldPlaces();
    std::uint64_t now = 0;
    std::int32_t i = 0;
    const std::string world = "dz_" + std::to_string(state.thread_index() % 2);
    for (auto _ : state) {
        const orvane::types::BlockPos pos{i++ % 4096, 64, state.thread_index()};
        record_places(*places, world, std::span(&pos, 1), now += 5);
        if (state.thread_index() == 0 && i % 64 == 0) places->maybe_prune(now + 2000);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete places;
        places = nullptr;
    }
}
BENCHMARK(BM_RecentPlaces)->Threads(1)->Threads(4);

}  // namespace

// ---- movement prediction ----

#include "../orvane-anticheat/tests/trace_replayer.hpp"

namespace {

using orvane::anticheat::testing::HonestWalker;
using orvane::anticheat::testing::state_of;
using orvane::anticheat::testing::TraceReplayer;
using orvane::anticheat::testing::VoxelWorld;

VoxelWorld flat_world(bool mixed) {
    VoxelWorld w;
    w.fill(-200, 63, -200, 200, 63, 200, 16);
    if (mixed) {
        // Fences, stairs and slabs beside the path, inside the move's cache.
        for (int z = -150; z < 150; z += 2) {
            w.set(2, 64, z, state_of(85));
            w.set(-2, 64, z, state_of(53, static_cast<std::uint8_t>(z & 3)));
            w.set(1, 66, z, state_of(44, 8));
        }
    }
    return w;
}

// One walked move per iteration along z, a fresh replay every 200 moves;
// `next` makes the move from the walker and may set the replay's player first.
template <class Next>
void predict_walk(benchmark::State& state, bool mixed, bool sprinting, Next next) {
    VoxelWorld w = flat_world(mixed);
    const orvane::types::Location start{0.5, 64, -140.5, 0.0F, 0.0F, true};
    std::uint64_t sims = 0, simulated = 0, packets = 0, worst = 0;
    std::unique_ptr<TraceReplayer> replay;
    HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
    int i = 0;
    for (auto _ : state) {
        if (i % 200 == 0) {
            state.PauseTiming();
            replay = std::make_unique<TraceReplayer>(w, start);
            replay->player().sprinting = sprinting;
            walker = HonestWalker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
            state.ResumeTiming();
        }
        const auto& step = replay->feed(next(*replay, walker, i));
        ++i;
        sims += step.simulations;
        simulated += step.simulated;
        worst = std::max<std::uint64_t>(worst, step.simulations);
        ++packets;
    }
    state.counters["sims_per_packet"] = packets ? static_cast<double>(sims) / packets : 0;
    state.counters["collided_per_packet"] = packets ? static_cast<double>(simulated) / packets : 0;
    state.counters["worst_sims"] = static_cast<double>(worst);
    state.SetItemsProcessed(static_cast<std::int64_t>(packets));
}

// Honest sprint-jumping along z.
void predict_trace(benchmark::State& state, bool mixed) {
    predict_walk(state, mixed, false, [](TraceReplayer&, HonestWalker& walker, int i) {
        return walker.tick(1, 0, true, i % 11 == 0, 0.0F);
    });
}
void BM_PredictFlat(benchmark::State& state) {
    predict_trace(state, false);
}
void BM_PredictMixed(benchmark::State& state) {
    predict_trace(state, true);
}
BENCHMARK(BM_PredictFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredictMixed)->Unit(benchmark::kMicrosecond);

// The same with every candidate carried through its collision: what the
// residual floors spare.
void BM_PredictFlatFullSearch(benchmark::State& state) {
    orvane::anticheat::set_full_search(true);
    predict_trace(state, false);
    orvane::anticheat::set_full_search(false);
}
void BM_PredictMixedFullSearch(benchmark::State& state) {
    orvane::anticheat::set_full_search(true);
    predict_trace(state, true);
    orvane::anticheat::set_full_search(false);
}
BENCHMARK(BM_PredictFlatFullSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredictMixedFullSearch)->Unit(benchmark::kMicrosecond);

// One move nothing explains, with eight knockbacks queued, a sneak just
// changed and an item in use: the budget bounds it.
void predict_worst_case(benchmark::State& state, VoxelWorld& w, std::int32_t protocol,
                        bool sneaking, const orvane::types::Location& to) {
    const orvane::types::Location start{0.5, 64, 0.5, 0.0F, 0.0F, true};
    std::uint64_t sims = 0, simulated = 0, packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TraceReplayer replay(w, start, protocol);
        auto& p = replay.player();
        for (int i = 0; i < 8; ++i)
            p.pending_knockbacks.push_back({0.4, 0.36, 0.1 * i, 0.41, 0, 0, 100, i % 2 == 0});
        p.sneaking = sneaking;
        p.sneak_changed_ms = 10040;
        p.using_item = true;
        state.ResumeTiming();
        const auto& step = replay.feed(to);
        sims += step.simulations;
        simulated += step.simulated;
        ++packets;
    }
    state.counters["sims_per_packet"] = packets ? static_cast<double>(sims) / packets : 0;
    state.counters["collided_per_packet"] = packets ? static_cast<double>(simulated) / packets : 0;
}
void BM_PredictWorstCase(benchmark::State& state) {
    VoxelWorld w = flat_world(true);
    predict_worst_case(state, w, 47, false, {1.7, 64.9, 1.3, 33.0F, 0.0F, false});
}
BENCHMARK(BM_PredictWorstCase)->Unit(benchmark::kMicrosecond);

// The same at 1.12 in water beside fences and over farmland, sneaking from a
// stand: the skipped-tick, liquid, fence-top and slow-walk explanations all run.
void BM_PredictWorstCaseSwimming(benchmark::State& state) {
    VoxelWorld w = flat_world(true);
    w.fill(-3, 64, -3, 3, 65, 3, state_of(9));
    w.fill(-3, 63, -3, 3, 63, 3, state_of(60));
    predict_worst_case(state, w, 340, true, {0.58, 64.3, 0.56, 33.0F, 0.0F, true});
}
BENCHMARK(BM_PredictWorstCaseSwimming)->Unit(benchmark::kMicrosecond);

// A sprinting fighter hitting every fourth tick: walking 60 degrees off the
// look it reports (the yaw probe on every move), or where it looks and
// keeping its speed through each hit (the search with the slowdown certain).
void predict_fight(benchmark::State& state, float move_yaw, bool slows) {
    predict_walk(state, false, true, [&](TraceReplayer& replay, HonestWalker& walker, int i) {
        if (i % 4 == 0) {
            auto& p = replay.player();
            p.combat.last_attack_ms = replay.now_ms();
            p.combat.attack_tick = p.client_tick_count;
            p.attacked_since_move = p.sprint_attacked = true;
            if (slows) {
                walker.vx *= 0.6;
                walker.vz *= 0.6;
            }
        }
        orvane::types::Location l = walker.tick(1, 0, true, false, move_yaw);
        l.yaw = 0.0F;
        return l;
    });
}
void BM_PredictFightSilentYaw(benchmark::State& state) {
    predict_fight(state, 60.0F, true);
}
void BM_PredictFightKeptSprint(benchmark::State& state) {
    predict_fight(state, 0.0F, false);
}
BENCHMARK(BM_PredictFightSilentYaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredictFightKeptSprint)->Unit(benchmark::kMicrosecond);

void BM_CollectBoxesFencesAndStairs(benchmark::State& state) {
    VoxelWorld w;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z)
            w.set(x, 64, z,
                  (x + z) % 2 ? state_of(85) : state_of(53, static_cast<std::uint8_t>(x & 3)));
    const Aabb query{-1.2, 63.5, -1.2, 1.8, 66.3, 1.8};
    const auto cache = LocalWorldCache::sample(w, "dz_arena", query);
    for (auto _ : state) {
        CollisionBoxList list;
        collect_collision_boxes(cache, query, 47, list);
        benchmark::DoNotOptimize(list.count);
    }
}
BENCHMARK(BM_CollectBoxesFencesAndStairs);

}  // namespace

// --- Combat and world checks at their worst ---

#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/checks_world.hpp"

namespace {

PlayerCheckData fighter_at(double x, double z, float yaw) {
    PlayerCheckData p(orvane::common::Uuid{}, "Bot", "dz_arena", {x, 64.0, z, yaw, 5.0F, true}, 0);
    p.pending_teleport.reset();
    p.teleport_grace_ticks = 0;
    p.exempt_ticks = 0;
    p.has_moved = true;
    p.client_tick_count = 200;
    p.last_safe_location = orvane::types::Location{x + 0.2, 64.0, z - 0.1, yaw + 3.0F, 4.0F, true};
    p.last_look_change = std::pair{std::pair{yaw + 2.0F, 4.0F}, 99990ULL};
    return p;
}

// Reach, hitbox and kill aura against a target behind a wall with a full
// 40-sample history, every pair of samples far enough apart to interpolate.
void BM_AttackWorstCase(benchmark::State& state) {
    orvane::anticheat::testing::VoxelWorld w;
    w.fill(-3, 64, 2, 3, 66, 2, 1 << 4);
    PlayerCheckData target(orvane::common::Uuid{}, "Mark", "dz_arena", {0.5, 64, 4.5, 0, 0, true},
                           0);
    target.aabb_history.clear();
    for (int i = 0; i < 40; ++i)
        target.push_position_sample_with_window(
            "dz_arena", {0.5 + (i % 2) * 1.5, 64, 4.5 + (i % 3) * 0.5, 0, 0, true},
            100000 - 400 + 10 * i, 1000);
    const Aabb box = player_box(target.location);
    const std::vector<Aabb> boxes =
        collect_lag_comp_aabbs(target, "dz_arena", 100000, 500, 500, box);
    state.counters["boxes"] = static_cast<double>(boxes.size());
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    std::uint64_t now = 100000;
    for (auto _ : state) {
        p.combat = CombatWorldState{};
        auto reach = check_reach_and_hitbox(p, boxes, box, w, "dz_arena", now);
        auto aura =
            check_killaura_attack(p, 7, boxes, box, w, "dz_arena", std::nullopt, now, now / 50);
        benchmark::DoNotOptimize(reach);
        benchmark::DoNotOptimize(aura);
    }
}
BENCHMARK(BM_AttackWorstCase)->Unit(benchmark::kMicrosecond);

// A walking player's box history, one sample a tick, once it is full.
void BM_BoxHistoryWalk(benchmark::State& state) {
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    const std::uint64_t window = box_history_ms(500);
    std::uint64_t now = 100000;
    double x = 0.5;
    auto step = [&] {
        now += 50;
        x += 0.2;
        if (x > 1000.0) x = 0.5;
        p.push_position_sample_with_window("dz_arena", {x, 64, 0.5, 0, 0, true}, now, window);
    };
    for (int i = 0; i < 400; ++i) step();
    state.counters["player_bytes"] = static_cast<double>(sizeof(PlayerCheckData));
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(p.aabb_history.back());
    }
}
BENCHMARK(BM_BoxHistoryWalk);

// The click statistics with all 45 clicks and 40 gaps recorded.
void BM_AutoClickerFullLists(benchmark::State& state) {
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    std::uint64_t now = 100000;
    for (int i = 0; i < 60; ++i) {
        now += 70 + (i * 37) % 60;
        p.client_tick_count = now / 50;
        (void)record_click_and_check(p, now, 250);
    }
    for (auto _ : state) {
        auto f = check_autoclicker(p, now, 250);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_AutoClickerFullLists);

// A dig finished with a full box history: the eyes, the water walks and the Nuker list.
void BM_FastBreakFinish(benchmark::State& state) {
    orvane::anticheat::testing::VoxelWorld w;
    w.fill(-2, 63, -2, 2, 63, 2, 1 << 4);
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    for (int i = 0; i < 40; ++i)
        p.push_position_sample_with_window("dz_arena", p.location, 99000 + 25 * i, 1000);
    std::uint64_t now = 100000;
    for (auto _ : state) {
        p.active_dig_pos = orvane::types::BlockPos{0, 63, 1};
        p.dig_started_ms = now - 1200;
        p.dig_started_tick = p.client_tick_count - 24;
        p.dig_ticks = 24;
        p.dig_progress = 24.0;
        auto f = check_fastbreak_dig_ext(p, "dz_arena", {0, 63, 1}, 2, 1, 1, 270, 0, false, w, now,
                                         now / 50);
        benchmark::DoNotOptimize(f);
        now += 60;
    }
}
BENCHMARK(BM_FastBreakFinish);

// A bed behind a wall seen from a moving, just-crouched player: every eye free,
// every sample blocked, and the second pass walking all its segments.
void BM_BedVisibilityWorstCase(benchmark::State& state) {
    orvane::anticheat::testing::VoxelWorld w;
    w.fill(-3, 63, -3, 3, 63, 6, 1 << 4);
    w.set(0, 64, 2, 26 << 4);
    w.set(0, 64, 3, 26 << 4 | 8);
    w.fill(-2, 64, 1, 2, 66, 1, 1 << 4);
    PlayerCheckData p = fighter_at(0.5, 0.3, 0.0F);
    p.sneaking = true;
    p.sneak_changed_ms = 99900;
    p.motion = {0.2, 0.0, 0.2};
    auto placed = [](const orvane::types::BlockPos&) -> std::optional<std::uint64_t> {
        return std::nullopt;
    };
    for (auto _ : state) {
        auto v = classify_bed_visibility_3d(p, "dz_arena", {0, 64, 2}, 100000, w,
                                            RecentPlaceTime(placed), 100000, 650);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_BedVisibilityWorstCase)->Unit(benchmark::kMicrosecond);

// One rotation in combat that fits no learned step: both axes re-fit over
// full sample lists, with the silent-aim watches armed and a tracked target.
void BM_RotationInCombatRefit(benchmark::State& state) {
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    CombatWorldState& c = p.combat;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> change(0.05, 3.0);
    for (int i = 0; i < 24; ++i) c.aim_errors.push_back(change(rng));
    for (int i = 0; i < 20; ++i)
        c.rotation_steps.push_back(
            {static_cast<float>(change(rng)), static_cast<float>(change(rng))});
    const orvane::types::Location foe{0.5, 64.0, 3.5, 0.0F, 0.0F, true};
    const std::optional<AimTarget> target = AimTarget{foe, player_box(foe)};
    std::uint64_t now = 100000;
    double findings = 0;
    int i = 0;
    for (auto _ : state) {
        now += 50;
        ++p.client_tick_count;
        p.last_clean_move_ms = now - 50;
        c.last_attack_ms = now - 100;
        c.mouse_quantum = 0.15;
        c.pending_look_check_tick = p.client_tick_count - 1;
        c.attack_look_yaw = 90.0F;
        c.attack_look_angle = 70.0F;
        c.off_angle_attack = {p.client_tick_count - 5, std::pair{90.0F, 0.0F},
                              p.client_tick_count - 1};
        c.wide_angle_attack = CombatWorldState::WideAngleAttack{
            p.client_tick_count - 1, {90.0F, 0.0F, 0.0F, 5.0F}, 80.0F, 7};
        const float sign = ++i % 2 == 0 ? 1.0F : -1.0F;
        const float yaw = p.location.yaw + sign * 1.2345F;
        const float pitch = p.location.pitch + sign * 0.8765F;
        auto f = analyze_rotation_packet_with_target(p, p.location.yaw, p.location.pitch, yaw,
                                                     pitch, now, target);
        findings += static_cast<double>(f.size());
        p.location.yaw = yaw;
        p.location.pitch = pitch;
        benchmark::DoNotOptimize(f);
    }
    state.counters["findings"] = benchmark::Counter(findings, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RotationInCombatRefit)->Unit(benchmark::kMicrosecond);

// One rotation per sub-check at its busiest: a hand whose changes fit the
// learned step (0), a snap back to the look before a silent-aim attack (1),
// a constant turn (2), and zero-lag tracking of a strafing target (3).
void BM_RotationPerCheck(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    PlayerCheckData p = fighter_at(0.5, 0.5, 0.0F);
    CombatWorldState& c = p.combat;
    for (int i = 0; i < 24; ++i) c.aim_errors.push_back(0.15 * (1 + i % 5));
    for (int i = 0; i < 20; ++i)
        c.rotation_steps.push_back(
            {0.15F * static_cast<float>(1 + i % 7), 0.15F * static_cast<float>(1 + i % 5)});
    c.mouse_quantum = 0.15;
    std::uint64_t now = 100000;
    double bearing = 0.0;
    int i = 0;
    for (auto _ : state) {
        now += 50;
        ++p.client_tick_count;
        p.last_clean_move_ms = now - 50;
        c.last_attack_ms = now - 100;
        const float sign = ++i % 2 == 0 ? 1.0F : -1.0F;
        float yaw = p.location.yaw, pitch = p.location.pitch;
        std::optional<AimTarget> target;
        switch (which) {
            case 0:
                yaw = static_cast<float>(yaw + sign * 0.15 * 7);
                pitch = static_cast<float>(pitch + sign * 0.15 * 3);
                break;
            case 1:
                c.pending_look_check_tick = p.client_tick_count - 1;
                c.attack_look_yaw = yaw + 90.0F;
                c.attack_look_pitch = pitch;
                c.attack_look_angle = 90.0F;
                yaw += 90.0F;
                break;
            case 2:
                yaw += 3.0F;
                pitch += sign * 0.6F;
                break;
            default: {
                bearing += 3.0 * sign + 6.0 * (i % 2);
                const double b = bearing * 3.14159265358979 / 180.0;
                const orvane::types::Location foe{
                    0.5 - 3.0 * std::sin(b), 64.0, 0.5 + 3.0 * std::cos(b), 0.0F, 0.0F, true};
                target = AimTarget{foe, player_box(foe)};
                yaw = static_cast<float>(bearing);
                break;
            }
        }
        auto f = analyze_rotation_packet_with_target(p, p.location.yaw, p.location.pitch, yaw,
                                                     pitch, now, target);
        p.location.yaw = yaw;
        p.location.pitch = pitch;
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_RotationPerCheck)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- many walkers ----

namespace {

// A stone floor at y 63 and air elsewhere, answered without a lookup table:
// the walkers' cost is then the engine's and not the test world's map.
class StoneFloor final : public orvane::world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const orvane::types::BlockPos& pos) const override {
        return pos.y == 63 ? state_of(1) : 0;
    }
    bool is_chunk_loaded(std::string_view, const orvane::types::BlockPos&) const override {
        return true;
    }
    void sample_box(std::string_view, std::int32_t, std::int32_t min_y, std::int32_t,
                    std::size_t size_x, std::size_t size_y, std::size_t size_z, std::uint16_t* out,
                    std::size_t out_len) const override {
        const std::size_t layer = size_x * size_z;
        if (out == nullptr || layer * size_y > out_len) return;
        for (std::size_t y = 0; y < size_y; ++y)
            std::fill_n(out + y * layer, layer,
                        min_y + static_cast<std::int64_t>(y) == 63 ? state_of(1) : 0);
    }
};

// Creative walkers as the load driver's: every online player moves once a
// round, in turn, on a circle of his own over a flat floor. A round's states
// do not fit the core's caches, so each move finds its player's lines cold as
// the server's connection threads do.
void BM_CreativeWalkers(benchmark::State& state) {
    const StoneFloor w;
    auto engine = CheckEngine::with_language({}, 1);
    const std::int64_t n = state.range(0);
    struct Walker {
        orvane::common::Uuid id;
        orvane::anticheat::PlayerRef ref;
        double cx, cz;
    };
    std::vector<Walker> walkers;
    const auto at = [](const Walker& k, std::uint64_t tick) {
        const double a = static_cast<double>(tick % 120) * (2.0 * 3.14159265358979 / 120.0);
        return orvane::types::Location{
            k.cx + 3.0 * std::cos(a),       64.0, k.cz + 3.0 * std::sin(a),
            static_cast<float>(tick % 360), 0.0F, true};
    };
    for (std::int64_t i = 0; i < n; ++i) {
        Walker k{id_of(i),
                 {},
                 static_cast<double>(i % 30) * 8.0 - 120.0,
                 static_cast<double>(i / 30) * 8.0 - 120.0};
        engine->on_player_join(k.id, "Bot", "dz_arena", at(k, 0), 1);
        k.ref = engine->player_ref(k.id);
        walkers.push_back(k);
    }
    std::uint64_t tick = 0;
    auto round = [&] {
        ++tick;
        for (const Walker& k : walkers) {
            auto r = engine->check_movement_with_ref(k.ref, k.id, "dz_arena", at(k, tick), w,
                                                     100000 + tick * 50, tick, true);
            benchmark::DoNotOptimize(r);
        }
        engine->tick_decay(tick, 20);
    };
    for (int i = 0; i < 200; ++i) round();
    for (auto _ : state) round();
    state.counters["player_bytes"] = static_cast<double>(sizeof(PlayerCheckData));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreativeWalkers)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
