// The join-game registry codec, the dimension types and biomes inside it, and
// the records of its chat and damage types.
#include <thread>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
using namespace config_phase;
namespace {

// The root entries of a codec in either root form.
NbtEntries read_codec(const Bytes& bytes, bool named) {
    PacketReader r(bytes);
    EXPECT_EQ(r.read_u8().value(), kTagCompound);
    if (named) {
        EXPECT_EQ(r.read_u16().value(), 0);
    }
    auto entries = read_compound_entries(r, 0);
    EXPECT_TRUE(entries.has_value());
    EXPECT_EQ(r.remaining(), 0u);
    return entries ? *entries : NbtEntries{};
}

const NbtValue* field(const NbtEntries& e, std::string_view name) {
    for (const auto& x : e)
        if (x.name == name) return &x.value;
    return nullptr;
}

std::vector<std::string> names(const NbtEntries& e) {
    std::vector<std::string> out;
    for (const auto& x : e) out.push_back(x.name);
    return out;
}

// The "element" compounds of one registry, in order.
std::vector<NbtEntries> registry_elements(const NbtEntries& root, std::string_view registry) {
    std::vector<NbtEntries> out;
    const auto* reg = field(root, registry)->get_if<NbtEntries>();
    for (const auto& entry : *field(*reg, "value")->get_if<NbtList>())
        out.push_back(*field(*entry.get_if<NbtEntries>(), "element")->get_if<NbtEntries>());
    return out;
}

std::string entry_name(const NbtEntries& root, std::string_view registry, std::size_t i) {
    const auto* reg = field(root, registry)->get_if<NbtEntries>();
    const auto& entry = (*field(*reg, "value")->get_if<NbtList>())[i];
    return *field(*entry.get_if<NbtEntries>(), "name")->get_if<std::string>();
}

TEST(RegistryCodec, RootEntriesPerProtocol) {
    struct Case {
        std::int32_t protocol;
        std::vector<std::string> roots;
        std::size_t chat_types;
    };
    const std::vector<std::string> two{"minecraft:dimension_type", "minecraft:worldgen/biome"};
    auto three = two;
    three.push_back("minecraft:chat_type");
    auto four = three;
    four.push_back("minecraft:damage_type");
    const Case cases[] = {{736, {"dimension"}, 0}, {751, two, 0},   {758, two, 0},
                          {759, three, 3},         {760, three, 7}, {761, three, 7},
                          {762, four, 7},          {763, four, 7},  {764, four, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        const Bytes bytes = build_legacy_registry_codec_nbt_for_version(c.protocol);
        EXPECT_EQ(hex(bytes).substr(0, 6), c.protocol >= v1_20_2 ? "0a0a00" : "0a0000");
        const NbtEntries root = read_codec(bytes, c.protocol < v1_20_2);
        EXPECT_EQ(names(root), c.roots);
        if (c.chat_types) {
            EXPECT_EQ(registry_elements(root, "minecraft:chat_type").size(), c.chat_types);
        }
        if (c.protocol >= v1_19_4) {
            EXPECT_EQ(registry_elements(root, "minecraft:damage_type").size(), 44u);
        }
    }
    // 736: one list of three dimension types, each named first.
    const NbtEntries old = read_codec(build_legacy_registry_codec_nbt_for_version(736), true);
    const auto& dims = *field(old, "dimension")->get_if<NbtList>();
    ASSERT_EQ(dims.size(), 3u);
    const char* expected[] = {"minecraft:overworld", "minecraft:the_nether", "minecraft:the_end"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& d = *dims[i].get_if<NbtEntries>();
        EXPECT_EQ(d.front().name, "name");
        EXPECT_EQ(*d.front().value.get_if<std::string>(), expected[i]);
    }
}

TEST(RegistryCodec, BiomeNamesAndFieldsFollowTheProtocol) {
    const NbtEntries r756 = read_codec(build_legacy_registry_codec_nbt_for_version(756), true);
    const NbtEntries r757 = read_codec(build_legacy_registry_codec_nbt_for_version(757), true);
    EXPECT_EQ(entry_name(r756, "minecraft:worldgen/biome", 4), "minecraft:mountains");
    EXPECT_EQ(entry_name(r757, "minecraft:worldgen/biome", 4), "minecraft:windswept_hills");
    EXPECT_EQ(entry_name(r756, "minecraft:worldgen/biome", 8), "minecraft:snowy_tundra");
    EXPECT_EQ(entry_name(r757, "minecraft:worldgen/biome", 8), "minecraft:snowy_plains");
    const BiomeTraits& snowy = kBiomeTraits[8];
    EXPECT_EQ(names(legacy_biome_fields_for(756, snowy)),
              (std::vector<std::string>{"precipitation", "category", "depth", "scale",
                                        "temperature", "downfall", "effects"}));
    EXPECT_EQ(names(legacy_biome_fields_for(757, snowy)),
              (std::vector<std::string>{"precipitation", "category", "temperature", "downfall",
                                        "effects"}));
    EXPECT_EQ(names(legacy_biome_fields_for(759, snowy)),
              (std::vector<std::string>{"precipitation", "temperature", "downfall", "effects"}));
    const auto f762 = legacy_biome_fields_for(762, snowy);
    EXPECT_EQ(f762.front().name, "has_precipitation");
    EXPECT_EQ(*f762.front().value.get_if<std::int8_t>(), 1);
    EXPECT_EQ(*legacy_biome_fields_for(762, kBiomeTraits[3]).front().value.get_if<std::int8_t>(),
              0);  // desert
}

TEST(RegistryCodec, DimensionTypesPerProtocol) {
    const auto over = [](std::int32_t p, HeightOverride h = {}) {
        return legacy_dimension_type_fields_with_height(p, 0, h);
    };
    const auto i32 = [](const NbtEntries& e, std::string_view n) {
        const NbtValue* v = field(e, n);
        return v ? std::optional<std::int32_t>(*v->get_if<std::int32_t>()) : std::nullopt;
    };
    EXPECT_EQ(i32(over(754), "min_y"), std::nullopt);
    EXPECT_EQ(i32(over(756), "min_y"), 0);
    EXPECT_EQ(i32(over(756), "height"), 256);
    EXPECT_EQ(i32(over(757), "min_y"), -64);
    EXPECT_EQ(i32(over(757), "height"), 384);
    // The override reaches the overworld from 755 only.
    const HeightOverride h{{320, -32}};
    EXPECT_EQ(i32(over(754, h), "logical_height"), 256);
    EXPECT_EQ(i32(over(755, h), "logical_height"), 320);
    EXPECT_EQ(i32(over(755, h), "min_y"), -32);
    EXPECT_EQ(legacy_dimension_type_fields_with_height(755, -1, {}),
              legacy_dimension_type_fields_with_height(755, -1, h));
    const auto nether = [](std::int32_t p) {
        return legacy_dimension_type_fields_with_height(p, -1, {});
    };
    EXPECT_EQ(*field(nether(757), "infiniburn")->get_if<std::string>(),
              "minecraft:infiniburn_nether");
    EXPECT_EQ(*field(nether(758), "infiniburn")->get_if<std::string>(),
              "#minecraft:infiniburn_nether");
    EXPECT_EQ(field(nether(758), "monster_spawn_light_level"), nullptr);
    EXPECT_EQ(i32(nether(759), "monster_spawn_light_level"), 7);
    EXPECT_EQ(i32(over(759), "monster_spawn_light_level"), 0);
    // The named dimension NBT of join game and respawn: one shared buffer per capped key.
    const auto a = dimension_type_named_nbt_for_version_cached(779, 1);
    EXPECT_EQ(a.get(), dimension_type_named_nbt_for_version_cached(800, 1).get());
    EXPECT_EQ(hex(*a).substr(0, 6), "0a0000");
    EXPECT_EQ(*dimension_type_named_nbt_for_version_cached(736, 0),
              encode_named_compound_for_protocol("", dimension_type_fields_1_16_0(0, false), 47));
}

TEST(RegistryCodec, RecordsAndNameLists) {
    EXPECT_EQ(damage_types_for_protocol(765).size(), 44u);
    EXPECT_EQ(damage_types_for_protocol(766).size(), 45u);
    EXPECT_EQ(damage_types_for_protocol(767).size(), 47u);
    EXPECT_EQ(damage_types_for_protocol(773).size(), 49u);
    EXPECT_EQ(damage_types_for_protocol(775).size(), 50u);
    EXPECT_EQ(damage_types_for_protocol(776).size(), 51u);
    const auto d767 = damage_types_for_protocol(767);
    EXPECT_TRUE(std::is_sorted(d767.begin(), d767.end()));
    EXPECT_EQ(d767[2], "cactus");
    EXPECT_EQ(d767[3], "campfire");
    EXPECT_EQ(d767[4], "cramming");
    EXPECT_EQ(banner_patterns_for_protocol(766).size(), 39u);
    EXPECT_EQ(banner_patterns_for_protocol(766).back(), "mojang");
    EXPECT_EQ(banner_patterns_for_protocol(767).back(), "guster");
    const NbtEntries chat = chat_type_fields_for(kChatTypeDefs[4]);
    const auto& deco = *field(chat, "chat")->get_if<NbtEntries>();
    EXPECT_EQ(*field(deco, "translation_key")->get_if<std::string>(), "chat.type.team.text");
    EXPECT_EQ(field(deco, "parameters")->get_if<NbtList>()->size(), 3u);
}

TEST(RegistryCodec, CacheSharesPerCappedKeyAndBoundsOverrides) {
    EXPECT_EQ(build_legacy_registry_codec_nbt_for_version_cached(779).get(),
              build_legacy_registry_codec_nbt_for_version_cached(790).get());
    EXPECT_NE(*build_legacy_registry_codec_nbt_for_version_cached(763),
              *build_legacy_registry_codec_nbt_for_version_cached(764));
    // The override changes the overworld only, and 754 ignores it though it is its own key.
    const NbtEntries plain = read_codec(build_legacy_registry_codec_nbt_for_version(757), true);
    const NbtEntries tall =
        read_codec(build_legacy_registry_codec_nbt_for_version_and_height(757, 320, -32), true);
    const auto pd = registry_elements(plain, "minecraft:dimension_type");
    const auto td = registry_elements(tall, "minecraft:dimension_type");
    EXPECT_NE(pd[0], td[0]);
    EXPECT_EQ(pd[1], td[1]);
    EXPECT_EQ(pd[2], td[2]);
    EXPECT_EQ(build_legacy_registry_codec_nbt_for_version(754),
              build_legacy_registry_codec_nbt_for_version_and_height(754, 320, -32));
    // Threads missing one key at once all get the stored codec.
    std::vector<std::shared_ptr<const Bytes>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = build_legacy_registry_codec_nbt_cached(761, {}); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
    // Past 256 entries an override is built each time and not stored; a plain key still is.
    for (std::int32_t h = 0; legacy_registry_codec_cache_size() < 256; ++h)
        (void)build_legacy_registry_codec_nbt_cached(760, std::pair{h * 16 + 16, 0});
    const std::size_t full = legacy_registry_codec_cache_size();
    const auto a = build_legacy_registry_codec_nbt_cached(760, std::pair{99999, 0});
    const auto b = build_legacy_registry_codec_nbt_cached(760, std::pair{99999, 0});
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(legacy_registry_codec_cache_size(), full);
    (void)build_legacy_registry_codec_nbt_for_version_cached(740);
    EXPECT_EQ(legacy_registry_codec_cache_size(), full + 1);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
