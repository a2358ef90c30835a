// The clientbound frame, the arms that re-pack fields, join and respawn,
// and the broadcast pre-framing.
#include <thread>

#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
namespace {

TEST(ClientboundFrame, NativeClientsGetNativePacketsAndNothingOfNewerKinds) {
    // These kinds do not exist for protocol 47. They give an empty list and no error, so a caller
    // can send any kind to any client.
    EXPECT_TRUE(translate(47, cbp::SetChunkCacheCenter{1, 2}).empty());
    EXPECT_TRUE(translate(47, cbp::ChunkBatchStart{}).empty());
    EXPECT_TRUE(translate(47, cbp::UpdateTags{}).empty());
    const auto keep = translate(47, cbp::KeepAlive{5});
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep[0].id, 0);
    EXPECT_EQ(hex(keep[0].payload), "05");
}

TEST(ClientboundFrame, SimpleArms) {
    EXPECT_EQ(only(translate(339, cbp::KeepAlive{5}), 339, cb::KeepAlive), "05");
    // The id grows from a VarInt to eight bytes at 340 and must be sign-extended: -1 becomes
    // sixteen f digits and not 00000000ffffffff.
    EXPECT_EQ(only(translate(340, cbp::KeepAlive{5}), 340, cb::KeepAlive), "0000000000000005");
    EXPECT_EQ(only(translate(340, cbp::KeepAlive{-1}), 340, cb::KeepAlive), "ffffffffffffffff");
    // A negative time of day means a stopped clock. From 768 that is a flag of its own, so -6000
    // is sent as 6000, hex 1770, followed by 00. 767 still gets the negative number.
    EXPECT_EQ(only(translate(768, cbp::TimeUpdate{2, -6000}), 768, cb::TimeUpdate),
              "0000000000000002000000000000177000");
    EXPECT_EQ(only(translate(767, cbp::TimeUpdate{2, -6000}), 767, cb::TimeUpdate),
              "0000000000000002ffffffffffffe890");
    // INT64_MIN has no positive counterpart, so plain negation would overflow. The result is held
    // at INT64_MAX.
    EXPECT_EQ(only(translate(768, cbp::TimeUpdate{0, INT64_MIN}), 768, cb::TimeUpdate),
              "00000000000000007fffffffffffffff00");
    // Eight bytes of packed position up to 754; 755 adds a four-byte angle.
    EXPECT_EQ(only(translate(754, cbp::SpawnPosition{{1, 2, 3}}), 754, cb::SpawnPosition).size(),
              16u);
    EXPECT_EQ(only(translate(755, cbp::SpawnPosition{{1, 2, 3}}), 755, cb::SpawnPosition).size(),
              24u);
    EXPECT_EQ(only(translate(476, cbp::ServerDifficulty{types::Difficulty::Hard}), 476,
                   cb::ServerDifficulty),
              "03");
    // 477 adds the byte that says whether the difficulty is locked.
    EXPECT_EQ(only(translate(477, cbp::ServerDifficulty{types::Difficulty::Hard}), 477,
                   cb::ServerDifficulty),
              "0300");
    // Both ends of the range are closed: 392 gets no tags in play, and neither does 764. The block
    // acknowledgement below starts at 759.
    EXPECT_TRUE(translate(392, cbp::UpdateTags{}).empty());
    EXPECT_TRUE(translate(764, cbp::UpdateTags{}).empty());
    EXPECT_TRUE(translate(758, cbp::BlockChangedAck{1}).empty());
    EXPECT_EQ(only(translate(759, cbp::BlockChangedAck{1}), 759, cb::BlockChangedAck), "01");
}

TEST(ClientboundFrame, SpawnPositionNamesTheDimensionFrom773) {
    // The spawn position does not carry a dimension itself. The translator remembers it from the
    // respawn, so both packets must go through the same translator, and in this order.
    auto t = VersionTranslator::with_legacy_pvp(773, false);
    (void)t.encode_play_clientbound(cbp::Respawn{types::Dimension::Nether, types::Difficulty::Easy,
                                                 types::GameMode::Survival, "default"});
    auto out = t.encode_play_clientbound(cbp::SpawnPosition{{0, 0, 0}});
    ASSERT_TRUE(out);
    const std::string payload = hex((*out)[0].payload);
    EXPECT_EQ(payload.substr(0, 2), "14");  // "minecraft:the_nether" is 20 bytes
    // A length byte, the 20 bytes of the name, the packed position and two four-byte angles,
    // doubled because hex has two digits a byte.
    EXPECT_EQ(payload.size(), (1 + 20 + 8 + 4 + 4) * 2u);
}

TEST(ClientboundFrame, PlayerPositionsCarryTeleportIds) {
    // Three doubles, two floats and the flag byte are 33 bytes, so hex digit 66 is where the
    // teleport id starts. From 755 to 761 a dismount flag follows it, and the cases stand on both
    // sides of each cut.
    const cbp::PlayerPosLook p{1, 2, 3, 0, 0, 0x07};
    EXPECT_EQ(only(translate(755, p), 755, cb::PlayerPosLook).substr(66), "0100");
    EXPECT_EQ(only(translate(761, p), 761, cb::PlayerPosLook).substr(66), "0100");
    EXPECT_EQ(only(translate(754, p), 754, cb::PlayerPosLook).substr(66), "01");
    EXPECT_EQ(only(translate(762, p), 762, cb::PlayerPosLook).substr(66), "01");
    const std::string p768 = only(translate(768, p), 768, cb::PlayerPosLook);
    // From 768 the flags are a four-byte int at the end. Relative x, y and z, 0x07, also make the
    // three velocity parts relative, 0xE0, which gives e7. The 0x18 below sets only the rotation
    // bits and gains nothing.
    EXPECT_EQ(p768.substr(p768.size() - 8), "000000e7");
    const std::string p768b =
        only(translate(768, cbp::PlayerPosLook{1, 2, 3, 0, 0, 0x18}), 768, cb::PlayerPosLook);
    EXPECT_EQ(p768b.substr(p768b.size() - 8), "00000018");
}

TEST(ClientboundFrame, LowPrecisionVectorsAndPositionWords) {
    // Writes one vector and gives its bytes in hex, two digits a byte.
    const auto lp = [](double x, double y, double z) {
        PacketWriter w;
        write_lp_vec3(w, x, y, z);
        return hex(w.bytes());
    };
    // The zero vector has a one-byte form, others take at least six bytes.
    EXPECT_EQ(lp(0, 0, 0), "00");
    EXPECT_EQ(lp(0.5, 0, 0).size(), 12u);
    EXPECT_EQ(unhex(lp(0.5, 0, 0))[0] & 7, 1);  // scale 1, no extension
    const std::string ten = lp(10, 0, 0);
    // The scale is 10, binary 1010. The low two bits go in the first byte together with the
    // extension bit, and the rest, 10 >> 2 = 2, follows as a VarInt in a seventh byte.
    EXPECT_EQ(ten.size(), 14u);
    EXPECT_EQ(ten.substr(12), "02");
    // Reading back gives the value within the vector's precision.
    PacketWriter w;
    // The largest component sets the scale for all three, here 3. Six bytes less three scale bits
    // leave 15 bits for a component, so a step is about 6 / 32766, well below the 1e-3 allowed.
    write_lp_vec3(w, 0.25, -1.5, 3.0);
    PacketReader r(w.bytes());
    auto v = read_lp_vec3(r);
    ASSERT_TRUE(v);
    EXPECT_NEAR((*v)[0], 0.25, 1e-3);
    EXPECT_NEAR((*v)[1], -1.5, 1e-3);
    EXPECT_NEAR((*v)[2], 3.0, 1e-3);
    // The reader must stop exactly behind the vector, or the fields after it would be read from
    // the wrong place.
    EXPECT_TRUE(r.empty());
    // A negative scale extension is a malformed frame.
    const Bytes bad = unhex("040000000000ffffffff0f");
    PacketReader br(bad);
    EXPECT_TRUE(read_lp_vec3(br).error().is<ProtocolError::InvalidFrame>());

    PacketWriter a, b;
    write_versioned_position(a, {1, 2, 3}, 476);
    write_versioned_position(b, {1, 2, 3}, 477);
    // Up to 476 the word is x << 38, y << 26, z. From 477 it is x << 38, z << 12, y, so 1, 2, 3
    // ends in 3002 and not in 08000003.
    EXPECT_EQ(hex(a.bytes()), "0000004008000003");
    EXPECT_EQ(hex(b.bytes()), "0000004000003002");
    PacketReader ra(a.bytes()), rb(b.bytes());
    EXPECT_EQ(*read_versioned_position(ra, 476), (types::BlockPos{1, 2, 3}));
    EXPECT_EQ(*read_versioned_position(rb, 477), (types::BlockPos{1, 2, 3}));
}

// A join in which the tests vary only the id, hardcore and the level type. The 200 is the player
// limit, c8 as a byte and c8 01 as a VarInt.
cbp::JoinGame join(std::int32_t id, bool hardcore = false, std::string level = "default") {
    return cbp::JoinGame{id,
                         types::GameMode::Survival,
                         hardcore,
                         types::Dimension::Overworld,
                         types::Difficulty::Easy,
                         200,
                         std::move(level),
                         false};
}

TEST(JoinGame, LayoutsPerVersion) {
    auto t775 = VersionTranslator::with_legacy_pvp(775, false);
    auto a = t775.encode_play_clientbound(join(0));
    EXPECT_EQ(hex((*a)[0].payload).substr(0, 8), "00000000");
    auto t776 = VersionTranslator::with_legacy_pvp(776, false);
    auto b = t776.encode_play_clientbound(join(0));
    // From 776 the id 0 is sent as 1. The translator has to remember the id it sent, as later
    // packets about the player must name the same entity.
    EXPECT_EQ(hex((*b)[0].payload).substr(0, 8), "00000001");
    EXPECT_EQ(t776.player_entity_id, 1);
    // 1.8 encodes hardcore in the game-mode byte until 751.
    EXPECT_EQ(hex(translate(107, join(1, true))[0].payload).substr(8, 2), "08");
    EXPECT_EQ(hex(translate(107, join(1))[0].payload).size(), (4 + 1 + 1 + 1 + 1 + 8 + 1) * 2u);
    // The dimension grows from one byte to four at 108. The other fields stay: mode, difficulty,
    // player limit, level type with its length byte, and the debug flag.
    EXPECT_EQ(hex(translate(108, join(1))[0].payload).size(), (4 + 1 + 4 + 1 + 1 + 8 + 1) * 2u);
    // 750 still has the hardcore bit in the mode byte and a one-byte max players; 751 a bool
    // before the mode byte and a VarInt.
    const std::string h750 = hex(translate(750, join(1, true))[0].payload);
    // ff is the previous game mode, -1 for none.
    EXPECT_EQ(h750.substr(8, 4), "08ff");
    EXPECT_EQ(h750.substr(h750.size() - 12), "c80800010000");
    const std::string h751 = hex(translate(751, join(1, true))[0].payload);
    EXPECT_EQ(h751.substr(8, 6), "0100ff");
    EXPECT_EQ(h751.substr(h751.size() - 14), "c8010800010000");
    // The flat flag is exactly "flat".
    const auto flat = [](const std::string& level) {
        const std::string p = hex(translate(765, join(1, false, level))[0].payload);
        return p.substr(p.size() - 6, 2);  // flat, no death location, portal cool-down
    };
    EXPECT_EQ(flat("flat"), "01");
    EXPECT_EQ(flat("FLAT"), "00");
    EXPECT_EQ(flat("flat2"), "00");
    const std::string p766 = hex(translate(766, join(1))[0].payload);
    EXPECT_NE(p766.find("c801"), std::string::npos);  // max players 200 as a VarInt
}

// The attack speed follows the join as a second packet, since it needs the entity id the join
// announces. Protocol 47 has no attack cool-down and gets the join alone.
TEST(JoinGame, LegacyCombatAddsTheAttackSpeed) {
    auto t107 = VersionTranslator::with_legacy_pvp(107, true);
    auto a = t107.encode_play_clientbound(join(3));
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ((*a)[1].id, slot_id(107, cb::EntityProperties));
    auto t47 = VersionTranslator::with_legacy_pvp(47, true);
    EXPECT_EQ(t47.encode_play_clientbound(join(3))->size(), 1u);
    const cbp::Respawn respawn{types::Dimension::Overworld, types::Difficulty::Easy,
                               types::GameMode::Survival, "default"};
    auto t760 = VersionTranslator::with_legacy_pvp(760, true);
    // Before a join the translator has no entity to give the speed to, so the respawn goes alone.
    // After it, a respawn on 760 repeats the attribute; on 761 it does not.
    EXPECT_EQ(t760.encode_play_clientbound(respawn)->size(), 1u);  // no join yet
    (void)t760.encode_play_clientbound(join(3));
    EXPECT_EQ(t760.encode_play_clientbound(respawn)->size(), 2u);
    auto t761 = VersionTranslator::with_legacy_pvp(761, true);
    (void)t761.encode_play_clientbound(join(3));
    EXPECT_EQ(t761.encode_play_clientbound(respawn)->size(), 1u);
    // Entity 5, a four-byte count of 1, length 0x13 = 19 for the name, the double 1024 (exponent
    // 10, hex 4090...) and no modifiers.
    EXPECT_EQ(hex(detail::encode_legacy_attack_speed_packet(340, 5)),
              "050000000113" + hex(as_bytes("generic.attackSpeed")) + "409000000000000000");
}

TEST(Respawn, RegistryIdsAndKeys) {
    const cbp::Respawn end{types::Dimension::End, types::Difficulty::Easy,
                           types::GameMode::Survival, "default"};
    const std::string p766 = hex(translate(766, end)[0].payload);
    // 766 names the dimension type by its registry number, 2 for the end, and only the world by
    // its key. 765 writes the key for both.
    EXPECT_EQ(p766.substr(0, 2), "02");
    EXPECT_NE(p766.find(hex(as_bytes("minecraft:the_end"))), std::string::npos);
    const std::string p765 = hex(translate(765, end)[0].payload);
    const std::string key = hex(as_bytes("minecraft:the_end"));
    EXPECT_NE(p765.find(key), p765.rfind(key));  // the key twice
}

TEST(Preframe, StatelessKindsAndFrames) {
    // An explosion is shared only if it does not push the player, as the push belongs to one
    // receiver. -0.0F compares equal to zero, so it counts as no push.
    EXPECT_TRUE(is_stateless_play_clientbound(cbp::Explosion{0, 0, 0, 1, {}, 0, -0.0F, 0}));
    EXPECT_FALSE(is_stateless_play_clientbound(cbp::Explosion{0, 0, 0, 1, {}, 0.1F, 0, 0}));
    EXPECT_FALSE(preframe_stateless_broadcast(765, -1, cbp::Explosion{0, 0, 0, 1, {}, 0, 0, 0.1F}));
    const cbp::EntityRelMove move{1, 1, 0, 0, true};
    const packets::PlayClientbound slot = cbp::SetSlot{0, 36, std::nullopt};
    const packets::PlayClientbound m = move;
    const packets::PlayClientbound* list[] = {&m, &slot};
    Bytes out = {9};
    // The first packet could be framed and the second could not. The call must leave out untouched
    // in that case, or the caller would send half a batch and then the whole again.
    EXPECT_FALSE(preframe_stateless_packets_into(765, -1, list, out));
    EXPECT_EQ(out, Bytes{9});
    const packets::PlayClientbound* moves[] = {&m, &m};
    // Frames are appended, so out grows past the 9 it began with.
    EXPECT_TRUE(preframe_stateless_packets_into(765, 256, moves, out));
    EXPECT_GT(out.size(), 1u);
    // A packet the protocol has no id for gives no frames, which is not a failure.
    auto none = preframe_stateless_broadcast(758, -1, cbp::BlockChangedAck{1});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // The limits are 2^21 up to 754 and 2^23 from 755.
    EXPECT_EQ(preframe_limit(754), 2097152u);
    EXPECT_EQ(preframe_limit(755), 8388608u);
}

// An unload needs nothing of the connection's translator: framed on any
// thread it is what a client's own translator, well into its play, sends.
TEST(Preframe, AnUnloadIsTheSameOnEveryTranslator) {
    // A full column with mask 0 and no data is the unload. With a mask bit set it is real terrain,
    // which depends on the dimension of the connection and is therefore not stateless.
    const packets::PlayClientbound unload = cbp::ChunkData{3, -4, true, 0, {}};
    const packets::PlayClientbound column = cbp::ChunkData{3, -4, true, 1, Bytes(16, 7)};
    EXPECT_FALSE(is_stateless_play_clientbound(column));
    const cbp::Respawn nether{types::Dimension::Nether, types::Difficulty::Easy,
                              types::GameMode::Survival, "default"};
    for (const std::int32_t protocol : {47, 107, 340, 477, 763, 764, 765, 768, 770}) {
        auto own = VersionTranslator::with_legacy_pvp(protocol, false);
        // Puts the client's translator in the nether, so its state differs from that of a new one.
        // If the unload used the dimension, the bytes below would differ.
        ASSERT_TRUE(own.encode_play_clientbound(nether)) << protocol;
        auto expected = own.encode_play_clientbound(unload);
        ASSERT_TRUE(expected) << protocol;
        // Checked before [0] is read. One packet also means that no separate light packet goes
        // with an unload.
        ASSERT_EQ(expected->size(), 1u) << protocol;
        auto got = encode_play_clientbound_raw_stateless(protocol, unload);
        ASSERT_TRUE(got) << protocol;
        ASSERT_EQ(got->size(), 1u) << protocol;
        EXPECT_EQ((*got)[0].id, (*expected)[0].id) << protocol;
        EXPECT_EQ(hex((*got)[0].payload), hex((*expected)[0].payload)) << protocol;
        const packets::PlayClientbound* row[] = {&unload, &unload};
        Bytes frames;
        EXPECT_TRUE(preframe_stateless_packets_into(protocol, 256, row, frames)) << protocol;
    }
}

TEST(Preframe, BroadcastSoundsGetSeedsApart) {
    // The payload has a random seed in this protocol, so two encodings of one sound differ. That
    // is why the byte-for-byte comparison below has no sound in its list.
    const cbp::SoundEffect sound{"random.orb", 0, 0, 0, 1, 63};
    auto a = encode_play_clientbound_raw_stateless(765, sound);
    auto b = encode_play_clientbound_raw_stateless(765, sound);
    ASSERT_TRUE(a && b);
    EXPECT_NE(hex((*a)[0].payload), hex((*b)[0].payload));
}

// Packets of very different sizes, encoded on one thread in turn: every
// payload and frame is the one a thread with no spare buffers produces.
TEST(Preframe, ReusedPayloadBuffersCarryNothingOfEarlierPackets) {
    // 300 records make this far larger than the packets after it. x wraps past 255 with the cast,
    // and block ids stay between 1 and 90.
    cbp::MultiBlockChange many{3, -4, {}};
    for (std::uint16_t i = 0; i < 300; ++i)
        many.records.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 1),
                                types::BlockState::from_id_meta(1 + i % 90, i % 16)});
    // Large and small packets alternate, so bytes left in a reused buffer would show up behind a
    // short payload.
    const std::vector<packets::PlayClientbound> packets = {
        many,
        cbp::EntityRelMove{7, 1, -2, 3, true},
        cbp::ChatMessage{types::ChatComponent::from_legacy_str(std::string(900, 'q'))},
        cbp::KeepAlive{9},
        cbp::EntityTeleport{300000, -5, 70, 12, 4, -8, false},
        cbp::PlayerListHeaderFooter{types::ChatComponent::from_legacy_str("§aheader"),
                                    types::ChatComponent::from_legacy_str("")},
        cbp::BlockChange{{1, 64, -1}, types::BlockState::from_id_meta(35, 4)},
        cbp::EntityHeadLook{7, 12},
    };
    struct Encoded {
        std::vector<std::pair<std::int32_t, Bytes>> payloads;
        Bytes frames;
    };
    // Copies the payloads out, so they outlive the encoder's list. A failed encoding leaves
    // payloads empty instead of stopping, as ASSERT cannot be used in a function that returns a
    // value.
    const auto encode = [](std::int32_t protocol, const packets::PlayClientbound& p) {
        Encoded e;
        if (auto list = encode_play_clientbound_raw_stateless(protocol, p))
            for (const auto& raw : *list) e.payloads.emplace_back(raw.id, raw.payload);
        const packets::PlayClientbound* one[] = {&p};
        EXPECT_TRUE(preframe_stateless_packets_into(protocol, 64, one, e.frames));
        return e;
    };
    for (const std::int32_t protocol : {47, 340, 765}) {
        std::vector<Encoded> fresh(packets.size());
        // A new thread for each packet starts with no buffers of its own. It is joined at once, so
        // capturing i by reference is sound.
        for (std::size_t i = 0; i < packets.size(); ++i)
            std::thread([&] { fresh[i] = encode(protocol, packets[i]); }).join();
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = 0; k < packets.size(); ++k) {
                // The second round runs backwards, so most packets follow a different one than in
                // the first: packet 1 comes after 0 and later after 2.
                const std::size_t i = round == 0 ? k : packets.size() - 1 - k;
                const Encoded got = encode(protocol, packets[i]);
                // Two failed encodings would compare equal, so the reference must hold at least
                // one payload.
                ASSERT_FALSE(fresh[i].payloads.empty()) << protocol << " #" << i;
                EXPECT_EQ(got.payloads, fresh[i].payloads) << protocol << " #" << i;
                EXPECT_EQ(hex(got.frames), hex(fresh[i].frames)) << protocol << " #" << i;
            }
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
