// The DizEraz main hub: island, plaza, spawn pad, arch, booths, colonnade,
// dais, jump course, trees, lamp posts and flowers.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "orvane/world/generator.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/original_maps/numbers.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::map_builder {
namespace {

using original_maps::BlockState;
using original_maps::emod;

// Paints two lobbies as packed block states, with the id above four metadata bits, so st(155, 2)
// is 2482. populate_dz_lobby sends one batching Painter through the hub's steps; later steps
// replace ground laid by island, so their order matters. Its writes stay queued in the Painter
// until a read or the closing flush hands them to the World. build_waiting_lobby uses an unbatched
// Painter, which writes at once. The kCourse table both drives the painted jump pads and is handed
// out by parkour_course.
constexpr BlockState st(std::uint16_t id, std::uint16_t meta = 0) {
    return static_cast<BlockState>((id << 4) | (meta & 15));
}

constexpr BlockState kStone = st(1), kGrass = st(2), kDirt = st(3), kCobble = st(4);
constexpr BlockState kMossy = st(48), kBrick = st(98), kQuartz = st(155), kPillar = st(155, 2);
constexpr BlockState kPrisBricks = st(168, 1), kLantern = st(169), kGold = st(41);
constexpr BlockState kDiamond = st(57), kEmerald = st(133), kLog = st(17), kLeaves = st(18);
constexpr BlockState kFence = st(85), kGlow = st(89);

// Fields run x, y, z, size_x, size_z, block, meta, with x and z the lowest corner. The pads climb
// one block at a time from y 65 to 75, and dais_and_course treats index 10 as the finish, so the
// order matters.
constexpr std::array<ParkourPad, 11> kCourse{{
    {18, 65, 0, 2, 2, 155, 0},
    {21, 66, -2, 2, 2, 168, 1},
    {24, 67, -5, 2, 2, 169, 0},
    {27, 68, -6, 2, 2, 41, 0},
    {29, 69, -3, 2, 2, 57, 0},
    {29, 70, 1, 2, 2, 133, 0},
    {27, 71, 4, 2, 2, 155, 0},
    {24, 72, 7, 2, 2, 168, 1},
    {20, 73, 8, 2, 2, 169, 0},
    {17, 74, 6, 2, 2, 57, 0},
    {13, 75, 2, 3, 3, 41, 0},
}};

// Batched, the writes wait for the next read or flush and then relight each
// chunk once instead of block by block; the hub is tens of thousands of blocks.
class Painter {
public:
    explicit Painter(World& w, bool batched = false) : w_(w), batched_(batched) {}
    void set(std::int32_t x, std::int32_t y, std::int32_t z, BlockState s) {
        if (batched_)
            pending_.push_back({{x, y, z}, s});
        else
            (void)w_.set_block({x, y, z}, s);
    }
    BlockState get(std::int32_t x, std::int32_t y, std::int32_t z) {
        // Queued writes must land first, or the read would miss blocks set a moment ago; garden
        // relies on this to see its own trunks.
        flush();
        return w_.get_block({x, y, z});
    }
    void flush() {
        if (pending_.empty()) return;
        (void)w_.set_blocks_batch(pending_);
        pending_.clear();
    }

private:
    World& w_;
    bool batched_;
    std::vector<BlockChange> pending_;
};

void island(Painter& p) {
    for (int x = -34; x <= 34; ++x)
        for (int z = -34; z <= 34; ++z) {
            const double d = std::sqrt(static_cast<double>(x * x + z * z));
            if (d > 34) continue;
            const double raw = 1.4 * std::cos(static_cast<double>(x - 2 * z)) +
                               1.8 * std::sin(static_cast<double>(3 * x + 5 * z)) +
                               16 * std::max(0.0, (34 - d) / 34);
            // h is the number of layers from y 64 down. At the centre raw is 1.4 + 0 + 16 = 17.4,
            // so h is 17 and the column ends at y 48; near the rim the clamp keeps at least one
            // layer.
            const int h = std::clamp(static_cast<int>(std::round(raw)), 1, 18);
            for (int y = 64; y >= 65 - h; --y) {
                BlockState s = kStone;
                if (y == 64) {
                    if (d <= 16.5) {
                        if ((std::abs(x) + std::abs(z)) % 6 == 0)
                            s = kLantern;
                        else if (std::abs(x) < 3 || std::abs(z) < 3)
                            s = kQuartz;
                        else
                            s = d <= 12 ? kBrick : kPrisBricks;
                    } else {
                        // Reached only beyond radius 16.5, so the brick paths continue the quartz
                        // cross outwards: south to z 28, and east and west to 28 on either side.
                        // The north gets none.
                        const bool south = std::abs(x) < 3 && z >= 1 && z <= 28;
                        const bool east_west = std::abs(z) < 3 && std::abs(x) < 29;
                        s = (south || east_west) ? kBrick : kGrass;
                    }
                } else if (y >= 61) {
                    s = kDirt;
                } else if (emod(x + z + y, 7) == 0) {
                    // A position matching both patterns becomes mossy, because this test comes
                    // first; one matching neither stays stone.
                    s = kMossy;
                } else if (emod(x * z + y, 5) == 0) {
                    s = kCobble;
                }
                p.set(x, y, z, s);
            }
        }
}

// Replaces the island's top layer in a 9 by 9 square and clears ten layers above it. The lantern
// test draws a ring: offsets (3, 0), (2, 1) and (2, 2) match, while (1, 1) stays quartz.
void spawn_pad(Painter& p) {
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z) {
            const int ax = std::abs(x), az = std::abs(z);
            BlockState s = kQuartz;
            if (ax == 4 || az == 4)
                s = kPrisBricks;
            else if (x == 0 && z == 0)
                s = kGold;
            else if (ax + az == 3 || (ax == 2 && az == 2))
                s = kLantern;
            p.set(x, 64, z, s);
            for (int y = 65; y <= 74; ++y) p.set(x, y, z, 0);
        }
}

void arch(Painter& p) {
    for (int x = -5; x <= 5; ++x)
        for (int z = 17; z <= 20; ++z) p.set(x, 64, z, kQuartz);
    // The posts stop at y 72 so that the beam at 73 rests on them, with glass at 74 and a lantern
    // at 75 above.
    for (int x : {-5, 5})
        for (int y = 65; y <= 72; ++y) p.set(x, y, 18, kPillar);
    for (int x = -5; x <= 5; ++x) {
        p.set(x, 73, 18, kPrisBricks);
        if (std::abs(x) <= 3) p.set(x, 74, 18, st(95, 9));
    }
    p.set(0, 75, 18, kLantern);
}

void booths_and_north(Painter& p) {
    struct Booth {
        int x, z;
        BlockState marker;
    };
    static constexpr Booth kBooths[] = {{-10, -11, st(35, 5)}, {-6, -13, st(35, 3)},
                                        {-2, -14, st(35, 4)},  {2, -14, kGold},
                                        {6, -13, kDiamond},    {10, -11, st(35, 14)}};
    for (const Booth& b : kBooths) {
        for (int x = b.x - 1; x <= b.x + 1; ++x)
            for (int z = b.z - 1; z <= b.z + 1; ++z) p.set(x, 64, z, kQuartz);
        p.set(b.x, 65, b.z, b.marker);
        for (int y = 66; y <= 68; ++y) p.set(b.x, y, b.z, 0);
    }
    for (int x = -1; x <= 1; ++x)
        for (int z = -7; z <= -5; ++z) {
            BlockState s = kQuartz;
            if (std::abs(x) == 1 && z != -6)
                s = kLantern;
            else if (x == 0 && z == -6)
                s = st(35, 14);
            p.set(x, 64, z, s);
            for (int y = 65; y <= 68; ++y) p.set(x, y, z, 0);
        }
    for (int x = -12; x <= 12; ++x) {
        p.set(x, 64, -17, kPrisBricks);
        if (emod(x, 4) == 0) {
            for (int y = 65; y <= 71; ++y) p.set(x, y, -17, kPillar);
            p.set(x, 72, -17, kLantern);
        }
    }
    for (int x = -12; x <= 12; ++x) {
        // Fills the gaps between the lanterns at the same height; multiples of 4 are skipped
        // because the first loop put a lantern on a pillar there.
        if (emod(x, 4) != 0) p.set(x, 72, -17, kQuartz);
        if (std::abs(x) <= 8) p.set(x, 73, -17, st(95, 4));
    }
}

void dais_and_course(Painter& p) {
    for (int x = -25; x <= -18; ++x)
        for (int z = -5; z <= 5; ++z) p.set(x, 64, z, kBrick);
    for (int z = -4; z <= 4; ++z)
        for (int y = 65; y <= 69; ++y) p.set(-24, y, z, kPillar);
    p.set(-23, 65, -2, kGold);
    p.set(-23, 65, 0, kDiamond);
    p.set(-23, 65, 2, kEmerald);
    p.set(-21, 65, 0, st(130, 5));
    for (std::size_t i = 0; i < kCourse.size(); ++i) {
        const ParkourPad& pad = kCourse[i];
        for (int x = pad.x; x < pad.x + pad.size_x; ++x)
            for (int z = pad.z; z < pad.z + pad.size_z; ++z) {
                BlockState s = st(pad.block, pad.meta);
                // The finish pad ignores its table block and gets lantern corners, gold edges and
                // a diamond centre. The offsets of 2 assume a 3 by 3 pad.
                if (i == 10) {
                    const bool cx = x == pad.x || x == pad.x + 2, cz = z == pad.z || z == pad.z + 2;
                    s = (cx && cz) ? kLantern : ((cx || cz) ? kGold : kDiamond);
                }
                p.set(x, pad.y, z, s);
            }
    }
    // Set into the ground under the finish pad, which covers x 13 to 15 and z 2 to 4 at y 75.
    for (auto [x, z] : {std::pair{14, 3}, {14, 4}, {15, 3}, {15, 4}}) p.set(x, 64, z, st(165));
}

void garden(Painter& p) {
    for (auto [tx, tz] : {std::pair{-20, -18}, {20, -18}, {-22, 16}, {22, 16}}) {
        for (int y = 65; y <= 69; ++y) p.set(tx, y, tz, kLog);
        auto leaf = [&](int x, int y, int z) {
            // States below 16 have id 0, so leaves fill air only and the trunk blocks at y 68 and
            // 69 survive. The check goes through get, which flushes the queue.
            if (p.get(x, y, z) < 16) p.set(x, y, z, kLeaves);
        };
        for (int y : {68, 69})
            for (int x = tx - 2; x <= tx + 2; ++x)
                for (int z = tz - 2; z <= tz + 2; ++z) leaf(x, y, z);
        for (int x = tx - 1; x <= tx + 1; ++x)
            for (int z = tz - 1; z <= tz + 1; ++z) leaf(x, 70, z);
        for (auto [x, z] :
             {std::pair{tx - 1, tz}, {tx, tz - 1}, {tx, tz}, {tx, tz + 1}, {tx + 1, tz}})
            leaf(x, 71, z);
    }
    for (auto [x, z] : {std::pair{-12, 6}, {12, 6}, {-12, -6}, {12, -6}}) {
        p.set(x, 65, z, kFence);
        p.set(x, 66, z, kFence);
        p.set(x, 67, z, kGlow);
    }
    p.set(-18, 65, 8, st(38));
    p.set(-19, 65, 11, st(37));
    p.set(18, 65, -9, st(38));
    p.set(19, 65, 10, st(37));
}

}  // namespace

// Straight-line distance between the pads' nearest edges, ignoring height; an axis on which they
// touch or overlap adds 0. For the second and third course pads, gx is 24 - (21 + 2) = 1 and gz is
// -2 - (-5 + 2) = 1, giving about 1.41. Widening to 64 bits keeps the edge sums from overflowing.
double ParkourPad::horizontal_edge_gap(const ParkourPad& o) const {
    const std::int64_t gx =
        std::max<std::int64_t>({std::int64_t{x} - (std::int64_t{o.x} + o.size_x),
                                std::int64_t{o.x} - (std::int64_t{x} + size_x), 0});
    const std::int64_t gz =
        std::max<std::int64_t>({std::int64_t{z} - (std::int64_t{o.z} + o.size_z),
                                std::int64_t{o.z} - (std::int64_t{z} + size_z), 0});
    return std::sqrt(static_cast<double>(gx * gx + gz * gz));
}

std::span<const ParkourPad> parkour_course() {
    return kCourse;
}

void populate_dz_lobby(World& world) {
    Painter p(world, true);
    island(p);
    spawn_pad(p);
    arch(p);
    booths_and_north(p);
    dais_and_course(p);
    garden(p);
    // Painter has no destructor that flushes, so without this call the lamp posts and flowers
    // queued after the last leaf check would be lost.
    p.flush();
}

std::shared_ptr<World> build_dz_lobby_in_memory() {
    auto w = World::create("dz_lobby", std::make_shared<EmptyGenerator>(), std::nullopt,
                           types::Difficulty::Peaceful, types::Dimension::Overworld);
    populate_dz_lobby(*w);
    // Comes after painting so that the light is worked out from the finished blocks.
    w->recalculate_all_lighting();
    return w;
}

// Lays a floor at y with glass walls four high and no roof; half 3 gives a 7 by 7 footprint. The
// carpet ring lies two blocks from the centre, so half must be at least 3, or the ring would
// replace wall blocks at y + 1.
void build_waiting_lobby(World& world, std::int32_t cx, std::int32_t y, std::int32_t cz,
                         std::int32_t half, std::uint8_t colour) {
    Painter p(world);
    const BlockState glass = st(95, colour & 15);
    for (std::int32_t dx = -half; dx <= half; ++dx)
        for (std::int32_t dz = -half; dz <= half; ++dz) {
            const std::int32_t x = cx + dx, z = cz + dz;
            const bool edge_x = std::abs(dx) == half, edge_z = std::abs(dz) == half;
            if (edge_x && edge_z) {
                for (int k = 0; k <= 4; ++k) p.set(x, y + k, z, kLantern);
                continue;
            }
            // Quartz runs in diagonal stripes, where dx + dz is a multiple of 5 such as -5, 0 or
            // 5.
            p.set(x, y, z, emod(std::int64_t{dx} + dz, 5) == 0 ? kQuartz : glass);
            for (int k = 1; k <= 4; ++k) p.set(x, y + k, z, (edge_x || edge_z) ? glass : 0);
        }
    const BlockState carpet = st(171, colour & 15);
    for (int dz = -2; dz <= 2; ++dz) p.set(cx - 2, y + 1, cz + dz, carpet);
    p.set(cx - 1, y + 1, cz - 2, carpet);
    p.set(cx - 1, y + 1, cz + 2, carpet);
    p.set(cx, y + 1, cz - 2, carpet);
    p.set(cx, y, cz, kQuartz);
    p.set(cx, y + 1, cz + 2, carpet);
    p.set(cx + 1, y + 1, cz - 2, carpet);
    p.set(cx + 1, y + 1, cz + 2, carpet);
    for (int dz = -2; dz <= 2; ++dz) p.set(cx + 2, y + 1, cz + dz, carpet);
}

}  // namespace orvane::world::map_builder
