// Chunks, block changes, particles, explosions and sounds for newer clients.
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/sounds.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
namespace {

TEST(Chunks, AnEmptyColumnIsAnUnload) {
    EXPECT_EQ(only(translate(763, cbp::ChunkData{1, 2, true, 0, {}}), 763, cb::UnloadChunk),
              "0000000100000002");
    EXPECT_EQ(only(translate(764, cbp::ChunkData{1, 2, true, 0, {}}), 764, cb::UnloadChunk),
              "0000000200000001");
    // A column with sections goes out as light, then the column.
    const auto column = translate(477, cbp::ChunkData{1, 2, true, 1, Bytes(12544, 0)});
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(column[0].id, slot_id(477, cb::UpdateLight));
    EXPECT_EQ(column[1].id, slot_id(477, cb::ChunkData));
    const auto natives = translate(47, cbp::ChunkData{1, 2, true, 1, Bytes(4, 0)});
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0].id, 0x21);
}

TEST(Chunks, ClientsWithoutAChunkBlockEntityListGetThemAfterTheColumn) {
    const auto named = [](const NbtEntries& e) { return encode_named_compound("", e); };
    const Bytes skull = named({{"SkullType", std::int8_t{3}}, {"SkullOwner", "Orvane"}});
    const Bytes banner =
        named({{"Base", std::int32_t{1}}, {"Stamp", std::vector<std::int64_t>{7}}});
    const cbp::ChunkDataWithBlockEntities column{
        0,
        0,
        true,
        1,
        Bytes(12288 + 256, 0),
        {{"Sign", named({{"Text1", "{\"text\":\"Orvane\"}"}, {"Text3", "DizEraz"}}), 1, 64, 2},
         {"Sign", named({{"Text1", "  "}, {"Text2", "null"}}), 1, 65, 2},
         {"Sign", named({{"Text1", std::int32_t{5}}}), 1, 66, 2},
         {"Chest", named({{"Items", NbtList{}}}), 2, 64, 2},
         {"Skull", skull, 3, 64, 2},
         {"MobSpawner", Bytes{0x0A, 0x00, 0x00, 0x08}, 4, 64, 2},
         {"Banner", banner, 5, 64, 2},
         {"Note", named({}), 6, 64, 2},
         {"Beacon", {}, 7, 64, 2}}};
    const auto position = [](std::int32_t x) {
        PacketWriter w;
        w.write_position({x, 64, 2});
        return hex(w.bytes());
    };
    // The sign with text, then skull, spawner, banner and beacon; a long array reads
    // from 335 only, and unreadable NBT goes as none.
    const struct {
        std::int32_t protocol;
        std::int32_t chunk_id, block_entity_id, sign_id;
        std::string banner_nbt;
    } cases[] = {
        {47, 0x21, 0x35, 0x33, "00"},
        {107, slot_id(107, cb::ChunkData), slot_id(107, cb::UpdateBlockEntity),
         slot_id(107, cb::UpdateSign), "00"},
        {109, slot_id(109, cb::ChunkData), slot_id(109, cb::UpdateBlockEntity),
         slot_id(109, cb::UpdateSign), "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const auto list = translate(c.protocol, column);
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(list[0].id, c.chunk_id);
        EXPECT_EQ(list[1].id, c.sign_id);
        const std::string sign = hex(list[1].payload);
        EXPECT_EQ(sign.substr(0, 16), position(1));
        EXPECT_NE(sign.find(hex(as_bytes("Orvane"))), std::string::npos);
        EXPECT_NE(sign.find(hex(as_bytes("DizEraz"))), std::string::npos);
        const std::pair<std::int32_t, std::string> rest[] = {
            {3, "04" + hex(skull)}, {4, "0100"}, {5, "06" + c.banner_nbt}, {7, "0300"}};
        for (std::size_t i = 0; i < std::size(rest); ++i) {
            EXPECT_EQ(list[2 + i].id, c.block_entity_id) << i;
            EXPECT_EQ(hex(list[2 + i].payload), position(rest[i].first) + rest[i].second) << i;
        }
    }
    // From 110 they travel inside the column; an empty column is only unloaded.
    EXPECT_EQ(translate(110, column).size(), 1u);
    auto empty = column;
    empty.primary_bit_mask = 0;
    empty.data.clear();
    EXPECT_EQ(translate(47, empty).size(), 1u);
    EXPECT_EQ(translate(109, empty).size(), 1u);
}

TEST(Blocks, ChangesAndRedBeds) {
    const cbp::BlockChange bed{{1, 2, 3}, types::BlockState(26 << 4 | 2)};
    const auto p340 = translate(340, bed);
    ASSERT_EQ(p340.size(), 2u);
    EXPECT_EQ(p340[1].id, slot_id(340, cb::UpdateBlockEntity));
    const std::string nbt = hex(p340[1].payload);
    EXPECT_EQ(nbt.substr(16, 2), "0b");
    EXPECT_NE(nbt.find(hex(as_bytes("color")) + "0000000e"), std::string::npos);
    EXPECT_EQ(translate(341, bed).size(), 1u);
    EXPECT_EQ(translate(334, bed).size(), 1u);
    const auto wool =
        only(translate(765, cbp::BlockChange{{0, 0, 0}, types::BlockState(35 << 4 | 14)}), 765,
             cb::BlockChange);
    PacketWriter w;
    w.write_varint(translate_block_state(35 << 4 | 14, 765));
    EXPECT_EQ(wool.substr(16), hex(w.bytes()));
}

TEST(Blocks, MultipleChangesBySection) {
    const cbp::MultiBlockChange change{
        0,
        0,
        {cbp::BlockChangeRecord{0x11, 50, types::BlockState(1 << 4)},
         cbp::BlockChangeRecord{0x22, 2, types::BlockState(1 << 4)}}};
    const auto p751 = translate(751, change);
    ASSERT_EQ(p751.size(), 2u);
    EXPECT_EQ(hex(p751[0].payload).substr(0, 18),
              "000000000000000000");  // section 0, no suppression
    EXPECT_EQ(hex(p751[1].payload).substr(0, 16), "0000000000000003");
    const auto p763 = translate(763, change);
    ASSERT_EQ(p763.size(), 2u);
    EXPECT_EQ(p763[0].payload.size(), p751[0].payload.size() - 1);
    EXPECT_EQ(translate(750, change).size(), 1u);
    // A 1.12 client is told each bed of a change is red, after the changes.
    const cbp::MultiBlockChange beds{
        2, 3, {cbp::BlockChangeRecord{0x12, 64, types::BlockState(26 << 4)}}};
    const auto p340 = translate(340, beds);
    ASSERT_EQ(p340.size(), 2u);
    PacketWriter pos;
    write_versioned_position(pos, {33, 64, 50}, 340);
    EXPECT_EQ(hex(p340[1].payload).substr(0, 16), hex(pos.bytes()));
}

TEST(Blocks, BlockEntityUpdatesAndSigns) {
    // A skull update without NBT: the type id and an empty compound from 757.
    const auto skull =
        only(translate(765, cbp::UpdateBlockEntity{{0, 0, 0}, 4, {}}), 765, cb::UpdateBlockEntity);
    EXPECT_EQ(skull.substr(skull.size() - 2), "00");
    const auto skull766 =
        only(translate(766, cbp::UpdateBlockEntity{{0, 0, 0}, 4, {}}), 766, cb::UpdateBlockEntity);
    EXPECT_EQ(skull766.substr(skull766.size() - 4), "0a00");
    // Flower pots are block states from 393.
    EXPECT_TRUE(translate(393, cbp::UpdateBlockEntity{{0, 0, 0}, 5, {}}).empty());
    EXPECT_EQ(translate(340, cbp::UpdateBlockEntity{{0, 0, 0}, 5, {}}).size(), 1u);
    const cbp::UpdateSign sign{{0, 0, 0},
                               {types::ChatComponent::text("a"), types::ChatComponent::text("b"),
                                types::ChatComponent::text(""), types::ChatComponent::text("")}};
    EXPECT_EQ(translate(109, sign)[0].id, slot_id(109, cb::UpdateSign));
    // From 110 the sign is a block entity holding its lines.
    const auto sign110 = only(translate(110, sign), 110, cb::UpdateBlockEntity);
    EXPECT_EQ(sign110.substr(16, 2), "09");
    EXPECT_NE(sign110.find(hex(as_bytes("Text1"))), std::string::npos);
    const auto sign763 = only(translate(763, sign), 763, cb::UpdateBlockEntity);
    EXPECT_NE(sign763.find(hex(as_bytes("front_text"))), std::string::npos);
    EXPECT_EQ(translate(47, sign)[0].id, 0x33);
    EXPECT_EQ(hex(translate(393, cbp::BlockAction{{0, 0, 0}, 1, 1, 54})[0].payload).substr(20),
              "8e01");
}

TEST(Particles, ColoursItemsAndBlocks) {
    const cbp::Particle dust{30, false, 0, 0, 0, 0.0F, 0.5F, 1.0F, 1.0F, 0, {}};
    const std::string p767 = only(translate(767, dust), 767, cb::Particle);
    // ... f32 offsets 0, speed, count 1, VarInt id, then red 1.0, green 0.5, blue 1.0, scale 1.0.
    EXPECT_EQ(p767.substr(p767.size() - 32), "3f8000003f0000003f8000003f800000");
    EXPECT_NE(p767.find("0000000000000000000000003f80000000000001"), std::string::npos);
    const std::string p768 = only(translate(768, dust), 768, cb::Particle);
    EXPECT_EQ(p768.substr(p768.size() - 16), "00ff80ff3f800000");
    const cbp::Particle five{30, false, 0, 0, 0, 0.5F, 0.5F, 0.5F, 1.0F, 5, {}};
    const std::string p768b = only(translate(768, five), 768, cb::Particle);
    EXPECT_EQ(p768b.substr(p768b.size() - 16), "00ff00003f800000");
    const cbp::Particle spell{15, false, 0, 0, 0, 1.0F, 0, 0, 1.0F, 0, {}};
    const std::string s765 = only(translate(765, spell), 765, cb::Particle);
    const std::string s766 = only(translate(766, spell), 766, cb::Particle);
    EXPECT_EQ(s766.substr(s766.size() - 8), "ffff0000");
    EXPECT_LT(s765.size(), s766.size() + 2);
    const cbp::Particle crack{36, false, 0, 0, 0, 0, 0, 0, 0, 1, {0}};
    EXPECT_EQ(only(translate(392, crack), 392, cb::Particle)
                  .substr(only(translate(392, crack), 392, cb::Particle).size() - 4),
              "0100");
    const std::string c775 = only(translate(775, crack), 775, cb::Particle);
    EXPECT_EQ(c775.substr(c775.size() - 6), "010000");
    const cbp::Particle negative{-3, false, 0, 0, 0, 0, 0, 0, 0, 1, {}};
    EXPECT_EQ(only(translate(340, negative), 340, cb::Particle).substr(0, 8), "00000000");
}

TEST(Explosions, LayoutsPushesAndDestroyedBlocks) {
    const cbp::Explosion blast{
        0.5F, 64.5F, 0.5F, 1.9F, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {40, 0, 0}}, 0, 0, 0};
    EXPECT_EQ(hex(translate(754, blast)[0].payload).substr(32, 8), "00000004");
    EXPECT_EQ(hex(translate(755, blast)[0].payload).substr(32, 2), "04");
    EXPECT_EQ(translate(761, blast)[0].payload.size() - translate(760, blast)[0].payload.size(),
              12u);
    const auto p768 = translate(768, blast);
    ASSERT_EQ(p768.size(), 3u);
    EXPECT_EQ(p768[1].id, slot_id(768, cb::MultiBlockChange));
    EXPECT_EQ(p768[2].id, slot_id(768, cb::BlockChange));
    const cbp::Explosion none{0, 0, 0, 2.0F, {}, 0, 0, 0};
    EXPECT_EQ(translate(768, none).size(), 1u);
    EXPECT_EQ(translate(767, blast).size(), 1u);
    // The particle follows the radius from 768.
    const std::string small =
        hex(translate(768, cbp::Explosion{0, 0, 0, 1.9F, {}, 0, 0, 0})[0].payload);
    const std::string large = hex(translate(768, none)[0].payload);
    EXPECT_NE(small.substr(50, 2), large.substr(50, 2));
    // The push of the newest clients is a packet of its own, for a known player only.
    auto t = VersionTranslator::with_legacy_pvp(778, false);
    EXPECT_EQ(t.encode_play_clientbound(cbp::Explosion{0, 0, 0, 1, {}, 0, 1, 0})->size(), 1u);
    t.player_entity_id = 4;
    EXPECT_EQ(t.encode_play_clientbound(cbp::Explosion{0, 0, 0, 1, {}, 0, 0, 0})->size(), 1u);
    auto pushed = t.encode_play_clientbound(cbp::Explosion{0, 0, 0, 1, {}, 0, 1, 0});
    ASSERT_EQ(pushed->size(), 2u);
    EXPECT_EQ((*pushed)[1].id, slot_id(778, cb::ExplosionImpulse));
}

TEST(Sounds, NamesCategoriesAndSeeds) {
    EXPECT_EQ(map_1_8_sound_name("note.bd", 392), "minecraft:block.note.basedrum");
    EXPECT_EQ(map_1_8_sound_name("note.bd", 393), "minecraft:block.note_block.basedrum");
    EXPECT_EQ(map_1_8_sound_name("NOTE.BD", 393), "minecraft:note.bd");
    EXPECT_EQ(map_1_8_sound_name("note.bd", 47), "note.bd");
    EXPECT_EQ(sanitize_resource_location("minecraft:entity.pig.ambient"),
              "minecraft:entity.pig.ambient");
    EXPECT_EQ(sanitize_resource_location("my sound:a:b c"), "my_sound:a_b_c");
    EXPECT_EQ(sanitize_resource_location(":x"), "minecraft:x");
    EXPECT_EQ(sanitize_resource_location("ns:"), "ns:unknown");
    EXPECT_EQ(sanitize_resource_location(""), "minecraft:unknown");
    EXPECT_EQ(sound_category_for_1_8("mob.zombie"), 6);
    EXPECT_EQ(sound_category_for_1_8("mob.zombie.say"), 5);
    EXPECT_EQ(sound_category_for_1_8("creeper.primed"), 5);
    EXPECT_EQ(sound_category_for_1_8("records."), 2);
    EXPECT_EQ(sound_category_for_1_8("step"), 0);
    EXPECT_EQ(sound_category_for_1_8("random.orb"), 7);
    EXPECT_EQ(sound_category_for_1_8("random.chestopen"), 4);
    const cbp::SoundEffect orb{"random.orb", 0, 0, 0, 1.0F, 63};
    const std::string p210 = only(translate(210, orb), 210, cb::SoundEffect);
    EXPECT_EQ(p210.substr(p210.size() - 8), "3f800000");
    auto t = VersionTranslator::with_legacy_pvp(759, false);
    auto a = t.encode_play_clientbound(orb);
    auto b = t.encode_play_clientbound(orb);
    EXPECT_NE(hex((*a)[0].payload), hex((*b)[0].payload));
    EXPECT_EQ(only(translate(758, orb), 758, cb::SoundEffect).size() + 16,
              only(translate(759, orb), 759, cb::SoundEffect).size());
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
