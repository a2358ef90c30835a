// Id sets and metadata maps of block placement.
#include "orvane/server/play/placement_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::server::play::handler {

namespace {

// A plain linear search, so the tables below need no sorted order; N is deduced from the table
// passed in.
template <std::size_t N>
bool in(const std::array<std::uint16_t, N>& set, std::uint16_t id) {
    return std::find(set.begin(), set.end(), id) != set.end();
}

// The declared length has to equal the number of ids listed. A larger length would pad the table
// with zeros and make id 0 a member, while a smaller one does not compile. The same holds for the
// tables that follow.
constexpr std::array<std::uint16_t, 11> kReplaceableClicked{6,  31, 32, 37,  38, 39,
                                                            40, 51, 78, 106, 175};
// Holds every id of kReplaceableClicked and also 0 and 8 to 11, so an id added there most likely
// belongs here too.
constexpr std::array<std::uint16_t, 16> kReplaceableTarget{0,  6,  8,  9,  10, 11, 31,  32,
                                                           37, 38, 39, 40, 51, 78, 106, 175};
constexpr std::array<std::uint16_t, 44> kInteractable{
    23,  25,  26,  54,  58,  61,  62,  63,  64,  68,  69,  77,  84,  92,  93,
    94,  96,  107, 116, 117, 118, 122, 130, 138, 140, 143, 145, 146, 149, 150,
    151, 154, 158, 178, 183, 184, 185, 186, 187, 193, 194, 195, 196, 197};
// A subset of kInteractable: each id here is listed there as well.
constexpr std::array<std::uint16_t, 13> kToggleable{64,  96,  107, 183, 184, 185, 186,
                                                    187, 193, 194, 195, 196, 197};
// Only ids of 256 and above are needed, because is_placeable_item accepts 1 to 255 by range and
// asks this table for the rest.
constexpr std::array<std::uint16_t, 30> kClientPlaced{
    287, 295, 323, 324, 325, 326, 327, 330, 331, 338, 354, 355, 356, 361, 362,
    372, 379, 380, 390, 391, 392, 397, 404, 416, 425, 427, 428, 429, 430, 431};
// Each of these ids is also in kClientPlaced, so door items pass is_placeable_item.
constexpr std::array<std::uint16_t, 7> kDoorItems{324, 330, 427, 428, 429, 430, 431};
constexpr std::array<std::uint16_t, 47> kNonColliding{
    6,   8,   9,   10,  11,  27,  28,  30,  31,  32,  36,  37,  38,  39,  40, 50,
    51,  55,  59,  63,  66,  68,  69,  70,  72,  75,  76,  77,  78,  83,  90, 104,
    105, 106, 115, 119, 131, 132, 141, 142, 143, 147, 148, 157, 175, 176, 177};
constexpr std::array<std::uint16_t, 13> kStairs{53,  67,  108, 109, 114, 128, 134,
                                                135, 136, 156, 163, 164, 180};
// Indexed by facing_index, with values in the face numbering of adjacent_position. The result
// points back at the player: yaw 0 looks towards +z, has index 0 and gives 2, the -z side.
constexpr std::array<std::uint8_t, 4> kHorizontal{2, 5, 3, 4};
// Also indexed by facing_index, but in the stairs' own two-bit numbering; placed_block_state adds
// 4 for the upper half.
constexpr std::array<std::uint8_t, 4> kStairFacing{2, 1, 3, 0};
constexpr std::array<std::uint8_t, 4> kPumpkinFacing{2, 3, 0, 1};

// The yaw in 0..360; a non-finite yaw counts as 0.
double wrapped_yaw(float yaw) {
    if (!std::isfinite(yaw)) return 0.0;
    double w = std::fmod(static_cast<double>(yaw), 360.0);
    // fmod keeps the sign of the yaw, so -90 is still -90 here and becomes 270. Left negative, it
    // would be clamped to index 0 in facing_index.
    if (w < 0) w += 360.0;
    return w;
}

// Yields only bits 4 and 8, which leaves the low two bits free for the kind that
// placed_block_state merges in. Faces 0 and 1 give 0, 2 and 3 give 8, and everything higher gives
// 4.
std::uint8_t face_axis(std::uint8_t face) {
    if (face <= 1) return 0;
    return face <= 3 ? 8 : 4;
}

// Faces 0 and 1 decide alone; only for other faces does the cursor height count, where 7 is still
// the lower half and 8 the upper.
bool upper_half(std::uint8_t face, std::uint8_t cursor_y) {
    if (face == 0) return true;
    if (face == 1) return false;
    return cursor_y >= 8;
}

}  // namespace

bool is_replaceable_clicked_block(std::uint16_t id) {
    return in(kReplaceableClicked, id);
}
bool is_replaceable_target(std::uint16_t id) {
    return in(kReplaceableTarget, id);
}
bool is_right_click_interactable_block(std::uint16_t id) {
    return in(kInteractable, id);
}
bool is_client_toggleable_block(std::uint16_t id) {
    return in(kToggleable, id);
}
bool is_client_predicted_placeable_item(std::uint16_t item_id) {
    return in(kClientPlaced, item_id);
}
bool is_door_item(std::uint16_t item_id) {
    return in(kDoorItems, item_id);
}
bool is_non_colliding_block(std::uint16_t id) {
    return in(kNonColliding, id);
}
// The lower bound is tested before the cast: a negative id would otherwise turn into a large
// unsigned one, -1 into 65535. An empty stack is refused whatever its id.
bool is_placeable_item(std::int16_t item_id, std::int8_t count) {
    return count >= 1 && item_id >= 1 &&
           (item_id < 256 ||
            is_client_predicted_placeable_item(static_cast<std::uint16_t>(item_id)));
}
// Refuses 0 and 8 to 11 and accepts any other id, including ids that no table here knows.
bool supports_placement(std::uint16_t id) {
    return id >= 12 || (id >= 1 && id <= 7);
}

// A face above 5 returns the position unchanged, so the result is not certain to be a neighbour.
types::BlockPos adjacent_position(const types::BlockPos& p, std::uint8_t face) {
    switch (face) {
        case 0:
            return p.offset(0, -1, 0);
        case 1:
            return p.offset(0, 1, 0);
        case 2:
            return p.offset(0, 0, -1);
        case 3:
            return p.offset(0, 0, 1);
        case 4:
            return p.offset(-1, 0, 0);
        case 5:
            return p.offset(1, 0, 0);
        default:
            return p;
    }
}

// States are packed as id * 16 + metadata. Clicking the top (face 1) of state 707, which is id 44
// with metadata 3, while holding item 44 with damage 3 gives 43 * 16 + 3 = 691. An empty result
// means that no merge applies.
std::optional<std::uint16_t> slab_merge_state(std::uint16_t clicked, std::uint8_t face,
                                              const std::optional<types::ItemStack>& held) {
    const std::uint16_t c = clicked >> 4;
    const std::uint16_t m = clicked & 15;
    std::uint16_t doubled = 0;
    switch (c) {
        case 44:
            doubled = 43;
            break;
        case 126:
            doubled = 125;
            break;
        case 182:
            doubled = 181;
            break;
        default:
            return std::nullopt;
    }
    if (!held || held->item_id != c || held->count < 1) return std::nullopt;
    // The XOR is zero in the low three bits only when both kinds agree. Bit 8 is masked out
    // because it holds the half, not the kind.
    if (((static_cast<std::uint16_t>(held->damage) ^ m) & 7) != 0) return std::nullopt;
    const bool upper = (m & 8) != 0;
    // Only the face bordering the free half merges: the underside of an upper slab or the top of a
    // lower one. A click on a side never merges here.
    if (!((upper && face == 0) || (!upper && face == 1))) return std::nullopt;
    return static_cast<std::uint16_t>((doubled << 4) | (m & 7));
}

// Adding 45 centres each quarter on its axis: yaw 44 gives 0, yaw 45 gives 1, and yaw 315 gives 4,
// which the mask turns back into 0.
std::uint8_t facing_index(float yaw) {
    const double d = std::floor((wrapped_yaw(yaw) + 45.0) / 90.0);
    return static_cast<std::uint8_t>(static_cast<unsigned>(std::clamp(d, 0.0, 255.0)) & 3U);
}

// Packs the id above four metadata bits. For id 17 with damage 1 on face 2, the metadata is 1 | 8
// = 9 and the state 17 * 16 + 9 = 281.
std::uint16_t placed_block_state(std::uint16_t id, std::uint16_t damage, std::uint8_t face,
                                 std::uint8_t cursor_y, float yaw, float pitch) {
    // An infinite pitch would pass one of the 45 degree tests below; as 0 it leads to the
    // horizontal facing.
    if (!std::isfinite(pitch)) pitch = 0;
    const std::uint8_t d = facing_index(yaw);
    const std::uint8_t horizontal = kHorizontal[d];
    const bool upper = upper_half(face, cursor_y);
    // The fallback for ids without a rule: the low four bits of the damage are kept as they are.
    std::uint16_t meta = damage & 15;
    switch (id) {
        case 17:
        case 162:
            meta = (damage & 3) | face_axis(face);
            break;
        case 170:
            meta = face_axis(face);
            break;
        case 155:
            // Only damage 2 is turned by the clicked face; other values keep the metadata set
            // above.
            if ((damage & 15) == 2) meta = face <= 1 ? 2 : (face <= 3 ? 4 : 3);
            break;
        case 23:
        case 29:
        case 33:
        case 158:
            // Positive pitch looks down, so a steep look down gives 1 and a steep look up gives 0.
            // Exactly 45 or -45 still counts as horizontal.
            meta = pitch > 45.0F ? 1 : (pitch < -45.0F ? 0 : horizontal);
            break;
        case 54:
        case 61:
        case 62:
        case 130:
        case 146:
            meta = horizontal;
            break;
        case 44:
        case 126:
        case 182:
            meta = (damage & 7) | (upper ? 8 : 0);
            break;
        case 50:
        case 75:
        case 76: {
            static constexpr std::array<std::uint8_t, 6> kTorch{5, 5, 4, 3, 2, 1};
            // The bound keeps an unknown face from reading past the table.
            meta = face < 6 ? kTorch[face] : 5;
            break;
        }
        case 77:
        case 143: {
            static constexpr std::array<std::uint8_t, 6> kButton{0, 5, 4, 3, 2, 1};
            meta = face < 6 ? kButton[face] : 0;
            break;
        }
        case 65:
            meta = face >= 2 && face <= 5 ? face : horizontal;
            break;
        case 96:
        case 167: {
            const std::uint8_t e = face >= 2 && face <= 5 ? face : horizontal;
            // Both sources of e lie in 2 to 5, so the subtraction stays in 0 to 3 and cannot touch
            // bit 8. Face 4 in the upper half gives 2 | 8 = 10.
            meta = static_cast<std::uint16_t>((e - 2) | (upper ? 8 : 0));
            break;
        }
        case 86:
        case 91:
            meta = kPumpkinFacing[d];
            break;
        case 107:
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            meta = d;
            break;
        default:
            if (in(kStairs, id)) meta = kStairFacing[d] | (upper ? 4 : 0);
            break;
    }
    return static_cast<std::uint16_t>((id << 4) | (meta & 15));
}

// Gives the x and z step in the direction the player looks: (0, 1) at yaw 0 and (-1, 0) at yaw 90.
// The quarters match those of facing_index, since 45 rounds up to 1, and 350 rounds to 4, which
// the mask returns to 0.
std::pair<std::int32_t, std::int32_t> bed_head_offset(float yaw) {
    static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kOffsets{
        {{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};
    const double r = std::round(wrapped_yaw(yaw) / 90.0);
    return kOffsets[static_cast<std::size_t>(static_cast<long>(r) & 3)];
}

}  // namespace orvane::server::play::handler
