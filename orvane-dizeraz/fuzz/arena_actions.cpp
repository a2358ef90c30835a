// Fuzzes what a client can make an arena do in a running match: window
// clicks with any window, slot, button and mode; and fireballs, TNT, pearls,
// snowballs, creatures, dragons and water put at any position and speed
// (NaN and infinities included) over random blocks, then ticked. Every call
// returns, and the moving lists stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/testkit/fake_server.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

// Serves the fuzz input front to back, each call taking the next bytes. Once the input runs out,
// the methods go on answering from zero bytes, so an action cut off halfway still completes.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    // On empty input it returns 0 and leaves p alone, so nothing reads past the end. Callers that
    // must stop have to test n themselves, as the action loop does.
    std::uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u8() | (u8() << 8)); }
    // The first byte lands in the lowest bits: 00 00 00 00 00 00 F0 3F gives 1.0. Each bit pattern
    // is allowed, which is how NaN and infinities get in.
    double f64() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{u8()} << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A coordinate near the arena, or any double at all.
    double coord(double centre) { return (u8() & 1U) ? f64() : centre + (u8() % 32) - 16.0; }
};

ArenaConfig fuzz_config() {
    ArenaConfig c;
    c.id = "orvane_fuzz";
    c.world_name = "dz_orvane_fuzz";
    c.world_dir = "maps/orvane_fuzz";
    c.team_size = 1;
    c.min_players = 2;
    c.max_players = 2;
    // Counted with both ends, the bounds span 81 by 121 by 81 blocks, or 793881. The water check
    // at the end repeats these sizes, so change them together.
    c.bounds_min = {-40, 0, -40};
    c.bounds_max = {40, 120, 40};
    for (int i = 0; i < 2; ++i) {
        dizeraz_api::TeamArenaConfig t;
        t.color = i == 0 ? TeamColor::Red : TeamColor::Blue;
        // Each team's places hang off this x: Red's shop stands at -17 and its upgrades at -23,
        // around a spawn at -20.
        const double x = i == 0 ? -20.0 : 20.0;
        t.spawn = {x, 65.0, 0.5, 0.0F, 0.0F};
        t.forge = {x, 65.0, 4.5, 0.0F, 0.0F};
        t.shop_npc = {x + 3.0, 65.0, 0.5, 0.0F, 0.0F};
        t.upgrade_npc = {x - 3.0, 65.0, 0.5, 0.0F, 0.0F};
        t.bed_foot = {static_cast<std::int32_t>(x), 64, 10};
        t.bed_head = {static_cast<std::int32_t>(x), 64, 11};
        c.teams.push_back(t);
    }
    return c;
}

}  // namespace

// Builds a fresh server and a started two-player match for each input, then lets the bytes choose
// actions. Nothing carries over, so an input replays alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    testkit::FakeServer server;
    server.set_call_log(false);
    server.add_world("dz_lobby");
    const ArenaConfig config = fuzz_config();
    server.add_world(config.world_name);
    dizeraz_api::DizerazGlobalConfig global;
    SharedHooks hooks;
    // The context holds addresses of these locals, so they must stay alive until the last tick.
    const ArenaContext ctx{"/srv/orvane", &global, &hooks, &server};
    ArenaRuntime arena(config);
    const Uuid a = server.add_player("Ash", "dz_lobby");
    const Uuid b = server.add_player("Birch", "dz_lobby");
    // Both seats must fill before the start. An abort here means the setup broke, not that the
    // input found something.
    for (const auto& [u, name] : {std::pair{a, "Ash"}, std::pair{b, "Birch"}})
        if (!arena.prepare_join(ctx) || !arena.commit_join(u, name, ctx)) std::abort();
    if (!arena.force_start(ctx)) std::abort();
    // No manager runs here to drain the queued effects, so they are dropped by hand, now and after
    // each ticking action.
    arena.pending_effects.clear();
    const Uuid players[2] = {a, b};
    const std::string& w = config.world_name;

    for (int op = 0; op < 96 && in.n > 0; ++op) {
        const Uuid who = players[in.u8() & 1U];
        // Remainders 0 to 7 each have a case and 8 falls to the ticking default, so a byte of 17
        // ticks the arena.
        switch (in.u8() % 9) {
            case 0: {
                const std::uint8_t window = in.u8();
                std::int16_t slot = in.i16();
                // A random 16-bit value would hit -999 once in 65536. This test maps one in
                // sixteen to it, for example 0x1F05, and -1 as well.
                if ((slot & 0x0F00) == 0x0F00) slot = -999;
                // The signed cast lets negative buttons through: 0xFF becomes -1.
                const std::int32_t button = static_cast<std::int8_t>(in.u8());
                const std::int32_t mode = in.u8() % 9;
                std::optional<types::ItemStack> item;
                if (in.u8() & 1U) item = types::ItemStack{in.i16(), 1, in.i16(), std::nullopt};
                (void)arena.plan_inventory_click_with_item(who, window, slot, button, mode, item,
                                                           &hooks, server);
                break;
            }
            case 1: {
                ActiveFireball f;
                f.owner = who;
                f.location = {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, false};
                f.velocity = {in.f64(), in.f64(), in.f64()};
                f.age_ticks = in.u8();
                arena.fireballs.push_back(f);
                break;
            }
            case 2: {
                ActiveTntFuse t;
                t.owner = who;
                t.location = {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, false};
                t.velocity = {in.f64(), in.f64(), in.f64()};
                t.fuse_ticks = in.u8();
                arena.tnt_fuses.push_back(t);
                break;
            }
            case 3: {
                ActiveEnderPearl p;
                p.owner = who;
                p.location = {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, false};
                p.velocity = {in.f64(), in.f64(), in.f64()};
                arena.ender_pearls.push_back(p);
                // The snowball reuses the pearl's place and speed, so one action's bytes put both
                // on the same path.
                ActiveBedbugSnowball s;
                s.owner = who;
                s.location = p.location;
                s.velocity = p.velocity;
                arena.bedbug_snowballs.push_back(s);
                break;
            }
            case 4: {
                ActiveArenaMob m = (in.u8() & 1U) ? ActiveArenaMob::dream_defender(who, {})
                                                  : ActiveArenaMob::bedbug(who, {});
                // The factories get an empty location, which is replaced here before the creature
                // joins the list.
                m.location = {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, true};
                m.vertical_velocity = in.f64();
                arena.arena_mobs.push_back(m);
                break;
            }
            case 5: {
                ActiveDragon dr;
                dr.location = {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, false};
                dr.orbit_angle = in.f64();
                arena.dragons.push_back(dr);
                break;
            }
            case 6: {
                // x and z run from -16 to 15 and y from 50 to 81, well inside the bounds.
                const BlockPos p{in.u8() % 32 - 16, 50 + in.u8() % 32, in.u8() % 32 - 16};
                server.put_block(w, p, types::BlockState(static_cast<std::uint16_t>(in.i16())));
                // The block is placed either way, but the tracker hears of it only on an odd byte,
                // so ticks meet both recorded and unrecorded blocks.
                if (in.u8() & 1U) arena.block_tracker.record_change(p, types::BlockState(0), true);
                break;
            }
            case 7:
                arena.water_queue.emplace_back(
                    BlockPos{in.u8() % 32 - 16, 50 + in.u8() % 32, in.u8() % 32 - 16}, in.u8());
                break;
            default:
                // Counting down to 0 inclusive gives one to eight ticks: a byte of 10 leaves 2 and
                // ticks three times.
                for (int t = in.u8() % 8; t >= 0; --t) (void)arena.tick_fast(ctx);
                arena.pending_effects.clear();
                break;
        }
        // The acting player moves after the action, so the next click or tick finds them somewhere
        // new, possibly at a NaN position.
        server.move_player(who, {in.coord(0), in.coord(64), in.coord(0), 0.0F, 0.0F, true}, w);
    }
    // Whatever the last action added gets ticked even when the input held no ticking action.
    for (int t = 0; t < 4; ++t) (void)arena.tick_fast(ctx);
    // Water never spreads past the bounds, so its queue stays within them.
    if (arena.water_queue.size() > 81U * 121U * 81U) std::abort();
    return 0;
}
