// Canvas fixtures: chests, beds, signs, banners, flower pots, skulls, safe
// water and sealed lava, with the block entities they record.
#include <array>

#include "orvane/common/json.hpp"
#include "orvane/nbt/io.hpp"
#include "orvane/nbt/tag.hpp"
#include "orvane/world/block.hpp"
#include "orvane/world/original_maps/canvas.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Takes 64 bits so that callers can test y + 1 or y - 1 without overflow at the int32 limits.
bool y_in_range(std::int64_t y) {
    return y >= 0 && y <= 255;
}

// 0 and 1 become 2, and everything from 3 up passes through unchanged. Callers should keep to 2 to
// 5, since the value is combined directly with the block id.
std::uint16_t facing_meta(std::uint8_t facing) {
    return facing >= 3 ? facing : 2;
}

// The tags shared by every block entity: its id and its world position.
nbt::NbtCompound entity_base(std::string_view id, const types::BlockPos& pos) {
    nbt::NbtCompound c;
    c.insert("id", nbt::NbtTag::from(id));
    c.insert("x", pos.x);
    c.insert("y", pos.y);
    c.insert("z", pos.z);
    return c;
}

}  // namespace

// Sign text is stored as JSON, so a plain line has to be written as a JSON string before it goes
// into the entity.
std::string sign_line_json(std::string_view line) {
    std::string out;
    common::append_json_string(out, line);
    return out;
}

namespace {

void record(MapCanvas& canvas, std::string_view id, const types::BlockPos& pos,
            const nbt::NbtCompound& compound) {
    auto bytes = nbt::to_bytes("", compound);
    // If encoding fails, the block stays in place without an entity.
    if (!bytes) return;
    canvas.record_block_entity(
        ChunkBlockEntity{std::string(id), std::move(*bytes), pos.x, pos.y, pos.z});
}

}  // namespace

// The state is the id times 16 plus the facing: an ordinary chest facing 5 is 54 * 16 + 5 = 869.
// No block entity is recorded. The cell above is emptied so that the lid can open.
void MapCanvas::place_chest(const types::BlockPos& pos, std::uint8_t facing, bool ender) {
    const std::uint16_t id = ender ? 130 : 54;
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((id << 4) | facing_meta(facing)));
    if (y_in_range(std::int64_t{pos.y} + 1)) set(pos.x, pos.y + 1, pos.z, 0);
}

// Turns a facing into the bed's own direction number and places both halves, the head one step
// along the facing. For facing 5 at (10, 64, 0) the foot is 26 * 16 + 3 = 419, and the head at
// (11, 64, 0) is 427, since 8 marks the head half.
types::BlockPos MapCanvas::place_bed(const types::BlockPos& pos, std::uint8_t facing) {
    std::uint16_t dir = 0;
    std::int32_t dx = 0, dz = 1;
    switch (facing) {
        case 2:
            dir = 2, dx = 0, dz = -1;
            break;
        case 4:
            dir = 1, dx = -1, dz = 0;
            break;
        case 5:
            dir = 3, dx = 1, dz = 0;
            break;
        default:
            break;  // 3 south, and 0 or 1
    }
    const types::BlockPos head = pos.offset(dx, 0, dz);
    // Outside the height range nothing is placed, but the caller still gets the position the head
    // would have had.
    if (!y_in_range(pos.y)) return head;
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((26 << 4) | dir));
    set(head.x, head.y, head.z, static_cast<BlockState>((26 << 4) | (dir + 8)));
    return head;
}

// Must run after the sign block is set, because MapCanvas::set erases the entity in its cell.
void MapCanvas::insert_sign_entity(const types::BlockPos& pos, SignLines lines) {
    auto c = entity_base("Sign", pos);
    static constexpr std::array<const char*, 4> keys{"Text1", "Text2", "Text3", "Text4"};
    for (std::size_t i = 0; i < 4; ++i) c.insert(keys[i], nbt::NbtTag(sign_line_json(lines[i])));
    record(*this, "Sign", pos, c);
}

void MapCanvas::place_wall_sign(const types::BlockPos& pos, std::uint8_t facing, SignLines lines) {
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((68 << 4) | facing_meta(facing)));
    insert_sign_entity(pos, lines);
}

// The rotation has sixteen steps. The mask keeps a larger value from spilling into the block id.
void MapCanvas::place_standing_sign(const types::BlockPos& pos, std::uint8_t rotation,
                                    SignLines lines) {
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((63 << 4) | (rotation & 15)));
    insert_sign_entity(pos, lines);
}

void MapCanvas::place_standing_banner(const types::BlockPos& pos, std::uint8_t rotation,
                                      std::uint8_t base_color,
                                      std::span<const BannerPattern> patterns) {
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((176 << 4) | (rotation & 15)));
    auto c = entity_base("Banner", pos);
    // Banner colours count in the opposite direction to wool colours, so white is 0 as wool and 15
    // here. The same flip is applied to each pattern.
    c.insert("Base", std::int32_t{15 - (base_color & 15)});
    nbt::NbtList list;
    // Patterns keep the order of the span, which is the order in which they are layered. An empty
    // span leaves a plain banner with an empty list.
    for (const auto& p : patterns) {
        nbt::NbtCompound entry;
        entry.insert("Pattern", nbt::NbtTag::from(p.code));
        entry.insert("Color", std::int32_t{15 - (p.color & 15)});
        list.emplace_back(std::move(entry));
    }
    c.insert("Patterns", std::move(list));
    record(*this, "Banner", pos, c);
}

// The block state is the same for every pot. What grows in it is held only by the entity.
void MapCanvas::place_flower_pot(const types::BlockPos& pos, std::string_view item,
                                 std::int32_t data) {
    set(pos.x, pos.y, pos.z, static_cast<BlockState>(140 << 4));
    auto c = entity_base("FlowerPot", pos);
    c.insert("Item", nbt::NbtTag::from(item));
    c.insert("Data", data);
    record(*this, "FlowerPot", pos, c);
}

// Metadata 1 means that the skull stands on the floor, which leaves no room for a direction. The
// rotation therefore goes into the entity, as one of sixteen steps.
void MapCanvas::place_floor_skull(const types::BlockPos& pos, std::uint8_t skull_type,
                                  std::uint8_t rotation) {
    set(pos.x, pos.y, pos.z, static_cast<BlockState>((144 << 4) | 1));
    auto c = entity_base("Skull", pos);
    c.insert("SkullType", static_cast<std::int8_t>(skull_type));
    c.insert("Rot", static_cast<std::int8_t>(rotation & 15));
    record(*this, "Skull", pos, c);
}

// The floor replaces whatever is below, solid or not. At y 0 there is no cell beneath, so only the
// water is placed.
void MapCanvas::place_safe_water(std::int32_t x, std::int32_t y, std::int32_t z, BlockState floor) {
    if (y_in_range(std::int64_t{y} - 1)) set(x, y - 1, z, floor);
    if (y_in_range(y)) set(x, y, z, 9 << 4);
}

// Encloses one lava block: glass on top in any case, and the seal below and on the four sides only
// where nothing solid is present.
void MapCanvas::place_sealed_lava(std::int32_t x, std::int32_t y, std::int32_t z,
                                  std::uint8_t glass, BlockState seal) {
    constexpr BlockState kStillLava = 11 << 4;
    if (y_in_range(y)) set(x, y, z, kStillLava);
    if (y_in_range(std::int64_t{y} + 1))
        set(x, y + 1, z, static_cast<BlockState>((95 << 4) | (glass & 15)));
    if (y_in_range(std::int64_t{y} - 1)) {
        const BlockState below = get(x, y - 1, z);
        if (below == 0 || !is_solid(static_cast<std::uint16_t>(below >> 4))) set(x, y - 1, z, seal);
    }
    if (!y_in_range(y)) return;
    static constexpr std::array<std::pair<int, int>, 4> sides{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (const auto& [dx, dz] : sides) {
        // At a coordinate limit the sum saturates to the lava's own cell, which the test below
        // leaves alone.
        const std::int32_t nx = types::saturating_add(x, dx), nz = types::saturating_add(z, dz);
        const BlockState s = get(nx, y, nz);
        // Lava beside lava is not sealed, so neighbouring calls join into a pool. After a call at
        // x 0 the seal stands at x 1; a call at x 1 replaces it with lava and leaves the lava at x
        // 0 untouched.
        if (s == 0 || (!is_solid(static_cast<std::uint16_t>(s >> 4)) && (s >> 4) != 11))
            set(nx, y, nz, seal);
    }
}

}  // namespace orvane::world::original_maps::primitives
