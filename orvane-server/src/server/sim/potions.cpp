// Arrow damage and drinkable potion effects.
#include "orvane/server/sim/potions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace orvane::server::combat {

namespace {

// Turns a shot's speed into arrow damage and a potion stack into the list of effects it grants
// when drunk. Neither public function touches a player: callers pass plain values and apply the
// result themselves, as the vitals phase does after a drink. Effects come from the stack's custom
// list if that yields any, otherwise from a table indexed by the damage value. The shared state is
// one random generator per thread, so critical rolls need no lock.
std::mt19937_64& rng() {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    return gen;
}

// Durations are in ticks. A level_two of 0 goes with has_level_two being false, and is then not
// read.
struct PotionKind {
    std::int8_t effect = 0;  // 0: no effect
    bool has_level_two = false;
    std::int32_t normal = 0, extended = 0, level_two = 0;
};

// Indexed by the low four bits of the damage value.
constexpr std::array<PotionKind, 16> kPotionKinds{{
    {},
    {10, true, 900, 2400, 450},   // regeneration
    {1, true, 3600, 9600, 1800},  // speed
    {12, false, 3600, 9600, 0},   // fire resistance
    {19, true, 900, 2400, 450},   // poison
    {6, true, 1, 1, 1},           // instant health
    {16, false, 3600, 9600, 0},   // night vision
    {},
    {18, false, 1800, 4800, 0},   // weakness
    {5, true, 3600, 9600, 1800},  // strength
    {2, false, 1800, 4800, 0},    // slowness
    {8, true, 3600, 9600, 1800},  // jump boost
    {7, true, 1, 1, 1},           // instant damage
    {13, false, 3600, 9600, 0},   // water breathing
    {14, false, 3600, 9600, 0},   // invisibility
    {},
}};

// Accepts either tag width, keeping only the low byte of an int as a signed value: 257 reads as 1
// and 200 as -56.
std::optional<std::int32_t> low_byte_or(const nbt::NbtCompound& c, std::string_view key) {
    if (auto b = c.get_byte(key)) return *b;
    if (auto i = c.get_int(key))
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(*i & 0xFF));
    return std::nullopt;
}

}  // namespace

float compute_arrow_damage(double speed, bool critical, std::uint8_t power,
                           std::optional<std::uint32_t> fixed_bonus) {
    if (!std::isfinite(speed) || speed <= 0.0) return 0.0F;
    // Power 0 adds nothing, while power 5 adds 3.0, so speed 3.0 gives ceil(6.0 + 3.0) = 9.
    const double raw = std::ceil(2.0 * speed + (power > 0 ? 0.5 * power + 0.5 : 0.0));
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined.
    const double clamped = std::clamp(raw, 0.0, 4294967295.0);
    std::uint64_t base = static_cast<std::uint64_t>(clamped);
    if (critical && base != 0) {
        std::uint64_t bonus = 0;
        if (fixed_bonus) {
            bonus = *fixed_bonus;
        } else {
            // Both ends are inclusive: a base of 9 rolls a bonus from 0 to 5.
            std::uniform_int_distribution<std::uint64_t> dist(0, base / 2 + 1);
            bonus = dist(rng());
        }
        base = std::min<std::uint64_t>(base + bonus, 4294967295ull);
    }
    return static_cast<float>(base);
}

std::vector<ItemPotionEffect> potion_effects_from_item(const types::ItemStack& item) {
    std::vector<ItemPotionEffect> out;
    // Bit 0x4000 yields an empty list even when the stack carries custom effects.
    if (item.item_id != 373 || (static_cast<std::uint16_t>(item.damage) & 0x4000) != 0) return out;
    if (item.nbt) {
        if (auto root = item.nbt_compound()) {
            const nbt::NbtTag* tag = root->get("CustomPotionEffects");
            const nbt::NbtList* list = tag != nullptr ? tag->as_list() : nullptr;
            if (list != nullptr) {
                for (const nbt::NbtTag& element : *list) {
                    const nbt::NbtCompound* c = element.as_compound();
                    if (c == nullptr) continue;
                    auto id = low_byte_or(*c, "Id");
                    if (!id) continue;
                    ItemPotionEffect e;
                    e.effect_id = static_cast<std::int8_t>(*id);
                    if (auto a = low_byte_or(*c, "Amplifier"))
                        e.amplifier = static_cast<std::int8_t>(std::max(*a, 0));
                    std::int32_t duration = 0;
                    if (auto d = c->get_int("Duration")) {
                        duration = *d;
                    } else if (auto s = c->get_short("Duration")) {
                        duration = *s;
                    }
                    e.duration = std::max(duration, 0);
                    out.push_back(e);
                }
            }
        }
    }
    // Custom effects replace the table's effect rather than adding to it. A list with no usable
    // entry falls through to the table.
    if (!out.empty()) return out;
    const auto bits = static_cast<std::uint16_t>(item.damage);
    const PotionKind& kind = kPotionKinds[bits & 0x0F];
    if (kind.effect == 0) return out;
    ItemPotionEffect e;
    e.effect_id = kind.effect;
    // Level two wins over extended when both bits are set: 0x61 gives amplifier 1 for 450 ticks.
    // Kinds without a level two ignore bit 0x20, so 0x63 gives the extended 9600.
    if (kind.has_level_two && (bits & 0x20) != 0) {
        e.amplifier = 1;
        e.duration = kind.level_two;
    } else if ((bits & 0x40) != 0) {
        e.duration = kind.extended;
    } else {
        e.duration = kind.normal;
    }
    out.push_back(e);
    return out;
}

}  // namespace orvane::server::combat
