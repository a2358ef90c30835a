// Collision shapes of the 1.8 block states as clients of each protocol
// generation see them, neighbours included.
#include <array>

#include "orvane/anticheat/collision.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using types::BlockPos;

// Built at compile time. The pairs in `ranges` include both ends, so {1, 5} marks ids 1 to 5.
// Piston bases are left out because their shape depends on metadata.
constexpr std::array<bool, 256> make_full_cube_ids() {
    std::array<bool, 256> s{};
    constexpr std::uint8_t singles[] = {7,   35,  52,  61,  62,  73,  74,  79,  80,  82,  84,  86,
                                        87,  89,  91,  95,  103, 110, 112, 121, 129, 133, 137, 138,
                                        152, 153, 155, 158, 159, 161, 162, 165, 166, 179, 181};
    constexpr std::uint8_t ranges[][2] = {{1, 5},    {12, 25},   {41, 43},   {45, 49},  {56, 58},
                                          {97, 100}, {123, 125}, {168, 170}, {172, 174}};
    for (auto v : singles) s[v] = true;
    for (auto r : ranges) {
        for (int i = r[0]; i <= r[1]; ++i) s[static_cast<std::size_t>(i)] = true;
    }
    return s;
}
constexpr std::array<bool, 256> kFullCubeIds = make_full_cube_ids();

// Ids that give no collision box. `emit_block_boxes` returns on them before its switch, so a case
// added there for one of these ids would not run.
constexpr std::array<bool, 256> make_no_box_ids() {
    std::array<bool, 256> s{};
    constexpr std::uint8_t ids[] = {0,   6,   8,   9,   10,  11,  27,  28,  30,  31,  32,  36,
                                    37,  38,  39,  40,  50,  51,  55,  59,  63,  65,  66,  68,
                                    69,  70,  72,  75,  76,  77,  83,  90,  104, 105, 106, 115,
                                    119, 131, 132, 141, 142, 143, 147, 148, 157, 175, 176, 177};
    for (auto v : ids) s[v] = true;
    return s;
}
constexpr std::array<bool, 256> kNoBoxIds = make_no_box_ids();

// Covers the six wooden fences, not oak alone. Nether brick fence, 113, is left out because among
// fences it joins only its own id.
bool is_oak_fence(std::uint16_t id) {
    return id == 85 || (id >= 188 && id <= 192);
}
bool is_gate(std::uint16_t id) {
    return id == 107 || (id >= 183 && id <= 187);
}
bool is_pane(std::uint16_t id) {
    return id == 101 || id == 102 || id == 160;
}
bool is_door(std::uint16_t id) {
    return id == 64 || id == 71 || (id >= 193 && id <= 197);
}

// Full cubes that fences, walls and panes attach to. The listed ids, such as leaves, glass, ice
// and pumpkins, fill their cell but take no join; `pane_connects` lets some of them back in for
// panes.
bool is_connector_cube(std::uint16_t state) {
    if (!is_static_full_cube(state)) return false;
    switch (block_id(state)) {
        case 18:
        case 20:
        case 79:
        case 86:
        case 91:
        case 95:
        case 103:
        case 138:
        case 161:
        case 166:
            return false;
        default:
            return true;
    }
}

// From 1.13 on a gate joins only along the line of its bar. An odd metadata means a bar running
// along z, so a gate to the north with metadata 1 joins and one with metadata 0 does not.
bool gate_connects(std::uint16_t state, bool on_z_axis, std::int32_t protocol) {
    if (protocol < v1_13) return true;
    return ((block_meta(state) & 1) != 0) == on_z_axis;
}

bool pane_connects(std::uint16_t n, std::int32_t protocol) {
    const std::uint16_t id = block_id(n);
    if (is_pane(id) || id == 20 || id == 95) return true;
    if (protocol >= v1_9 && id == 139) return true;
    // Pumpkin, lit pumpkin and melon hold panes for clients before 1.12; for later ones they fall
    // through to `is_connector_cube`, which refuses them.
    if (protocol < v1_12 && (id == 86 || id == 91 || id == 103)) return true;
    return is_connector_cube(n);
}

// Horizontal facings as unit steps: 0 north, 1 east, 2 south, 3 west (clockwise).
struct Dir {
    int dx, dz;
};
// The helpers below rest on this clockwise order: one step right is +1, the opposite side is +2,
// and sides on one axis share their lowest bit.
constexpr Dir kDirs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
int cw(int d) {
    return (d + 1) & 3;
}
int ccw(int d) {
    return (d + 3) & 3;
}
int opposite(int d) {
    return (d + 2) & 3;
}
bool same_axis(int a, int b) {
    return (a & 1) == (b & 1);
}

// Stair metadata facing (0 east, 1 west, 2 south, 3 north) to the clockwise index.
int stair_dir(std::uint8_t facing) {
    static constexpr int kMap[4] = {1, 3, 2, 0};
    // The mask drops the upside-down bit, so whole metadata may be passed: 6 becomes 2, south.
    return kMap[facing & 3];
}

BlockPos step(const BlockPos& p, int d) {
    return p.offset(kDirs[d].dx, 0, kDirs[d].dz);
}

// The horizontal half of a cell toward a direction, as [x0, z0, x1, z1].
struct Rect {
    double x0, z0, x1, z1;
};
Rect half(int d) {
    switch (d) {
        case 0:
            return {0, 0, 1, 0.5};
        case 1:
            return {0.5, 0, 1, 1};
        case 2:
            return {0, 0.5, 1, 1};
        default:
            return {0, 0, 0.5, 1};
    }
}
// Used on halves from different axes, which leaves a quarter: north and east give x 0.5 to 1 and z
// 0 to 0.5.
Rect intersect(Rect a, Rect b) {
    return {std::max(a.x0, b.x0), std::max(a.z0, b.z0), std::min(a.x1, b.x1), std::min(a.z1, b.z1)};
}

// Turns fractions of a cell into world coordinates and hands the box to the sink. It holds
// references, so it must not outlive the position and sink it was built from.
struct Emitter {
    const BlockPos& pos;
    BoxSink& sink;
    void operator()(double x0, double y0, double z0, double x1, double y1, double z1) const {
        const double bx = pos.x, by = pos.y, bz = pos.z;
        sink(Aabb{bx + x0, by + y0, bz + z0, bx + x1, by + y1, bz + z1});
    }
    void rect(Rect r, double y0, double y1) const { (*this)(r.x0, y0, r.z0, r.x1, y1, r.z1); }
};

// A stair is a half slab plus its step, which fills the other half of the height. Facing north, a
// straight step is the north half; OuterLeft keeps only its north-west quarter; InnerLeft adds the
// south-west quarter to the north half.
void emit_stairs(const BlockPos& pos, std::uint8_t meta, NeighbourReader& neighbour,
                 const Emitter& e) {
    const bool top = meta & 4;
    const int f = stair_dir(meta);
    if (top)
        e(0, 0.5, 0, 1, 1, 1);
    else
        e(0, 0, 0, 1, 0.5, 1);
    const double y0 = top ? 0.0 : 0.5, y1 = top ? 0.5 : 1.0;
    const StairShape shape = resolve_stair_shape(pos, meta & 3, top, neighbour);
    if (shape == StairShape::Straight) {
        e.rect(half(f), y0, y1);
        return;
    }
    // Recover g from the shape: left means counter-clockwise of f.
    const bool left = shape == StairShape::OuterLeft || shape == StairShape::InnerLeft;
    const int g = left ? ccw(f) : cw(f);
    if (shape == StairShape::OuterLeft || shape == StairShape::OuterRight) {
        e.rect(intersect(half(f), half(g)), y0, y1);
    } else {
        e.rect(half(f), y0, y1);
        e.rect(intersect(half(opposite(f)), half(g)), y0, y1);
    }
}

int chest_dir(std::uint8_t meta) {
    switch (meta) {
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 1;
        default:
            return 0;
    }
}

// A lone chest is inset by 1/16. A side that joins a chest of the same id is pulled out to the
// cell edge, and the `break` after the first match keeps it to one side. Ids 54 and 146 do not
// pair with each other.
void emit_chest(const BlockPos& pos, std::uint16_t id, std::uint8_t meta, std::int32_t protocol,
                NeighbourReader& neighbour, const Emitter& e) {
    double x0 = 1.0 / 16, z0 = 1.0 / 16, x1 = 15.0 / 16, z1 = 15.0 / 16;
    auto extend = [&](int d) {
        if (d == 0) z0 = 0;
        if (d == 2) z1 = 1;
        if (d == 3) x0 = 0;
        if (d == 1) x1 = 1;
    };
    // Before 1.13 the id alone makes a pair; from then on the partner must also face the same way
    // and stand to the left or right.
    if (protocol < v1_13) {
        static constexpr int kOrder[4] = {0, 2, 3, 1};  // north, south, west, east
        for (int d : kOrder) {
            if (block_id(neighbour(step(pos, d))) == id) {
                extend(d);
                break;
            }
        }
    } else {
        const int facing = chest_dir(meta);
        for (int d : {cw(facing), ccw(facing)}) {
            const std::uint16_t n = neighbour(step(pos, d));
            if (block_id(n) == id && chest_dir(block_meta(n)) == facing) {
                extend(d);
                break;
            }
        }
    }
    e(x0, 0, z0, x1, 0.875, z1);
}

// The lower half's metadata holds facing and open, the upper half's the hinge, so each half reads
// the other to find its side. `r` then names the side the thin panel stands on: 0 west, 1 north, 2
// east, 3 south.
void emit_door(const BlockPos& pos, std::uint8_t meta, NeighbourReader& neighbour,
               const Emitter& e) {
    int r = 0;
    if (!(meta & 8)) {
        const int facing = meta & 3;
        const bool open = meta & 4;
        const std::uint16_t above = neighbour(pos.offset(0, 1, 0));
        if (is_door(block_id(above))) {
            const int hinge = block_meta(above) & 1;
            // Opening turns the panel a quarter, one way or the other by hinge. For facing 0,
            // hinge 0 gives 1 and hinge 1 gives (0 + 1 - 2 + 4) & 3 = 3; the 4 keeps the sum from
            // going negative.
            r = open ? (facing + 1 - 2 * hinge + 4) & 3 : facing;
        } else {
            r = (facing + (open ? 1 : 0)) & 3;
        }
    } else {
        const std::uint16_t below = neighbour(pos.offset(0, -1, 0));
        // An upper half with no door below keeps `r` at 0, the west side.
        if (is_door(block_id(below))) {
            const int facing = block_meta(below) & 3;
            const bool open = block_meta(below) & 4;
            const int hinge = meta & 1;
            r = open ? (facing + 1 - 2 * hinge + 4) & 3 : facing;
        }
    }
    constexpr double t = 3.0 / 16, u = 13.0 / 16;
    switch (r) {
        case 0:
            e(0, 0, 0, t, 1, 1);
            break;
        case 1:
            e(0, 0, 0, 1, 1, t);
            break;
        case 2:
            e(u, 0, 0, 1, 1, 1);
            break;
        default:
            e(0, 0, u, 1, 1, 1);
            break;
    }
}

void emit_cocoa(std::uint8_t meta, const Emitter& e) {
    const int facing = meta & 3;
    // Bit 8 alone decides age 2, so metadata with both age bits set cannot give an age of 3. At
    // age 1 the pod is 6/16 wide and 7/16 tall and hangs from 5/16 to 12/16.
    const int age = (meta & 8) ? 2 : (meta >> 2) & 3;
    const double w = (4.0 + 2.0 * age) / 16.0, h = (5.0 + 2.0 * age) / 16.0;
    const double y0 = 0.75 - h, y1 = 0.75;
    const double c0 = 0.5 - w / 2, c1 = 0.5 + w / 2;
    switch (facing) {
        case 0:
            e(c0, y0, 15.0 / 16 - w, c1, y1, 15.0 / 16);
            break;
        case 1:
            e(1.0 / 16, y0, c0, 1.0 / 16 + w, y1, c1);
            break;
        case 2:
            e(c0, y0, 1.0 / 16, c1, y1, 1.0 / 16 + w);
            break;
        default:
            e(15.0 / 16 - w, y0, c0, 15.0 / 16, y1, c1);
            break;
    }
}

// The four cauldron walls, shared with the hopper.
void emit_walls(const Emitter& e) {
    // The walls overlap in the corners, and the floor comes from the caller, since its height
    // differs between the two blocks.
    e(0, 0, 0, 0.125, 1, 1);
    e(0.875, 0, 0, 1, 1, 1);
    e(0, 0, 0, 1, 1, 0.125);
    e(0, 0, 0.875, 1, 1, 1);
}

// Before 1.9 a pane has no post: a side's arm alone ends at the cell centre, and an axis with
// both sides connected, or a pane with none, gets the full bar. A one-sided pane must not reach
// the 1/16 past the centre a post would give, or a player brushing it is predicted short.
void emit_legacy_pane(const BlockPos& pos, double lo, double hi, bool n, bool s, bool e, bool w,
                      BoxSink& sink) {
    const Emitter em{pos, sink};
    const bool none = !n && !s && !e && !w;
    if (none || (n && s))
        em(lo, 0, 0, hi, 1, 1);
    else if (n)
        em(lo, 0, 0, hi, 1, 0.5);
    else if (s)
        em(lo, 0, 0.5, hi, 1, 1);
    // The axes are handled apart. With only north joined, this chain adds nothing and the pane is
    // a single arm; with north and east joined there are two half arms that meet at the centre.
    if (none || (e && w))
        em(0, 0, lo, 1, 1, hi);
    else if (w)
        em(0, 0, lo, 0.5, 1, hi);
    else if (e)
        em(0.5, 0, lo, 1, 1, hi);
}

template <class Connects>
void emit_connecting(const BlockPos& pos, double lo, double hi, double top, bool legacy_pane,
                     NeighbourReader& neighbour, BoxSink& sink, Connects&& connects) {
    // The flag tells `connects` whether the neighbour lies on the z axis, which can decide for
    // gates; panes ignore it.
    const bool n = connects(neighbour(pos.offset(0, 0, -1)), true);
    const bool s = connects(neighbour(pos.offset(0, 0, 1)), true);
    const bool e = connects(neighbour(pos.offset(1, 0, 0)), false);
    const bool w = connects(neighbour(pos.offset(-1, 0, 0)), false);
    if (legacy_pane) {
        emit_legacy_pane(pos, lo, hi, n, s, e, w, sink);
        return;
    }
    emit_post_and_arms(pos.x, pos.y, pos.z, lo, hi, top, n, s, e, w, sink);
}

}  // namespace

bool is_static_full_cube(std::uint16_t state) {
    // 3167 is 197 * 16 + 15, the last state of id 197. Higher states count as full cubes, and
    // returning here keeps the id within the table.
    if (state > 3167) return true;
    const std::uint16_t id = block_id(state);
    if (kFullCubeIds[id]) return true;
    return (id == 29 || id == 33) && !(block_meta(state) & 8);
}

// Gates are settled first, by axis. Wooden fences join each other across kinds, nether brick joins
// only 113 among fences, and the rest is left to the cube test.
bool can_fence_connect_to(std::uint16_t fence_id, std::uint16_t n, bool on_z_axis,
                          std::int32_t protocol) {
    const std::uint16_t id = block_id(n);
    if (is_gate(id)) return gate_connects(n, on_z_axis, protocol);
    if (is_oak_fence(fence_id) && is_oak_fence(id)) return true;
    if (fence_id == 113 && id == 113) return true;
    return is_connector_cube(n);
}

bool can_wall_connect_to(std::uint16_t n, bool on_z_axis, std::int32_t protocol) {
    const std::uint16_t id = block_id(n);
    if (id == 139) return true;
    if (is_gate(id)) return protocol < v1_13 || gate_connects(n, on_z_axis, protocol);
    if (protocol >= v1_13 && is_pane(id)) return true;
    return is_connector_cube(n);
}

// The stair ahead, on the facing side, is looked at first and can make an outer corner; the one
// behind can make an inner one. Such a stair must sit in the same half of its cell and face across
// `f`. For `f` north and a stair ahead facing west, the result is OuterLeft, unless a stair just
// like this one stands to the east and carries the row on.
StairShape resolve_stair_shape(const BlockPos& pos, std::uint8_t facing, bool is_top,
                               NeighbourReader neighbour) {
    const int f = stair_dir(facing);
    auto same_stair = [&](std::uint16_t s) {
        return is_stair_id(block_id(s)) && stair_dir(block_meta(s)) == f &&
               ((block_meta(s) & 4) != 0) == is_top;
    };
    auto stair_facing = [&](std::uint16_t s, int& g) {
        if (!is_stair_id(block_id(s)) || ((block_meta(s) & 4) != 0) != is_top) return false;
        g = stair_dir(block_meta(s));
        return !same_axis(g, f);
    };
    int g = 0;
    if (stair_facing(neighbour(step(pos, f)), g) && !same_stair(neighbour(step(pos, opposite(g)))))
        return g == ccw(f) ? StairShape::OuterLeft : StairShape::OuterRight;
    if (stair_facing(neighbour(step(pos, opposite(f))), g) && !same_stair(neighbour(step(pos, g))))
        return g == ccw(f) ? StairShape::InnerLeft : StairShape::InnerRight;
    return StairShape::Straight;
}

// Draws one box per axis with a join, each running through the post, so no separate post is
// needed. A fence with only a north join gives x 3/8 to 5/8 and z 0 to 5/8.
void emit_post_and_arms(double x, double y, double z, double lo, double hi, double top, bool north,
                        bool south, bool east, bool west, BoxSink sink) {
    auto put = [&](double x0, double z0, double x1, double z1) {
        sink(Aabb{x + x0, y, z + z0, x + x1, y + top, z + z1});
    };
    if (!north && !south && !east && !west) {
        put(lo, lo, hi, hi);
        return;
    }
    if (north || south) put(lo, north ? 0.0 : lo, hi, south ? 1.0 : hi);
    if (east || west) put(west ? 0.0 : lo, lo, east ? 1.0 : hi, hi);
}

// A snow layer: eighths of a block; an empty layer is a flat box to an old
// client's movement.
void emit_snow(std::uint8_t meta, std::int32_t protocol, bool line_of_sight, const Emitter& e) {
    const int n = meta & 7;
    if (n == 0) {
        if (protocol < v1_9 && !line_of_sight) e(0, 0, 0, 1, 0, 1);
        return;
    }
    if (n == 7) {
        e(0, 0, 0, 1, protocol < v1_13 ? 7.0 / 8 : 1.0, 1);
        return;
    }
    // Height follows the metadata, not the layer count: metadata 3, four layers, gives 3/8.
    e(0, 0, 0, 1, n / 8.0, 1);
}

// A fence gate: none open, else a bar across its axis.
void emit_fence_gate(std::uint8_t meta, double tall, const Emitter& e) {
    if (meta & 4) return;
    if (meta & 1)
        e(3.0 / 8, 0, 0, 5.0 / 8, tall, 1);
    else
        e(0, 0, 3.0 / 8, 1, tall, 5.0 / 8);
}

// A piston base: whole, or short of its head's side when extended.
void emit_piston_base(std::uint8_t meta, const Emitter& e) {
    // Bit 8 marks an extended base. It then gives up the quarter of the cell on the side it points
    // to: metadata 9, up, leaves a box 0.75 high.
    if (!(meta & 8)) {
        e(0, 0, 0, 1, 1, 1);
        return;
    }
    switch (meta & 7) {
        case 0:
            e(0, 0.25, 0, 1, 1, 1);
            return;
        case 1:
            e(0, 0, 0, 1, 0.75, 1);
            return;
        case 2:
            e(0, 0, 0.25, 1, 1, 1);
            return;
        case 3:
            e(0, 0, 0, 1, 1, 0.75);
            return;
        case 4:
            e(0.25, 0, 0, 1, 1, 1);
            return;
        default:
            e(0, 0, 0, 0.75, 1, 1);
            return;
    }
}

// A piston head: its plate and its arm.
void emit_piston_head(std::uint8_t meta, const Emitter& e) {
    // The plate is a quarter thick and lies on the side the piston points to; the arm runs the
    // remaining three quarters back towards the base.
    constexpr double a = 3.0 / 8, b = 5.0 / 8;
    switch (meta & 7) {
        case 0:
            e(0, 0, 0, 1, 0.25, 1);
            e(a, 0.25, a, b, 1, b);
            return;
        case 1:
            e(0, 0.75, 0, 1, 1, 1);
            e(a, 0, a, b, 0.75, b);
            return;
        case 2:
            e(0, 0, 0, 1, 1, 0.25);
            e(a, a, 0.25, b, b, 1);
            return;
        case 3:
            e(0, 0, 0.75, 1, 1, 1);
            e(a, a, 0, b, b, 0.75);
            return;
        case 4:
            e(0, 0, 0, 0.25, 1, 1);
            e(0.25, a, a, 1, b, b);
            return;
        default:
            e(0.75, 0, 0, 1, 1, 1);
            e(0, a, a, 0.75, b, b);
            return;
    }
}

// A trapdoor: a slab at its half of the cell when shut, a side when open.
void emit_trapdoor(std::uint8_t meta, const Emitter& e) {
    constexpr double t = 3.0 / 16, u = 13.0 / 16;
    // Bit 4 opens it and bit 8 picks the top half. Once open, only the low two bits count, so the
    // half no longer changes the box.
    if (!(meta & 4)) {
        if (meta & 8)
            e(0, u, 0, 1, 1, 1);
        else
            e(0, 0, 0, 1, t, 1);
        return;
    }
    switch (meta & 3) {
        case 0:
            e(0, 0, u, 1, 1, 1);
            return;
        case 1:
            e(0, 0, 0, 1, 1, t);
            return;
        case 2:
            e(u, 0, 0, 1, 1, 1);
            return;
        default:
            e(0, 0, 0, t, 1, 1);
            return;
    }
}

// A cobblestone wall: its post and its joins, a straight wall only its bar.
void emit_wall(const BlockPos& pos, double tall, std::int32_t protocol, NeighbourReader neighbour,
               const Emitter& e) {
    auto joins = [&](int dx, int dz) {
        return can_wall_connect_to(neighbour(pos.offset(dx, 0, dz)), dx == 0, protocol);
    };
    const bool n = joins(0, -1), s = joins(0, 1), east = joins(1, 0), west = joins(-1, 0);
    // A straight wall has no post, only its thinner bar.
    if (n && s && !east && !west) {
        e(5.0 / 16, 0, 0, 11.0 / 16, tall, 1);
        return;
    }
    if (east && west && !n && !s) {
        e(0, 0, 5.0 / 16, 1, tall, 11.0 / 16);
        return;
    }
    // With joins to north and east, the older shape covers x 0.25 to 1 and z 0 to 0.75, filling
    // the corner between them. The later shape leaves that corner open.
    if (protocol < v1_13) {
        // One box over the post and its joins.
        e(west ? 0 : 0.25, 0, n ? 0 : 0.25, east ? 1 : 0.75, tall, s ? 1 : 0.75);
        return;
    }
    // From 1.13 on the post and, to each join, the thinner bar.
    e(0.25, 0, 0.25, 0.75, tall, 0.75);
    if (n) e(5.0 / 16, 0, 0, 11.0 / 16, tall, 11.0 / 16);
    if (s) e(5.0 / 16, 0, 5.0 / 16, 11.0 / 16, tall, 1);
    if (west) e(0, 0, 5.0 / 16, 11.0 / 16, tall, 11.0 / 16);
    if (east) e(5.0 / 16, 0, 5.0 / 16, 1, tall, 11.0 / 16);
}

// A skull: on the floor, or on one of the four walls.
void emit_skull(std::uint8_t meta, const Emitter& e) {
    // Values 2 to 5 hang the skull a quarter up, against the wall behind it; the others rest it on
    // the floor in the middle of the cell.
    switch (meta & 7) {
        case 2:
            e(0.25, 0.25, 0.5, 0.75, 0.75, 1);
            return;
        case 3:
            e(0.25, 0.25, 0, 0.75, 0.75, 0.5);
            return;
        case 4:
            e(0.5, 0.25, 0.25, 1, 0.75, 0.75);
            return;
        case 5:
            e(0, 0.25, 0.25, 0.5, 0.75, 0.75);
            return;
        default:
            e(0.25, 0, 0.25, 0.75, 0.5, 0.75);
            return;
    }
}

// Emits the boxes of one state in world coordinates. States above the known range are full cubes,
// box-free ids emit nothing, listed ids get their own shape, stairs come after the switch, and
// what is left is a full cube.
void emit_block_boxes(const BlockPos& pos, std::uint16_t state, std::int32_t protocol,
                      bool line_of_sight, NeighbourReader neighbour, BoxSink sink) {
    const Emitter e{pos, sink};
    if (state > 3167) {
        e(0, 0, 0, 1, 1, 1);
        return;
    }
    const std::uint16_t id = block_id(state);
    const std::uint8_t meta = block_meta(state);
    if (kNoBoxIds[id]) return;
    // Fences, walls and gates stop movement up to 1.5, half a block over their cell, but block
    // sight only up to 1.0.
    const double tall = line_of_sight ? 1.0 : 1.5;
    switch (id) {
        case 26:
            e(0, 0, 0, 1, 9.0 / 16, 1);
            return;
        case 29:
        case 33:
            emit_piston_base(meta, e);
            return;
        case 34:
            emit_piston_head(meta, e);
            return;
        case 44:
        case 126:
        case 182:
            if (meta & 8)
                e(0, 0.5, 0, 1, 1, 1);
            else
                e(0, 0, 0, 1, 0.5, 1);
            return;
        case 54:
        case 146:
            emit_chest(pos, id, meta, protocol, neighbour, e);
            return;
        case 60:
            // Farmland is a full block to clients before 1.10 and 1/16 lower to later ones.
            e(0, 0, 0, 1, protocol < v1_10 ? 1.0 : 15.0 / 16, 1);
            return;
        case 64:
        case 71:
        case 193:
        case 194:
        case 195:
        case 196:
        case 197:
            emit_door(pos, meta, neighbour, e);
            return;
        case 78:
            emit_snow(meta, protocol, line_of_sight, e);
            return;
        case 81:
            e(1.0 / 16, 0, 1.0 / 16, 15.0 / 16, 15.0 / 16, 15.0 / 16);
            return;
        case 85:
        case 113:
        case 188:
        case 189:
        case 190:
        case 191:
        case 192:
            emit_connecting(
                pos, 3.0 / 8, 5.0 / 8, tall, false, neighbour, sink,
                [&](std::uint16_t n, bool z) { return can_fence_connect_to(id, n, z, protocol); });
            return;
        case 88:
            e(0, 0, 0, 1, 7.0 / 8, 1);
            return;
        case 92: {
            // Bites take the cake away from the west. The cap at 6 keeps a strip from 13/16 to
            // 15/16, where 7 would leave no width.
            const int b = std::min(meta & 7, 6);
            e((1.0 + 2.0 * b) / 16, 0, 1.0 / 16, 15.0 / 16, 0.5, 15.0 / 16);
            return;
        }
        case 93:
        case 94:
        case 149:
        case 150:
            e(0, 0, 0, 1, 1.0 / 8, 1);
            return;
        case 96:
        case 167:
            emit_trapdoor(meta, e);
            return;
        case 101:
        case 102:
        case 160:
            emit_connecting(pos, 7.0 / 16, 9.0 / 16, 1.0, protocol < v1_9, neighbour, sink,
                            [&](std::uint16_t n, bool) { return pane_connects(n, protocol); });
            return;
        case 107:
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            emit_fence_gate(meta, tall, e);
            return;
        case 111:
            e(1.0 / 16, 0, 1.0 / 16, 15.0 / 16, protocol < v1_9 ? 1.0 / 64 : 3.0 / 32, 15.0 / 16);
            return;
        case 116:
            e(0, 0, 0, 1, 0.75, 1);
            return;
        case 117:
            e(0, 0, 0, 1, 1.0 / 8, 1);
            e(7.0 / 16, 0, 7.0 / 16, 9.0 / 16, 7.0 / 8, 9.0 / 16);
            return;
        case 118:
            e(0, 0, 0, 1, protocol < v1_13 ? 5.0 / 16 : 0.25, 1);
            emit_walls(e);
            return;
        case 120:
            e(0, 0, 0, 1, 13.0 / 16, 1);
            if (meta & 4) e(5.0 / 16, 13.0 / 16, 5.0 / 16, 11.0 / 16, 1, 11.0 / 16);
            return;
        case 122:
            e(1.0 / 16, 0, 1.0 / 16, 15.0 / 16, 1, 15.0 / 16);
            return;
        case 127:
            emit_cocoa(meta, e);
            return;
        case 130:
            e(1.0 / 16, 0, 1.0 / 16, 15.0 / 16, 7.0 / 8, 15.0 / 16);
            return;
        case 139:
            emit_wall(pos, tall, protocol, neighbour, e);
            return;
        case 140:
            e(5.0 / 16, 0, 5.0 / 16, 11.0 / 16, 3.0 / 8, 11.0 / 16);
            return;
        case 144:
            emit_skull(meta, e);
            return;
        case 145:
            if (meta & 1)
                e(0, 0, 1.0 / 8, 1, 1, 7.0 / 8);
            else
                e(1.0 / 8, 0, 0, 7.0 / 8, 1, 1);
            return;
        case 151:
        case 178:
            e(0, 0, 0, 1, 3.0 / 8, 1);
            return;
        case 154:
            // The floor of the bowl is at 10/16 before 1.13 and 11/16 from then on, while the
            // cauldron's goes down from 5/16 to 4/16.
            e(0, 0, 0, 1, protocol < v1_13 ? 5.0 / 8 : 11.0 / 16, 1);
            emit_walls(e);
            return;
        case 171:
            e(0, 0, 0, 1, 1.0 / 16, 1);
            return;
        default:
            break;
    }
    if (is_stair_id(id)) {
        emit_stairs(pos, meta, neighbour, e);
        return;
    }
    e(0, 0, 0, 1, 1, 1);
}

void push_block_collision_boxes(const BlockPos& pos, std::uint16_t state, std::int32_t protocol,
                                NeighbourReader neighbour, CollisionBoxList& out) {
    // Passes `line_of_sight` as false, so the list gets the movement shapes, with fences at 1.5.
    auto sink = [&](const Aabb& b) { out.push(b); };
    emit_block_boxes(pos, state, protocol, false, neighbour, sink);
}

}  // namespace orvane::anticheat
