// Skull owners and spawner entities as each protocol stores them, and the
// helpers they use: sign lines, UUID texts, profile names and entity names.
#include "chunk_translator/column.hpp"
#include "chunk_translator/entity_rules.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

using chunk::legacy_mob_name_for_protocol;
using chunk::parse_uuid_to_int_array;
using chunk::sanitize_profile_name;
using Ints = std::vector<std::int32_t>;

// The converted entries without the generic "id", "x", "y", "z".
NbtEntries converted(std::string_view name, const NbtEntries& in, std::int32_t protocol) {
    // The position 1, 2, 3 is a filler: "x", "y" and "z" are filtered out below, so the expected
    // lists in the tests need not name them. The input is encoded as a named root compound with an
    // empty name, whatever the target protocol.
    const auto bytes = convert_block_entity_nbt_for_version(
        name, 1, 2, 3, encode_named_compound("", in), protocol);
    // A failed conversion is recorded here and an empty list returned. The fatal ASSERT macros do
    // not fit in a function that returns a value, so the callers run on and compare against that
    // empty list.
    EXPECT_TRUE(bytes) << name << " " << protocol;
    if (!bytes) return {};
    std::optional<NbtEntries> all;
    // The root compound has a name in the bytes for v1_20 and below and has none above it. Reading
    // one form as the other would take the name's length for the first entry, or the first entry
    // for a name.
    if (protocol <= v1_20) {
        all = chunk::parse_named_nbt_entries(*bytes);
    } else {
        // The one byte skipped is the root's tag type. The entries follow it directly, as there is
        // no name length to step over.
        PacketReader r(ByteView(*bytes).subspan(1));
        if (auto e = read_compound_entries(r, 0)) all = std::move(*e);
    }
    EXPECT_TRUE(all) << name << " " << protocol;
    NbtEntries out;
    // A failed parse falls back to an empty list, so the loop needs no check of its own. Entries
    // are moved out one by one in their stored order and repeated names are kept, which lets the
    // tests compare order as well as content.
    for (auto& e : all.value_or(NbtEntries{}))
        if (e.name != "id" && e.name != "x" && e.name != "y" && e.name != "z")
            out.push_back(std::move(e));
    return out;
}

// A stored JSON line reads as the JSON reader reads it, whichever way it is read;
// past a JSON error it takes the legacy reading.
TEST(BlockEntityRules, SignLinesReadAsTheJsonReaderReadsThem) {
    for (const std::string_view line :
         {R"({"text":"Orvane"})", R"({"text":""})", R"({"text":"Red team 4 ~!#"})",
          R"({"text":"DizEraz","color":"gold"})", R"({"text":"say \"hi\""})",
          R"({"text":"tab\tline"})", R"({"text":"\u00a7cRed"})", "{\"text\":\"caf\u00e9\"}",
          R"({"text":"broken)", R"({"text":"x"}})", R"({"text":"a"} )", R"( {"text":"b"})",
          R"({"text": "spaced"})", R"({"extra":[{"text":"c"}],"text":""})"}) {
        SCOPED_TRACE(line);
        // Only the JSON attempt sees the trimmed text. The legacy fallback gets the line with its
        // outer spaces, so trimming once for both would change what a plain text line shows.
        const auto json = types::ChatComponent::from_json_str(chunk::trim_unicode_space(line));
        const auto expected = json ? *json : types::ChatComponent::from_legacy_str(line);
        EXPECT_EQ(chunk::parse_sign_line_component(line), expected);
    }
}

// Accepted texts are 32 bare digits or the dashed form in either case, the latter also inside
// braces, after "urn:uuid:" or between spaces, the no-break space included. Anything else gives no
// value rather than a partly filled array.
TEST(BlockEntityRules, UuidTexts) {
    // The 128 bits are cut into four words, highest first, so the dashes do not line up with the
    // words: "2345-6789" is the second and "ABCD-EF01" the third. Words from 0x80000000 up exceed
    // a signed 32-bit integer and need the cast.
    const std::optional<std::array<std::int32_t, 4>> dizeraz{
        {static_cast<std::int32_t>(0x80000001), 0x23456789, static_cast<std::int32_t>(0xABCDEF01),
         0x02030405}};
    const struct {
        std::string_view text;
        std::optional<std::array<std::int32_t, 4>> want;
    } cases[] = {
        {"8000000123456789abcdef0102030405", dizeraz},
        {"80000001-2345-6789-ABCD-EF0102030405", dizeraz},
        {"  80000001-2345-6789-abcd-ef0102030405\t\u00a0", dizeraz},
        {"{80000001-2345-6789-abcd-ef0102030405}", dizeraz},
        {"urn:uuid:80000001-2345-6789-abcd-ef0102030405", dizeraz},
        {"80000001-2345-6789-abcd-ef010203040", std::nullopt},   // 35 characters
        {"80000001-2345-6789-abcd-ef01020304g5", std::nullopt},  // a bad digit
        {"80000001+2345-6789-abcd-ef0102030405", std::nullopt},  // a bad separator
        {"{80000001-2345-6789-abcd-ef0102030405", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_uuid_to_int_array(c.text), c.want) << c.text;
    // The top bit is the sign: 0x80000001 is 2147483649, and less 4294967296 that is -2147483647.
    // The skull tests below write the same word in this form.
    EXPECT_EQ((*dizeraz)[0], -2147483647);
}

TEST(BlockEntityRules, ProfileNames) {
    const struct {
        std::string_view text;
        std::optional<std::string> want;
    } cases[] = {
        {"Orvane1234567890", "Orvane1234567890"},
        {"Orvane DizEraz", "OrvaneDizEraz"},
        {"OrvaneDizErazOrvane1", "OrvaneDizErazOrv"},
        {"   ", std::nullopt},
        {"\u00e9\u00e8\u00ea", std::nullopt},
        {"", std::nullopt},
        {"Orv\u00e9ne", "Orvne"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_profile_name(c.text), c.want) << c.text;
}

// The cases sit on both sides of two boundaries: plain names up to 314 and namespaced ones from
// 315, then the piglin rename at 735. A name may come in with or without its prefix, and one
// without a special rename is only lowercased and prefixed.
TEST(BlockEntityRules, EntityNames) {
    const struct {
        std::string_view name;
        std::int32_t protocol;
        std::string_view want;
    } cases[] = {
        {"Skeleton", 314, "Skeleton"},
        {"minecraft:Skeleton", 110, "Skeleton"},
        {"Skeleton", 315, "minecraft:skeleton"},
        {"PigZombie", 734, "minecraft:zombie_pigman"},
        {"PigZombie", 735, "minecraft:zombified_piglin"},
        {"minecraft:zombie_pigman", 735, "minecraft:zombified_piglin"},
        {"VillagerGolem", 340, "minecraft:iron_golem"},
        {"MinecartCommandBlock", 766, "minecraft:command_block_minecart"},
        {"LavaSlime", 404, "minecraft:magma_cube"},
        {"minecraft:blaze", 757, "minecraft:blaze"},
        {"Orvane_Mob9", 757, "minecraft:orvane_mob9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(legacy_mob_name_for_protocol(c.name, c.protocol), c.want)
            << c.name << " " << c.protocol;
}

TEST(BlockEntityRules, SkullOwners) {
    // The id starts as dashed text, the form that is copied unchanged up to 734 and has to be
    // parsed from 735 on.
    const NbtEntries owner{{"Id", "80000001-2345-6789-abcd-ef0102030405"}, {"Name", "Orvane"}};
    // "Lore" stands for an entry the rules do not know. It has to survive at each protocol, while
    // "SkullType" and "Rot" disappear from 393 on.
    const NbtEntries skull{{"SkullType", std::int8_t{3}},
                           {"Rot", std::int8_t{4}},
                           {"SkullOwner", owner},
                           {"Lore", "DizEraz"}};
    const Ints id{-2147483647, 0x23456789, static_cast<std::int32_t>(0xABCDEF01), 0x02030405};
    const NbtEntries owner_735{{"Id", id}, {"Name", "Orvane"}};
    // The profile differs from the owner in more than its lower-case keys: the name comes before
    // the id. The comparison depends on order, so swapping the two would fail.
    const NbtEntries profile{{"name", "Orvane"}, {"id", id}};
    // Protocols come in pairs around each change of layout: 392 and 393, 734 and 735, 765 and 766.
    // 775 shows that the last layout still holds later.
    const struct {
        std::int32_t protocol;
        NbtEntries want;
    } cases[] = {
        {392, skull},
        {393, {{"SkullOwner", owner}, {"Lore", "DizEraz"}}},
        {734, {{"SkullOwner", owner}, {"Lore", "DizEraz"}}},
        {735, {{"SkullOwner", owner_735}, {"Lore", "DizEraz"}}},
        {765, {{"SkullOwner", owner_735}, {"Lore", "DizEraz"}}},
        {766, {{"profile", profile}, {"Lore", "DizEraz"}}},
        {775, {{"profile", profile}, {"Lore", "DizEraz"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converted("skull", skull, c.protocol), c.want) << c.protocol;

    // From 766: a plain owner name, names outside the limits, and unusable owners.
    const struct {
        // The owner is a general value because text, a number and a compound are all tried. An
        // owner that yields neither a name nor an id leaves no "profile" entry at all, not an
        // empty one.
        NbtValue owner;
        NbtEntries want;
    } owners[] = {
        {"Orvane DizEraz", {{"profile", NbtEntries{{"name", "OrvaneDizEraz"}}}}},
        {"   ", {}},
        {std::int32_t{7}, {}},
        {NbtEntries{{"Name", "Orvane DizEraz"}},
         {{"profile", NbtEntries{{"name", "OrvaneDizEraz"}}}}},
        {NbtEntries{{"Name", "Orvane DizEraz"}, {"Id", id}}, {{"profile", NbtEntries{{"id", id}}}}},
        {NbtEntries{{"Id", Ints{1, 2, 3}}, {"Name", ""}}, {}},
        {NbtEntries{{"Id", "not a uuid"}, {"Id", id}, {"Name", "Orvane"}, {"Name", "DizEraz"}},
         {{"profile", NbtEntries{{"name", "DizEraz"}, {"id", id}}}}},
    };
    // A name that needs cleaning is used only when there is no id: "Orvane DizEraz" becomes
    // "OrvaneDizEraz" alone, but is left out beside a valid id. With repeated keys, the later name
    // wins and the valid id replaces the unreadable one before it.
    for (const auto& o : owners)
        EXPECT_EQ(converted("skull", {{"SkullOwner", o.owner}}, 766), o.want);
    // Up to 765 an owner that is no compound is copied, and a bad id stays text.
    EXPECT_EQ(converted("skull", {{"SkullOwner", "Orvane"}}, 765),
              (NbtEntries{{"SkullOwner", "Orvane"}}));
    // 740 lies in the range where ids become integer arrays, so this text does go through the UUID
    // parser. It is refused there and the entry stays as it was.
    EXPECT_EQ(converted("skull", {{"SkullOwner", NbtEntries{{"Id", "Orvane"}}}}, 740),
              (NbtEntries{{"SkullOwner", NbtEntries{{"Id", "Orvane"}}}}));
}

TEST(BlockEntityRules, SkullProfileProperties) {
    // 20 textures, one value at the limit, one signature past it.
    NbtList textures;
    for (int i = 0; i < 20; ++i)
        textures.emplace_back(NbtEntries{{"Value", "skin" + std::to_string(i)}});
    // Only two of the five survive. A value of 32768 characters drops its whole entry while 32767
    // passes; a signature of 1025 drops only the signature. An entry without a value and a list
    // element that is no compound are skipped. Keys are accepted in either case.
    NbtList edges{NbtEntries{{"Value", std::string(32768, 'v')}},
                  NbtEntries{{"value", "DizEraz"}, {"Signature", std::string(1025, 's')}},
                  NbtEntries{{"Value", std::string(32767, 'v')}, {"signature", "Orvane"}},
                  NbtEntries{{"Signature", "Orvane"}}, std::int32_t{5}};
    const auto profile_of = [](NbtList list) {
        const auto out = converted(
            "skull",
            {{"SkullOwner", NbtEntries{{"Name", "Orvane"},
                                       {"Properties", NbtEntries{{"textures", std::move(list)},
                                                                 {"", NbtList{}}}}}}},
            766);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? NbtEntries{} : *out[0].value.get_if<NbtEntries>();
    };
    const auto many = profile_of(textures);
    // Fatal, because the lines below index the second entry. The two entries are the name and the
    // property list; the owner had no id.
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0], (NbtEntry{"name", "Orvane"}));
    EXPECT_EQ(many[1].value.get_if<NbtList>()->size(), 16u);
    // Index 15 holding "skin15" shows that the first sixteen are kept in order and the last four
    // cut. The key "textures", which grouped the list before, is now repeated as a name inside
    // each property.
    EXPECT_EQ(many[1].value.get_if<NbtList>()->at(15),
              NbtValue(NbtEntries{{"name", "textures"}, {"value", "skin15"}}));
    const auto limits = profile_of(edges);
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(*limits[1].value.get_if<NbtList>(),
              (NbtList{NbtEntries{{"name", "textures"}, {"value", "DizEraz"}},
                       NbtEntries{{"name", "textures"},
                                  {"value", std::string(32767, 'v')},
                                  {"signature", "Orvane"}}}));
}

TEST(BlockEntityRules, SpawnerEntities) {
    const NbtEntries skeleton{{"EntityId", "Skeleton"}, {"Delay", std::int16_t{20}}};
    // This is the nested layout, with the mob under "entity". It is given to 757, which uses that
    // nesting, and to 756, which needs the entity's fields lifted up one level.
    const NbtEntries newer{{"SpawnData", NbtEntries{{"entity", NbtEntries{{"id", "PigZombie"}}},
                                                    {"Weight", std::int32_t{1}}}}};
    // "SpawnData" is rebuilt and put last, so it follows "Delay" even where the input had it
    // first. A numeric "EntityId" names no mob and is dropped without creating one. At 106 nothing
    // is touched, so "EntityId" stays in place.
    const struct {
        NbtEntries in;
        std::int32_t protocol;
        NbtEntries want;
    } cases[] = {
        {skeleton, 106, skeleton},
        {skeleton,
         110,
         {{"Delay", std::int16_t{20}}, {"SpawnData", NbtEntries{{"id", "Skeleton"}}}}},
        {skeleton,
         315,
         {{"Delay", std::int16_t{20}}, {"SpawnData", NbtEntries{{"id", "minecraft:skeleton"}}}}},
        {skeleton,
         757,
         {{"Delay", std::int16_t{20}},
          {"SpawnData", NbtEntries{{"entity", NbtEntries{{"id", "minecraft:skeleton"}}}}}}},
        {{{"EntityId", "PigZombie"}},
         734,
         {{"SpawnData", NbtEntries{{"id", "minecraft:zombie_pigman"}}}}},
        {{{"EntityId", "PigZombie"}},
         735,
         {{"SpawnData", NbtEntries{{"id", "minecraft:zombified_piglin"}}}}},
        // A newer layout keeps its entity and drops the rest of "SpawnData".
        {newer,
         757,
         {{"SpawnData", NbtEntries{{"entity", NbtEntries{{"id", "minecraft:zombified_piglin"}}}}}}},
        {newer, 756, {{"SpawnData", NbtEntries{{"id", "minecraft:zombified_piglin"}}}}},
        // "SpawnData" ids are renamed; the set-aside "EntityId" fills only a missing one.
        {{{"EntityId", "Zombie"},
          {"SpawnData", NbtEntries{{"id", "CaveSpider"}, {"Health", 5.0f}}}},
         340,
         {{"SpawnData", NbtEntries{{"id", "minecraft:cave_spider"}, {"Health", 5.0f}}}}},
        {{{"SpawnData", NbtEntries{{"Health", 5.0f}}}, {"EntityId", "Zombie"}},
         340,
         {{"SpawnData", NbtEntries{{"Health", 5.0f}, {"id", "minecraft:zombie"}}}}},
        {{{"SpawnData", std::int32_t{9}}, {"Delay", std::int16_t{1}}},
         757,
         {{"Delay", std::int16_t{1}}, {"SpawnData", std::int32_t{9}}}},
        {{{"EntityId", std::int32_t{50}}, {"Delay", std::int16_t{1}}},
         340,
         {{"Delay", std::int16_t{1}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converted("mob_spawner", c.in, c.protocol), c.want) << c.protocol;
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
