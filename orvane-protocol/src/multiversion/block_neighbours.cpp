// Block changes for clients of 1.13 and later, translated with the blocks
// around them read from the world, and the neighbours whose state follows.
#include "block_neighbours.hpp"

#include <algorithm>

#include "chunk_translator/connected_rules.hpp"

namespace orvane::protocol::multiversion {

bool joins_horizontal_neighbours(std::uint16_t state) {
    const std::uint16_t id = state >> 4;
    using namespace chunk::rules;
    return is_wood_fence(id) || in(id, {101, 102, 113, 160, 139, 54, 146, 55, 132, 51}) ||
           is_gate(id) || is_stair(id);
}

}  // namespace orvane::protocol::multiversion

namespace orvane::protocol::multiversion::detail {
namespace {

using namespace chunk::rules;

bool is_door(std::uint16_t id) {
    return id == 64 || id == 71 || (id >= 193 && id <= 197);
}

// Whether the modern state of `state` reads the block at offset (dx, dy, dz) from it.
bool reads_offset(std::uint16_t state, int dx, int dy, int dz) {
    const std::uint16_t id = state >> 4;
    const bool beside = dy == 0 && (dx == 0) != (dz == 0);
    const bool straight = dx == 0 && dz == 0;
    const bool one_step = (dx == 0) != (dz == 0);
    if (beside) return joins_horizontal_neighbours(state);
    if (dy == 1) {
        if (straight)
            return id == 139 || id == 55 || is_door(id) || id == 2 || id == 110 ||
                   state == (3 << 4 | 2) || id == 106 || id == 51;
        return one_step && (id == 139 || id == 55);
    }
    if (dy == -1) {
        if (straight) return is_door(id) || id == 51 || (id == 175 && (state & 8) != 0);
        return one_step && id == 55;
    }
    return false;
}

struct Box {
    std::int32_t x0 = 0, y0 = 0, z0 = 0;
    std::int32_t sx = 0, sy = 0, sz = 0;
    std::vector<std::uint16_t> cells;

    std::uint16_t* cell(std::int32_t x, std::int32_t y, std::int32_t z) {
        x -= x0;
        y -= y0;
        z -= z0;
        if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz) return nullptr;
        return &cells[static_cast<std::size_t>((y * sz + z) * sx + x)];
    }
    std::optional<std::uint16_t> at(int x, int y, int z) const {
        const int lx = x - x0, ly = y - y0, lz = z - z0;
        if (lx < 0 || ly < 0 || lz < 0 || lx >= sx || ly >= sy || lz >= sz) return std::nullopt;
        const std::uint16_t s = cells[static_cast<std::size_t>((ly * sz + lz) * sx + lx)];
        if (s == kUnknownBlock) return std::nullopt;
        return s;
    }
};

std::int32_t wire_in(const Box& box, const types::BlockPos& p, std::uint16_t state,
                     std::int32_t protocol) {
    if (state > 3167) return 1;
    const auto w = neighbour_rule(box, p.x, p.y, p.z, state, protocol);
    const std::uint32_t wire =
        w ? static_cast<std::uint32_t>(*w) : translate_block_state(state, protocol);
    return static_cast<std::int32_t>(shift_block_state_for_protocol(protocol, wire));
}

}  // namespace

void translate_changes_with_neighbours(const NeighbourBlocks& world, std::int32_t protocol,
                                       std::span<const BlockStateAt> changes,
                                       std::vector<std::int32_t>& wires,
                                       std::vector<WireChange>& followers) {
    wires.clear();
    followers.clear();
    if (changes.empty()) return;
    // Two blocks around every change: a neighbour's own neighbours are read too.
    std::int32_t lo_x = changes[0].pos.x, hi_x = lo_x, lo_y = changes[0].pos.y, hi_y = lo_y,
                 lo_z = changes[0].pos.z, hi_z = lo_z;
    for (const auto& c : changes) {
        lo_x = std::min(lo_x, c.pos.x);
        hi_x = std::max(hi_x, c.pos.x);
        lo_y = std::min(lo_y, c.pos.y);
        hi_y = std::max(hi_y, c.pos.y);
        lo_z = std::min(lo_z, c.pos.z);
        hi_z = std::max(hi_z, c.pos.z);
    }
    Box box;
    box.x0 = lo_x - 2;
    box.z0 = lo_z - 2;
    box.y0 = std::max(lo_y - 2, 0);
    box.sx = hi_x - lo_x + 5;
    box.sz = hi_z - lo_z + 5;
    box.sy = std::min(hi_y + 2, 255) - box.y0 + 1;
    if (box.sy <= 0) {
        for (const auto& c : changes)
            wires.push_back(static_cast<std::int32_t>(shift_block_state_for_protocol(
                protocol, translate_block_state(c.state, protocol))));
        return;
    }
    box.cells.assign(static_cast<std::size_t>(box.sx) * static_cast<std::size_t>(box.sy) *
                         static_cast<std::size_t>(box.sz),
                     kUnknownBlock);
    world.sample(box.x0, box.y0, box.z0, static_cast<std::uint32_t>(box.sx),
                 static_cast<std::uint32_t>(box.sy), static_cast<std::uint32_t>(box.sz),
                 box.cells.data());
    // The changes as told, over what the world holds by now.
    for (const auto& c : changes)
        if (auto* cell = box.cell(c.pos.x, c.pos.y, c.pos.z)) *cell = c.state;
    wires.reserve(changes.size());
    for (const auto& c : changes) wires.push_back(wire_in(box, c.pos, c.state, protocol));

    // Positions already told, by their offset in the box.
    std::vector<bool> told(box.cells.size(), false);
    auto slot = [&](const types::BlockPos& p) {
        return static_cast<std::size_t>(((p.y - box.y0) * box.sz + (p.z - box.z0)) * box.sx +
                                        (p.x - box.x0));
    };
    for (const auto& c : changes)
        if (box.cell(c.pos.x, c.pos.y, c.pos.z)) told[slot(c.pos)] = true;
    for (const auto& c : changes) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0 && dz == 0) continue;
                    const types::BlockPos n{c.pos.x + dx, c.pos.y + dy, c.pos.z + dz};
                    const auto s = box.at(n.x, n.y, n.z);
                    if (!s || (*s >> 4) == 0 || !reads_offset(*s, -dx, -dy, -dz)) continue;
                    if (told[slot(n)]) continue;
                    told[slot(n)] = true;
                    followers.push_back({n, wire_in(box, n, *s, protocol)});
                }
    }
}

}  // namespace orvane::protocol::multiversion::detail
