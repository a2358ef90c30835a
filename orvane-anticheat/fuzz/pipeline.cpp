// Random move sequences through the whole movement entry over a small random
// voxel world: NaN, infinities, far coordinates, time going back, teleports,
// pushes, hits and blocks changing under the player. It always ends, levels stay
// finite and at least 0, queues stay capped and the tracked spot finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "orvane/anticheat/check_engine.hpp"

using namespace orvane::anticheat;
using orvane::types::BlockPos;
using orvane::types::Location;

namespace {

// A few blocks around the origin, chosen by the input; air elsewhere, one
// chunk column possibly unloaded.
class SmallWorld final : public orvane::world::BlockLookup {
public:
    std::map<std::tuple<int, int, int>, std::uint16_t> cells;
    bool far_chunk_unloaded = false;

    std::uint16_t get_block(std::string_view, const BlockPos& p) const override {
        const auto it = cells.find({p.x, p.y, p.z});
        return it == cells.end() ? 0 : it->second;
    }
    bool is_chunk_loaded(std::string_view, const BlockPos& p) const override {
        return !(far_chunk_unloaded && (p.x >> 4) == 1);
    }
    void sample_box(std::string_view w, std::int32_t x0, std::int32_t y0, std::int32_t z0,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                    std::size_t len) const override {
        std::size_t i = 0;
        for (std::size_t y = 0; y < sy; ++y)
            for (std::size_t z = 0; z < sz; ++z)
                for (std::size_t x = 0; x < sx && i < len; ++x, ++i)
                    out[i] = get_block(
                        w, {x0 + static_cast<std::int32_t>(x), y0 + static_cast<std::int32_t>(y),
                            z0 + static_cast<std::int32_t>(z)});
    }
};

double coordinate(const std::uint8_t* d, double base) {
    switch (d[0] & 15) {
        case 0:
            return std::nan("");
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -3e7;
        case 3:
            return 3.5e7;
        default: {
            std::int16_t v = 0;
            std::memcpy(&v, d + 1, 2);
            return base + v / 512.0;
        }
    }
}

constexpr std::uint16_t kStates[] = {0x10,  0x20, 0x580, 0x1B0, 0x350, 0x2C0,
                                     0x120, 0x90, 0xA50, 0x410, 0x1E0, 0x550};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::uint64_t clock = 5000;
    CheckEngine engine({}, 1, [&clock] { return clock; });
    const orvane::common::Uuid id{};
    SmallWorld world;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) world.cells[{x, 63, z}] = 0x10;
    engine.on_player_join(id, "DizEraz_Fuzz", "dz_arena", Location{0.5, 64, 0.5, 0, 0, true}, 0);
    Location at{0.5, 64, 0.5, 0, 0, true};
    std::uint64_t tick = 0;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint8_t* d = data + i;
        const std::uint8_t op = d[0];
        if ((op & 0x80) != 0) clock -= std::min<std::uint64_t>(clock, d[7]);
        clock += d[7] & 0x3F;
        if ((op & 0x40) != 0) engine.tick_decay(++tick, 20);
        switch (op & 7) {
            case 0:
            case 1:
            case 2: {  // a move
                Location to{coordinate(d + 1, at.x),
                            coordinate(d + 3, at.y),
                            coordinate(d + 5, at.z),
                            static_cast<float>(d[2] * 1.5 - 190.0),
                            static_cast<float>(d[4] % 200) - 100.0F,
                            (d[6] & 1) != 0};
                const auto r = engine.check_movement_detailed(id, "dz_arena", to, world, clock,
                                                              tick, (op & 3) != 2);
                for (const CheckViolation& v : r.violations)
                    if (!std::isfinite(v.vl) || v.vl < 0) std::abort();
                if (std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z)) at = to;
                break;
            }
            case 3:  // a teleport
                engine.on_player_teleport(id, "dz_arena",
                                          Location{coordinate(d + 1, 0.5), coordinate(d + 3, 64),
                                                   coordinate(d + 5, 0.5), 0, 0, false});
                break;
            case 4:  // a push
                engine.register_knockback_with_grace(id, coordinate(d + 1, 0), coordinate(d + 3, 0),
                                                     coordinate(d + 5, 0), d[6] & 3);
                break;
            case 5: {  // a block changes near the player
                const BlockPos p{static_cast<std::int32_t>(std::floor(at.x)) + (d[1] % 5) - 2,
                                 static_cast<std::int32_t>(std::floor(at.y)) + (d[2] % 5) - 2,
                                 static_cast<std::int32_t>(std::floor(at.z)) + (d[3] % 5) - 2};
                const std::uint16_t s = (d[4] & 1) ? 0 : kStates[d[5] % std::size(kStates)];
                world.cells[{p.x, p.y, p.z}] = s;
                if (s == 0) {
                    const BlockBreak b{p, kStates[d[5] % std::size(kStates)]};
                    engine.record_recent_block_breaks_at("dz_arena", std::span(&b, 1), clock);
                } else {
                    engine.record_recent_block_places_at("dz_arena", std::span(&p, 1), clock);
                }
                break;
            }
            case 6:
                if ((d[3] & 1) != 0) {  // a dig the server refuses: a hole on the client
                    const BlockPos p{static_cast<std::int32_t>(d[1] % 7) - 3, 63 + (d[4] & 1),
                                     (d[2] % 7) - 3};
                    (void)engine.check_dig_with_tool_ext(id, "dz_arena", p, world, d[5] & 2, 1, -1,
                                                         0, false, clock, tick);
                    engine.on_refused_block_break(id, p, clock);
                    break;
                }
                engine.on_cancelled_block_place(
                    id, {static_cast<std::int32_t>(d[1] % 7) - 3, 64, (d[2] % 7) - 3}, clock);
                break;
            default:
                world.far_chunk_unloaded = !world.far_chunk_unloaded;
                (void)engine.set_using_item_ext(id, (d[1] & 1) != 0, d[2] % 3, clock);
                engine.set_player_sprinting(id, (d[3] & 1) != 0);
                if ((d[4] & 1) != 0) {  // a hit on someone beside the player
                    const Aabb box{at.x + (d[5] % 5) - 2.3, at.y,       at.z + (d[6] % 5) - 2.3,
                                   at.x + (d[5] % 5) - 1.7, at.y + 1.8, at.z + (d[6] % 5) - 1.7};
                    (void)engine.check_attack_with_aabb(id, box, 7, world, clock, tick);
                }
                break;
        }
    }
    const bool ok = *engine.with_player(id, [](PlayerCheckData& p) {
        for (const double v : p.vl)
            if (!std::isfinite(v) || v < 0) return false;
        return std::isfinite(p.location.x) && std::isfinite(p.location.y) &&
               std::isfinite(p.location.z) && p.pending_knockbacks.size() <= 64 &&
               p.move_packet_times.size() <= 80 && p.cancelled_places.size() <= 16 &&
               p.refused_breaks.size() <= 16;
    });
    if (!ok) std::abort();
    return 0;
}
