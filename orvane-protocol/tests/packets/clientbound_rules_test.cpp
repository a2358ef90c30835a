// Clientbound encoder rules (ids, cuts, defaults) and the decoder's checks.
#include <gtest/gtest.h>

#include "clientbound_cases.hpp"
#include "orvane/types/chat/legacy_text.hpp"
#include "packet_test_util.hpp"

namespace orvane::protocol::packets::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using types::ChatColor;
using types::ChatComponent;
// Checks encoder output and decoder errors on packets built by hand. The payload helper and
// decode_payload work on bodies without the id, so the tests pass the id beside the body;
// decode_error turns the outcome into text that can be compared. The section sign here is two
// bytes in UTF-8 but one character, a difference the text cutting tests rely on.
const std::string kSection = "\xC2\xA7";

// Gives the wire form of a string, a length and then the text, so "t" becomes 01 74. take() is
// called on an rvalue and w is not used after it.
Bytes string_bytes(const std::string& s) {
    PacketWriter w;
    w.write_string(s);
    return std::move(w).take();
}

// Gives "ok" for a body that decodes, so a test that expects an error prints a readable mismatch
// when the decoder accepts the input.
std::string decode_error(std::int32_t id, const Bytes& body) {
    auto r = decode_payload<PlayClientbound>(id, body);
    return r ? std::string("ok") : r.error().to_string();
}

TEST(ClientboundIds, SharedAndNewerProtocolIds) {
    // Two variants may share one id, so the id alone does not tell which variant a packet holds.
    EXPECT_EQ(PlayClientbound(cb::ConfirmTransaction{}).packet_id(), 0x32);
    EXPECT_EQ(PlayClientbound(cb::TransactionPing{}).packet_id(), 0x32);
    EXPECT_EQ(PlayClientbound(cb::ChunkData{}).packet_id(), 0x21);
    EXPECT_EQ(PlayClientbound(cb::ChunkDataWithBlockEntities{}).packet_id(), 0x21);
    // Zero is also KeepAlive's id, so a zero here does not identify a packet. The indices are
    // fixed: an entry inserted before this range shifts it and breaks the check.
    for (std::size_t i = 55; i <= 61; ++i) EXPECT_EQ(cb::kIds[i], 0) << i;
    EXPECT_EQ(PlayClientbound(cb::UpdateSign{}).packet_id(), 0x33);
}

TEST(ClientboundIds, UnhandledIdsFail) {
    // The body is empty, so the id must be refused before anything is read. The format pads to two
    // digits but does not cut: 0x100 stays 0x100, and -1, cast to unsigned, prints as 0xFFFFFFFF.
    for (std::int32_t id : {0x0A, 0x10, 0x14, 0x25, 0x28, 0x34, 0x46, 0x48, 0x100, -1})
        EXPECT_EQ(decode_error(id, {}), fmt::format("unknown packet ID 0x{:02X} in state Play",
                                                    static_cast<std::uint32_t>(id)));
}

TEST(ClientboundRules, NewerProtocolVariantsWriteTheirOwnForm) {
    EXPECT_EQ(to_hex(payload(PlayClientbound(cb::BlockChangedAck{300}))), "ac02");
    // A negative VarInt takes five bytes, so -1 is ffffffff0f, while 2 takes one.
    EXPECT_EQ(to_hex(payload(PlayClientbound(cb::SetChunkCacheCenter{-1, 2}))), "ffffffff0f02");
    EXPECT_EQ(to_hex(payload(PlayClientbound(cb::PongResponse{1}))), "0000000000000001");
    EXPECT_TRUE(payload(PlayClientbound(cb::ChunkBatchStart{})).empty());
    EXPECT_TRUE(payload(PlayClientbound(cb::UpdateTags{})).empty());
}

TEST(ClientboundRules, JoinRespawnAndSpawnObject) {
    auto join = payload(PlayClientbound(
        cb::JoinGame{1, types::GameMode::Adventure, true, types::Dimension::Overworld,
                     types::Difficulty::Easy, 8, "default", false}));
    // Byte 4 follows the four-byte entity id and joins two fields: Adventure is 2 and the hardcore
    // flag adds 8, giving 0x0A.
    EXPECT_EQ(join[4], 0x0A);
    // Respawn writes the dimension as a 32-bit integer, so Nether, -1, fills four bytes; JoinGame
    // uses a single byte.
    EXPECT_EQ(to_hex(payload(PlayClientbound(cb::Respawn{types::Dimension::Nether,
                                                         types::Difficulty::Easy,
                                                         types::GameMode::Survival, "default"})))
                  .substr(0, 8),
              "ffffffff");
    // 255 equals -1 only when read as one signed byte. In this 32-bit field it must be refused
    // like 2.
    for (std::int32_t dim : {2, 255}) {
        PacketWriter w;
        w.write_i32(dim);
        w.write_u8(0);
        w.write_u8(0);
        w.write_string("default");
        EXPECT_EQ(decode_error(0x07, w.bytes()),
                  fmt::format("invalid enum value {} for Dimension", dim));
    }
    // The data field is 0, so the velocity is left out even though one is given. The 20 bytes are
    // entity id, type, three 4-byte coordinates, two angles and the 4-byte data.
    const auto no_velocity =
        payload(PlayClientbound(cb::SpawnObject{1, 2, 0, 0, 0, 0, 0, 0, cb::Velocity{1, 1, 1}}));
    EXPECT_EQ(no_velocity.size(), 1u + 1 + 12 + 2 + 4);
    // With data 1 a reader expects a velocity, so a missing one is written as three zero shorts: 6
    // bytes, or the last 12 hex digits.
    const auto zero_velocity =
        payload(PlayClientbound(cb::SpawnObject{1, 2, 0, 0, 0, 0, 0, 1, std::nullopt}));
    EXPECT_EQ(to_hex(zero_velocity).substr(to_hex(zero_velocity).size() - 12), "000000000000");
}

TEST(ClientboundRules, ActionBarIsFlattenedAndRestored) {
    const auto green = ChatComponent::text("go").color(ChatColor::Green);
    const auto bytes =
        payload(PlayClientbound(cb::ChatMessage{green, cb::ChatPosition::ActionBar}));
    // The green colour moves into the text as the code "a", so the JSON holds one plain string and
    // no colour field.
    Bytes expected = string_bytes(ChatComponent::text(kSection + "ago").to_json_string_legacy());
    expected.push_back(2);
    EXPECT_EQ(bytes, expected);
    auto decoded = decode_payload<PlayClientbound>(0x02, bytes);
    ASSERT_TRUE(decoded);
    // Decoding parses the codes back into a component, so the result is compared with
    // from_legacy_str, not with the raw text.
    EXPECT_EQ(std::get<cb::ChatMessage>(*decoded).message,
              ChatComponent::from_legacy_str(kSection + "ago"));
    // Positions other than the action bar keep the component.
    const auto chat = payload(PlayClientbound(cb::ChatMessage{green, cb::ChatPosition::Chat}));
    auto back = decode_payload<PlayClientbound>(0x02, chat);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<cb::ChatMessage>(*back).message, green);
}

TEST(ClientboundRules, LegacyTextOfTrees) {
    using types::chat_component_to_legacy_str;
    auto tree = ChatComponent::text("a").color(ChatColor::Red);
    auto bold = ChatComponent::text("b");
    bold.bold() = true;
    tree = std::move(tree).extra(bold).extra(ChatComponent::text("c").color(ChatColor::Gold));
    // The bold child inherits red, so only the "l" code is added. Gold then needs no reset,
    // because a colour code also ends bold.
    EXPECT_EQ(chat_component_to_legacy_str(tree),
              kSection + "ca" + kSection + "lb" + kSection + "6c");
    auto plain = ChatComponent::text("x");
    plain = std::move(plain)
                .extra(ChatComponent::text("y").color(ChatColor::Aqua))
                .extra(ChatComponent::text("z"));
    // A run without colour after a coloured one resets.
    EXPECT_EQ(chat_component_to_legacy_str(plain), "x" + kSection + "by" + kSection + "rz");
    auto hex = ChatComponent::text("h");
    // Legacy text has no code for free hex colours, so one of the named colours stands in; #ffaa00
    // is the value of gold, code 6.
    hex.hex_color() = "#ffaa00";
    EXPECT_EQ(chat_component_to_legacy_str(hex), kSection + "6h");
    auto reset = ChatComponent::text("");
    auto first = ChatComponent::text("u");
    first.underlined() = true;
    auto second = ChatComponent::text("v");
    // No legacy code switches underline off, so an explicit false after an underlined run has to
    // come out as a reset.
    second.underlined() = false;
    reset = std::move(reset).extra(first).extra(second);
    EXPECT_EQ(chat_component_to_legacy_str(reset), kSection + "nu" + kSection + "rv");
}

TEST(ClientboundRules, UpdateBlockEntityAndWindows) {
    // Empty NBT is written as a single end tag: 8 bytes of position, the action 01, then 00.
    EXPECT_EQ(to_hex(payload(PlayClientbound(cb::UpdateBlockEntity{{0, 0, 0}, 1, {}}))),
              "00000000000000000100");
    PacketWriter w;
    w.write_position({0, 0, 0});
    w.write_u8(1);
    w.write_u8(7);
    auto r = decode_payload<PlayClientbound>(0x35, w.bytes());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "invalid NBT data in slot: expected TAG_Compound (0x0A) or TAG_End (0x00) in "
              "UpdateBlockEntity, got 0x07");
    // A compound whose end is missing fails instead of running past the payload.
    PacketWriter cut;
    cut.write_position({0, 0, 0});
    cut.write_u8(1);
    // The entry's type and name are present, but its value and the closing end tag are not.
    cut.write_bytes(Bytes{0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 0x61});
    EXPECT_FALSE(decode_payload<PlayClientbound>(0x35, cut.bytes()));
    // Compounds nested 127 below the root are kept; 128 are refused.
    for (std::size_t depth : {127u, 128u}) {
        PacketWriter nested;
        nested.write_position({0, 0, 0});
        nested.write_u8(1);
        nested.write_bytes(Bytes{0x0A, 0x00, 0x00});
        // Each 0A 00 00 opens a compound with an empty name one level deeper, inside the root
        // opened above.
        for (std::size_t i = 0; i < depth; ++i) nested.write_bytes(Bytes{0x0A, 0x00, 0x00});
        // Runs once more than the loop before it, because the root needs an end tag too.
        for (std::size_t i = 0; i <= depth; ++i) nested.write_u8(0);
        auto got = decode_payload<PlayClientbound>(0x35, nested.bytes());
        if (depth == 127) {
            ASSERT_TRUE(got) << got.error().to_string();
            // The root header is 3 bytes, each nested compound has 3 for its header and 1 for its
            // end, and the root's end is 1: 3 + 4 * 127 + 1 = 512.
            EXPECT_EQ(std::get<cb::UpdateBlockEntity>(*got).nbt.size(), 3 + 4 * depth + 1);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().to_string(),
                      "invalid NBT data in slot: NBT nesting depth exceeded");
        }
    }
    const auto chest = payload(
        PlayClientbound(cb::OpenWindow{1, "minecraft:chest", ChatComponent::text("C"), 27, 9}));
    // The slot count is the last byte, so the 9 after it was not written; in the golden bytes only
    // the horse window has a field there.
    EXPECT_EQ(chest.back(), 27);
}

TEST(ClientboundRules, DecoderChecks) {
    struct Case {
        std::int32_t id;
        Bytes body;
        std::string error;
    };
    const Bytes minus_one = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    const Bytes chat = string_bytes("{\"text\":\"a\"}");
    std::vector<Case> cases;
    // Takes the first part by value, so shared pieces such as chat and minus_one are not changed
    // by appending.
    auto with = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    cases.push_back({0x02, with(chat, {3}), "invalid enum value 3 for ChatPosition"});
    cases.push_back({0x02, with(string_bytes("{bad"), {0}), ""});
    cases.push_back({0x41, {4}, "invalid enum value 4 for Difficulty"});
    cases.push_back({0x45, {5}, "invalid enum value 5 for TitleAction"});
    // After 8 position bytes, 80 80 04 is 4 * 16384 = 65536, one more than 16 bits can hold.
    cases.push_back(
        {0x23, with(Bytes(8, 0), {0x80, 0x80, 0x04}), "invalid enum value 65536 for BlockState"});
    cases.push_back({0x13, minus_one, "negative length value -1"});
    // The count is 2147483647 with no entries behind it. The expected error is the end of the
    // buffer, so memory must not be reserved from the count alone.
    cases.push_back({0x13, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}, "unexpected end of packet buffer"});
    cases.push_back({0x30, {0x00, 0x7F, 0xFF}, "unexpected end of packet buffer"});
    // The slot count is a signed short: 7F FF above is 32767 and runs out of data, while FF FF is
    // -1.
    cases.push_back({0x30, {0x00, 0xFF, 0xFF}, "negative length value -1"});
    cases.push_back(
        {0x27, with(Bytes(16, 0), {0x7F, 0xFF, 0xFF, 0xFF}), "unexpected end of packet buffer"});
    // The column header is complete, with sky light on and one section in the mask, but the 12288
    // + 256 bytes it calls for are absent.
    cases.push_back(
        {0x26, {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "unexpected end of packet buffer"});
    cases.push_back({0x3E, with(string_bytes("t"), {5}), "invalid enum value 5 for TeamMode"});
    // The team mode is one signed byte, so FF reads as -1. The player list action further down is
    // a VarInt and needs five bytes for the same value.
    cases.push_back({0x3E, with(string_bytes("t"), {0xFF}), "invalid enum value -1 for TeamMode"});
    cases.push_back(
        {0x3E, with(with(string_bytes("t"), {3}), minus_one), "negative length value -1"});
    cases.push_back({0x38, {5, 0}, "invalid enum value 5 for PlayerListAction"});
    cases.push_back({0x38, with({0}, minus_one), "negative length value -1"});
    cases.push_back({0x38, with(minus_one, {0}), "invalid enum value -1 for PlayerListAction"});
    cases.push_back(
        {0x38, with(with({1, 1}, Bytes(16, 0)), {4}), "invalid enum value 4 for GameMode"});
    cases.push_back({0x38, with(with({0, 1}, Bytes(16, 0)), string_bytes(std::string(17, 'n'))),
                     "string length 17 exceeds maximum allowed 16"});
    cases.push_back(
        {0x3B, with(string_bytes("o"), {3}), "invalid enum value 3 for ScoreboardObjectiveMode"});
    cases.push_back(
        {0x3C, with(string_bytes("e"), {2}), "invalid enum value 2 for UpdateScoreAction"});
    cases.push_back({0x01, {0, 0, 0, 1, 0, 2, 0, 1, 0, 0}, "invalid enum value 2 for Dimension"});
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.body));
        const auto got = decode_error(c.id, c.body);
        // An empty expected error stands for malformed JSON, where the parser's own wording
        // follows the prefix, so only the prefix is compared.
        if (c.error.empty())
            EXPECT_EQ(got.rfind("invalid JSON payload: ", 0), 0u) << got;
        else
            EXPECT_EQ(got, c.error);
    }
}

TEST(ClientboundRules, MapChunkBulkDataSizes) {
    // Two mask bits with sky light give 2 * 12288 section bytes plus 256 for biomes; an empty mask
    // leaves the 256. The sizes are not sent, so the decoder derives them from mask and flag, and
    // a wrong size would shift the second column. The different fill values, 3 and 4, expose such
    // a shift.
    cb::MapChunkBulk bulk{true,
                          {cb::MapChunkColumn{0, 0, 0b11, Bytes(2 * 12288 + 256, 3)},
                           cb::MapChunkColumn{1, 0, 0, Bytes(256, 4)}}};
    auto back = decode_payload<PlayClientbound>(0x26, payload(PlayClientbound(bulk)));
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(std::get<cb::MapChunkBulk>(*back), bulk);
}

TEST(ScoreboardCuts, TextsAreCutToClientLimits) {
    auto team_bytes = [](cb::team::UpdateInfo info) {
        return payload(PlayClientbound(cb::Teams{"t", info}));
    };
    // prefix of 16 unchanged; 17 characters with a section sign at 16 lose both.
    const std::string sixteen(16, 'p');
    auto t16 =
        decode_payload<PlayClientbound>(0x3E, team_bytes({"d", sixteen, "", 0, "always", 0}));
    ASSERT_TRUE(t16);
    EXPECT_EQ(std::get<cb::team::UpdateInfo>(std::get<cb::Teams>(*t16).mode).prefix, sixteen);
    // This is 17 characters. Cutting to 16 would leave a section sign without its code at the end,
    // so that is dropped too and 15 remain.
    const std::string cut_me = std::string(15, 'p') + kSection + "c";
    auto t17 = decode_payload<PlayClientbound>(0x3E, team_bytes({"d", cut_me, "", 0, "always", 0}));
    ASSERT_TRUE(t17);
    EXPECT_EQ(std::get<cb::team::UpdateInfo>(std::get<cb::Teams>(*t17).mode).prefix,
              std::string(15, 'p'));
    // At 32 characters, though 33 bytes, this is just within the limit. It must come back whole,
    // which shows that characters are counted and that a final section sign goes only when a cut
    // is made.
    const std::string display = std::string(31, 'd') + kSection;
    auto t32 = decode_payload<PlayClientbound>(0x3E, team_bytes({display, "", "", 0, "always", 0}));
    ASSERT_TRUE(t32);
    EXPECT_EQ(std::get<cb::team::UpdateInfo>(std::get<cb::Teams>(*t32).mode).display_name, display);

    const std::string forty_one(41, 'e');
    const std::string twenty(20, 'o');
    // The entry name is cut to 40 and the objective to 16, and a Set without a value is written as
    // 0.
    auto score = decode_payload<PlayClientbound>(
        0x3C, payload(PlayClientbound(
                  cb::UpdateScore{forty_one, cb::UpdateScoreAction::Set, twenty, std::nullopt})));
    ASSERT_TRUE(score);
    EXPECT_EQ(std::get<cb::UpdateScore>(*score),
              (cb::UpdateScore{std::string(40, 'e'), cb::UpdateScoreAction::Set,
                               std::string(16, 'o'), 0}));
    // Only the name is compared, since the Remove form carries no display text or type.
    auto objective = decode_payload<PlayClientbound>(
        0x3B, payload(PlayClientbound(
                  cb::ScoreboardObjective{twenty, cb::ScoreboardObjectiveMode::Remove, "x", "y"})));
    ASSERT_TRUE(objective);
    EXPECT_EQ(std::get<cb::ScoreboardObjective>(*objective).name, std::string(16, 'o'));
    auto display_slot = decode_payload<PlayClientbound>(
        0x3D, payload(PlayClientbound(cb::DisplayScoreboard{1, twenty})));
    ASSERT_TRUE(display_slot);
    EXPECT_EQ(std::get<cb::DisplayScoreboard>(*display_slot).objective, std::string(16, 'o'));

    const std::string forty(40, 'n');
    auto players = decode_payload<PlayClientbound>(
        0x3E, payload(PlayClientbound(
                  cb::Teams{std::string(20, 't'), cb::team::AddPlayers{{forty, forty + "x"}}})));
    ASSERT_TRUE(players);
    // The names of 40 and 41 characters become equal after the cut, and both stay in the list.
    EXPECT_EQ(std::get<cb::Teams>(*players),
              (cb::Teams{std::string(16, 't'), cb::team::AddPlayers{{forty, forty}}}));
    // Remove leaves out the value: 01 65 is "e", 01 the action and 01 6f is "o", with no trace of
    // the 5.
    EXPECT_EQ(to_hex(payload(
                  PlayClientbound(cb::UpdateScore{"e", cb::UpdateScoreAction::Remove, "o", 5}))),
              "016501016f");
}

// Unlike scoreboard texts, these names are not cut by the encoder, so a name of 17 characters is
// written whole and then refused by the decoder. Callers must keep to 16 themselves.
TEST(ScoreboardCuts, PlayerListNamesAreWrittenWhole) {
    cb::PlayerListAddEntry entry{test_uuid(), std::string(17, 'n'), {}, types::GameMode::Survival,
                                 0,           std::nullopt};
    const auto bytes =
        payload(PlayClientbound(cb::PlayerListItem{cb::player_list::AddPlayer{{entry}}}));
    // The 40 bytes are action, entry count, UUID, name length, 17 name bytes, property count, game
    // mode, ping and the display name flag.
    EXPECT_EQ(bytes.size(), 1u + 1 + 16 + 1 + 17 + 1 + 1 + 1 + 1);
    EXPECT_EQ(bytes.back(), 0);  // no display name
    EXPECT_EQ(decode_error(0x38, bytes), "string length 17 exceeds maximum allowed 16");
}

}  // namespace
}  // namespace orvane::protocol::packets::testing

namespace orvane::protocol::packets::testing {
namespace {

TEST(ClientboundValues, CopyVisitAndAssign) {
    PlayClientbound p = cb::Teams{"red", cb::team::AddPlayers{{"Steve"}}};
    const PlayClientbound copy = p;
    EXPECT_TRUE(copy == p);
    // Changing p after the copy must leave the copy alone, so the two may not share storage.
    std::get<cb::Teams>(p).name = "blue";
    EXPECT_EQ(std::get<cb::Teams>(copy).name, "red");
    // The size test holds for any type; what counts is that std::visit compiles for
    // PlayClientbound and reaches the held value.
    const auto id = std::visit([](const auto& v) { return sizeof(v) > 0; }, copy);
    EXPECT_TRUE(id);
    // Assigning another variant replaces the Teams value, and both the id and the held type must
    // follow.
    p = cb::KeepAlive{1};
    EXPECT_EQ(p.packet_id(), 0x00);
    EXPECT_NE(std::get_if<cb::KeepAlive>(&p), nullptr);
}

}  // namespace
}  // namespace orvane::protocol::packets::testing
