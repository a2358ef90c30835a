// Entities for newer clients: spawning, riders, movement, effects,
// equipment, attributes and metadata.
#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

// The entity id 258 is chosen to need a two-byte varint, 82 02, so tests that cut a payload by hex
// offset have to allow for four digits of id rather than two.
cbp::SpawnPlayer player(std::int16_t held, EntityMetadata metadata = {}) {
    cbp::SpawnPlayer p;
    p.entity_id = 258;
    p.current_item = held;
    p.metadata = std::move(metadata);
    return p;
}

// Packets are counted because one spawn can turn into several. With flags set, 763 and 764 send
// the metadata as a second packet, while 572 sends just one. At 763 a player with no metadata and
// held item 0 needs one packet, and held item 267 adds an equipment packet after the spawn, so the
// client knows the entity before it is equipped.
TEST(Spawning, PlayersPerVersion) {
    const auto flags = EntityMetadata{}.with_entity_flags(0);
    EXPECT_EQ(translate(763, player(0, flags)).size(), 2u);
    const auto p764 = translate(764, player(0, flags));
    ASSERT_EQ(p764.size(), 2u);
    EXPECT_EQ(p764[0].id, slot_id(764, cb::SpawnEntity));
    EXPECT_EQ(translate(572, player(0, flags)).size(), 1u);
    EXPECT_EQ(translate(763, player(0)).size(), 1u);
    const auto sword = translate(763, player(267));
    ASSERT_EQ(sword.size(), 2u);
    EXPECT_EQ(sword[1].id, slot_id(763, cb::EntityEquipment));
}

// The made-up UUID holds 1 for objects or 2 for mobs in its high half and the entity id in its low
// half: 258 is 0x102, hence the trailing 0102. An object and a mob with the same id therefore
// still differ. The cut starts at digit 4 because the id varint takes two bytes, and 32 digits are
// the 16 bytes of the UUID.
TEST(Spawning, ObjectsAndMobsGetMadeUpUuids) {
    cbp::SpawnObject o;
    o.entity_id = 258;
    o.kind = 1;
    EXPECT_EQ(hex(translate(340, o)[0].payload).substr(4, 32), "00000001000000000000000000000102");
    cbp::SpawnMob m;
    m.entity_id = 258;
    m.kind = 90;
    EXPECT_EQ(hex(translate(340, m)[0].payload).substr(4, 32), "00000002000000000000000000000102");
}

TEST(Spawning, FallingBlocksArrowsAndArmorStands) {
    cbp::SpawnObject sand;
    sand.entity_id = 1;
    sand.kind = 70;
    // The 1.8 data keeps the block id in the low 12 bits and the metadata above them, so this is
    // block 1 with metadata 1, or 0x1001. The state lookup below takes id << 4 | metadata instead,
    // which makes the same block 17.
    sand.data = 1 | 1 << 12;
    const std::string p393 = hex(translate(393, sand)[0].payload);
    const std::string p340 = hex(translate(340, sand)[0].payload);
    // The packet ends with four bytes of data and three two-byte velocities, ten bytes or 20 hex
    // digits. Counting from the end gives the data field without depending on the width of the
    // type before it.
    EXPECT_EQ(p340.substr(p340.size() - 20, 8), "00001001");
    EXPECT_EQ(p393.substr(p393.size() - 20, 8),
              fmt::format("{:08x}", translate_block_state(17, 393)));
    // Arrow data goes out one higher, so 5 becomes 6. Two values are left alone: 0 stays 0, and
    // 2147483647 stays put because adding one would overflow a signed 32-bit integer.
    const auto arrow_data = [](std::int32_t data) {
        cbp::SpawnObject a;
        a.kind = 60;
        a.data = data;
        const std::string p = hex(translate(340, a)[0].payload);
        return p.substr(p.size() - 20, 8);
    };
    EXPECT_EQ(arrow_data(5), "00000006");
    EXPECT_EQ(arrow_data(2147483647), "7fffffff");
    EXPECT_EQ(arrow_data(0), "00000000");
    cbp::SpawnMob stand;
    stand.entity_id = 1;
    stand.kind = 30;
    // An armor stand arrives as mob kind 30 but at 393 is spawned with the type id of object 78.
    // The expected bytes are built with a writer because a varint's width depends on its value.
    // Offset 34 skips one byte of entity id and 16 bytes of UUID. At 340 and 210 the type is still
    // 30, or 1e.
    PacketWriter type393;
    type393.write_varint(object_type_to_wire(393, 78));
    EXPECT_EQ(hex(translate(393, stand)[0].payload).substr(34, type393.size() * 2),
              hex(type393.bytes()));
    EXPECT_EQ(hex(translate(340, stand)[0].payload).substr(34, 2), "1e");
    EXPECT_EQ(hex(translate(210, stand)[0].payload).substr(34, 2), "1e");
}

// At 47 the velocity is written only when the data field is not zero. An item with data 0 but a
// velocity therefore gets data 1, followed by 0001 0002 0003. A boat keeps data 0, so its packet
// ends in the four zero bytes and its velocity is not sent.
TEST(Spawning, NativeObjectsRaiseTheirDataToCarryVelocity) {
    cbp::SpawnObject item;
    item.kind = 2;
    item.velocity = cbp::Velocity{1, 2, 3};
    const std::string a = hex(translate(47, item)[0].payload);
    EXPECT_EQ(a.substr(a.size() - 20), "00000001000100020003");
    cbp::SpawnObject boat = item;
    boat.kind = 1;
    const std::string b = hex(translate(47, boat)[0].payload);
    EXPECT_EQ(b.substr(b.size() - 8), "00000000");
}

// At 755 each entity gets a packet of its own, so an empty list sends nothing. At 756 there is one
// packet with a count in front, 03 01 02 03, and an empty list is still sent as a bare count of
// 00.
TEST(Destroy, PerVersion) {
    const cbp::DestroyEntities three{{1, 2, 3}};
    EXPECT_EQ(translate(755, three).size(), 3u);
    EXPECT_EQ(hex(translate(756, three)[0].payload), "03010203");
    EXPECT_TRUE(translate(755, cbp::DestroyEntities{}).empty());
    EXPECT_EQ(hex(translate(756, cbp::DestroyEntities{})[0].payload), "00");
}

// The passenger lists live in the translator, so each step depends on the ones before it and the
// order of the calls matters. A payload is the vehicle, the number of riders, then the riders: 09
// 02 05 06 puts 5 and 6 on vehicle 9.
TEST(Riders, PassengerListsFollowMountsAndDismounts) {
    auto t = VersionTranslator::with_legacy_pvp(107, false);
    const auto sent = [&](cbp::AttachEntity a) {
        std::vector<std::string> out;
        const auto list = t.encode_play_clientbound(a);
        for (const auto& p : *list) out.push_back(hex(p.payload));
        return out;
    };
    EXPECT_EQ(sent({5, 9, false}), std::vector<std::string>{"090105"});
    EXPECT_EQ(sent({6, 9, false}), std::vector<std::string>{"09020506"});
    // Changing vehicles sends two lists, first the old vehicle without the rider and then the new
    // one. Emptying a vehicle sends a count of 00, and dismounting an entity that rides nothing
    // sends no packet.
    EXPECT_EQ(sent({5, 10, false}), (std::vector<std::string>{"090106", "0a0105"}));
    EXPECT_EQ(sent({6, -1, false}), std::vector<std::string>{"0900"});
    EXPECT_TRUE(sent({6, -1, false}).empty());
    EXPECT_EQ(sent({6, 10, false}), std::vector<std::string>{"0a020506"});
    // Mounting the vehicle it already rides moves the rider to the end of the list, so 05 06
    // becomes 06 05.
    EXPECT_EQ(sent({5, 10, false}), std::vector<std::string>{"0a020605"});
    (void)t.encode_play_clientbound(cbp::DestroyEntities{{10}});
    // Rider 6 was still on vehicle 10. Destroying the vehicle forgets its list, so the later
    // dismount must not send a list for an entity the client no longer has.
    EXPECT_TRUE(sent({6, -1, false}).empty());
}

TEST(Movement, RelativeMovesTeleportsAndAnimations) {
    // Deltas are multiplied by 128 and widened to shorts: 1 becomes 0080 and -1 becomes ff80. At
    // 776 the ground flag is the last byte, while at 777 and 778 the three shorts come last, with
    // 778 carrying one more byte before them.
    const cbp::EntityRelMove move{1, 1, -1, 0, true};
    EXPECT_EQ(only(translate(776, move), 776, cb::EntityRelMove),
              "010080ff800000"
              "01");
    EXPECT_EQ(only(translate(777, move), 777, cb::EntityRelMove),
              "010303"
              "0080ff800000");
    EXPECT_EQ(only(translate(778, move), 778, cb::EntityRelMove),
              "01030003"
              "0080ff800000");
    // Angles are 256 steps to a full turn, so 64 is 90 degrees and -32 is -45. At 768 they are
    // floats, 42b40000 and c2340000; at 767 they are the bytes 40 and e0. The e0 near the end of
    // the 768 tail is the low byte of a four-byte integer and has nothing to do with the pitch.
    const cbp::EntityTeleport tp{1, 0, 0, 0, 64, -32, true};
    const std::string p768 = only(translate(768, tp), 768, cb::EntityTeleport);
    EXPECT_EQ(p768.substr(p768.size() - 26), "42b40000c2340000000000e001");
    const std::string p767 = only(translate(767, tp), 767, cb::EntityTeleport);
    EXPECT_EQ(p767.substr(p767.size() - 6), "40e001");
    EXPECT_EQ(only(translate(761, cbp::Animation{1, 1}), 761, cb::EntityAnimation), "0101");
    // The same animation 1 changes packet at 762, where the id is followed by a four-byte zero in
    // place of the animation number.
    EXPECT_EQ(only(translate(762, cbp::Animation{1, 1}), 762, cb::HurtAnimation), "0100000000");
    EXPECT_EQ(only(translate(777, cbp::Animation{1, 0}), 777, cb::ArmSwingEvent), "01000106");
    EXPECT_EQ(only(translate(777, cbp::Animation{1, 3}), 777, cb::ArmSwingEvent), "01010106");
    // Animation 4 keeps the older packet at 777, but its number is rewritten: it goes in as 4 and
    // comes out as 1.
    EXPECT_EQ(only(translate(777, cbp::Animation{1, 4}), 777, cb::EntityAnimation), "0101");
    // From the versions checked here, status 2 gains a second packet at 762, sent after the status
    // itself. Status 3 gains none, and neither does status 2 at 761.
    const auto status = translate(762, cbp::EntityStatus{1, 2});
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[1].id, slot_id(762, cb::HurtAnimation));
    EXPECT_EQ(translate(762, cbp::EntityStatus{1, 3}).size(), 1u);
    EXPECT_EQ(translate(761, cbp::EntityStatus{1, 2}).size(), 1u);
}

TEST(Effects, AmplifiersFlagsAndFactorData) {
    // Effect 1 stays 01 at 340 and 477 but is counted from zero at 765 and 766, giving 00.
    // Amplifier -1 is the single byte ff until 766, where the same value, 255, becomes the varint
    // ff 01. Duration 100 is 64. The final 00 at 765 marks absent factor data, a field 766 no
    // longer has.
    const cbp::EntityEffect e{1, 1, -1, 100, true};
    EXPECT_EQ(only(translate(765, e), 765, cb::EntityEffect),
              "0100ff64"
              "06"
              "00");
    EXPECT_EQ(only(translate(766, e), 766, cb::EntityEffect),
              "0100ff0164"
              "06");
    EXPECT_EQ(only(translate(340, e), 340, cb::EntityEffect),
              "0101ff64"
              "02");
    EXPECT_EQ(only(translate(477, e), 477, cb::EntityEffect),
              "0101ff64"
              "06");
}

TEST(Equipment, SlotsAreRenumbered) {
    // Slot 4 becomes 5 at each version checked. The missing item is a single 00 byte at 734 and
    // 735 but the short -1, ffff, at 340.
    const cbp::EntityEquipment helmet{1, 4, std::nullopt};
    EXPECT_EQ(only(translate(734, helmet), 734, cb::EntityEquipment),
              "0105"
              "00");
    EXPECT_EQ(only(translate(735, helmet), 735, cb::EntityEquipment),
              "0105"
              "00");
    EXPECT_EQ(only(translate(340, helmet), 340, cb::EntityEquipment),
              "0105"
              "ffff");
}

TEST(Attributes, NamesAndIdsPerVersion) {
    // Sends one property and reads back its key, skipping the entity id and the property count,
    // which is a fixed 32-bit integer before 1.17 and a varint from then on. From 1.20.5 the key
    // is a number, returned as text so that one lambda serves all versions. The reader works on
    // bytes owned by the packet list, which has to outlive it.
    const auto key = [](std::int32_t protocol, std::string name) {
        const cbp::EntityProperties p{1, {cbp::EntityProperty{std::move(name), 20.0, {}}}};
        const auto out = translate(protocol, p);
        if (out.empty()) return std::string("none");
        const Bytes& b = out[0].payload;
        PacketReader r(b);
        (void)r.read_varint();
        if (protocol < v1_17)
            (void)r.read_i32();
        else
            (void)r.read_varint();
        if (protocol >= v1_20_5) return std::to_string(*r.read_varint());
        return *r.read_string();
    };
    // Old, new, bare and namespaced spellings must all end as the one key the version expects, so
    // callers need not know which spelling they hold.
    for (const char* k :
         {"generic.maxHealth", "generic.max_health", "max_health", "minecraft:max_health"}) {
        EXPECT_EQ(key(340, k), "generic.maxHealth") << k;
        EXPECT_EQ(key(754, k), "minecraft:generic.max_health") << k;
        EXPECT_EQ(key(766, k), std::to_string(*attribute_name_to_id(766, "max_health"))) << k;
    }
    EXPECT_EQ(key(340, "minecraft:horse.jumpStrength"), "horse.jumpStrength");
    EXPECT_EQ(key(754, "jump_strength"), "minecraft:horse.jump_strength");
    // A name that matches no known spelling is handled by version: 340 sends it untouched, 754
    // lower-cases it and adds the namespace, and 766 has no id to send and drops it. With its only
    // property dropped, no packet goes out at all, whereas a list that was empty from the start is
    // still sent with a count of 0.
    EXPECT_EQ(key(340, "Generic.MaxHealth"), "Generic.MaxHealth");
    EXPECT_EQ(key(754, "Generic.MaxHealth"), "minecraft:generic.maxhealth");
    EXPECT_EQ(key(766, "Generic.MaxHealth"), "none");
    EXPECT_EQ(hex(translate(766, cbp::EntityProperties{1, {}})[0].payload), "0100");
    // At 766 the modifier's UUID is written as its 16 raw bytes. At 767 it is turned into a string
    // id, minecraft:mod_ followed by the 32 hex digits. The checks search the payload, so they do
    // not fix the position.
    const cbp::AttributeModifier m{*common::Uuid::parse("12345678-9abc-def0-1234-56789abcdef0"),
                                   1.0, 0};
    const cbp::EntityProperties mod{1, {cbp::EntityProperty{"generic.maxHealth", 20.0, {m}}}};
    EXPECT_NE(hex(translate(766, mod)[0].payload).find("123456789abcdef0123456789abcdef0"),
              std::string::npos);
    EXPECT_NE(hex(translate(767, mod)[0].payload)
                  .find(hex(as_bytes("minecraft:mod_123456789abcdef0123456789abcdef0"))),
              std::string::npos);
}

// The set of entities with an active hand is passed in by the caller and changed by the call, so
// successive calls on entity 1 affect each other. The returned hex leaves out the entity id and
// includes the closing ff.
std::string metadata(std::int32_t protocol, SpawnedEntityKind kind, const EntityMetadata& m,
                     std::unordered_set<std::int32_t>& hand) {
    Bytes out;
    detail::write_entity_metadata_entries(out, 1, m, protocol, kind, hand);
    return hex(out);
}

TEST(Metadata, IndexesTypesAndTheHandState) {
    std::unordered_set<std::int32_t> hand;
    EXPECT_EQ(
        metadata(340, SpawnedEntityKind::Other, EntityMetadata{}.with(5, std::int8_t{1}), hand),
        "ff");
    // Both of these entries have no place at 340 for the given kind, so just the terminator is
    // left.
    EXPECT_EQ(
        metadata(340, SpawnedEntityKind::Zombie, EntityMetadata{}.with(11, std::int8_t{1}), hand),
        "ff");
    // Flags 0x12 for a player from 477: flags, pose crouching, hand active.
    EXPECT_EQ(
        metadata(477, SpawnedEntityKind::Player, EntityMetadata{}.with_entity_flags(0x12), hand),
        "000002"
        "061205"
        "070001"
        "ff");
    // Flags 0x12 split in two: 0x02 stays in the flags byte, and 0x10 becomes the separate entry
    // at index 7 and puts the entity in the set.
    EXPECT_TRUE(hand.contains(1));
    EXPECT_EQ(metadata(477, SpawnedEntityKind::Player, EntityMetadata{}.with_entity_flags(0), hand),
              "000000"
              "061200"
              "070000"
              "ff");
    EXPECT_FALSE(hand.contains(1));
    // Clearing the flags a second time writes no entry at index 7. The previous call already took
    // the entity out of the set, so there is no change to report.
    EXPECT_EQ(metadata(477, SpawnedEntityKind::Player, EntityMetadata{}.with_entity_flags(0), hand),
              "000000"
              "061200"
              "ff");
    // An item entity gets neither a pose nor a hand entry. The 0x10 bit is still removed from its
    // flags, and the set is left as it was.
    EXPECT_EQ(
        metadata(477, SpawnedEntityKind::Item, EntityMetadata{}.with_entity_flags(0x12), hand),
        "000002"
        "ff");
    EXPECT_FALSE(hand.contains(1));
    // An empty name is sent as an absent optional text at 393, and as a string of length 0 at 340.
    // Both end in 00, but under different type numbers, 05 and 03.
    EXPECT_EQ(metadata(393, SpawnedEntityKind::Other, EntityMetadata{}.with_custom_name(""), hand),
              "020500ff");
    EXPECT_EQ(metadata(340, SpawnedEntityKind::Other, EntityMetadata{}.with_custom_name(""), hand),
              "020300ff");
    EXPECT_EQ(
        metadata(766, SpawnedEntityKind::Zombie, EntityMetadata{}.with(7, std::int32_t{5}), hand),
        "ff");
    EXPECT_EQ(
        metadata(765, SpawnedEntityKind::Zombie, EntityMetadata{}.with(7, std::int32_t{5}), hand),
        "0a0105ff");
    // Value 6 comes out as 5 at 340. At 477 the single number is replaced by three, here 2, 0 and
    // 1, under type 0x10.
    EXPECT_EQ(metadata(340, SpawnedEntityKind::Villager, EntityMetadata{}.with(16, std::int32_t{6}),
                       hand),
              "0d0105ff");
    EXPECT_EQ(metadata(477, SpawnedEntityKind::Villager, EntityMetadata{}.with(16, std::int32_t{6}),
                       hand),
              "1010020001ff");
    // The float at index 1 is not converted: the entry goes out as the integer 300, whose varint
    // is ac 02.
    EXPECT_EQ(metadata(340, SpawnedEntityKind::Other, EntityMetadata{}.with(1, 1.5F), hand),
              "0101ac02ff");
    // Bit 0x02 of the armor stand's 0x1F moves to a boolean of its own at index 5, and the
    // remaining 0x1D is written at index 11.
    EXPECT_EQ(metadata(210, SpawnedEntityKind::ArmorStand,
                       EntityMetadata{}.with(10, std::int8_t{0x1F}), hand),
              "050601"
              "0b001d"
              "ff");
    EXPECT_EQ(
        metadata(775, SpawnedEntityKind::Sheep, EntityMetadata{}.with(16, std::int8_t{14}), hand),
        "12000eff");
}

TEST(Metadata, NativeTntLosesIndex16) {
    // The spawn has to go through the same translator first, because that is how entity 3 becomes
    // known as kind 50. Entity 4 was never spawned, so the same metadata keeps index 16 for it.
    auto t = VersionTranslator::with_legacy_pvp(47, false);
    cbp::SpawnObject tnt;
    tnt.entity_id = 3;
    tnt.kind = 50;
    (void)t.encode_play_clientbound(tnt);
    const auto m = EntityMetadata{}.with(16, std::int32_t{80}).with_entity_flags(0);
    auto out = t.encode_play_clientbound(cbp::EntityMetadataPacket{3, m});
    EXPECT_EQ(hex((*out)[0].payload),
              "03"
              "0000"
              "7f");
    // In the 1.8 layout the header byte is type << 5 | index, so an integer at index 16 is 2 << 5
    // | 16, or 0x50. The value 80 is also 0x50, which is why the entry begins and ends with the
    // same byte. 7f closes the list.
    auto other = t.encode_play_clientbound(cbp::EntityMetadataPacket{4, m});
    EXPECT_EQ(hex((*other)[0].payload),
              "04"
              "0000"
              "5000000050"
              "7f");
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
