// Items of 1.9 to 1.12: same ids and NBT as 1.8, except that potions name their
// type in NBT (splash potions have an id of their own), spawn eggs name their
// mob in NBT, and from 1.12 beds carry a colour in the damage.
#include "item_data.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

constexpr std::int16_t kPotion = 373, kSplashPotion = 438, kBed = 355, kSpawnEgg = 383;

// One spawn egg, keyed by its 1.8 damage number. Clients below 1.11 are sent old_name and later
// ones new_name, while the accepted names are those recognised on the way back, without prefix.
struct Mob {
    std::int16_t damage;
    std::string_view old_name, new_name, accepted_a, accepted_b, accepted_c;
};
// Damage 99 goes out as a ghast, and a ghast coming back gives 56, because row 99 accepts only the
// golem names.
constexpr Mob kMobs[] = {
    {50, "Creeper", "minecraft:creeper", "creeper", "Creeper", ""},
    {51, "Skeleton", "minecraft:skeleton", "skeleton", "Skeleton", ""},
    {52, "Spider", "minecraft:spider", "spider", "Spider", ""},
    {54, "Zombie", "minecraft:zombie", "zombie", "Zombie", ""},
    {55, "Slime", "minecraft:slime", "slime", "Slime", ""},
    {56, "Ghast", "minecraft:ghast", "ghast", "Ghast", ""},
    {57, "PigZombie", "minecraft:zombie_pigman", "PigZombie", "zombie_pigman", ""},
    {58, "Enderman", "minecraft:enderman", "enderman", "Enderman", ""},
    {59, "CaveSpider", "minecraft:cave_spider", "CaveSpider", "cave_spider", ""},
    {60, "Silverfish", "minecraft:silverfish", "silverfish", "Silverfish", ""},
    {61, "Blaze", "minecraft:blaze", "blaze", "Blaze", ""},
    {62, "LavaSlime", "minecraft:magma_cube", "LavaSlime", "magma_cube", ""},
    {65, "Bat", "minecraft:bat", "bat", "Bat", ""},
    {66, "Witch", "minecraft:witch", "witch", "Witch", ""},
    {67, "Endermite", "minecraft:endermite", "endermite", "Endermite", ""},
    {68, "Guardian", "minecraft:guardian", "guardian", "Guardian", ""},
    {90, "Pig", "minecraft:pig", "pig", "Pig", ""},
    {91, "Sheep", "minecraft:sheep", "sheep", "Sheep", ""},
    {92, "Cow", "minecraft:cow", "cow", "Cow", ""},
    {93, "Chicken", "minecraft:chicken", "chicken", "Chicken", ""},
    {94, "Squid", "minecraft:squid", "squid", "Squid", ""},
    {95, "Wolf", "minecraft:wolf", "wolf", "Wolf", ""},
    {96, "MushroomCow", "minecraft:mooshroom", "mooshroom", "MushroomCow", ""},
    {97, "SnowMan", "minecraft:snowman", "snowman", "SnowMan", ""},
    {98, "Ozelot", "minecraft:ocelot", "ocelot", "Ozelot", ""},
    // The protocol-47 writer sends the iron golem's egg as the ghast's.
    {99, "Ghast", "minecraft:ghast", "iron_golem", "VillagerGolem", "villager_golem"},
    {100, "EntityHorse", "minecraft:horse", "horse", "EntityHorse", ""},
    {101, "Rabbit", "minecraft:rabbit", "rabbit", "Rabbit", ""},
    {120, "Villager", "minecraft:villager", "villager", "Villager", ""},
};

// For damage 57 this gives PigZombie below 1.11 and minecraft:zombie_pigman from there on. Numbers
// outside the table give no value.
std::optional<std::string_view> mob_name(std::int16_t damage, std::int32_t protocol) {
    for (const auto& m : kMobs)
        if (m.damage == damage) return protocol < v1_11 ? m.old_name : m.new_name;
    return std::nullopt;
}

// Accepts old and new spellings from any client, which is why it takes no protocol. The comparison
// is case-sensitive.
std::optional<std::int16_t> mob_damage(std::string_view name) {
    if (name.size() > 9 && name.starts_with("minecraft:")) name.remove_prefix(10);
    // A name that was nothing but the prefix is empty by now and stands for no mob.
    if (name.empty()) return std::nullopt;
    for (const auto& m : kMobs)
        if (m.accepted_a == name || m.accepted_b == name || m.accepted_c == name) return m.damage;
    return std::nullopt;
}

// Missing and unreadable NBT both come back as an empty list, so callers can append to it without
// telling the cases apart.
NbtEntries root_entries(const std::optional<Bytes>& nbt) {
    if (!nbt) return {};
    return parse_named_root_compound(*nbt).value_or(NbtEntries{});
}

// An empty list becomes absent NBT, not an empty compound, so a stack whose last tag was consumed
// looks like one that never had any.
std::optional<Bytes> store(const NbtEntries& entries) {
    if (entries.empty()) return std::nullopt;
    return encode_named_compound_for_protocol("", entries, 47);
}

bool has_entry(const NbtEntries& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.name == name) return true;
    return false;
}

}  // namespace

// Works on a copy and keeps reading the original, so the order in which id and damage are
// overwritten does not matter.
types::ItemStack legacy_item_for_slot(const types::ItemStack& item, std::int32_t protocol) {
    types::ItemStack out = item;
    if (item.item_id == kPotion) {
        NbtEntries entries = root_entries(item.nbt);
        // A Potion tag already present wins over the damage number.
        if (!has_entry(entries, "Potion")) {
            // An unknown number is sent as water, so the client still finds a type.
            const auto name = potion_legacy_damage_to_name(item.damage);
            entries.push_back(
                {"Potion", "minecraft:" + std::string(name.value_or(std::string_view("water")))});
        }
        out.nbt = store(entries);
        // The splash bit selects the item id: damage 16389 (0x4005) gives 438, and 8197 (0x2005)
        // stays 373. The damage can then be zeroed, as id and tag carry everything.
        out.item_id = (item.damage & 0x4000) ? kSplashPotion : kPotion;
        out.damage = 0;
    } else if (item.item_id == kBed) {
        // From 1.12 the number is a colour, and 0 would show a white bed, so it is sent as 14, the
        // red of older beds. Below 1.12 beds have no colour and get 0.
        out.damage = protocol >= v1_12 ? (item.damage == 0 ? std::int16_t{14} : item.damage)
                                       : std::int16_t{0};
    } else if (item.item_id == kSpawnEgg && item.damage > 0) {
        NbtEntries entries = root_entries(item.nbt);
        // An existing EntityTag is kept whole, even if it holds no id.
        if (!has_entry(entries, "EntityTag"))
            if (auto name = mob_name(item.damage, protocol))
                entries.push_back({"EntityTag", NbtEntries{{"id", std::string(*name)}}});
        // With nothing to store, the bytes copied from the original stay in place.
        if (!entries.empty()) out.nbt = store(entries);
        out.damage = 0;
    }
    return out;
}

// Inverse of legacy_item_for_slot for stacks coming from a client. It takes the stack by value and
// returns it changed, or as it came if the item needs no conversion.
types::ItemStack reverse_slot_1_9_to_1_12(types::ItemStack item, std::int32_t protocol) {
    if (item.item_id == kBed) {
        // Undoes the 0 to 14 step for the versions that have bed colours. Other colours pass
        // unchanged.
        if (item.damage == 14 && protocol >= v1_12 && protocol <= v1_12_2) item.damage = 0;
        return item;
    }
    if (item.item_id == kSpawnEgg) {
        if (!item.nbt) return item;
        auto parsed = parse_named_root_compound(*item.nbt);
        if (!parsed) return item;
        NbtEntries out;
        for (auto& e : *parsed) {
            // An EntityTag that is not a compound counts as an ordinary entry and is copied over.
            auto* tag = e.name == "EntityTag" ? e.value.get_if<NbtEntries>() : nullptr;
            if (!tag) {
                out.push_back(std::move(e));
                continue;
            }
            NbtEntries rebuilt;
            bool taken = false;
            for (auto& t : *tag) {
                const auto* id = t.name == "id" ? t.value.get_if<std::string>() : nullptr;
                // Only the first id with a known mob is moved into the damage. An unknown mob's id
                // stays in the tag, so the information is not lost.
                if (id && !taken)
                    if (auto d = mob_damage(*id)) {
                        item.damage = *d;
                        taken = true;
                        continue;
                    }
                rebuilt.push_back(std::move(t));
            }
            // A tag that held only the id vanishes, giving back a plain egg; one with further
            // fields is kept without the id.
            if (taken && rebuilt.empty()) continue;
            out.push_back({"EntityTag", std::move(rebuilt)});
        }
        item.nbt = store(out);
        return item;
    }
    if (item.item_id != kPotion && item.item_id != kSplashPotion) return item;
    // Must be read before the next statement replaces the id, which is the only sign of a splash
    // potion here.
    const bool splash = item.item_id == kSplashPotion;
    item.item_id = kPotion;
    std::optional<NbtEntries> parsed;
    if (item.nbt) parsed = parse_named_root_compound(*item.nbt);
    if (!parsed) {
        // Without readable NBT the type is unknown, but the splash bit still has to reach the
        // damage because the id no longer shows it.
        if (splash) item.damage = static_cast<std::int16_t>(item.damage | 0x4000);
        return item;
    }
    NbtEntries out;
    bool taken = false;
    for (auto& e : *parsed) {
        const auto* name = e.name == "Potion" ? e.value.get_if<std::string>() : nullptr;
        if (name && !taken)
            if (auto d = potion_name_to_legacy_damage(*name)) {
                // The looked-up number may carry the drinkable bit 0x2000, so that is cleared
                // before the splash bit goes in: 8197 becomes 16389.
                item.damage = splash ? static_cast<std::int16_t>((*d & 0x9FFF) | 0x4000)
                                     : static_cast<std::int16_t>(*d);
                taken = true;
                continue;
            }
        out.push_back(std::move(e));
    }
    // Covers a splash potion whose name was missing or not recognised; an unrecognised Potion tag
    // remains in the NBT.
    if (!taken && splash) item.damage = static_cast<std::int16_t>(item.damage | 0x4000);
    item.nbt = store(out);
    return item;
}

}  // namespace orvane::protocol::multiversion
