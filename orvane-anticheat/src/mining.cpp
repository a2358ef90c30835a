// The 1.8 mining tables as id ranges, expanded once into dense arrays.
#include "orvane/anticheat/mining.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace orvane::anticheat {

namespace {

// Turns a block id, a held item and the player's effect levels into mining speed, damage per tick
// and expected break time. The tool-based estimates rest on two lookups: block_hardness, where a
// negative value means unbreakable and zero means instant, and tool_speed_for_block, which tells
// the speed, whether the tool suits the block and whether it harvests. Speed is raised by
// efficiency and haste, cut by fatigue, and divided by hardness times 30, or times 100 without a
// harvest. The tables don't change once built, so calls may come in any order.
struct Range {
    std::uint16_t from, to;
};

// None comes first so that a value-initialised array starts without groups, which
// tool_speed_for_block reads as hand speed that still harvests.
enum class Group : std::uint8_t { None, Pickaxe, Axe, Shovel, Hoe, Leaves, Wool, Vine, Web };

// Table ids run from 0 to 197. Lookups take full 16-bit ids, so they must test against this before
// indexing.
constexpr std::size_t kIds = 198;

struct Tables {
    std::array<double, kIds> hardness{};
    std::array<Group, kIds> group{};
};

template <class T, std::size_t N>
void fill(std::array<T, N>& a, T v, std::initializer_list<Range> ranges) {
    // Both ends are inclusive, so {7, 11} sets five entries. The test against N comes before the
    // write and also ends the loop for a range reaching 65535, where the counter would wrap. An id
    // listed twice takes the value written last.
    for (const Range r : ranges)
        for (std::uint16_t i = r.from; i <= r.to && i < N; ++i) a[i] = v;
}

Tables build() {
    Tables t;
    // Ids missing from the ranges below keep 1.0, the same answer block_hardness gives past the
    // end of the table.
    t.hardness.fill(1.0);
    auto& h = t.hardness;
    // Negative hardness marks a block that can't be mined; it is a flag and must not reach the
    // division by hardness.
    fill(h, -1.0, {{7, 11}, {36, 36}, {90, 90}, {119, 120}, {137, 137}, {166, 166}});
    fill(h, 0.0,
         {{0, 0},
          {6, 6},
          {31, 32},
          {37, 40},
          {46, 46},
          {50, 51},
          {55, 55},
          {59, 59},
          {75, 76},
          {83, 83},
          {93, 94},
          {104, 105},
          {111, 111},
          {115, 115},
          {131, 132},
          {140, 142},
          {149, 150},
          {165, 165},
          {175, 175}});
    fill(h, 0.1, {{78, 78}, {171, 171}});
    fill(h, 0.2,
         {{18, 18},
          {26, 26},
          {80, 80},
          {99, 100},
          {106, 106},
          {127, 127},
          {151, 151},
          {161, 161},
          {178, 178}});
    fill(h, 0.3, {{20, 20}, {89, 89}, {95, 95}, {102, 102}, {123, 124}, {160, 160}, {169, 169}});
    fill(h, 0.4, {{65, 65}, {81, 81}, {87, 87}});
    fill(h, 0.5,
         {{2, 3},
          {12, 13},
          {29, 29},
          {33, 34},
          {60, 60},
          {69, 70},
          {72, 72},
          {77, 77},
          {79, 79},
          {88, 88},
          {92, 92},
          {110, 110},
          {117, 117},
          {143, 143},
          {147, 148},
          {170, 170},
          {174, 174}});
    fill(h, 0.6, {{19, 19}, {82, 82}});
    fill(h, 0.7, {{27, 28}, {66, 66}, {157, 157}});
    fill(h, 0.75, {{97, 97}});
    fill(h, 0.8, {{24, 25}, {35, 35}, {128, 128}, {155, 156}, {179, 180}});
    fill(h, 1.0, {{63, 63}, {68, 68}, {86, 86}, {91, 91}, {103, 103}, {144, 144}, {176, 177}});
    fill(h, 1.25, {{159, 159}, {172, 172}});
    fill(h, 1.5, {{1, 1}, {47, 47}, {67, 67}, {98, 98}, {109, 109}, {168, 168}});
    fill(h, 2.0,
         {{4, 5},
          {17, 17},
          {43, 45},
          {48, 48},
          {53, 54},
          {58, 58},
          {84, 85},
          {107, 108},
          {112, 114},
          {118, 118},
          {125, 126},
          {134, 136},
          {139, 139},
          {146, 146},
          {162, 164},
          {181, 182},
          {183, 192}});
    fill(h, 3.0,
         {{14, 16},
          {21, 22},
          {41, 41},
          {56, 56},
          {64, 64},
          {73, 74},
          {96, 96},
          {121, 122},
          {129, 129},
          {138, 138},
          {153, 154},
          {193, 197}});
    fill(h, 3.5, {{23, 23}, {61, 62}, {158, 158}});
    fill(h, 4.0, {{30, 30}});
    fill(h, 5.0,
         {{42, 42},
          {52, 52},
          {57, 57},
          {71, 71},
          {101, 101},
          {116, 116},
          {133, 133},
          {145, 145},
          {152, 152},
          {167, 167},
          {173, 173}});
    fill(h, 22.5, {{130, 130}});
    fill(h, 50.0, {{49, 49}});

    // Group and hardness are independent: ids 14 and 138 both have hardness 3.0, but 14 is in the
    // pickaxe group while 138 stays in None.
    auto& g = t.group;
    fill(g, Group::Pickaxe,
         {{1, 1},     {4, 4},     {14, 16},   {21, 24},   {27, 29},   {33, 34},   {41, 45},
          {48, 49},   {52, 52},   {56, 57},   {61, 62},   {66, 67},   {70, 71},   {73, 74},
          {77, 77},   {79, 79},   {87, 87},   {97, 98},   {101, 101}, {108, 109}, {112, 114},
          {116, 118}, {121, 121}, {128, 130}, {133, 133}, {139, 139}, {145, 145}, {147, 148},
          {152, 159}, {167, 168}, {172, 174}, {179, 182}});
    fill(g, Group::Axe, {{5, 5},     {17, 17},   {25, 25},   {47, 47},   {53, 54},   {58, 58},
                         {63, 65},   {68, 68},   {72, 72},   {84, 86},   {91, 91},   {96, 96},
                         {99, 100},  {103, 103}, {107, 107}, {125, 127}, {134, 136}, {143, 143},
                         {146, 146}, {151, 151}, {162, 164}, {176, 178}, {183, 197}});
    fill(g, Group::Shovel,
         {{2, 3}, {12, 13}, {60, 60}, {78, 78}, {80, 80}, {82, 82}, {88, 88}, {110, 110}});
    fill(g, Group::Hoe, {{19, 19}, {170, 170}});
    fill(g, Group::Leaves, {{18, 18}, {161, 161}});
    fill(g, Group::Wool, {{35, 35}});
    fill(g, Group::Vine, {{106, 106}});
    fill(g, Group::Web, {{30, 30}});
    return t;
}

const Tables& tables() {
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive together. Afterwards the tables are read without a lock.
    static const Tables t = build();
    return t;
}

enum class Kind : std::uint8_t { None, Pickaxe, Shovel, Axe, Hoe, Sword, Shears };

struct Tool {
    // The defaults describe a bare hand, and also an item that has no row in tool_of.
    Kind kind = Kind::None;
    double speed = 1.0;
};

Tool tool_of(std::uint16_t item) {
    struct Row {
        std::uint16_t id;
        Kind kind;
        double speed;
    };
    // Swords and shears carry 1.0 because their real speed depends on the block, which
    // tool_speed_for_block settles. Speed doesn't imply harvest tier: 285 is the fastest pickaxe
    // at 12, yet pickaxe_harvests leaves it out of both higher tiers.
    static constexpr Row kRows[] = {
        {270, Kind::Pickaxe, 2.0}, {274, Kind::Pickaxe, 4.0},  {257, Kind::Pickaxe, 6.0},
        {278, Kind::Pickaxe, 8.0}, {285, Kind::Pickaxe, 12.0}, {269, Kind::Shovel, 2.0},
        {273, Kind::Shovel, 4.0},  {256, Kind::Shovel, 6.0},   {277, Kind::Shovel, 8.0},
        {284, Kind::Shovel, 12.0}, {271, Kind::Axe, 2.0},      {275, Kind::Axe, 4.0},
        {258, Kind::Axe, 6.0},     {279, Kind::Axe, 8.0},      {286, Kind::Axe, 12.0},
        {290, Kind::Hoe, 2.0},     {291, Kind::Hoe, 4.0},      {292, Kind::Hoe, 6.0},
        {293, Kind::Hoe, 8.0},     {294, Kind::Hoe, 12.0},     {268, Kind::Sword, 1.0},
        {272, Kind::Sword, 1.0},   {267, Kind::Sword, 1.0},    {276, Kind::Sword, 1.0},
        {283, Kind::Sword, 1.0},   {359, Kind::Shears, 1.0},
    };
    for (const Row& r : kRows)
        if (r.id == item) return {r.kind, r.speed};
    return {};
}

Group group_of(std::uint16_t id) {
    return id < kIds ? tables().group[id] : Group::None;
}

bool pickaxe_harvests(std::uint16_t id, std::uint16_t item) {
    // The tiers nest: whatever passes iron_up also passes stone_up. The caller has already
    // established that the item is a pickaxe, so the default case below can accept whichever one
    // it is.
    const bool iron_up = item == 257 || item == 278;
    const bool stone_up = item == 274 || iron_up;
    switch (id) {
        case 14:
        case 41:
        case 56:
        case 57:
        case 73:
        case 74:
        case 129:
        case 133:
            return iron_up;
        case 15:
        case 21:
        case 22:
        case 42:
            return stone_up;
        case 49:
            return item == 278;
        default:
            return true;
    }
}

// Applies to pickaxe-group blocks when the held item is not a pickaxe. The ids listed still
// harvest and divide by 30; the rest of the group divides by 100, which makes them over three
// times slower.
bool hand_harvests_stone_group(std::uint16_t id) {
    switch (id) {
        case 27:
        case 28:
        case 29:
        case 33:
        case 34:
        case 66:
        case 77:
        case 79:
        case 97:
        case 157:
        case 174:
            return true;
        default:
            return false;
    }
}

double fatigue_factor(std::uint8_t level) {
    static constexpr double kF[] = {0.3, 0.09, 0.0027, 0.00081};
    // Levels count from 1, so callers must skip this at level 0, which would index before the
    // array. Levels above 4 share the last factor.
    return kF[std::min<std::uint8_t>(level, 4) - 1];
}

std::uint32_t ticks_from_damage(double d) {
    // The tolerance lets damage that misses 1 by rounding alone still count as instant. Infinity,
    // the answer for zero hardness, also leaves here with 0.
    if (d >= 0.999999999999) return 0;
    // Written as a negated comparison so that NaN, like zero or negative damage, ends as a block
    // that never breaks.
    if (!(d > 0.0) || !std::isfinite(d)) return kNeverBreaks;
    // Shaving the quotient before rounding up keeps noise from adding a tick. Damage of 0.04
    // should take 25 ticks, and a quotient a hair above 25 would otherwise become 26.
    const double t = std::ceil((1.0 / d) * 0.999999999999);
    // Checked before the cast, since converting a double that doesn't fit the integer type is
    // undefined.
    if (!(t < 4294967295.0)) return kNeverBreaks;
    return static_cast<std::uint32_t>(t);
}

}  // namespace

double block_hardness(std::uint16_t id) {
    return id < kIds ? tables().hardness[id] : 1.0;
}

// The second field says whether the tool is the right one and the third whether the block
// harvests. They differ: a pickaxe of too low a tier is effective but doesn't harvest, and a sword
// at 1.5 harvests without being effective.
ToolSpeed tool_speed_for_block(std::uint16_t id, std::uint16_t item) {
    const Tool t = tool_of(item);
    switch (group_of(id)) {
        case Group::Pickaxe:
            if (t.kind == Kind::Pickaxe) return {t.speed, true, pickaxe_harvests(id, item)};
            return {1.0, false, hand_harvests_stone_group(id)};
        case Group::Axe:
            if (t.kind == Kind::Axe) return {t.speed, true, true};
            // A sword is quicker than a hand on just these four ids of the group, and it isn't
            // marked effective.
            if (t.kind == Kind::Sword && (id == 86 || id == 91 || id == 103 || id == 127))
                return {1.5, false, true};
            return {1.0, false, true};
        case Group::Shovel:
            if (t.kind == Kind::Shovel) return {t.speed, true, true};
            return {1.0, false, true};
        case Group::Hoe:
            if (t.kind == Kind::Hoe) return {t.speed, true, true};
            return {1.0, false, true};
        case Group::Leaves:
            // Shears are matched first with a fixed 15, while a hoe uses its own speed from
            // tool_of, from 2 up to 12.
            if (t.kind == Kind::Shears) return {15.0, true, true};
            if (t.kind == Kind::Hoe) return {t.speed, true, true};
            if (t.kind == Kind::Sword) return {1.5, false, true};
            return {1.0, false, true};
        case Group::Wool:
            if (t.kind == Kind::Shears) return {5.0, true, true};
            return {1.0, false, true};
        case Group::Vine:
            if (t.kind == Kind::Shears) return {5.0, true, true};
            if (t.kind == Kind::Axe) return {t.speed, true, true};
            if (t.kind == Kind::Sword) return {1.5, false, true};
            return {1.0, false, true};
        case Group::Web:
            // With hardness 4 this gives 15 / 4 / 30 = 0.125 damage, or 8 ticks. A bare hand
            // doesn't harvest and needs 1 / 4 / 100 = 0.0025, or 400 ticks.
            if (t.kind == Kind::Shears || t.kind == Kind::Sword) return {15.0, true, true};
            return {1.0, false, false};
        case Group::None:
            break;
    }
    return {1.0, false, true};
}

double vanilla_break_damage_per_tick(std::uint16_t id, std::optional<std::uint16_t> tool,
                                     std::uint8_t efficiency, std::uint8_t haste,
                                     std::uint8_t fatigue, bool on_ground, bool in_water,
                                     bool aqua_affinity) {
    const double h = block_hardness(id);
    // Zero damage is turned into kNeverBreaks by ticks_from_damage.
    if (h < 0.0) return 0.0;
    if (h == 0.0) return std::numeric_limits<double>::infinity();
    // A missing tool becomes item 0, which has no row in tool_of and so counts as a bare hand.
    const ToolSpeed t = tool_speed_for_block(id, tool.value_or(0));
    double s = t.speed;
    // The bonus is level squared plus one, so level 5 adds 26. It is gated on speed above 1 rather
    // than on the effective field, so a sword at 1.5 gets it here too.
    if (efficiency > 0 && s > 1.0) s += static_cast<double>(efficiency) * efficiency + 1.0;
    if (haste > 0) s *= haste * 0.2 + 1.0;
    if (fatigue > 0) s *= fatigue_factor(fatigue);
    // Water and being off the ground each leave a fifth of the speed, so both together leave a
    // twenty-fifth.
    if (in_water && !aqua_affinity) s *= 0.2;
    if (!on_ground) s *= 0.2;
    // Id 1 with item 278 and efficiency 5 has speed 8 + 26 = 34, and 34 / 1.5 / 30 is about 0.756,
    // so two ticks. Haste 2 lifts the speed to 47.6 and the damage to about 1.058, which is
    // instant.
    return s / h / (t.can_harvest ? 30.0 : 100.0);
}

std::uint32_t expected_break_ticks(std::uint16_t id, std::optional<std::uint16_t> tool,
                                   std::uint8_t efficiency, std::uint8_t haste,
                                   std::uint8_t fatigue, bool on_ground, bool in_water,
                                   bool aqua_affinity) {
    if (block_hardness(id) == 0.0) return 0;
    return ticks_from_damage(vanilla_break_damage_per_tick(id, tool, efficiency, haste, fatigue,
                                                           on_ground, in_water, aqua_affinity));
}

// Effects arrive here as optional amplifiers counted from 0, not as levels counted from 1: no
// value means no effect, and 0 is the first level. The caller also folds water and its enchantment
// into one flag.
bool is_vanilla_instant_break(std::uint16_t id, std::uint16_t item, std::uint8_t efficiency,
                              std::optional<std::uint8_t> haste_amplifier,
                              std::optional<std::uint8_t> fatigue_amplifier, bool on_ground,
                              bool water_penalty) {
    const double h = block_hardness(id);
    if (h < 0.0) return false;
    if (h == 0.0) return true;
    const ToolSpeed t = tool_speed_for_block(id, item);
    double s = t.speed;
    // The bonus depends on the effective field here, so a sword at 1.5 gets none.
    if (efficiency > 0 && t.effective) s = static_cast<double>(efficiency) * efficiency + s + 1.0;
    // The addition is done in int, so amplifier 255 gives 256 and is then held to 255 instead of
    // wrapping to 0.
    if (haste_amplifier) s *= std::min(*haste_amplifier + 1, 255) * 0.2 + 1.0;
    if (fatigue_amplifier) {
        static constexpr double kF[] = {0.3, 0.09, 0.0027};
        // Amplifiers 0 to 2 index the array; from 3 on the factor is the one fatigue_factor gives
        // for level 4 and above.
        s *= *fatigue_amplifier < 3 ? kF[*fatigue_amplifier] : 0.00081;
    }
    if (water_penalty) s *= 0.2;
    if (!on_ground) s *= 0.2;
    return s / (h * (t.can_harvest ? 30.0 : 100.0)) >= 1.0;
}

// Returns kMax for an unbreakable block. With a known tool the time follows from the speed
// formula, without the ground and water penalties; otherwise it comes from a fixed base per id.
std::uint64_t expected_break_time_ms(std::uint16_t id, std::optional<std::uint16_t> tool,
                                     std::uint8_t efficiency, std::uint8_t haste,
                                     std::uint8_t fatigue) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const double h = block_hardness(id);
    if (h < 0.0) return kMax;
    if (h == 0.0) return 0;
    if (tool) {
        const ToolSpeed t = tool_speed_for_block(id, *tool);
        double s = t.speed;
        if (efficiency > 0 && t.effective)
            s = static_cast<double>(efficiency) * efficiency + s + 1.0;
        if (haste > 0) s *= haste * 0.2 + 1.0;
        if (fatigue > 0) s *= fatigue_factor(fatigue);
        const double d = s / (h * (t.can_harvest ? 30.0 : 100.0));
        if (d >= 1.0) return 0;
        const double raw = std::ceil(1.0 / d);
        std::uint64_t ticks = 0;
        // The limit rounds to 2^64 as a double, so a value reaching it can't be cast and is held
        // at the maximum instead.
        if (raw >= 18446744073709551615.0)
            ticks = kMax;
        else if (raw > 0.0)
            ticks = static_cast<std::uint64_t>(raw);
        // The first tick costs no waiting, so 12 ticks make 11 steps of 50 ms, or 550 ms. The
        // multiplication is guarded against overflow in the same way.
        const std::uint64_t steps = ticks > 0 ? ticks - 1 : 0;
        const std::uint64_t ms = steps > kMax / 50 ? kMax : steps * 50;
        const auto three_quarters =
            static_cast<std::uint64_t>(std::floor(static_cast<double>(ms) * 0.75));
        // The smaller allowance wins: 550 ms gives min(412, 500) = 412, while 100 ms gives min(75,
        // 50) = 50. Below 200 ms the flat 50 ms cut is the stronger one, and it stops at 0.
        return std::min(three_quarters, ms >= 50 ? ms - 50 : 0);
    }
    // Base times are in milliseconds, before haste and fatigue. Ids without a base return 0 and so
    // set no minimum time.
    double base = 0.0;
    switch (id) {
        case 1:
        case 4:
        case 5:
        case 17:
        case 43:
        case 44:
        case 45:
        case 47:
        case 48:
        case 53:
        case 54:
        case 58:
        case 64:
        case 67:
        case 84:
        case 85:
        case 96:
        case 98:
        case 107:
        case 108:
        case 109:
        case 112:
        case 113:
        case 114:
        case 118:
        case 125:
        case 126:
        case 128:
        case 134:
        case 135:
        case 136:
        case 139:
        case 146:
        case 154:
        case 156:
        case 162:
        case 163:
        case 164:
        case 168:
            base = 35;
            break;
        case 26:
            base = 60;
            break;
        case 22:
        case 23:
        case 30:
        case 41:
        case 61:
        case 62:
        case 121:
        case 138:
        case 152:
        case 158:
        case 173:
            base = 70;
            break;
        case 42:
        case 52:
        case 57:
        case 71:
        case 101:
        case 116:
        case 133:
        case 145:
        case 167:
            base = 110;
            break;
        case 130:
            base = 600;
            break;
        case 49:
            base = 1200;
            break;
        default:
            if (id >= 180 && id <= 197) {
                base = 35;
                break;
            }
            return 0;
    }
    if (haste > 0) {
        // These five ids have hardness 1.5 and need speed 45 to break at once. Item 285 with
        // efficiency 5 and haste 1 reaches 38 * 1.2 = 45.6, so with the tool unknown no minimum
        // holds. Fatigue would pull that under 45, hence the test.
        if (fatigue == 0 && (id == 1 || id == 67 || id == 98 || id == 109 || id == 168)) return 0;
        base /= haste * 0.2 + 1.0;
    }
    // The factor is below 1, so dividing lengthens the time: a base of 35 at level 2 becomes 35 /
    // 0.09, floored to 388.
    if (fatigue > 0) base /= fatigue_factor(fatigue);
    const double f = std::floor(base);
    if (!(f > 0.0)) return 0;
    if (f >= 18446744073709551615.0) return kMax;
    return static_cast<std::uint64_t>(f);
}

std::uint32_t compute_expected_break_ticks(std::uint16_t id, std::uint16_t tool_known,
                                           std::uint16_t tool, std::uint8_t efficiency,
                                           std::uint8_t haste, std::uint8_t fatigue, bool on_ground,
                                           bool in_water, bool aqua_affinity) {
    const double h = block_hardness(id);
    if (h == 0.0) return 0;
    if (h < 0.0) return kNeverBreaks;
    // Works out the ticks for one item under the player's current effects. The bonus is dropped
    // for items that are no faster than a hand on this block.
    auto one = [&](std::uint16_t item, double bonus) {
        const ToolSpeed t = tool_speed_for_block(id, item);
        double s = t.speed;
        if (bonus > 0.0 && t.speed > 1.0) s += bonus;
        if (haste > 0) s *= 1.0 + 0.2 * haste;
        if (fatigue > 0) s *= fatigue_factor(fatigue);
        if (in_water && !aqua_affinity) s *= 0.2;
        if (!on_ground) s *= 0.2;
        return ticks_from_damage(s / h / (t.can_harvest ? 30.0 : 100.0));
    };
    // Just the value 1 means the tool is known. Level 0 must pass no bonus at all, or the added 1
    // would speed up an unenchanted tool.
    if (tool_known == 1)
        return one(tool, efficiency > 0 ? static_cast<double>(efficiency) * efficiency + 1.0 : 0.0);
    std::uint32_t best = one(0, 0.0);
    // With the tool unknown, the fastest plausible one is assumed, at efficiency 5 (26 = 5 * 5 +
    // 1). Both 285 and 278 are tried because speed and tier disagree: on id 49, item 285 needs 132
    // ticks without a harvest, while 278 harvests and needs 45.
    for (const std::uint16_t item : {285, 278, 286, 284, 294, 359}) {
        if (best == 0) break;
        best = std::min(best, one(item, 26.0));
    }
    return best;
}

}  // namespace orvane::anticheat
