// World-entity records: unit conversions, NPC identities and skins, spawn
// packets and their exact bytes, cross-checked against minecraft-protocol.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/protocol/writer.hpp"
#include "orvane/server/entities.hpp"
#include "orvane/server/player.hpp"
#include "orvane/testkit/peers.hpp"
#include "wire_hex.hpp"

namespace orvane::server::entities {
namespace {

using types::EntityId;
using types::Location;

// Pins the numbers that world entities send to clients, from single conversions up to whole
// packets. Angles, positions, velocities and chunk coordinates are tested first, because the
// packet tests reuse those scales: 256 steps to a turn, 32 to a block and 8000 velocity units to
// one. Packet tests build an entry, ask it for its packets and either pick out fields with
// std::get or compare the hex of id and body. The last test sends similar entries through a Node
// decoder, so encoder and expectations cannot merely agree with each other. No test changes state
// that another one reads.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EntityUnits, AngleBytes) {
    struct Case {
        float degrees;
        int want;
    };
    // The byte is floor(degrees * 256 / 360) wrapped to 0..255. For -90 that is -64, wrapped to
    // 192; 359.9 gives 255.9, floored to 255; -0.1 gives -0.07, floored to -1 and wrapped to 255.
    // NaN and both infinities have no angle and must give 0.
    const Case cases[] = {{0, 0},
                          {-90, 192},
                          {360, 0},
                          {90, 64},
                          {359.9F, 255},
                          {-0.1F, 255},
                          {720.5F, 0},
                          {std::nanf(""), 0},
                          {std::numeric_limits<float>::infinity(), 0},
                          {-std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) EXPECT_EQ(angle_byte(c.degrees), c.want) << c.degrees;
}

// Both angle conversions give the byte of the remainder by 256 of the whole
// steps, as fmod gives it, for every angle: near each step and far beyond a
// turn. The move handler's is the packets' own: from about 7e5 degrees on, a
// conversion in doubles gave another byte for a tenth of the angles.
TEST(EntityUnits, AngleBytesAreTheRemainderOfTheWholeSteps) {
    // Reference result, kept apart from the tested function: fmod is exact at any size, so it
    // needs no integer cast that could overflow for huge angles.
    const auto by_fmod = [](auto scaled) -> int {
        using T = decltype(scaled);
        // Also catches finite angles whose scaling overflows: the largest float times 256 becomes
        // infinity, and the expected byte is then 0.
        if (!std::isfinite(scaled)) return 0;
        T r = std::fmod(scaled, T{256});
        // fmod keeps the sign of its first argument, so -64 stays -64 and needs one turn added to
        // become 192.
        if (r < 0) r += T{256};
        if (r > T{255}) r = T{255};
        if (r < 0) r = 0;
        return static_cast<int>(r);
    };
    // Scaling stays in float on purpose, with F suffixes on the constants. Doubles would round
    // differently for large angles and expect other bytes. A non-finite angle goes through
    // unscaled, so by_fmod turns it into 0.
    const auto as_float = [&](float d) {
        return by_fmod(std::isfinite(d) ? std::floor(d * 256.0F / 360.0F) : d);
    };
    // Edge inputs that the step loop below does not reach. 3.0e9 scales to about 2.13e9, just
    // inside a signed 32-bit integer, while 8.4e9 scales to about 5.97e9, past even an unsigned
    // one. The smallest negative float still floors to -1 and so expects 255, not 0.
    std::vector<float> angles = {0.0F,
                                 -0.0F,
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 3.0e9F,
                                 -3.0e9F,
                                 8.4e9F,
                                 -8.4e9F,
                                 737281.375F,
                                 1.0e30F,
                                 -1.0e30F,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::nanf("")};
    // Covers eight full turns in each direction, one byte step at a time.
    for (int step = -2048; step <= 2048; ++step) {
        const float at = static_cast<float>(step) * 360.0F / 256.0F;
        // Takes each step boundary with its nearest float on either side, where the floor can
        // flip: 90 gives 64, but the float just below it gives 63. The two products carry the same
        // pattern out to large angles, up to 2.88e9 degrees.
        angles.insert(angles.end(), {at, std::nextafter(at, -1e9F), std::nextafter(at, 1e9F),
                                     at * 7919.0F, at * 1.0e6F});
    }
    for (const float d : angles) {
        EXPECT_EQ(angle_byte(d), as_float(d)) << d;
    }
}

// Positions are floor(value * 32) held in 32 bits. Flooring matters below zero: -0.01 scales to
// -0.32 and must become -1, where truncation would give 0. Values beyond the range stick at its
// ends instead of wrapping, and NaN becomes 0.
TEST(EntityUnits, FixedPointSaturatesAndFloors) {
    EXPECT_EQ(fixed_point(-0.01), -1);
    EXPECT_EQ(fixed_point(1.5), 48);
    EXPECT_EQ(fixed_point(std::ldexp(1.0, 40)), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(fixed_point(-std::ldexp(1.0, 40)), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(fixed_point(kNaN), 0);
}

// Velocities are scaled by 8000 and clamped to 16 bits: 5.0 would be 40000 and stops at 32767.
// Unlike positions they truncate, so -0.08 becomes 0 and not -1.
TEST(EntityUnits, VelocityClampsToShort) {
    EXPECT_EQ(velocity_to_proto(5.0), 32767);
    EXPECT_EQ(velocity_to_proto(-5.0), -32768);
    EXPECT_EQ(velocity_to_proto(0.1), 800);
    EXPECT_EQ(velocity_to_proto(-0.00001), 0);  // truncated toward zero
    EXPECT_EQ(velocity_to_proto(kNaN), 0);
}

// The floor has to come before the shift by 4. For -16.5 it gives -17, which shifts to chunk -2;
// truncating to -16 first would give -1. Out-of-range coordinates saturate to the 32-bit limit
// before the shift, and NaN counts as block 0.
TEST(EntityUnits, ChunkOfFloorsThenShifts) {
    EXPECT_EQ(chunk_of(-0.01, 15.9), (types::ChunkPos{-1, 0}));
    EXPECT_EQ(chunk_of(16.0, -16.5), (types::ChunkPos{1, -2}));
    EXPECT_EQ(chunk_of(kNaN, 1e300),
              (types::ChunkPos{0, std::numeric_limits<std::int32_t>::max() >> 4}));
}

// Returns a fresh spec on each call, so a test may change its skin without affecting others. Its
// yaw of -90 and pitch of 10 give the bytes 192 and 7 expected below.
types::NpcSpec guide_npc() {
    return types::NpcSpec::create("guide", "§eGuide", "lobby",
                                  Location{10.5, 65, -3.25, -90, 10, true});
}

// The UUID must be repeatable: equal NPC id and entity id give the same one, and a new entity id
// alone changes it. The literal pins the derivation itself, so changing how the UUID is computed
// fails here even if it stays repeatable. The profile name comes from the entity id, not from the
// display name.
TEST(NpcEntry, IdentityFromNpcIdAndEntityId) {
    const auto a = NpcEntry::create(guide_npc(), EntityId(7));
    const auto b = NpcEntry::create(guide_npc(), EntityId(7));
    EXPECT_EQ(a.uuid.to_string(), "4108a4d4-0c4c-3a7a-a901-cd2cc6100306");
    EXPECT_EQ(a.uuid, b.uuid);
    EXPECT_NE(a.uuid, NpcEntry::create(guide_npc(), EntityId(8)).uuid);
    EXPECT_EQ(a.profile_name, "NPC_7");
    EXPECT_EQ(a.yaw_byte, 192);
    EXPECT_EQ(a.pitch_byte, 7);
}

TEST(NpcEntry, SkinProperty) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt value, signature;
        bool has_property;
        Opt want_signature;
    };
    // A missing or blank value drops the whole property, even when a signature is present. A blank
    // signature is dropped by itself and leaves the property unsigned. Blankness is only a test:
    // text that passes it keeps its surrounding spaces.
    const Case cases[] = {
        {std::nullopt, Opt("sig"), false, std::nullopt},
        {Opt("   "), Opt("sig"), false, std::nullopt},
        {Opt(" val "), std::nullopt, true, std::nullopt},
        {Opt(" val "), Opt(" \t"), true, std::nullopt},
        {Opt(" val "), Opt(" sig "), true, Opt(" sig ")},
    };
    for (const auto& c : cases) {
        auto guide = guide_npc();
        guide.skin_value = c.value;
        guide.skin_signature = c.signature;
        const auto npc = NpcEntry::create(guide, EntityId(1));
        // Must be an ASSERT, since the checks below index element 0 and would read past an empty
        // list.
        ASSERT_EQ(npc.properties.size(), c.has_property ? 1U : 0U);
        if (!c.has_property) continue;
        EXPECT_EQ(npc.properties[0].name, "textures");
        EXPECT_EQ(npc.properties[0].value, " val ");  // untrimmed
        EXPECT_EQ(npc.properties[0].signature, c.want_signature);
    }
}

// The order is part of the contract: a 1.8 client looks up the profile of a spawned player in its
// player list, so the list entry has to arrive before the spawn. The head look comes last because
// it refers to the spawned entity.
TEST(NpcEntry, SpawnPacketsInOrder) {
    auto guide = guide_npc();
    guide.skin_value = "skin";
    auto npc = NpcEntry::create(guide, EntityId(7));
    npc.yaw_byte = 3;  // a later look change must not leak into the spawn
    const auto packets = npc.spawn_packets();
    ASSERT_EQ(packets.size(), 3U);
    // std::get throws if the packet at this index is of another type, so these reads check the
    // order too.
    const auto& list = std::get<cb::PlayerListItem>(packets[0]);
    const auto& add = std::get<cb::player_list::AddPlayer>(list.action);
    ASSERT_EQ(add.entries.size(), 1U);
    EXPECT_EQ(add.entries[0].name, "NPC_7");
    EXPECT_EQ(add.entries[0].properties, npc.properties);
    // The list shows the formatted name, while the profile name stays NPC_7. Legacy colour codes
    // are parsed into a chat component first.
    EXPECT_EQ(add.entries[0].display_name, types::ChatComponent::from_legacy_str("§eGuide"));
    const auto& spawn = std::get<cb::SpawnPlayer>(packets[1]);
    // Fixed-point position: 10.5 * 32 = 336, 65 * 32 = 2080 and -3.25 * 32 = -104.
    EXPECT_EQ(spawn.x, 336);
    EXPECT_EQ(spawn.y, 2080);
    EXPECT_EQ(spawn.z, -104);
    // Still the byte of the spec's yaw, -90, and not the 3 set above. The cast is needed because
    // the field is signed and would compare as -64.
    EXPECT_EQ(static_cast<std::uint8_t>(spawn.yaw), 192);
    EXPECT_EQ(spawn.metadata,
              protocol::EntityMetadata{}.with_entity_flags(0).with_health(20).with_skin_parts(127));
    const auto& head = std::get<cb::EntityHeadLook>(packets[2]);
    EXPECT_EQ(head.entity_id, 7);
    // Head and body must start out facing the same way, so the changed yaw_byte must not show here
    // either.
    EXPECT_EQ(head.head_yaw, spawn.yaw);
}

TEST(HologramLine, GoldenSpawnBytes) {
    const HologramLineEntry line{"lobby", "§aHi", Location{1.5, 64.0, -2.25, 33, 12, false},
                                 EntityId(5)};
    // After the packet id come entity id 5 and type 0x1e, then x 0x30 = 1.5 * 32, y 0x800 = 64 *
    // 32 and z 0xffffffb8 = -72. The nine zero bytes are the angles and velocity, so the line's
    // yaw 33 and pitch 12 are not sent. In the metadata each entry starts with a byte holding type
    // and key: 0x82 is type 4 (string), key 2. Its length 5 counts UTF-8 bytes, as § takes two.
    // 0x7f ends the list.
    EXPECT_EQ(testing::hex_with_id(line.spawn_packet()),
              "0f051e0000003000000800ffffffb8000000000000000000"
              "0020"            // flags: invisible
              "8205c2a7614869"  // custom name
              "0301"            // name visible
              "0a19"            // small, no base plate, marker
              "7f");
}

TEST(HologramLine, EmptyAndBlankTextVisibility) {
    HologramLineEntry line{"lobby", "", {}, EntityId(5)};
    EXPECT_EQ(*line.metadata().get(3), protocol::MetadataValue(std::int8_t{0}));
    EXPECT_EQ(*line.metadata().get(2), protocol::MetadataValue(std::string()));
    // Spaces count as text here, unlike in a skin value, so the name flag turns on. The metadata
    // is built from the current text on each call, so assigning the field is enough.
    line.text = "  ";
    EXPECT_EQ(*line.metadata().get(3), protocol::MetadataValue(std::int8_t{1}));
}

TEST(DroppedItem, SpawnThenItemMetadata) {
    const DroppedItemEntry item{"w", types::ItemStack{264, 3, 0, std::nullopt},
                                Location{0, 70, 0, 45, 45, false}, Velocity3{0.05, 0.2, -0.05},
                                EntityId(3)};
    const auto packets = item.spawn_packets();
    ASSERT_EQ(packets.size(), 2U);
    const auto& spawn = std::get<cb::SpawnObject>(packets[0]);
    EXPECT_EQ(spawn.kind, 2);
    // Object data must not be zero, since the spawn packet carries a velocity only when it is set.
    EXPECT_EQ(spawn.data, 1);
    // Items are sent unrotated, although the location has yaw and pitch of 45.
    EXPECT_EQ(spawn.pitch, 0);
    EXPECT_EQ(spawn.yaw, 0);
    EXPECT_EQ(spawn.velocity, (cb::Velocity{400, 1600, -400}));
    // The spawn packet does not say which item it is; the stack follows as metadata key 10, so
    // both packets are needed to show it.
    const auto& meta = std::get<cb::EntityMetadataPacket>(packets[1]);
    EXPECT_EQ(*meta.metadata.get(10),
              protocol::MetadataValue(std::optional<types::ItemStack>(item.item)));
}

// Without a name the metadata holds a single entry. Setting one adds the text at key 2 and the
// visible flag at key 3 together. Head pitch is filled from the location's yaw, 90 degrees giving
// 64, and not from its pitch of 0.
TEST(Mob, CustomNameAlwaysVisible) {
    MobEntry mob{"w", std::nullopt, Location{0, 64, 0, 90, 0, true}, EntityId(4), 54};
    auto plain = std::get<cb::SpawnMob>(mob.spawn_packet());
    EXPECT_EQ(plain.kind, 54);
    EXPECT_EQ(plain.head_pitch, 64);
    EXPECT_EQ(plain.metadata.size(), 1U);
    mob.custom_name = "Bob";
    auto named = std::get<cb::SpawnMob>(mob.spawn_packet());
    EXPECT_EQ(*named.metadata.get(2), protocol::MetadataValue(std::string("Bob")));
    EXPECT_EQ(*named.metadata.get(3), protocol::MetadataValue(std::int8_t{1}));
}

// With object data 0 the spawn packet has no velocity fields, so a moving object needs a second
// packet. An object at rest, or one with non-zero data, needs only the spawn.
TEST(ObjectEntity, VelocityPacketOnlyWhenSpawnCannotCarryIt) {
    ObjectEntityEntry obj{"w", Location{0, 0, 0, 90, 0, false}, {}, EntityId(9), 0, 10};
    EXPECT_EQ(obj.spawn_packets().size(), 1U);
    obj.velocity = {0.1, 0, 0};
    const auto packets = obj.spawn_packets();
    ASSERT_EQ(packets.size(), 2U);
    // Entity id 9 and kind 0x0a, three zero coordinates, then pitch 00 before yaw 0x40, and four
    // bytes of data. Nothing follows the zero data.
    EXPECT_EQ(testing::hex_with_id(packets[0]),
              "0e090a"
              "000000000000000000000000"
              "0040"
              "00000000");
    // The x velocity is 0.1 * 8000 = 800, or 0x0320.
    EXPECT_EQ(testing::hex_with_id(packets[1]),
              "120903200000"
              "0000");
    obj.data = 5;
    EXPECT_EQ(obj.spawn_packets().size(), 1U);
}

// Shooter ids of zero or below become data 1, which keeps the velocity inside the spawn packet; a
// positive id such as 42 is sent as it is. A critical arrow adds a metadata packet, and a plain
// one sends only the spawn.
TEST(Arrow, DataIsShooterAtLeastOneAndCriticalTrail) {
    ArrowEntry arrow;
    arrow.world = "w";
    arrow.location = Location{0.5, 65, 0.5, 0, -45, false};
    arrow.velocity = {0, 1.5, 0};
    arrow.entity_id = EntityId(11);
    arrow.critical = true;
    for (std::int32_t shooter : {0, -3}) {
        arrow.shooter_entity_id = shooter;
        const auto packets = arrow.spawn_packets();
        ASSERT_EQ(packets.size(), 2U);
        // Pitch -45 is the byte 0xe0, followed by yaw 0, data 1 and the velocity, whose y is 1.5 *
        // 8000 = 12000 = 0x2ee0.
        EXPECT_EQ(testing::hex_with_id(packets[0]),
                  "0e0b3c0000001000000820000000"
                  "10e000000000010000"
                  "2ee00000");
        // Metadata for entity 11: byte entry at key 16 with value 1, then the end mark.
        EXPECT_EQ(testing::hex_with_id(packets[1]), "1c0b10017f");
    }
    arrow.shooter_entity_id = 42;
    arrow.critical = false;
    const auto packets = arrow.spawn_packets();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(std::get<cb::SpawnObject>(packets[0]).data, 42);
}

// Every spawn packet is read back by minecraft-protocol's 1.8.9 client codec.
TEST(EntitySpawnPeer, MinecraftProtocolReadsEverySpawnPacket) {
    auto guide = guide_npc();
    guide.skin_value = "dGV4dHVyZXM=";
    guide.skin_signature = "c2ln";
    const auto npc = NpcEntry::create(guide, EntityId(7));
    const HologramLineEntry line{"lobby", "§aHi", Location{1.5, 64.0, -2.25, 0, 0, false},
                                 EntityId(5)};
    const DroppedItemEntry item{"w", types::ItemStack{264, 3, 0, std::nullopt},
                                Location{0, 70, 0, 0, 0, false}, Velocity3{0.05, 0.2, -0.05},
                                EntityId(3)};
    const MobEntry mob{"w", std::string("Bob"), Location{0, 64, 0, 90, 0, true}, EntityId(4), 54};
    const ObjectEntityEntry obj{
        "w", Location{0, 0, 0, 90, 0, false}, Velocity3{0.1, 0, 0}, EntityId(9), 0, 10};
    // The shooter is left at its default, and the spawn is still expected to carry object data 1.
    ArrowEntry arrow;
    arrow.location = Location{0.5, 65, 0.5, 0, -45, false};
    arrow.velocity = {0, 1.5, 0};
    arrow.entity_id = EntityId(11);
    arrow.critical = true;

    using nlohmann::json;
    // Pairs each packet with its packet name and expected fields. Order matters, since answers are
    // matched to cases by position.
    std::vector<std::pair<PlayClientbound, json>> cases;
    const auto npc_packets = npc.spawn_packets();
    cases.push_back(
        {npc_packets[0],
         json{{"name", "player_info"},
              {"expect",
               {{"action", "add_player"},
                {"data",
                 json::array({{{"uuid", npc.uuid.to_string()},
                               {"name", "NPC_7"},
                               {"gamemode", 0},
                               {"ping", 0},
                               {"properties", json::array({{{"name", "textures"},
                                                            {"value", "dGV4dHVyZXM="},
                                                            {"signature", "c2ln"}}})}}})}}}}});
    // The decoder reads angles as signed bytes, so yaw 192 is expected as -64.
    cases.push_back(
        {npc_packets[1], json{{"name", "named_entity_spawn"},
                              {"expect",
                               {{"entityId", 7},
                                {"playerUUID", npc.uuid.to_string()},
                                {"x", 336},
                                {"y", 2080},
                                {"z", -104},
                                {"yaw", -64},
                                {"pitch", 7},
                                {"currentItem", 0},
                                {"metadata", json::array({{{"key", 0}, {"value", 0}},
                                                          {{"key", 6}, {"value", 20}},
                                                          {{"key", 10}, {"value", 127}}})}}}}});
    cases.push_back({npc_packets[2], json{{"name", "entity_head_rotation"},
                                          {"expect", {{"entityId", 7}, {"headYaw", -64}}}}});
    // Value 25 at key 10 is 1 + 8 + 16, the small, no-base-plate and marker bits.
    cases.push_back(
        {line.spawn_packet(), json{{"name", "spawn_entity_living"},
                                   {"expect",
                                    {{"entityId", 5},
                                     {"type", 30},
                                     {"x", 48},
                                     {"y", 2048},
                                     {"z", -72},
                                     {"metadata", json::array({{{"key", 0}, {"value", 32}},
                                                               {{"key", 2}, {"value", "§aHi"}},
                                                               {{"key", 3}, {"value", 1}},
                                                               {{"key", 10}, {"value", 25}}})}}}}});
    const auto item_packets = item.spawn_packets();
    cases.push_back(
        {item_packets[0], json{{"name", "spawn_entity"},
                               {"expect",
                                {{"entityId", 3},
                                 {"type", 2},
                                 {"objectData", 1},
                                 {"velocity", {{"x", 400}, {"y", 1600}, {"z", -400}}}}}}});
    cases.push_back(
        {item_packets[1],
         json{{"name", "entity_metadata"},
              {"expect",
               {{"entityId", 3},
                {"metadata",
                 json::array(
                     {{{"key", 10},
                       {"value", {{"blockId", 264}, {"itemCount", 3}, {"itemDamage", 0}}}}})}}}}});
    cases.push_back(
        {mob.spawn_packet(), json{{"name", "spawn_entity_living"},
                                  {"expect",
                                   {{"entityId", 4},
                                    {"type", 54},
                                    {"yaw", 64},
                                    {"headPitch", 64},
                                    {"metadata", json::array({{{"key", 0}, {"value", 0}},
                                                              {{"key", 2}, {"value", "Bob"}},
                                                              {{"key", 3}, {"value", 1}}})}}}}});
    const auto obj_packets = obj.spawn_packets();
    cases.push_back(
        {obj_packets[0],
         json{{"name", "spawn_entity"},
              {"expect", {{"entityId", 9}, {"type", 10}, {"yaw", 64}, {"objectData", 0}}}}});
    cases.push_back(
        {obj_packets[1],
         json{{"name", "entity_velocity"},
              {"expect", {{"entityId", 9}, {"velocity", {{"x", 800}, {"y", 0}, {"z", 0}}}}}}});
    const auto arrow_packets = arrow.spawn_packets();
    cases.push_back({arrow_packets[0], json{{"name", "spawn_entity"},
                                            {"expect",
                                             {{"entityId", 11},
                                              {"type", 60},
                                              {"pitch", -32},
                                              {"objectData", 1},
                                              {"velocity", {{"x", 0}, {"y", 12000}, {"z", 0}}}}}}});
    cases.push_back(
        {arrow_packets[1],
         json{{"name", "entity_metadata"},
              {"expect",
               {{"entityId", 11}, {"metadata", json::array({{{"key", 16}, {"value", 1}}})}}}}});

    std::string input;
    // Bound by reference because the request fields are added to the stored case. dump() without
    // an indent escapes newlines inside strings, so each request stays on one line of input.
    for (auto& [packet, req] : cases) {
        req["state"] = "play";
        req["direction"] = "toClient";
        req["hex"] = testing::hex_with_id(packet);
        input += req.dump() + "\n";
    }
    const auto result = testkit::run_node("packets-check.js", {"decode"}, input);
    // Stops before parsing if the script failed, and shows its error output as the message.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::size_t i = 0;
    std::size_t start = 0;
    // Splits the output by hand so that a last line without a newline is still read; blank lines
    // are skipped and do not advance the case index.
    while (start < result.out.size()) {
        const auto end = result.out.find('\n', start);
        const auto line_text =
            result.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? result.out.size() : end + 1;
        if (line_text.empty()) continue;
        const auto answer = json::parse(line_text);
        // Surplus answers must stop the test here, before cases[i] is read out of range.
        ASSERT_LT(i, cases.size());
        // An answer without an ok field counts as a failure.
        EXPECT_TRUE(answer.value("ok", false))
            << cases[i].second.value("name", "") << ": " << answer.dump();
        ++i;
    }
    // Catches a script that exits cleanly but answers too few requests, which the loop alone would
    // let pass.
    EXPECT_EQ(i, cases.size());
}

}  // namespace
}  // namespace orvane::server::entities
