// The rules of the blocks whose modern state depends on their neighbours, over
// any reader of 1.8 states: `at(x, y, z)` gives the state there, or none where
// nothing can be read (outside the column or box, a chunk not loaded).
#pragma once

#include <initializer_list>
#include <optional>

#include "chunk_translator/column.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"

namespace orvane::protocol::multiversion::chunk::rules {

// north, south, west, east
inline constexpr int kDx[4] = {0, 0, -1, 1};
// Read together with kDx, so index 3 is the offset (1, 0), the block to the east. Indices 0 and 1
// lie on the north-south axis, which is why `d < 2` serves as the axis test in the rules below.
inline constexpr int kDz[4] = {-1, 1, 0, 0};
inline constexpr int kOpposite[4] = {1, 0, 3, 2};
// Gives the direction a quarter turn to the left: north (0) maps to west (2), and west to south
// (1).
inline constexpr int kCounterClockwise[4] = {2, 3, 1, 0};

inline bool in(std::uint16_t id, std::initializer_list<int> ids) {
    for (int v : ids)
        if (v == id) return true;
    return false;
}
inline bool is_wood_fence(std::uint16_t id) {
    return id == 85 || (id >= 188 && id <= 192);
}
inline bool is_gate(std::uint16_t id) {
    return id == 107 || (id >= 183 && id <= 187);
}
inline bool is_stair(std::uint16_t id) {
    return in(id, {53, 67, 108, 109, 114, 128, 134, 135, 136, 156, 163, 164, 180});
}
inline bool is_pane_partner(std::uint16_t id) {
    return in(id, {101, 102, 139, 160});
}
inline bool is_redstone_partner(std::uint16_t id) {
    return in(id, {28,  55,  69,  70,  72,  75,  76,  77,  93,  94,
                   131, 143, 146, 147, 148, 149, 150, 151, 152, 178});
}
inline bool is_wall_post(std::uint16_t id) {
    return in(id, {50, 63, 70, 72, 75, 76, 85, 101, 102, 113, 140, 144, 147, 148, 160, 176}) ||
           (id >= 188 && id <= 192);
}

// `north_south` tells on which axis the neighbour lies. A gate joins only when bit 0 of its meta
// agrees with that axis: with meta 1 it joins walls to its north and south, with meta 0 walls to
// its west and east. A neighbour that cannot be read does not join.
inline bool wall_connects(std::optional<std::uint16_t> s, bool north_south) {
    if (!s) return false;
    const std::uint16_t id = *s >> 4;
    if (is_pane_partner(id) || is_full_opaque_cube_1_8(id)) return true;
    return is_gate(id) && ((*s & 1) != 0) == north_south;
}

// Serves the wood fences, the panes (101, 102, 160) and, through the last branch, the nether brick
// fence 113. A full opaque cube joins any of them; beyond that each family has its own partners,
// and panes take no gates.
template <class R>
std::optional<std::uint16_t> fence(const R& c, int x, int y, int z, std::uint16_t state,
                                   std::int32_t p) {
    const std::uint16_t id = state >> 4;
    bool conn[4];
    for (int d = 0; d < 4; ++d) {
        const auto n = c.at(x + kDx[d], y, z + kDz[d]);
        const std::uint16_t nid = n ? *n >> 4 : 0;
        bool yes = n && is_full_opaque_cube_1_8(nid);
        if (n && !yes) {
            const bool gate_along = is_gate(nid) && (((*n & 1) != 0) == (d < 2));
            if (id == 101 || id == 102 || id == 160)
                yes = is_pane_partner(nid) || nid == 20 || nid == 95;
            else if (is_wood_fence(id))
                yes = is_wood_fence(nid) || gate_along;
            else
                yes = nid == 113 || gate_along;
        }
        conn[d] = yes;
    }
    // The joins are stored north, south, west, east but passed on as north, east, south, west,
    // hence the indices 0, 3, 1, 2.
    return horizontal_nesw_state(p, id, state & 15, conn[0], conn[3], conn[1], conn[2]);
}

// A side is 0 for none, 1 for low and 2 for tall. It is tall under a full opaque cube, or under
// another wall that joins in the same direction. If this wall joins north and south and the wall
// above joins only north, n is 2 and s is 1, so the run is not straight and the post stays up.
template <class R>
std::optional<std::uint16_t> wall(const R& c, int x, int y, int z, std::uint16_t state,
                                  std::int32_t p) {
    bool conn[4];
    for (int d = 0; d < 4; ++d) conn[d] = wall_connects(c.at(x + kDx[d], y, z + kDz[d]), d < 2);
    const std::uint16_t above = c.at(x, y + 1, z).value_or(0) >> 4;
    const bool covered = is_full_opaque_cube_1_8(above);
    std::uint8_t side[4];
    bool above_conn[4] = {false, false, false, false};
    // The joins of the wall above come from the neighbours one level up. They are read only when
    // there is a wall there, since no other case looks at them.
    if (above == 139)
        for (int d = 0; d < 4; ++d)
            above_conn[d] = wall_connects(c.at(x + kDx[d], y + 1, z + kDz[d]), d < 2);
    for (int d = 0; d < 4; ++d) {
        if (!conn[d])
            side[d] = 0;
        else if (covered)
            side[d] = 2;
        else if (above == 139)
            side[d] = above_conn[d] ? 2 : 1;
        else
            side[d] = 1;
    }
    const std::uint8_t n = side[0], s = side[1], w = side[2], e = side[3];
    // Straight means two opposite sides of equal height and nothing on the other axis. An end, a
    // corner or a crossing therefore keeps its post whatever is above.
    const bool straight =
        (e == 0 && w == 0 && n != 0 && n == s) || (n == 0 && s == 0 && e != 0 && e == w);
    bool post_above = is_wall_post(above);
    // Id 139 is not in the post list, so a wall above is judged here instead. The result is false
    // only when that wall runs straight, joined north and south alone or east and west alone.
    if (above == 139) {
        const bool an = above_conn[0], as = above_conn[1], aw = above_conn[2], ae = above_conn[3];
        post_above = (an && as && !ae && !aw) ? false : (an || as || !(ae && aw));
    }
    const bool up = !straight || post_above;
    return translate_connected_wall(state, n, e, s, w, up, p);
}

// Walls are looked for on the axis given by meta bit 0, the same bit wall_connects reads, so that
// gate and wall agree on whether they meet.
template <class R>
std::optional<std::uint16_t> gate(const R& c, int x, int y, int z, std::uint16_t state,
                                  std::int32_t p) {
    auto is_wall = [&](int dx, int dz) {
        const auto n = c.at(x + dx, y, z + dz);
        return n && (*n >> 4) == 139;
    };
    const bool in_wall =
        (state & 1) ? (is_wall(0, -1) || is_wall(0, 1)) : (is_wall(-1, 0) || is_wall(1, 0));
    return translate_connected_fence_gate(state, in_wall, p);
}

// Shape 0 is straight, 1 and 2 are the inner left and right corners, 3 and 4 the outer ones. The
// block in front is tried first, and the one behind only when the front makes no corner.
template <class R>
std::optional<std::uint16_t> stairs(const R& c, int x, int y, int z, std::uint16_t state,
                                    std::int32_t p) {
    // Turns the meta into a direction index: 0 becomes 3 (east), 1 west, 2 south and 3 north.
    const int f = 3 - (state & 3);
    const bool top = (state & 4) != 0;
    struct Stair {
        bool inside = false;
        bool is = false;
        int facing = 0;
        bool top = false;
    };
    auto look = [&](int d) {
        Stair s;
        const auto n = c.at(x + kDx[d], y, z + kDz[d]);
        s.inside = n.has_value();
        if (n && is_stair(*n >> 4)) {
            s.is = true;
            s.facing = 3 - (*n & 3);
            s.top = (*n & 4) != 0;
        }
        return s;
    };
    // False when the block on side `d` is a stair of the same facing and half: the straight run
    // goes on there, so this stair must not bend.
    auto can_take_shape = [&](int d) {
        const Stair s = look(d);
        return !(s.is && s.facing == f && s.top == top);
    };
    auto other_axis = [](int a, int b) { return (a < 2) != (b < 2); };
    std::uint8_t shape = 0;
    const Stair front = look(f);
    if (front.inside && front.is && front.top == top && other_axis(f, front.facing) &&
        can_take_shape(kOpposite[front.facing])) {
        // For a stair facing north (0), a front stair facing west (2) equals kCounterClockwise[0]
        // and gives 3; one facing east gives 4.
        shape = front.facing == kCounterClockwise[f] ? 3 : 4;
    } else {
        const Stair back = look(kOpposite[f]);
        if (back.inside && back.is && back.top == top && other_axis(f, back.facing) &&
            can_take_shape(back.facing))
            shape = back.facing == kCounterClockwise[f] ? 1 : 2;
    }
    return stair_state(p, state >> 4, static_cast<std::uint8_t>(f), !top, shape);
}

// Returns a direction index as used by kDx and kDz. Any meta outside 3 to 5 falls back to north.
inline int chest_facing(std::uint8_t meta) {
    switch (meta) {
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        default:
            return 0;
    }
}

// Chests pair only with the same id and facing, so 54 does not join 146. kFirst is the offset of
// the block clockwise from the facing: for north that is (1, 0), the east side. A partner there
// gives type 1, one on the opposite side type 2, and none leaves 0, a single chest.
template <class R>
std::optional<std::uint16_t> chest(const R& c, int x, int y, int z, std::uint16_t state,
                                   std::int32_t p) {
    const std::uint16_t id = state >> 4;
    const int f = chest_facing(state & 15);
    static constexpr int kFirst[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    auto matches = [&](int dx, int dz) {
        const auto n = c.at(x + dx, y, z + dz);
        return n && (*n >> 4) == id && chest_facing(*n & 15) == f;
    };
    std::uint8_t type = 0;
    if (matches(kFirst[f][0], kFirst[f][1]))
        type = 1;
    else if (matches(-kFirst[f][0], -kFirst[f][1]))
        type = 2;
    return chest_state(p, id, static_cast<std::uint8_t>(f), type);
}

template <class R>
std::uint16_t redstone(const R& c, int x, int y, int z, std::uint16_t state, std::int32_t p) {
    const bool covered = is_full_opaque_cube_1_8(c.at(x, y + 1, z).value_or(0) >> 4);
    auto wire_at = [&](int xx, int yy, int zz) {
        const auto n = c.at(xx, yy, zz);
        return n && (*n >> 4) == 55;
    };
    // Returns 0 when the wire climbs the neighbour, 1 for a level link and 2 for none.
    auto side = [&](int d) -> std::uint8_t {
        const int nx = x + kDx[d], nz = z + kDz[d];
        const std::uint16_t nid = c.at(nx, y, nz).value_or(0) >> 4;
        if (is_full_opaque_cube_1_8(nid)) {
            // A full opaque cube above this wire blocks the climb. The test comes before the
            // partner test, so a climb wins over a level link.
            if (!covered && wire_at(nx, y + 1, nz)) return 0;
            return is_redstone_partner(nid) ? 1 : 2;
        }
        if (is_redstone_partner(nid)) return 1;
        // Reached only when the neighbour is no full opaque cube, because such a cube cuts the
        // link to a wire below it.
        if (y >= 1 && wire_at(nx, y - 1, nz)) return 1;
        return 2;
    };
    return redstone_wire_state(p, side(0), side(3), side(1), side(2), state & 15);
}

// Another wire (132) joins from any side, but a hook (131) only when turned towards this wire: the
// hook to the west needs `meta & 3` equal to 3.
template <class R>
std::uint16_t tripwire(const R& c, int x, int y, int z, std::uint16_t state, std::int32_t p) {
    // Hook meta & 3 that faces the wire, per direction north, south, west, east.
    static constexpr int kHookFacing[4] = {0, 2, 3, 1};
    bool conn[4];
    for (int d = 0; d < 4; ++d) {
        const auto n = c.at(x + kDx[d], y, z + kDz[d]);
        conn[d] = n && ((*n >> 4) == 132 || ((*n >> 4) == 131 && (*n & 3) == kHookFacing[d]));
    }
    return tripwire_state(p, (state & 4) != 0, (state & 8) != 0, conn[0], conn[3], conn[1], conn[2],
                          (state & 1) != 0);
}

// The id sets tested here do not overlap, so a block reaches at most one rule and the order of the
// tests is free.
template <class R>
std::optional<std::uint16_t> connected(const R& c, int x, int y, int z, std::uint16_t state,
                                       std::int32_t protocol) {
    const std::uint16_t id = state >> 4;
    if (is_wood_fence(id) || in(id, {101, 102, 113, 160}))
        return fence(c, x, y, z, state, protocol);
    if (id == 139) return wall(c, x, y, z, state, protocol);
    if (is_gate(id)) return gate(c, x, y, z, state, protocol);
    if (is_stair(id)) return stairs(c, x, y, z, state, protocol);
    if (id == 54 || id == 146) return chest(c, x, y, z, state, protocol);
    if (id == 55) return redstone(c, x, y, z, state, protocol);
    if (id == 132) return tripwire(c, x, y, z, state, protocol);
    return std::nullopt;
}

// Reads an unreadable place as id 0, the same as air. Where the two must differ, or the meta is
// needed, call `at` directly.
template <class R>
std::uint16_t id_at(const R& c, int x, int y, int z) {
    return static_cast<std::uint16_t>(c.at(x, y, z).value_or(0) >> 4);
}

// A 1.8 door splits its properties over two halves, so either half needs the meta of both. A
// missing partner counts as meta 0 below or 8 above; the 8 keeps the upper-half bit set.
template <class R>
std::int32_t door(const R& c, std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t state,
                  std::int32_t protocol) {
    const std::uint16_t id = state >> 4;
    const std::uint8_t meta = state & 15;
    const bool upper = (meta & 8) != 0;
    std::uint8_t lower_meta = meta, upper_meta = meta;
    if (upper) {
        const auto below = c.at(x, y - 1, z);
        // The id and bit 8 are both checked, so another kind of door or a second upper half is not
        // taken for the lower one.
        lower_meta = below && (*below >> 4) == id && (*below & 8) == 0 ? (*below & 15) : 0;
    } else {
        const auto above = c.at(x, y + 1, z);
        upper_meta = above && (*above >> 4) == id && (*above & 8) != 0 ? (*above & 15) : 8;
    }
    if (auto w = translate_door_pair(id, lower_meta, upper_meta, upper, protocol)) return *w;
    return translate_block_state(state, protocol);
}

// The wire state of a block whose modern state depends on its neighbours or
// on the other half of it; none for a block the table alone translates.
template <class R>
std::optional<std::int32_t> neighbour_rule(const R& c, std::int32_t x, std::int32_t y,
                                           std::int32_t z, std::uint16_t state, std::int32_t p) {
    const std::uint16_t id = state >> 4;
    const std::uint8_t meta = state & 15;
    switch (id) {
        case 64:
        case 71:
        case 193:
        case 194:
        case 195:
        case 196:
        case 197:
            return door(c, x, y, z, state, p);
        case 2:
        case 110:
        case 3: {
            // Only dirt of meta 2 can look snowy; the other dirt metas leave the switch and yield
            // none.
            if (id == 3 && meta != 2) break;
            const auto above = c.at(x, y + 1, z);
            const bool snowy = above && ((*above >> 4) == 78 || (*above >> 4) == 80);
            if (auto w = snowy_state(p, id, meta, snowy)) return *w;
            break;
        }
        case 106: {
            const bool up = is_full_opaque_cube_1_8(id_at(c, x, y + 1, z));
            // The meta bits are passed in the order north (4), east (8), south (1), west (2); the
            // upward join is not stored and comes from the block above.
            return vine_state(p, (meta & 4) != 0, (meta & 8) != 0, (meta & 1) != 0, (meta & 2) != 0,
                              up);
        }
        case 51: {
            // Fire on a full opaque cube burns on the floor and shows no side flames. Otherwise
            // the flags follow the cubes around it: north, east, south, west, up.
            if (y >= 1 && is_full_opaque_cube_1_8(id_at(c, x, y - 1, z)))
                return fire_state(p, meta, false, false, false, false, false);
            return fire_state(p, meta, is_full_opaque_cube_1_8(id_at(c, x, y, z - 1)),
                              is_full_opaque_cube_1_8(id_at(c, x + 1, y, z)),
                              is_full_opaque_cube_1_8(id_at(c, x, y, z + 1)),
                              is_full_opaque_cube_1_8(id_at(c, x - 1, y, z)),
                              is_full_opaque_cube_1_8(id_at(c, x, y + 1, z)));
        }
        case 175:
            // The upper half does not tell which plant it is, so the lower half is translated
            // instead. 2800 is 175 << 4, and the mask 0xFFF8 keeps bit 8: 2804 passes as a lower
            // half, 2808 does not. The upper half's state is the one just before the lower's,
            // hence the minus 1.
            if (meta & 8) {
                const auto below = c.at(x, y - 1, z);
                if (below && (*below & 0xFFF8) == 2800)
                    return static_cast<std::int32_t>(translate_block_state(*below, p)) - 1;
            }
            break;
        default:
            if (auto w = connected(c, x, y, z, state, p)) return *w;
            break;
    }
    return std::nullopt;
}

}  // namespace orvane::protocol::multiversion::chunk::rules
