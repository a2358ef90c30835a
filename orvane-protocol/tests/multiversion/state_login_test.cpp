// The translator's state operations and the login packets of each version.
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
namespace {

TEST(TranslatorState, StartsWithItsRowsAndCounters) {
    const VersionTranslator t(340);
    EXPECT_EQ(clientbound_row_index(340), 4);
    // Comparing data pointers shows that the translator's rows refer to the tables in
    // ProtocolVersion and are not copies with equal contents.
    EXPECT_EQ(t.clientbound_row().data(), ProtocolVersion::clientbound_ids(340).data());
    EXPECT_EQ(t.serverbound_row().data(), ProtocolVersion::serverbound_ids(340).data());
    EXPECT_EQ(t.view_distance, 8);
    EXPECT_EQ(t.state_id, 1);
    EXPECT_EQ(t.next_teleport_id, 1);
    EXPECT_TRUE(t.legacy_pvp);
    // The plain constructor turns legacy_pvp on for 340, and with_legacy_pvp overrides that.
    EXPECT_FALSE(VersionTranslator::with_legacy_pvp(340, false).legacy_pvp);
}

TEST(TranslatorState, TeleportIdsWrapAndThe257thDropsTheFirst) {
    VersionTranslator t(765);
    for (int i = 0; i < 257; ++i)
        t.alloc_teleport_id(types::Location{double(i), 0, 0, 0, 0, false});
    // Ids 1 to 257 were handed out but only 256 stay pending. The oldest, id 1, is dropped, so the
    // front of the queue is 2.
    EXPECT_EQ(t.pending_teleports.size(), 256u);
    EXPECT_EQ(t.pending_teleports.front().first, 2);
    // The largest 32-bit id is still handed out, then counting restarts at 1. Zero and negative
    // ids are skipped, and the signed counter is never incremented past its maximum.
    t.next_teleport_id = 2147483647;
    EXPECT_EQ(t.alloc_teleport_id({}), 2147483647);
    EXPECT_EQ(t.next_teleport_id, 1);
}

TEST(TranslatorState, DetachRiders) {
    VersionTranslator t(765);
    EXPECT_EQ(t.detach_entity_state(5), std::nullopt);
    // The two maps describe one relation from both sides, rider to vehicle and vehicle to riders,
    // and have to be filled and changed together.
    t.passenger_map = {{5, 9}, {6, 9}};
    t.vehicle_map = {{9, {5, 6}}};
    auto r = t.detach_entity_state(5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 9);
    // The result names the vehicle and the riders still on it. That is 6 after 5 leaves, and an
    // empty list once 6 has left too.
    EXPECT_EQ(r->second, std::vector<std::int32_t>{6});
    r = t.detach_entity_state(6);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->second.empty());
    // The vehicle's entry goes away with its last rider instead of staying behind as an empty
    // list.
    EXPECT_FALSE(t.vehicle_map.contains(9));
}

TEST(TranslatorState, MirrorsPlayerSlotsIntoOpenWindows) {
    VersionTranslator t(765);
    // Window 1 has 27 slots of its own, and the player's slots follow them.
    t.container_sizes[1] = 27;
    const types::ItemStack stone{1, 1, 0, std::nullopt};
    t.mirror_player_slot_to_open_windows(8, stone);
    // Slots 8 and 45 lie just outside the part of the inventory that open windows show, so nothing
    // is mirrored for them.
    t.mirror_player_slot_to_open_windows(45, stone);
    EXPECT_TRUE(t.window_mirror.empty());
    t.mirror_player_slot_to_open_windows(9, stone);
    // Player slot 9 is the first one shown and lands right behind the container: 27 + (9 - 9) =
    // 27.
    EXPECT_EQ(t.window_mirror[1].at(27), stone);
}

TEST(TranslatorState, ResetKeepsWhatOutlivesAWorld) {
    VersionTranslator t(765);
    t.player_entity_id = 3;
    t.pending_pongs.push_back(9);
    t.carried_item = types::ItemStack{1, 1, 0, std::nullopt};
    // A slot known to be empty is still an entry in the mirror, so the empty map after the reset
    // shows that it was cleared.
    t.window_mirror[0][36] = std::nullopt;
    t.sneaking = true;
    t.reset_world_state();
    EXPECT_EQ(t.player_entity_id, 3);
    EXPECT_EQ(t.pending_pongs.size(), 1u);
    EXPECT_FALSE(t.carried_item);
    EXPECT_TRUE(t.window_mirror.empty());
    EXPECT_FALSE(t.sneaking);
}

TEST(TranslatorState, ConfirmedTeleportsByIdAndLocation) {
    VersionTranslator t(777);
    const types::Location reported{1, 2, 3, 4, 5, false};
    t.confirmed_teleports.push_back({types::Location{}, 7, reported});
    t.confirmed_teleports.push_back({types::Location{}, 8, std::nullopt});
    EXPECT_EQ(t.take_confirmed_teleport_location(), reported);
    // Taking the location leaves the entry queued, so its id 7 can still be taken. Taking the id
    // moves on to the second entry, which has no reported location, hence the nullopt before id 8.
    EXPECT_EQ(t.take_confirmed_teleport_id(), 7);
    EXPECT_EQ(t.take_confirmed_teleport_location(), std::nullopt);
    EXPECT_EQ(t.take_confirmed_teleport_id(), 8);
    EXPECT_EQ(t.take_confirmed_teleport_id(), std::nullopt);
}

TEST(Login, LoginStartPerVersion) {
    const Bytes name = unhex("054f7276616e");  // "Orvan"
    auto r = VersionTranslator(47).decode_login_start_full(1, name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ProtocolError(ProtocolError::UnknownPacketId{ConnectionState::Login, 1}));
    Bytes p760 = name;
    // In 760 two optional fields follow the name, and the two zero flags mark both as absent,
    // which leaves uuid unset.
    p760.insert(p760.end(), {0, 0});
    auto a = VersionTranslator(760).decode_login_start_full(0, p760);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "Orvan");
    EXPECT_FALSE(a->uuid);
    // From this version on the UUID is mandatory, so a body holding just the name ends too early.
    EXPECT_FALSE(VersionTranslator(764).decode_login_start_full(0, name));
    // 0x11 announces 17 characters, one above the 16 allowed for a player name. All 17 are
    // present, so the length limit is what fails and not the end of input.
    auto too_long =
        VersionTranslator(47).decode_login_start_full(0, unhex("11" + std::string(34, '6')));
    ASSERT_FALSE(too_long);
    EXPECT_TRUE(too_long.error().is<ProtocolError::StringTooLong>());
}

TEST(Login, EncryptionResponseForms) {
    // 759 with the token flag 0: a signed salt.
    const Bytes body = unhex("0201020000000000000000000203ff03");
    auto a = VersionTranslator(759).decode_encryption_response_full(1, body);
    ASSERT_TRUE(a);
    EXPECT_TRUE(std::holds_alternative<SignedSalt>(a->challenge));
    auto b = VersionTranslator(761).decode_encryption_response_full(1, body);
    ASSERT_TRUE(b);
    // 761 has no flag byte. The 00 that 759 takes as the flag is read here as the token length,
    // which gives an empty token from the same body.
    EXPECT_EQ(std::get<VerifyToken>(b->challenge).token, Bytes{});
    // The short form can only hand back a verify token, so a signed salt is an error and not a
    // silently dropped field.
    auto c = VersionTranslator(759).decode_encryption_response(1, body);
    ASSERT_FALSE(c);
    EXPECT_EQ(
        c.error().to_string(),
        "invalid frame: SignedSalt EncryptionResponse requires decode_encryption_response_full");
}

TEST(Login, LoginSuccessPerVersion) {
    const common::Uuid u = *common::Uuid::parse("01234567-89ab-cdef-0123-456789abcdef");
    const auto p340 = VersionTranslator(340).encode_login_success(u, "Orvane", {});
    EXPECT_EQ(p340.id, 2);
    EXPECT_EQ(hex(p340.payload).substr(0, 2), "24");  // 36 characters of text
    // 340 sends the UUID as text: one length byte, 36 characters, then the name with its own
    // length byte, 1 + 6 = 7.
    EXPECT_EQ(p340.payload.size(), 1 + 36 + 7u);
    const auto p766 = VersionTranslator(766).encode_login_success(u, "Orvane", {});
    EXPECT_EQ(p766.payload.back(), 0);
    // 766 sends the UUID as 16 raw bytes, then 7 for the name, one for the empty property list and
    // one closing byte, 25 in all.
    EXPECT_EQ(p766.payload.size(), 16 + 7 + 1 + 1u);
    VersionTranslator t778(778);
    t778.login_compression = true;
    const auto p778 = t778.encode_login_success(u, "Orvane", {});
    EXPECT_EQ(p778.payload.back(), 2);
    // The last 34 hex digits are 17 bytes: the UUID once more as 16 bytes, then the final byte 2
    // checked above.
    EXPECT_EQ(hex(p778.payload).substr(hex(p778.payload).size() - 34, 32),
              "0123456789abcdef0123456789abcdef");
    const auto req =
        VersionTranslator(766).encode_encryption_request("", unhex("aa"), unhex("0102"), true);
    // The fields are an empty string as 00, the key as 01aa, the token as 020102 and a final 01
    // for the true argument.
    EXPECT_EQ(hex(req.payload), "0001aa02010201");
}

TEST(Login, KeyExchangeOfTheNewestLogin) {
    const VersionTranslator t(778);
    Bytes too_long;
    append_varint(too_long, 385);
    // The body is nothing but the length 385, so the limit has to be checked before the key bytes
    // are read. Otherwise the error would be a short read.
    auto a = t.decode_v26_4_key_response(1, too_long);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().to_string(),
              "invalid frame: ServerboundKeyPacket XDH public key length 385 exceeds maximum 384");
    Bytes extra;
    append_varint(extra, 2);
    // A valid body has the 2 key bytes announced by the length and 32 more behind them. The 35
    // bytes here leave exactly one over, while the 34 further down fit.
    extra.insert(extra.end(), 2 + 32 + 1, 0x11);
    auto b = t.decode_v26_4_key_response(1, extra);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().to_string(),
              "invalid frame: trailing 1 bytes in 26.4 ServerboundKeyPacket");
    Bytes ok;
    append_varint(ok, 2);
    ok.insert(ok.end(), 34, 0x22);
    EXPECT_TRUE(t.decode_v26_4_key_response(1, ok));
    EXPECT_TRUE(t.decode_v26_4_options_applied(5, {}));
    EXPECT_EQ(t.decode_v26_4_options_applied(5, unhex("00")).error().to_string(),
              "invalid frame: trailing 1 bytes in 26.4 ServerboundOptionsAppliedPacket");
    EXPECT_EQ(hex(t.encode_v26_4_apply_options(1).payload), "01");
    EXPECT_EQ(t.encode_v26_4_apply_options(1).id, 6);
    // The expected bytes are an eight-byte 1, then the two byte arrays, each with its length in
    // front (05 and 01), then a closing 01.
    EXPECT_EQ(hex(t.encode_v26_4_key_request(1, unhex("7365727665"), unhex("ab"), 1).payload),
              "0000000000000001057365727665"
              "01ab01");
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
