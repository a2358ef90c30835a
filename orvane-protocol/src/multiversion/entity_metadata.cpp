// Entity metadata for newer clients: 1.8 indexes and types to each range's
// indexes and type ids, by the kind of entity.
#include <algorithm>

#include "clientbound_detail.hpp"
#include "generated/tables.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace g = generated;
using g::MetaIndex;
using g::MetaType;

namespace {

// Rewrites 1.8 metadata entries as the index, type id and value that a newer client reads, one
// entry at a time into the caller's buffer. The protocol selects a table column, Writer keeps that
// column and encodes the values, and write_entity_metadata_entries decides by index, value type
// and entity kind what to write. One old entry may become several new ones or none. The caller's
// hand_active set carries state between packets, so later updates for the same client need the
// same set.
int range_of(std::int32_t protocol) {
    int r = 0;
    // There is no early exit: the last range starting at or below the protocol wins, which relies
    // on ascending starts. A protocol below all of them stays in range 0.
    for (int i = 0; i < g::kMetadataRanges; ++i)
        if (protocol >= g::kMetadataRangeFirst[i]) r = i;
    return r;
}

// Keeps a reference to the output, so the buffer must outlive it. Value methods write the header
// before the payload, because the type id tells the client how to read what follows.
class Writer {
public:
    Writer(Bytes& out, std::int32_t protocol)
        : out_(out), protocol_(protocol), range_(range_of(protocol)) {}

    int index(MetaIndex i) const { return g::kMetaIndexes[static_cast<int>(i)][range_]; }
    int type(MetaType t) const { return g::kMetaTypeIds[static_cast<int>(t)][range_]; }
    std::int32_t protocol() const { return protocol_; }
    int range() const { return range_; }

    // The index is cut to one byte, so -1 would go out as 0xFF, the byte that ends the list. Check
    // a table index that may be negative before calling.
    void header(int index, MetaType t) {
        out_.push_back(static_cast<std::uint8_t>(index));
        append_varint(out_, type(t));
    }
    void byte(int i, std::int8_t v) {
        header(i, MetaType::Byte);
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void varint(int i, std::int32_t v) {
        header(i, MetaType::Varint);
        append_varint(out_, v);
    }
    void boolean(int i, bool v) {
        header(i, MetaType::Boolean);
        out_.push_back(v ? 1 : 0);
    }
    void f32(int i, float v) {
        header(i, MetaType::Float);
        // Most significant byte first: 1.0f is 0x3F800000 and goes out as 3F 80 00 00.
        const auto u = std::bit_cast<std::uint32_t>(v);
        for (int s = 24; s >= 0; s -= 8) out_.push_back(static_cast<std::uint8_t>(u >> s));
    }
    void rotation(int i, const MetadataRotation& r) {
        header(i, MetaType::Rotation);
        // Three big-endian floats share one header, 12 bytes in the order pitch, yaw, roll.
        for (float f : {r.pitch, r.yaw, r.roll}) {
            const auto u = std::bit_cast<std::uint32_t>(f);
            for (int s = 24; s >= 0; s -= 8) out_.push_back(static_cast<std::uint8_t>(u >> s));
        }
    }
    void custom_name(int i, const std::string& name) {
        // Before 1.13 the name is a plain string, prefixed with its length in bytes. Later clients
        // get a text component built from the legacy string.
        if (protocol_ < v1_13) {
            header(i, MetaType::String);
            append_varint(out_, static_cast<std::int32_t>(name.size()));
            out_.insert(out_.end(), name.begin(), name.end());
            return;
        }
        header(i, MetaType::OptionalText);
        // Optional text starts with a presence byte. An empty name is sent as absent, with no
        // component after the 0.
        if (name.empty()) {
            out_.push_back(0);
            return;
        }
        out_.push_back(1);
        write_text_component(out_, types::ChatComponent::from_legacy_str(name), protocol_);
    }
    void slot(int i, const std::optional<types::ItemStack>& item) {
        header(i, MetaType::Slot);
        encode_slot(out_, item, protocol_);
    }
    // Expects a profession already mapped by villager_profession; the other two numbers are the
    // same for all villagers.
    void villager_data(int i, std::int32_t profession) {
        header(i, MetaType::VillagerData);
        append_varint(out_, 2);
        append_varint(out_, profession);
        append_varint(out_, 1);
    }
    void pose(int i, std::int32_t pose) {
        header(i, MetaType::Pose);
        append_varint(out_, pose);
    }

private:
    Bytes& out_;
    std::int32_t protocol_;
    int range_;
};

// A byte, short or int value sign-extended; none for other types.
std::optional<std::int32_t> integer(const MetadataValue& v) {
    if (const auto* b = std::get_if<std::int8_t>(&v)) return *b;
    if (const auto* s = std::get_if<std::int16_t>(&v)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return std::nullopt;
}

// Maps old professions 0 to 5 by table, so 3 gives 1. Anything outside that range, negatives
// included, gives 0 without touching the table.
std::int32_t villager_profession(std::int32_t p) {
    static constexpr std::int32_t kMap[] = {5, 9, 4, 1, 2, 11};
    return p >= 0 && p <= 5 ? kMap[p] : 0;
}

}  // namespace

// An entry whose value has an unexpected type is mostly dropped without an error, so a bad entry
// doesn't spoil the rest of the packet.
void write_entity_metadata_entries(Bytes& out, std::int32_t entity_id,
                                   const EntityMetadata& metadata, std::int32_t protocol,
                                   SpawnedEntityKind kind,
                                   std::unordered_set<std::int32_t>& hand_active) {
    // Old clients take the entries unchanged, and hand_active is not touched.
    if (protocol < v1_9) {
        metadata.encode(out);
        return;
    }
    Writer w(out, protocol);
    const bool living = is_living(kind);
    const bool mob = is_mob(kind);
    for (const auto& [index, value] : metadata.entries()) {
        const auto* b = std::get_if<std::int8_t>(&value);
        // num accepts a byte, short or int, while b is set for a byte alone. The branches below
        // choose between them by how strict they are about the type.
        const auto num = integer(value);
        switch (index) {
            case 0:
                if (!b) break;
                // Bit 0x10 is removed here and sent as a separate hand state. For a living entity,
                // 0x12 becomes flags 0x02 plus hand state 1.
                w.byte(w.index(MetaIndex::Flags), static_cast<std::int8_t>(*b & ~0x10));
                // Players from 1.14 also need the pose entry, derived from bit 0x02. It is sent on
                // each flags update, so clearing the bit resets the pose to 0.
                if (kind == SpawnedEntityKind::Player && protocol >= v1_14)
                    w.pose(w.index(MetaIndex::Pose), (*b & 0x02) != 0 ? 5 : 0);
                if (living) {
                    if ((*b & 0x10) != 0) {
                        hand_active.insert(entity_id);
                        w.byte(w.index(MetaIndex::HandState), 1);
                    } else if (hand_active.erase(entity_id) > 0) {
                        // erase reports whether the id was in the set, so the 0 is sent once, when
                        // the bit goes off, and not with every later flags update.
                        w.byte(w.index(MetaIndex::HandState), 0);
                    }
                }
                continue;
            case 1:
                // A value that is no integer is replaced by 300 instead of being dropped.
                w.varint(w.index(MetaIndex::Air), num.value_or(300));
                continue;
            case 2:
                if (const auto* s = std::get_if<std::string>(&value))
                    w.custom_name(w.index(MetaIndex::CustomName), *s);
                continue;
            case 3:
                if (b) w.boolean(w.index(MetaIndex::NameVisible), *b != 0);
                continue;
            case 4:
                if (b) w.boolean(w.index(MetaIndex::Silent), *b != 0);
                continue;
            default:
                break;
        }
        // Index 10 means something else for armor stands and players, which are handled further
        // down. For other kinds it is taken as an item, and any other value is discarded.
        if (index == 10 && kind != SpawnedEntityKind::ArmorStand &&
            kind != SpawnedEntityKind::Player) {
            if (const auto* item = std::get_if<std::optional<types::ItemStack>>(&value))
                w.slot(w.index(MetaIndex::Item), *item);
            continue;
        }
        // These four indexes are used up here for living entities, even when the type doesn't
        // match, so no kind-specific branch sees them.
        if (living && index >= 6 && index <= 9) {
            const auto* f = std::get_if<float>(&value);
            if (index == 6 && f) w.f32(w.index(MetaIndex::Health), *f);
            if (index == 7) {
                const auto* i = std::get_if<std::int32_t>(&value);
                // The table can give a negative index for a range, and then the color is not
                // written.
                const int at = w.index(MetaIndex::PotionColor);
                if (i && at >= 0) w.varint(at, *i);
            }
            if (index == 8 && b) w.boolean(w.index(MetaIndex::PotionAmbient), *b != 0);
            if (index == 9 && num) w.varint(w.index(MetaIndex::Arrows), *num);
            continue;
        }
        switch (kind) {
            case SpawnedEntityKind::Player: {
                if (index == 10 && b) w.byte(w.index(MetaIndex::SkinParts), *b);
                if (index == 17)
                    if (const auto* f = std::get_if<float>(&value))
                        w.f32(w.index(MetaIndex::Absorption), *f);
                if (index == 18)
                    if (const auto* i = std::get_if<std::int32_t>(&value))
                        w.varint(w.index(MetaIndex::Score), *i);
                break;
            }
            case SpawnedEntityKind::ArmorStand: {
                if (index == 10 && b) {
                    // From 1.10 on, bit 0x02 is a boolean entry of its own. A value of 0x03
                    // becomes no gravity true and flags 0x01; older clients get the byte whole.
                    if (protocol < v1_10) {
                        w.byte(10, *b);
                    } else {
                        w.boolean(w.index(MetaIndex::NoGravity), (*b & 0x02) != 0);
                        w.byte(w.index(MetaIndex::ArmorStandFlags),
                               static_cast<std::int8_t>(*b & ~0x02));
                    }
                }
                // The six rotations stay consecutive, so one shift per range moves them all.
                if (index >= 11 && index <= 16)
                    if (const auto* r = std::get_if<MetadataRotation>(&value))
                        w.rotation(index + w.index(MetaIndex::ArmorStandRotationShift), *r);
                break;
            }
            default:
                break;
        }
        if (mob && index == 15 && b) {
            // Any nonzero byte is reduced to 1, so no other bits reach the client.
            w.byte(w.index(MetaIndex::MobFlags), *b != 0 ? 1 : 0);
            continue;
        }
        switch (kind) {
            case SpawnedEntityKind::Villager:
            case SpawnedEntityKind::Sheep:
            case SpawnedEntityKind::Ageable:
                // Here a negative age means a baby: -24000 gives true, 0 gives false. The type
                // test ensures num holds a value before it is dereferenced.
                if (index == 12 && (b || std::holds_alternative<std::int32_t>(value)))
                    w.boolean(w.index(MetaIndex::Baby), *num < 0);
                break;
            case SpawnedEntityKind::Zombie:
                // Zombies carry a yes or no byte at this index instead of an age, so the test is
                // for nonzero.
                if (index == 12 && b) w.boolean(w.index(MetaIndex::Baby), *b != 0);
                break;
            default:
                break;
        }
        switch (kind) {
            case SpawnedEntityKind::Villager:
                // The two forms treat unknown professions differently: 7 is clamped to 5 before
                // 1.14, but maps to 0 from 1.14 on.
                if (index == 16 && num) {
                    if (protocol < v1_14)
                        w.varint(w.index(MetaIndex::Villager), std::clamp(*num, 0, 5));
                    else
                        w.villager_data(w.index(MetaIndex::Villager), villager_profession(*num));
                }
                break;
            case SpawnedEntityKind::Creeper:
                if (index == 16 && num) w.varint(w.index(MetaIndex::CreeperFuse), *num);
                if (index == 17 && b) w.boolean(w.index(MetaIndex::CreeperPowered), *b != 0);
                break;
            case SpawnedEntityKind::Slime:
                if (index == 16 && num) w.varint(w.index(MetaIndex::SlimeSize), *num);
                break;
            case SpawnedEntityKind::Sheep:
                if (index == 16 && b) w.byte(w.index(MetaIndex::Sheep), *b);
                break;
            case SpawnedEntityKind::PrimedTnt:
                if (index == 16 && num) w.varint(w.index(MetaIndex::TntFuse), *num);
                break;
            case SpawnedEntityKind::Arrow:
                if (index == 16 && b) w.byte(w.index(MetaIndex::ArrowCritical), *b);
                break;
            default:
                break;
        }
    }
    // Ends the list, and is written even if no entry was translated.
    out.push_back(0xFF);
}

// The body is the entity id as a varint followed by the entries; no packet id is written here.
Bytes encode_entity_metadata_packet(std::int32_t entity_id, const EntityMetadata& metadata,
                                    std::int32_t protocol, SpawnedEntityKind kind,
                                    std::unordered_set<std::int32_t>& hand_active) {
    Bytes out;
    out.reserve(64);
    append_varint(out, entity_id);
    write_entity_metadata_entries(out, entity_id, metadata, protocol, kind, hand_active);
    return out;
}

}  // namespace orvane::protocol::multiversion::detail
