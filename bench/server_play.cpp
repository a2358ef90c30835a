// The play handlers' hot paths: a melee hit with the defence reductions (plain
// and enchanted items, the NBT read once per item), the anticheat bridge with
// no findings (counting heap allocations) and with one violation alerting 10
// staff members, one digging and one placement packet of a creative player,
// shift-clicks and double clicks in a full chest window, the creative item
// sanitiser at its largest input, the tick's hand-off of its sends to the
// connection workers, and a spawned task's timer waits as the tick loop's.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "orvane/common/log.hpp"
#include "orvane/nbt/io.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

#include "counted_new.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using types::ItemStack;

void BM_MeleeHit(benchmark::State& state) {
    const bool enchanted = state.range(0) != 0;
    ItemStack sword{276, 1, 0, std::nullopt};
    std::array<std::optional<ItemStack>, 4> armour{
        ItemStack{310, 1, 0, std::nullopt}, ItemStack{311, 1, 0, std::nullopt},
        ItemStack{312, 1, 0, std::nullopt}, ItemStack{313, 1, 0, std::nullopt}};
    if (enchanted) {
        // with_enchants returns the changed item, so the result is assigned back. This comes
        // before in.held is set, so the input carries the enchanted sword.
        sword = sword.with_enchants({{16, 5}, {19, 2}});
        for (auto& a : armour) a = a->with_enchants({{0, 4}, {34, 3}});
    }
    combat::MeleeInput in;
    in.held = sword;
    in.vertical_velocity = -0.2;
    in.strength = 1;
    for (auto _ : state) {
        // The attack's damage feeds straight into the reductions, so one round covers both halves
        // of a hit. The items stay the same from round to round.
        const auto hit = combat::compute_melee_attack(in);
        const float dealt = combat::apply_defense_reductions(hit.damage, plugin::DamageCause::Melee,
                                                             false, armour, std::nullopt);
        benchmark::DoNotOptimize(dealt);
    }
}
BENCHMARK(BM_MeleeHit)->ArgName("enchanted")->Arg(0)->Arg(1);

// Player 0 is the creative player who acts in the benchmarks; players 1 to `staff` are survival
// operators with anticheat alerts switched on. Everything runs by direct calls, and sends stay in
// `queues` until drain().
struct PlayBench {
    std::shared_ptr<ServerInner> owner =
        std::make_shared<ServerInner>(types::config::ServerConfig{});
    // Refers into *owner, so it must stay declared after it; members are initialised in
    // declaration order.
    ServerInner& server = *owner;
    // Kept under its own type besides server.anticheat, so the benchmarks can switch alerts on and
    // clear the recorded calls.
    std::shared_ptr<testkit::ScriptedAnticheat> ac = std::make_shared<testkit::ScriptedAnticheat>();
    std::shared_ptr<world::World> world;
    std::vector<PlayerPtr> players;
    std::vector<OutboundReceiver> queues;

    explicit PlayBench(int staff) {
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        // Loads the four chunks around the origin, blocks -16 to 15 on both axes, which cover the
        // players and the blocks the benchmarks touch.
        for (int cx = -1; cx <= 0; ++cx)
            for (int cz = -1; cz <= 0; ++cz) world->ensure_chunk_loaded(cx, cz);
        (void)server.worlds->register_world("world", world);
        server.default_world_name = "world";
        server.anticheat = ac;
        server.handle = std::make_shared<ServerApi>(owner);
        server.permissions = std::make_shared<plugin::DefaultPermissionManager>();
        install_game_state(server);
        // The bound is inclusive because player 0 is not staff: PlayBench(10) makes 11 players
        // with entity ids 100 to 110.
        for (int i = 0; i <= staff; ++i) {
            const std::string name = i == 0 ? "Player" : "Staff" + std::to_string(i);
            auto profile = types::GameProfile::offline(name);
            world::PlayerState st(
                100 + i, profile, {0.5, 4, 0.5, 0, 0, true},
                i == 0 ? types::GameMode::Creative : types::GameMode::Survival,
                world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
            auto created = ConnectedPlayer::create(types::EntityId(100 + i), profile, 47, "1.8.9",
                                                   "world", std::move(st));
            register_online_player(server, created.player, lower_case_name(name));
            if (i > 0) {
                server.permissions->add_op(created.player->uuid());
                ac->set_alerts(created.player->uuid(), true);
            }
            players.push_back(created.player);
            queues.push_back(std::move(created.outbound));
        }
    }
    // Takes back each registration under the same uuid, entity id and lower-cased name. A
    // destructor's body runs before the members are destroyed, so the server and the players are
    // still alive here.
    ~PlayBench() {
        for (const auto& p : players)
            (void)unregister_online_player(server, p->uuid(), p->entity_id,
                                           lower_case_name(p->name()));
    }
    void drain() {
        std::vector<OutboundPacket> sink;
        for (auto& q : queues) q.try_recv_many(sink, 1U << 20);
    }
};

void BM_BridgeNoFindings(benchmark::State& state) {
    PlayBench b(0);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Read directly before and after the call, so the difference leaves out what the benchmark
        // loop does around it. Relaxed order is enough, as only the count is used and no other
        // data depends on it.
        const std::uint64_t before =
            orvane::bench::heap_allocations.load(std::memory_order_relaxed);
        const auto v = anticheat_bridge::process_violations(b.server, b.players[0], {});
        allocations += orvane::bench::heap_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(v);
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BridgeNoFindings);

void BM_BridgeOneViolationTenStaff(benchmark::State& state) {
    PlayBench b(10);
    // The name and uuid are those of player 0, who is also passed to the bridge, so the finding
    // and the player agree.
    anticheat::CheckViolation v;
    v.player_name = "Player";
    v.uuid = b.players[0]->uuid();
    v.check = anticheat::CheckType::Speed;
    v.vl = 3;
    v.vl_added = 1;
    v.max_vl = 40;
    v.detail = "moved 0.9 blocks in one tick";
    // Alert only: no setback, so every round measures the same work.
    v.action = anticheat::action::Alert{};
    common::log::Capture quiet{"error"};
    for (auto _ : state) {
        // The braces build a new list with a copy of v in each round, and that copy is part of the
        // measured time.
        benchmark::DoNotOptimize(anticheat_bridge::process_violations(b.server, b.players[0], {v}));
        // The alerts and the recorded calls would otherwise pile up from round to round. They are
        // cleared with the clock stopped.
        state.PauseTiming();
        b.drain();
        b.ac->clear_calls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BridgeOneViolationTenStaff);

void BM_DigPacket(benchmark::State& state) {
    PlayBench b(0);
    const types::BlockPos at{1, 4, 0};
    for (auto _ : state) {
        // Puts the block back before each packet, since the dig of the round before may have
        // removed it. The block state keeps the id above four low bits, so id 1 is 1 << 4 = 16.
        // This call is timed along with the packet.
        b.world->set_block(at, 1 << 4);
        play::handler::handle_digging(b.server, b.players[0], 0, at, 1);
        state.PauseTiming();
        b.drain();
        b.ac->clear_calls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DigPacket);

void BM_PlacePacket(benchmark::State& state) {
    PlayBench b(0);
    {
        // The braces release the state lock before the loop, so the handler is free to take it.
        auto lock = b.players[0]->state.lock();
        lock->inventory.slots[36] = ItemStack{1, 64, 0, std::nullopt};
    }
    // The clicked block, not the one placed: face 1 is the top, so a click on y 3 places at y 4.
    // That is the cell the loop empties before each packet; left filled, it could not take the
    // next block.
    const types::BlockPos ground{2, 3, 0};
    for (auto _ : state) {
        b.world->set_block({2, 4, 0}, 0);
        play::handler::handle_block_placement(b.server, b.players[0], ground, 1, 8, 16, 8);
        state.PauseTiming();
        b.drain();
        b.ac->clear_calls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlacePacket);

// A survival player with a chest open whose 63 window slots are all full:
// the deposit and the gather scan every slot and nothing moves, so each
// round does the same work (the answer packets included).
struct FullChestBench : PlayBench {
    // The base constructor makes player 0 creative, so the mode is changed here. Slots 9 to 44 are
    // 36 player slots, which with the chest's 27 make the 63 of the window. They hold item 3 and
    // the chest item 1, so a stack from one side finds neither room nor a match on the other.
    FullChestBench() : PlayBench(0) {
        auto& p = players[0];
        {
            auto lock = p->state.lock();
            lock->gamemode = types::GameMode::Survival;
            for (std::size_t i = 9; i < 45; ++i) lock->inventory.slots[i] = ItemStack{3, 64, 0, {}};
        }
        const types::BlockPos at{2, 4, 0};
        // The chest block has to stand in the world before it is opened, and the container is
        // looked up only after opening. Its slots are then overwritten under its mutex, and the
        // packets of the opening are drained so that they don't count towards the first round.
        world->set_block(at, 54 << 4);
        (void)open_world_chest(server.game->sim, p->uuid(), "world", at,
                               types::ChatComponent::text("Chest"));
        auto chest = *server.game->containers.world_chests.get(ChestKey{"world", at});
        std::lock_guard g(chest->mutex);
        for (auto& slot : chest->slots) slot = ItemStack{1, 64, 0, std::nullopt};
        drain();
    }
    // Hands the click to the handler as a packet from player 0. The callers use mode 1 for a
    // shift-click and mode 6 for a double click.
    void click(std::int16_t slot, std::int8_t mode) {
        play::handler::handle_window_click(
            server, players[0],
            protocol::packets::play::serverbound::ClickWindow{50, slot, 0, 1, mode, std::nullopt});
    }
};

void BM_FullChestShiftClick(benchmark::State& state) {
    FullChestBench b;
    for (auto _ : state) {
        // Slot 0 is in the chest part of the window, so its stack looks for room among the 36 full
        // player slots.
        b.click(0, 1);
        state.PauseTiming();
        b.drain();
        b.ac->clear_calls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullChestShiftClick);

// The cursor holds an item 262, which matches neither the chest's item 1 nor the player's item 3,
// so the gather finds nothing to add and the cursor is the same in the next round. Slot 30 lies
// past the chest's 27 slots, in the player's part.
void BM_FullChestDoubleClick(benchmark::State& state) {
    FullChestBench b;
    *b.players[0]->cursor_item.lock() = ItemStack{262, 1, 0, std::nullopt};
    for (auto _ : state) {
        b.click(30, 6);
        state.PauseTiming();
        b.drain();
        b.ac->clear_calls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullChestDoubleClick);

// Lists nested `depth` deep, a full name and lore, and a byte array of `blob`
// bytes (0: the rest of 16 KiB, which runs into the parse budget and strips).
void BM_SanitizeCreativeItem(benchmark::State& state) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    const auto blob = static_cast<std::size_t>(state.range(1));
    nbt::NbtTag deep = nbt::NbtList{nbt::NbtTag(std::string("DizEraz"))};
    // Each pass wraps the list so far in a new one, so a depth of 100 gives 101 lists around the
    // string.
    for (std::size_t i = 0; i < depth; ++i) deep = nbt::NbtList{std::move(deep)};
    nbt::NbtCompound root;
    root.insert("deep", std::move(deep));
    nbt::NbtCompound display;
    display.insert("Name", std::string(128, 'n'));
    nbt::NbtList lore;
    for (int i = 0; i < 16; ++i) lore.emplace_back(std::string(64, 'l'));
    display.insert("Lore", std::move(lore));
    root.insert("display", std::move(display));
    // Measured before the blob goes in, because the filler size below is worked out from it.
    const std::size_t base = nbt::to_bytes("", root)->size();
    // Besides its data, the entry takes 11 bytes: 1 for the type, 2 for the name length, 4 for the
    // name and 4 for the array length. A blob of 0 thus gives base + 11 + (16384 - base - 15) =
    // 16380 bytes, just under 16 KiB.
    root.insert("blob", nbt::NbtByteArray(blob ? blob : 16384 - base - 15, 1));
    // The item carries serialised bytes, not the tag tree, so the sanitiser has work to do on the
    // raw form in each round.
    const ItemStack item{1, 1, 0, *nbt::to_bytes("", root)};
    bool kept = false;
    for (auto _ : state) {
        auto [out, changed] = play::handler::sanitize_creative_item(item);
        // True only if an item came back and still has its NBT, so an item that was stripped or
        // refused reports 0. The input never changes, so the last round can speak for all.
        kept = out && out->nbt.has_value();
        benchmark::DoNotOptimize(changed);
    }
    state.counters["nbt_bytes"] = static_cast<double>(item.nbt->size());
    state.counters["kept"] = kept ? 1 : 0;
}
BENCHMARK(BM_SanitizeCreativeItem)->ArgNames({"depth", "blob"})->Args({100, 8000})->Args({300, 0});

// The tick's hand-off of its sends: one wake batch pushes an update to each of
// `players` connections spread over four workers; then each worker runs what
// it was handed and its connections take their entries and wait again.
void BM_TickWakeHandOff(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kWorkers = 4;
    std::array<asio::io_context, kWorkers> workers;
    struct Conn {
        std::shared_ptr<ConnectedPlayer> player;
        OutboundReceiver outbound;
    };
    std::vector<Conn> conns;
    std::size_t woken = 0;
    // An armed receiver is one that waits for its next entry. The loop arms each one again after
    // taking its entries, as a connection does when it goes back to waiting.
    const auto wait = [](Conn& c) { c.outbound.arm(); };
    for (std::size_t i = 0; i < n; ++i) {
        auto profile = types::GameProfile::offline("Walker" + std::to_string(i));
        const auto id = static_cast<std::int32_t>(1000 + i);
        world::PlayerState st(id, profile, {0.5, 4, 0.5, 0, 0, true}, types::GameMode::Creative,
                              world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, 47, "1.8.9", "world",
                                               std::move(st));
        Conn c{created.player, std::move(created.outbound)};
        // Connections are dealt out in turn, so 100 players give 25 to each worker. The callback
        // gets &woken as its context pointer and adds one per wake. The receiver is moved into
        // conns after this, so the binding has to survive a move.
        c.outbound.bind(
            workers[i % kWorkers].get_executor(), [](void* n) { ++*static_cast<std::size_t*>(n); },
            &woken);
        wait(c);
        conns.push_back(std::move(c));
    }
    // One buffer is shared by all connections and rounds, so the loop measures queueing and
    // waking, not the building of frames.
    const auto frame = std::make_shared<const protocol::Bytes>(12, std::uint8_t{1});
    std::vector<OutboundPacket> taken;
    std::size_t handlers = 0;
    for (auto _ : state) {
        {
            // The batch is destroyed at the closing brace, before the workers are polled, so its
            // hand-off is complete when they look for work.
            OutboundWakeBatch batch;
            for (auto& c : conns) c.player->send_preframed_low_priority(frame);
        }
        for (auto& w : workers) {
            // An io_context that ran out of work is stopped, and poll() would then return 0 at
            // once, so it is restarted each round. poll() runs what is ready without blocking and
            // returns the number of handlers, all on this thread.
            w.restart();
            handlers += w.poll();
        }
        for (auto& c : conns) {
            taken.clear();
            c.outbound.try_recv_many(taken, 128);
            wait(c);
        }
    }
    // The callbacks point at woken and at the workers' executors, so they are dropped while both
    // still exist.
    for (auto& c : conns) c.outbound.unbind();
    // Handlers and wakes are counted apart: a handler that wakes 25 connections adds 1 here and 25
    // to woken_per_tick.
    state.counters["handlers_per_tick"] =
        static_cast<double>(handlers) / static_cast<double>(state.iterations());
    state.counters["woken_per_tick"] =
        static_cast<double>(woken) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickWakeHandOff)->ArgName("players")->Arg(100)->Arg(1000);

// Both parameters are references held across suspensions. That works because the caller runs the
// context to its end before its own locals go away.
asio::awaitable<void> timer_waits(benchmark::State& state, std::uint64_t& allocations) {
    // Taken from the running task, so the timer completes on the strand or the plain context the
    // task was spawned on.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (auto _ : state) {
        const std::uint64_t before =
            orvane::bench::heap_allocations.load(std::memory_order_relaxed);
        // The expiry is already reached when the wait starts, so a round costs the suspend and
        // resume and no sleeping. The error comes back in a tuple instead of as an exception.
        timer.expires_at(asio::steady_timer::clock_type::now());
        (void)co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        allocations += orvane::bench::heap_allocations.load(std::memory_order_relaxed) - before;
    }
}

// A task's timer wait, as the tick loop waits once a tick, on a task spawned
// from a context's own executor (0) or from a strand of it (1), where the
// program's start-up spawns the tick loop.
void BM_SpawnedTaskTimerWait(benchmark::State& state) {
    asio::io_context context;
    const Executor from = state.range(0) == 0 ? Executor(context.get_executor())
                                              : Executor(asio::make_strand(context));
    std::uint64_t allocations = 0;
    const TaskHandle task = spawn_task(from, timer_waits(state, allocations));
    // Runs the task on this thread and returns once no work is left. The allocation total is
    // complete only after this.
    context.run();
    // run() also returns if the task is stuck with nothing pending, so the end is checked and a
    // half-done measurement is reported as an error.
    if (!task.finished()) state.SkipWithError("the task did not end");
    state.counters["allocs_per_wait"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpawnedTaskTimerWait)->ArgName("from_strand")->Arg(0)->Arg(1);

}  // namespace
