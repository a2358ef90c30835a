// The registry data of the configuration phase from 766 (which registries,
// entries and data each protocol gets), the dimension types and biomes of that
// phase, its single-entry records, and the client-side decoder of the phase.
#include <bit>

#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
using namespace config_phase;
namespace {

// Builds the packets a server sends after the known-packs answer, decodes them again and compares
// registries, entries and NBT fields for each protocol. catalogue() does the build and decode,
// network_entries() opens the nameless NBT of an entry, and names() and field() look inside it.
// The single-record builders go through the same helpers without any packets. The last test works
// the other way, feeding handmade payloads to the decoder. Pointers returned by find() and field()
// refer into their argument, so that object has to stay alive while they are used.
NbtEntries network_entries(const Bytes& bytes) {
    PacketReader r(bytes);
    EXPECT_EQ(r.read_u8().value(), kTagCompound);
    // Network NBT has no root name, so the entries follow the tag byte directly.
    auto entries = read_compound_entries(r, 0);
    EXPECT_TRUE(entries.has_value());
    // Bytes left over mean the compound ended too early, for example because a root name was read
    // as an entry.
    EXPECT_EQ(r.remaining(), 0u);
    // A failed read has already been recorded above; the empty list lets the caller go on without
    // touching a missing value.
    return entries ? *entries : NbtEntries{};
}

// Keeps the stored order, so comparing the result checks the field order as well as the names.
std::vector<std::string> names(const NbtEntries& e) {
    std::vector<std::string> out;
    for (const auto& x : e) out.push_back(x.name);
    return out;
}

// Returns the first match, or null when the field is absent, which several tests check on purpose.
// With a temporary as argument, the pointer is good only until the end of that statement.
const NbtValue* field(const NbtEntries& e, std::string_view name) {
    for (const auto& x : e)
        if (x.name == name) return &x.value;
    return nullptr;
}

// The post-known-packs packets decoded back: registries in order, then tags and finish.
struct Catalogue {
    std::vector<cbc::RegistryData> registries;
    // Stays false until the last two packets have been checked, so an early return counts as a
    // failure.
    bool tags_then_finish = false;
    // Null when the registry was not sent. A registry sent with no entries is still found, and the
    // tests tell these two cases apart.
    const cbc::RegistryData* find(std::string_view id) const {
        for (const auto& r : registries)
            if (r.registry == id) return &r;
        return nullptr;
    }
};

// The flag stands for the client's answer: true means it already has the core pack, so most entry
// data can be left out. Packets are decoded in sending order, and the registries keep that order.
Catalogue catalogue(std::int32_t protocol, bool core_accepted) {
    Catalogue out;
    const auto packets = build_post_known_packs_config_packets_uncached(protocol, core_accepted);
    EXPECT_TRUE(packets.has_value());
    if (!packets) return out;
    for (std::size_t i = 0; i < packets->size(); ++i) {
        const auto& [id, payload] = (*packets)[i];
        auto decoded = ConfigClientbound::decode(id, payload, protocol);
        EXPECT_TRUE(decoded.has_value())
            << protocol << " packet " << i << ": " << (decoded ? "" : decoded.error().to_string());
        // One bad packet is reported and skipped, so the rest are still checked.
        if (!decoded) continue;
        // Decoding and encoding again gives the same bytes.
        EXPECT_EQ(decoded->encode(protocol), (*packets)[i]) << protocol << " packet " << i;
        // The move comes after the comparison above, because encoding needs the decoded value
        // intact.
        if (auto* data = std::get_if<cbc::RegistryData>(&decoded->value))
            out.registries.push_back(std::move(*data));
    }
    const auto n = packets->size();
    // The size test has to come first, as the indexes n - 2 and n - 1 would wrap round on a
    // shorter list. The last packet is compared byte for byte with an encoded finish packet.
    out.tags_then_finish =
        n >= 2 &&
        std::holds_alternative<cbc::UpdateTags>(
            ConfigClientbound::decode((*packets)[n - 2].first, (*packets)[n - 2].second, protocol)
                ->value) &&
        (*packets)[n - 1] == ConfigClientbound{cbc::FinishConfiguration{}}.encode(protocol);
    return out;
}

TEST(RegistryCatalogue, RegistriesPerProtocol) {
    struct Case {
        std::int32_t protocol;
        std::size_t registries;
        const char* first;
        const char* last;
    };
    // The rows sit on protocols where the set of registries changes, with a few where it must not,
    // such as 769 against 768. Protocol 800 checks that numbers beyond the newest row use the set
    // of 778.
    for (const Case c : {Case{766, 8, "minecraft:dimension_type", "minecraft:wolf_variant"},
                         Case{767, 11, "minecraft:dimension_type", "minecraft:jukebox_song"},
                         Case{768, 12, "minecraft:dimension_type", "minecraft:instrument"},
                         Case{769, 12, "minecraft:dimension_type", "minecraft:instrument"},
                         Case{770, 18, "minecraft:dimension_type", "minecraft:wolf_sound_variant"},
                         Case{773, 18, "minecraft:dimension_type", "minecraft:wolf_sound_variant"},
                         Case{774, 20, "minecraft:timeline", "minecraft:zombie_nautilus_variant"},
                         Case{775, 25, "minecraft:world_clock", "minecraft:chicken_sound_variant"},
                         Case{776, 26, "minecraft:world_clock", "minecraft:sulfur_cube_archetype"},
                         Case{777, 28, "minecraft:world_clock", "minecraft:block_transformer"},
                         Case{778, 31, "minecraft:world_clock", "minecraft:dispense_behavior"},
                         Case{800, 31, "minecraft:world_clock", "minecraft:dispense_behavior"}}) {
        SCOPED_TRACE(c.protocol);
        const auto cat = catalogue(c.protocol, false);
        // Stops this test on a mismatch, before front() and back() are used on a list that may be
        // empty.
        ASSERT_EQ(cat.registries.size(), c.registries);
        EXPECT_EQ(cat.registries.front().registry, c.first);
        EXPECT_EQ(cat.registries.back().registry, c.last);
        EXPECT_TRUE(cat.tags_then_finish);
        // Every entry carries data unless its registry has none to give.
        for (const auto& r : cat.registries) {
            // The codec member is filled only in the older form, where one packet holds all
            // registries at once.
            EXPECT_FALSE(r.codec);
            for (const auto& e : r.entries) EXPECT_TRUE(e.data) << r.registry << " " << e.id;
        }
        const auto* biomes = cat.find("minecraft:worldgen/biome");
        ASSERT_NE(biomes, nullptr);
        ASSERT_EQ(biomes->entries.size(), 15u);
        // Clients number entries by their position in the packet, so the index matters as much as
        // the name.
        EXPECT_EQ(biomes->entries[8].id, "minecraft:snowy_plains");
        EXPECT_EQ(cat.find("minecraft:dimension_type")->entries[1].id, "minecraft:the_nether");
    }
    // 778 and every later protocol send the same bytes.
    EXPECT_EQ(build_post_known_packs_config_packets_uncached(778, false).value(),
              build_post_known_packs_config_packets_uncached(900, false).value());
    // 764 and 765 keep the whole codec, whatever the answer.
    for (const std::int32_t p : {764, 765}) {
        // Passing true here shows that the answer changes nothing for these two protocols: they
        // still get one packet with the full codec.
        const auto cat = catalogue(p, true);
        ASSERT_EQ(cat.registries.size(), 1u);
        EXPECT_TRUE(cat.registries[0].codec);
        EXPECT_EQ(*cat.registries[0].codec, build_legacy_registry_codec_nbt_for_version(p));
    }
}

TEST(RegistryCatalogue, EntriesFollowTheProtocol) {
    // Copies the ids out, so the result may outlive a catalogue that exists only within the
    // calling expression.
    const auto ids = [](const cbc::RegistryData* r) {
        std::vector<std::string> out;
        for (const auto& e : r->entries) out.push_back(e.id);
        return out;
    };
    // A client knowing the core pack gets no data, but the wolf up to 769.
    for (const std::int32_t p : {766, 770}) {
        SCOPED_TRACE(p);
        // The loop runs over a member of the temporary, which keeps the whole temporary alive.
        // Looping over the result of find() on a temporary would not, so the later loops use a
        // named catalogue.
        for (const auto& r : catalogue(p, true).registries)
            for (const auto& e : r.entries)
                EXPECT_EQ(e.data.has_value(), p < v1_21_5 && e.id == "minecraft:pale") << e.id;
    }
    // This is a copy of the entry; a reference would dangle once the catalogue is gone.
    const auto wolf = catalogue(766, true).find("minecraft:wolf_variant")->entries[0];
    EXPECT_EQ(
        names(network_entries(*wolf.data)),
        (std::vector<std::string>{"wild_texture", "tame_texture", "angry_texture", "biomes"}));
    // Registries without entries.
    EXPECT_TRUE(catalogue(776, false).find("minecraft:sulfur_cube_archetype")->entries.empty());
    // An empty registry is still sent, so find() must return it here rather than null.
    EXPECT_TRUE(catalogue(778, false).find("minecraft:block_state_provider")->entries.empty());
    EXPECT_EQ(ids(catalogue(777, false).find("minecraft:block_transformer")),
              (std::vector<std::string>{"minecraft:axe", "minecraft:hoe", "minecraft:shovel"}));
    const auto c778 = catalogue(778, false);
    // Honeycomb takes index 2, which belonged to the shovel at 777, so positions shift between the
    // two protocols.
    EXPECT_EQ(ids(c778.find("minecraft:block_transformer"))[2], "minecraft:honeycomb");
    // The six bytes are an empty list: tag 0x09, element type 0 and a four-byte length of zero.
    for (const auto& e : c778.find("minecraft:block_transformer")->entries)
        EXPECT_EQ(*e.data, (Bytes{0x09, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(c778.find("minecraft:block_sound_set")->entries.size(), 138u);
    // An empty compound is just its tag followed by the end tag, so these entries have data
    // present but no fields.
    for (const auto& e : c778.find("minecraft:block_sound_set")->entries)
        EXPECT_EQ(*e.data, (Bytes{0x0A, 0x00}));
    EXPECT_EQ(c778.find("minecraft:dispense_behavior")->entries.size(), 27u);
    EXPECT_EQ(c778.find("minecraft:decorated_pot_pattern")->entries.size(), 23u);
    EXPECT_EQ(ids(c778.find("minecraft:jukebox_song")).back(), "minecraft:flurry");
    // Trim materials and pattern.
    struct Trim {
        std::int32_t protocol;
        std::size_t materials;
        bool template_item;
    };
    // 769 adds an eleventh material and 770 drops the template item from the pattern, so each row
    // differs from the one before in a single respect.
    for (const Trim t : {Trim{768, 10, true}, Trim{769, 11, true}, Trim{770, 11, false}}) {
        SCOPED_TRACE(t.protocol);
        const auto cat = catalogue(t.protocol, false);
        const auto* trims = cat.find("minecraft:trim_material");
        ASSERT_EQ(trims->entries.size(), t.materials);
        // The resin check applies only to the protocols that have it, and it must come last so
        // that the ten older materials keep their positions.
        if (t.materials == 11) {
            EXPECT_EQ(trims->entries.back().id, "minecraft:resin");
        }
        const auto coast = network_entries(*cat.find("minecraft:trim_pattern")->entries[0].data);
        EXPECT_EQ(field(coast, "template_item") != nullptr, t.template_item);
    }
    // Enchantments, songs and damage types by protocol.
    struct Counts {
        std::int32_t protocol;
        std::size_t enchantments, songs, damage;
    };
    // Each row differs from its neighbour in at least one count: 770 adds two damage types, for
    // instance, and 771 adds one song.
    for (const Counts c :
         {Counts{767, 42, 19, 47}, Counts{770, 42, 19, 49}, Counts{771, 42, 20, 49},
          Counts{773, 42, 21, 49}, Counts{774, 43, 21, 50}, Counts{776, 43, 22, 51},
          Counts{778, 43, 23, 51}}) {
        SCOPED_TRACE(c.protocol);
        const auto cat = catalogue(c.protocol, false);
        EXPECT_EQ(cat.find("minecraft:enchantment")->entries.size(), c.enchantments);
        EXPECT_EQ(cat.find("minecraft:jukebox_song")->entries.size(), c.songs);
        EXPECT_EQ(cat.find("minecraft:damage_type")->entries.size(), c.damage);
    }
    // Lunge is inserted at index 21 and not appended, so at 774 the enchantments after it move up
    // by one.
    EXPECT_EQ(catalogue(774, false).find("minecraft:enchantment")->entries[21].id,
              "minecraft:lunge");
    // The four timelines carry the same bytes.
    const auto timelines = catalogue(775, false).find("minecraft:timeline")->entries;
    ASSERT_EQ(timelines.size(), 4u);
    for (const auto& e : timelines) EXPECT_EQ(e.data, timelines[0].data);
    EXPECT_EQ(*timelines[0].data, timeline_nbt(775));
}

TEST(RegistryCatalogue, DimensionTypesOfTheConfigurationPhase) {
    // Takes the old dimension numbers: 0 for the overworld, -1 for the nether and 1 for the end.
    const auto dim = [](std::int32_t p, std::int8_t d) {
        return network_entries(modern_dimension_type_nbt(p, d));
    };
    EXPECT_EQ(field(dim(770, 0), "cloud_height"), nullptr);
    // The cloud height appears at 771 as the last field, so the earlier fields keep their order.
    EXPECT_EQ(dim(771, 0).back().name, "cloud_height");
    EXPECT_EQ(dim(771, 0).back().value, NbtValue(std::int32_t{192}));
    EXPECT_EQ(dim(773, 1)[2].name, "ambient_light");
    // The end's ambient light is 0.25 at 773 and zero at 772; the index also fixes its place as
    // the third field.
    EXPECT_EQ(dim(773, 1)[2].value, NbtValue(0.25F));
    EXPECT_EQ(dim(772, 1)[2].value, NbtValue(0.0F));
    // The nether never carries the uniform light level; the others do from 766.
    for (const std::int32_t p : {766, 770, 773, 774, 775, 779}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(*field(dim(p, -1), "monster_spawn_light_level"), NbtValue(std::int32_t{7}));
        EXPECT_EQ(*field(dim(p, 0), "monster_spawn_light_level"), uniform_light_level_1_20_5());
        EXPECT_EQ(*field(dim(p, 1), "monster_spawn_light_level"), uniform_light_level_1_20_5());
        // The overworld starts at -64 and is 384 high, so it reaches up to 320.
        EXPECT_EQ(*field(dim(p, 0), "min_y"), NbtValue(std::int32_t{-64}));
        EXPECT_EQ(*field(dim(p, 0), "height"), NbtValue(std::int32_t{384}));
    }
    struct Size {
        std::int32_t protocol;
        std::int8_t dimension;
        std::size_t entries, attributes;
    };
    // From 774 to 775 the nether gains one field and the other two dimensions gain two. The
    // attribute compound grows by one in each, for example from 7 to 8 in the overworld.
    for (const Size s : {Size{774, 0, 15, 7}, Size{774, -1, 15, 2}, Size{774, 1, 15, 2},
                         Size{775, 0, 17, 8}, Size{775, -1, 16, 3}, Size{775, 1, 17, 3}}) {
        SCOPED_TRACE(std::to_string(s.protocol) + " " + std::to_string(s.dimension));
        const auto e = dim(s.protocol, s.dimension);
        EXPECT_EQ(e.size(), s.entries);
        EXPECT_EQ(e[1].name, "attributes");
        EXPECT_EQ(e[1].value.get_if<NbtEntries>()->size(), s.attributes);
        // Checks presence in both directions: the field must exist from v26_1 for all three
        // dimensions and must be absent before, even for the end.
        EXPECT_EQ(field(e, "has_ender_dragon_fight") != nullptr, s.protocol >= v26_1);
    }
    EXPECT_EQ(*field(dim(775, 1), "default_clock"), NbtValue("minecraft:the_end"));
    EXPECT_EQ(*field(dim(775, 1), "has_ender_dragon_fight"), NbtValue(std::int8_t{1}));
    // Copies the nested compound, because the dimension it sits in is a temporary that dies with
    // this statement.
    const auto attrs = *field(dim(774, 0), "attributes")->get_if<NbtEntries>();
    // The bit pattern is the float nearest 192.33. Writing the bits makes the comparison exact and
    // sets it apart from the whole number 192 sent at 771.
    EXPECT_EQ(*field(attrs, "minecraft:visual/cloud_height"),
              NbtValue(std::bit_cast<float>(0x4340547BU)));
    // The parameterised generation: the nether's logical height is capped, fixed time last.
    const auto nether = dimension_type_fields(-1, false, 256, 0);
    EXPECT_EQ(*field(nether, "logical_height"), NbtValue(std::int32_t{128}));
    EXPECT_EQ(nether.back().name, "fixed_time");
    EXPECT_EQ(dimension_type_fields(0, true, 320, -32).back().name,
              "monster_spawn_block_light_limit");
    // The named form puts a two-byte name length after the root tag, here zero. network_entries()
    // would take the first zero as the end of the compound, so these bytes are compared directly.
    const Bytes named = dimension_type_named_nbt(0, true, 384, -64);
    EXPECT_EQ(Bytes(named.begin(), named.begin() + 3), (Bytes{kTagCompound, 0, 0}));
    // The network form, once decoded, must give exactly the fields of the generator, so the two
    // cannot drift apart.
    EXPECT_EQ(network_entries(dimension_type_nbt(1, false, 256, 0)),
              dimension_type_fields(1, false, 256, 0));
}

TEST(RegistryCatalogue, BiomesAndRecords) {
    // The desert is picked by position, so reordering the trait table would make the checks below
    // read another biome.
    const auto& desert = kBiomeTraits[3];
    EXPECT_EQ(
        names(network_entries(modern_biome_nbt_for(773, desert))),
        (std::vector<std::string>{"has_precipitation", "temperature", "downfall", "effects"}));
    const auto b774 = network_entries(modern_biome_nbt_for(774, desert));
    // At 774 "attributes" comes before "effects"; 773 has no such field.
    EXPECT_EQ(names(b774), (std::vector<std::string>{"has_precipitation", "temperature", "downfall",
                                                     "attributes", "effects"}));
    EXPECT_EQ(*field(b774, "has_precipitation"), NbtValue(std::int8_t{0}));
    // The colour is a text value with a leading hash sign here, not an integer.
    EXPECT_EQ(*field(*field(b774, "effects")->get_if<NbtEntries>(), "water_color"),
              NbtValue("#3f76e4"));
    EXPECT_EQ(network_entries(timeline_nbt(774)).size(), 1u);
    // 775 puts the clock after the field that 774 already sends, so only the last name is checked.
    EXPECT_EQ(network_entries(timeline_nbt(775)).back().name, "clock");
    const auto horn = network_entries(instrument_nbt("ponder_goat_horn", 0));
    // The second argument, 0, becomes the number at the end of the sound name, while the
    // instrument name goes into the translation key.
    EXPECT_EQ(*field(horn, "sound_event"), NbtValue("minecraft:item.goat_horn.sound.0"));
    EXPECT_EQ(*field(*field(horn, "description")->get_if<NbtEntries>(), "translate"),
              NbtValue("instrument.minecraft.ponder_goat_horn"));
    const TrimMaterialDef quartz{"quartz", "minecraft:quartz", 0.1F};
    struct Trim {
        std::int32_t protocol;
        std::size_t entries;
        const char* first;
    };
    // The record shrinks from four fields to three and then to two. At 777 the count stays at two
    // but the first field changes its name, which is why both are checked.
    for (const Trim t : {Trim{768, 4, "asset_name"}, Trim{769, 3, "asset_name"},
                         Trim{776, 2, "asset_name"}, Trim{777, 2, "palette_id"}}) {
        const auto e = network_entries(trim_material_nbt(t.protocol, quartz));
        EXPECT_EQ(e.size(), t.entries) << t.protocol;
        EXPECT_EQ(e.front().name, t.first) << t.protocol;
    }
    const auto cold = network_entries(chicken_variant_nbt(774, "cold"));
    // The texture name is not built the same way in the two cases: "cold_chicken" here, but
    // "chicken_warm" for the one below. The cold variant names its model, and at 775 the warm one
    // has a separate baby texture and no model field.
    EXPECT_EQ(cold, (NbtEntries{{"asset_id", "minecraft:entity/chicken/cold_chicken"},
                                {"model", "cold"}}));
    const auto warm = network_entries(chicken_variant_nbt(775, "warm"));
    EXPECT_EQ(warm, (NbtEntries{{"asset_id", "minecraft:entity/chicken/chicken_warm"},
                                {"baby_asset_id", "minecraft:entity/chicken/chicken_warm_baby"}}));
    EXPECT_EQ(network_entries(decorated_pot_pattern_nbt("angler")),
              (NbtEntries{{"asset_id", "minecraft:angler_pottery_pattern"}}));
    // The raw bytes are kept as well as the decoded fields, because the element type of an empty
    // list is checked on the bytes. The search string is tag 09, name length 000f for the 15
    // letters of "supported_items", then five zero bytes: element type 0 and a length of 0.
    const auto ench = minimal_enchantment_nbt("sharpness");
    const auto ench_entries = network_entries(ench);
    EXPECT_EQ(*field(ench_entries, "supported_items"), NbtValue(NbtList{}));
    // An empty list of element type 0.
    EXPECT_NE(hex(ench).find("09000f" +
                             hex(Bytes{'s', 'u', 'p', 'p', 'o', 'r', 't', 'e', 'd', '_', 'i', 't',
                                       'e', 'm', 's'}) +
                             "0000000000"),
              std::string::npos);
    // False gives a root with an empty name, so two zero bytes follow the tag. True leaves the
    // name out, and the tag of the first field, a string, comes straight after.
    const auto named = damage_type_nbt_for_id("arrow", false);
    EXPECT_EQ(Bytes(named.begin(), named.begin() + 3), (Bytes{0x0A, 0x00, 0x00}));
    const auto network = damage_type_nbt_for_id("arrow", true);
    EXPECT_EQ(Bytes(network.begin(), network.begin() + 2), (Bytes{0x0A, kTagString}));
}

// What a client reads of the phase: every fault a clear error, limits at and one past.
TEST(RegistryCatalogue, ClientboundDecodingRefusesBadInput) {
    // A negative number is allowed here, which is how the table below produces a length of -1.
    const auto varint = [](std::int32_t v) {
        Bytes out;
        append_varint(out, v);
        return out;
    };
    const auto str = [&](std::string_view s) {
        // The prefix counts bytes, not characters; the two agree for the plain ASCII names used
        // here.
        Bytes out = varint(static_cast<std::int32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        return out;
    };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Success is reported as "ok", so accepted and refused payloads can share one table.
    const auto error_of = [](std::int32_t id, const Bytes& payload, std::int32_t protocol) {
        auto r = ConfigClientbound::decode(id, payload, protocol);
        return r ? std::string("ok") : r.error().to_string();
    };
    const Bytes dims = str("minecraft:dimension_type");
    struct Case {
        const char* what;
        std::int32_t id;
        Bytes payload;
        std::int32_t protocol;
        // Compared as a whole, so changing the wording of a decoder message means changing this
        // table too.
        std::string error;
    };
    // The limits are inclusive and come in pairs. A count of 16384 passes the limit and then fails
    // because no entries follow, while 16385 is refused for the count itself, before any entry is
    // read. The two errors therefore show which check fired. An entry starts with its name and a
    // flag byte: flag 0 means no data and is accepted, flag 1 must be followed by a valid tag. Id
    // 0x04 takes a four-byte ping at 764, but at 766 it is a keep-alive, for which seven bytes are
    // too few.
    const std::vector<Case> cases{
        {"unknown id",
         0x06,
         {},
         766,
         "invalid frame: unknown ConfigClientbound 0x06 for 1.20.6 (766)"},
        {"known packs below 766",
         0x0E,
         {},
         765,
         "invalid frame: unknown ConfigClientbound 0x0E for 1.20.4 (765)"},
        {"16384 entries", 0x07, cat({dims, varint(16384)}), 766, "unexpected end of packet buffer"},
        {"16385 entries", 0x07, cat({dims, varint(16385)}), 766,
         "invalid frame: RegistryData entry count 16385 exceeds maximum 16384"},
        {"negative entries", 0x07, cat({dims, varint(-1)}), 766, "negative length value -1"},
        {"entry of type 0", 0x07, cat({dims, varint(1), str("minecraft:overworld"), Bytes{1, 0}}),
         766, "invalid NBT data in slot: expected valid nameless NBT root tag (1..=12), got 0x00"},
        {"entry without data", 0x07, cat({dims, varint(1), str("minecraft:overworld"), Bytes{0}}),
         766, "ok"},
        {"128 tag registries", 0x0D, varint(128), 766, "unexpected end of packet buffer"},
        {"129 tag registries", 0x0D, varint(129), 766,
         "invalid frame: UpdateTags registry count 129 exceeds maximum 128"},
        {"4097 tags", 0x0D, cat({varint(1), str("minecraft:block"), varint(4097)}), 766,
         "invalid frame: UpdateTags tag count 4097 exceeds maximum 4096"},
        {"65537 ids", 0x0D,
         cat({varint(1), str("minecraft:block"), varint(1), str("minecraft:climbable"),
              varint(65537)}),
         766, "invalid frame: UpdateTags entry count 65537 exceeds maximum 65536"},
        {"257 known packs", 0x0E, varint(257), 766,
         "invalid frame: known packs count 257 exceeds maximum 256"},
        {"cut keep-alive", 0x04, Bytes(7, 0), 766, "unexpected end of packet buffer"},
        {"whole codec of 765", 0x05, Bytes{0x0A, 0x00}, 765, "ok"},
        {"ping of 764", 0x04, Bytes{0, 0, 0, 1}, 764, "ok"},
    };
    // Each row names itself on failure, and the remaining rows still run.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.id, c.payload, c.protocol), c.error) << c.what;
    // The UpdateTags and known-packs ids move at 777.
    EXPECT_EQ(error_of(0x0E, varint(0), 777), "ok");
    // A single zero count is a valid payload for both packet types, so "ok" alone would not show
    // which one was decoded. The type check does: 0x0E means known packs at 766 and tags at 777,
    // where known packs use 0x0F.
    EXPECT_TRUE(std::holds_alternative<cbc::UpdateTags>(
        ConfigClientbound::decode(0x0E, varint(0), 777)->value));
    EXPECT_TRUE(std::holds_alternative<cbc::SelectKnownPacks>(
        ConfigClientbound::decode(0x0F, varint(0), 777)->value));
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
