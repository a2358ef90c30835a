// Block entities for newer clients: canonical names, the NBT each protocol
// expects, the chunk packet's block-entity list of 110 to 756 and the
// per-position facts the flattened block states need.
#include <algorithm>
#include <unordered_map>

#include "chunk_translator/column.hpp"
#include "chunk_translator/entity_rules.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

struct NameRow {
    std::string_view legacy_id, modern_id, name, id_1_8;
    std::int8_t action;  // -1: none
};
constexpr NameRow kNames[] = {
    {"Bed", "bed", "bed", "Bed", 11},
    {"Banner", "banner", "banner", "Banner", 6},
    {"Skull", "skull", "skull", "Skull", 4},
    {"Furnace", "furnace", "furnace", "Furnace", -1},
    {"Chest", "chest", "chest", "Chest", -1},
    {"TrappedChest", "trapped_chest", "trapped_chest", "Chest", -1},
    {"EnderChest", "ender_chest", "ender_chest", "EnderChest", -1},
    {"RecordPlayer", "jukebox", "jukebox", "RecordPlayer", -1},
    {"Trap", "dispenser", "dispenser", "Trap", -1},
    {"Dropper", "dropper", "dropper", "Dropper", -1},
    {"Sign", "sign", "sign", "Sign", -1},
    {"MobSpawner", "mob_spawner", "mob_spawner", "MobSpawner", 1},
    {"Piston", "piston", "piston", "Piston", -1},
    {"Cauldron", "brewing_stand", "brewing_stand", "Cauldron", -1},
    {"EnchantTable", "enchanting_table", "enchanting_table", "EnchantTable", -1},
    {"Airportal", "end_portal", "end_portal", "Airportal", -1},
    {"Beacon", "beacon", "beacon", "Beacon", 3},
    {"DLDetector", "daylight_detector", "daylight_detector", "DLDetector", -1},
    {"Hopper", "hopper", "hopper", "Hopper", -1},
    {"Comparator", "comparator", "comparator", "Comparator", -1},
    {"Structure", "structure_block", "structure_block", "Structure", 7},
    {"EndGateway", "end_gateway", "end_gateway", "EndGateway", 8},
    {"Control", "command_block", "command_block", "Control", 2},
    {"ShulkerBox", "shulker_box", "shulker_box", "ShulkerBox", 10},
    {"FlowerPot", "flower_pot", "flower_pot", "FlowerPot", 5},
};

const NameRow* row_of(std::string_view name) {
    for (const auto& r : kNames)
        if (r.name == name) return &r;
    return nullptr;
}

// The canonical name of a candidate block id, for the column scan.
std::optional<std::string_view> candidate_name(std::uint16_t id) {
    switch (id) {
        case 26:
            return "bed";
        case 52:
            return "mob_spawner";
        case 54:
            return "chest";
        case 63:
        case 68:
            return "sign";
        case 116:
            return "enchanting_table";
        case 119:
            return "end_portal";
        case 130:
            return "ender_chest";
        case 138:
            return "beacon";
        case 144:
            return "skull";
        case 146:
            return "trapped_chest";
        case 176:
        case 177:
            return "banner";
        default:
            return std::nullopt;
    }
}

std::string version_id(std::string_view name, std::int32_t protocol) {
    if (protocol < v1_11) {
        const NameRow* r = row_of(name);
        return std::string(r ? r->id_1_8 : "Chest");
    }
    if (protocol < v1_13 && name == "trapped_chest") return "minecraft:chest";
    return "minecraft:" + std::string(name);
}

std::optional<std::int32_t> integer(const NbtValue& v) {
    if (auto* b = v.get_if<std::int8_t>()) return *b;
    if (auto* s = v.get_if<std::int16_t>()) return *s;
    if (auto* i = v.get_if<std::int32_t>()) return *i;
    return std::nullopt;
}

bool in_column(const WireBlockEntity& e, std::int32_t cx, std::int32_t cz) {
    return (e.x >> 4) == cx && (e.z >> 4) == cz && e.y >= INT16_MIN && e.y <= INT16_MAX;
}

}  // namespace

ColumnEntities::ColumnEntities(std::int32_t cx, std::int32_t cz,
                               std::span<const WireBlockEntity> entities)
    : entities_(entities), group_(entities.size(), kNone) {
    for (std::uint32_t i = 0; i < entities.size(); ++i) {
        const auto& e = entities[i];
        if (chunk::in_column(e, cx, cz)) sorted_.push_back({{e.x, e.y, e.z}, i});
    }
    std::sort(sorted_.begin(), sorted_.end());
    for (std::uint32_t k = 0, first = 0; k < sorted_.size(); ++k) {
        if (sorted_[k].first != sorted_[first].first) first = k;
        group_[sorted_[k].second] = first;
    }
    sent_.assign(sorted_.size(), 0);
}

const WireBlockEntity* ColumnEntities::last_at(const BlockKey& key) const {
    auto it = std::upper_bound(sorted_.begin(), sorted_.end(), std::pair{key, UINT32_MAX});
    if (it == sorted_.begin() || (--it)->first != key) return nullptr;
    return &entities_[it->second];
}

void ColumnEntities::mark_sent(const BlockKey& key) {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair{key, std::uint32_t{0}});
    if (it != sorted_.end() && it->first == key)
        sent_[static_cast<std::size_t>(it - sorted_.begin())] = 1;
}

std::optional<NbtEntries> parse_named_nbt_entries(std::span<const std::uint8_t> nbt) {
    if (nbt.size() < 3 || nbt[0] != kTagCompound) return std::nullopt;
    const std::size_t name_len = static_cast<std::size_t>(nbt[1]) << 8 | nbt[2];
    if (3 + name_len > nbt.size()) return std::nullopt;
    PacketReader reader(nbt.subspan(3 + name_len));
    NbtBudget budget{2097152, 32768, 1024};
    auto entries = read_compound_entries_with_budget(reader, 0, budget);
    if (!entries) return std::nullopt;
    return std::move(*entries);
}

std::optional<Bytes> convert_entity(std::string_view name, std::int32_t x, std::int32_t y,
                                    std::int32_t z, std::span<const std::uint8_t> nbt,
                                    std::int32_t protocol) {
    if (name == "bed") {
        if (protocol >= v1_18) return std::nullopt;
        NbtEntries out{{"id", "minecraft:bed"}, {"x", x}, {"y", y}, {"z", z}};
        if (protocol >= v1_12 && protocol <= v1_12_2) {
            std::int32_t colour = 14;
            if (auto in = parse_named_nbt_entries(nbt))
                for (const auto& e : *in) {
                    if (e.name != "color") continue;
                    if (auto* b = e.value.get_if<std::int8_t>()) {
                        colour = *b;
                        break;
                    }
                    if (auto* i = e.value.get_if<std::int32_t>()) {
                        colour = *i;
                        break;
                    }
                }
            out.push_back({"color", colour});
        }
        return encode_named_compound_for_protocol("", out, 47);
    }
    NbtEntries in = parse_named_nbt_entries(nbt).value_or(NbtEntries{});
    if (protocol >= v1_18 && in.empty()) return std::nullopt;
    const std::string id = version_id(name, protocol);
    NbtEntries out;
    out.reserve(in.size() + 4);
    bool seen_id = false, seen_x = false, seen_y = false, seen_z = false;
    KindRules rules(name, protocol);
    for (auto& e : in) {
        if (e.name == "x" || e.name == "y" || e.name == "z") {
            const char c = e.name[0];
            out.push_back({e.name, c == 'x' ? x : c == 'y' ? y : z});
            (c == 'x' ? seen_x : c == 'y' ? seen_y : seen_z) = true;
            continue;
        }
        if (e.name == "id") {
            out.push_back({"id", id});
            seen_id = true;
            continue;
        }
        rules.entry(std::move(e), out);
    }
    rules.complete(out);
    if (protocol <= v1_17_1) {
        if (!seen_id) out.push_back({"id", id});
        if (!seen_x) out.push_back({"x", x});
        if (!seen_y) out.push_back({"y", y});
        if (!seen_z) out.push_back({"z", z});
    }
    if (protocol <= v1_20) return encode_named_compound_for_protocol("", out, 47);
    return encode_network_compound_for_protocol(out, protocol);
}

std::vector<Bytes> collect_legacy_chunk_block_entities(std::int32_t cx, std::int32_t cz,
                                                       const ParsedColumn& column,
                                                       std::span<const WireBlockEntity> entities,
                                                       std::int32_t protocol) {
    std::vector<Bytes> out;
    const bool scan = (protocol >= v1_12 && protocol <= v1_12_2) || protocol >= v1_13;
    const bool flagged = std::any_of(column.begin(), column.end(),
                                     [](const auto& s) { return s && s->has_block_entity_block; });
    if (entities.empty() && (!scan || !flagged)) return out;
    ColumnEntities index(cx, cz, entities);
    if (scan && flagged) {
        for (std::uint32_t s = 0; s < 16; ++s) {
            const auto& slot = column[s];
            if (!slot || !slot->has_block_entity_block || !slot->states) continue;
            for_each_block_entity_block(*slot->states, [&](std::uint32_t g) {
                const std::uint16_t id = (*slot->states)[g] >> 4;
                if (protocol <= v1_12_2 && id != 26) return;
                const auto name = candidate_name(id);
                if (!name) return;
                const BlockKey key{cx * 16 + static_cast<std::int32_t>(g & 15),
                                   static_cast<std::int32_t>(s * 16 + ((g >> 8) & 15)),
                                   cz * 16 + static_cast<std::int32_t>((g >> 4) & 15)};
                std::span<const std::uint8_t> nbt;
                if (const auto* e = index.last_at(key)) nbt = e->nbt;
                if (auto bytes = convert_entity(*name, std::get<0>(key), std::get<1>(key),
                                                std::get<2>(key), nbt, protocol)) {
                    out.push_back(std::move(*bytes));
                    index.mark_sent(key);
                }
            });
        }
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!index.in_column(i) || index.sent(i)) continue;
        const auto& e = entities[i];
        const auto name = canonical_block_entity_name(e.id);
        if (!name) continue;
        if (protocol >= v1_13 && *name == "flower_pot") continue;
        if (protocol < v1_12 && *name == "bed") continue;
        if (auto bytes = convert_entity(*name, e.x, e.y, e.z, e.nbt, protocol)) {
            out.push_back(std::move(*bytes));
            index.mark_sent(i);
        }
    }
    return out;
}

void fill_overrides(std::int32_t cx, std::int32_t cz, std::span<const WireBlockEntity> entities,
                    std::int32_t protocol, ChunkBlockOverrides& overrides) {
    for (const auto& e : entities) {
        if (!in_column(e, cx, cz)) continue;
        const auto name = canonical_block_entity_name(e.id);
        if (!name) continue;
        if (*name != "bed" && *name != "skull" && *name != "banner" && *name != "flower_pot")
            continue;
        const auto entries = parse_named_nbt_entries(e.nbt);
        if (!entries) continue;
        const BlockKey key{e.x, e.y, e.z};
        if (*name == "bed") {
            std::optional<std::int32_t> colour;
            for (const auto& en : *entries)
                if (en.name == "color")
                    if (auto v = integer(en.value)) colour = v;
            if (colour)
                overrides.bed_colors[key] = static_cast<std::uint8_t>(std::clamp(*colour, 0, 15));
        } else if (*name == "skull") {
            std::optional<std::int32_t> rot, type;
            for (const auto& en : *entries) {
                if (en.name == "Rot")
                    if (auto v = integer(en.value)) rot = v;
                if (en.name == "SkullType")
                    if (auto v = integer(en.value)) type = v;
            }
            if (type)
                overrides.skulls[key] = {static_cast<std::uint8_t>(std::clamp(*type, 0, 5)),
                                         static_cast<std::uint8_t>(rot.value_or(0) & 15)};
        } else if (*name == "banner") {
            std::optional<std::int32_t> base;
            for (const auto& en : *entries)
                if (en.name == "Base") base = integer(en.value);
            if (base)
                overrides.banner_colors[key] =
                    static_cast<std::uint8_t>(15 - std::clamp(*base, 0, 15));
        } else {
            std::optional<std::string> item;
            std::int32_t data = 0;
            for (const auto& en : *entries) {
                if (en.name == "Item") {
                    if (auto* s = en.value.get_if<std::string>())
                        item = *s;
                    else if (auto v = integer(en.value); v && *v > 0)
                        item = std::to_string(*v);
                }
                if (en.name == "Data")
                    if (auto v = integer(en.value)) data = *v;
            }
            if (item)
                if (auto state = potted_block_state_id(protocol, *item, data))
                    overrides.flower_pots[key] = *state;
        }
    }
}

std::optional<std::string_view> candidate_block_entity_name(std::uint16_t id) {
    return candidate_name(id);
}

}  // namespace orvane::protocol::multiversion::chunk

namespace orvane::protocol::multiversion {

std::optional<std::string_view> canonical_block_entity_name(std::string_view id) {
    if (id.size() >= 10 && id.starts_with("minecraft:")) id.remove_prefix(10);
    if (id.size() < 3 || id.size() > 17) return std::nullopt;
    for (const auto& r : chunk::kNames)
        if (r.legacy_id == id || r.modern_id == id) return r.name;
    return std::nullopt;
}

std::optional<std::uint8_t> block_entity_name_to_1_8_action(std::string_view name) {
    const auto* r = chunk::row_of(name);
    if (!r || r->action < 0) return std::nullopt;
    return static_cast<std::uint8_t>(r->action);
}

std::optional<Bytes> convert_block_entity_nbt_for_version(std::string_view name, std::int32_t x,
                                                          std::int32_t y, std::int32_t z,
                                                          std::span<const std::uint8_t> nbt,
                                                          std::int32_t protocol) {
    return chunk::convert_entity(name, x, y, z, nbt, protocol);
}

}  // namespace orvane::protocol::multiversion
