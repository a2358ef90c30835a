// Every serverbound kind minecraft-protocol writes for a client version comes
// back from the translator as the expected protocol-47 packet.
#include <functional>

#include "oracle_util.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

namespace sbp = packets::play::serverbound;
using nlohmann::json;
using Result = std::optional<packets::PlayServerbound>;

// One kind of packet, described by functions of the protocol, because its name, its fields and
// even the expected result differ between versions. The two hooks are optional and may be empty,
// so the test checks them before calling.
struct Case {
    std::string label;
    // The packet name in minecraft-protocol for a protocol, empty when the client has none.
    std::function<std::string(std::int32_t)> name;
    // The fields as JSON, from which the client library writes the bytes. They follow the
    // library's field names and not the translator's.
    std::function<json(std::int32_t)> params;
    // An empty result means the packet must decode without error yet give the game no packet.
    std::function<Result(std::int32_t)> expect;
    // Set up the translator before the packet (a teleport to confirm, a join).
    std::function<void(VersionTranslator&)> before = {};
    // Checks of the translator afterwards.
    std::function<void(VersionTranslator&)> after = {};
};

json pos(int x, int y, int z) {
    return json{{"x", x}, {"y", y}, {"z", z}};
}

// Builds the whole table anew on each call, which lets the test move rows out of it.
std::vector<Case> cases() {
    std::vector<Case> c;
    // Wraps a constant as a function of the protocol. The inner lambda captures by copy because it
    // outlives the parameter it was made from; a reference would dangle.
    const auto always = [](std::string n) { return [n](std::int32_t) { return n; }; };
    const auto params = [](json j) { return [j](std::int32_t) { return j; }; };
    const auto gives = [](packets::PlayServerbound p) {
        return [p](std::int32_t) { return Result(p); };
    };
    // For packets the translator answers or absorbs itself. Their effect is checked in the after
    // hook, since there is no packet to compare.
    const auto nothing = [](std::int32_t) { return Result(); };
    // From 1.21.2 the ground state is sent within a set of flags that also holds the horizontal
    // collision; before that it is a plain boolean.
    const auto move_flags = [](std::int32_t p, bool on_ground) {
        return p >= v1_21_2
                   ? json{{"flags", {{"onGround", on_ground}, {"hasHorizontalCollision", false}}}}
                   : json{{"onGround", on_ground}};
    };

    c.push_back({"keep alive", always("keep_alive"),
                 [](std::int32_t p) {
                     // The id became a 64-bit number in 1.12.2, hence the tagged string from there
                     // on. Both forms must give the same native id 5.
                     return json{{"keepAliveId", p < v1_12_2 ? json(5) : json("i64:5")}};
                 },
                 gives(sbp::KeepAlive{5})});
    // From 1.19 chat has a packet of its own for messages, but both names must lead to the same
    // ChatMessage.
    c.push_back({"chat", [](std::int32_t p) { return p < v1_19 ? "chat" : "chat_message"; },
                 params({{"message", "hello Orvane"}}), gives(sbp::ChatMessage{"hello Orvane"})});
    // From 1.19 a command travels without its slash in a separate packet. The translator has to
    // put the slash back, so "spawn" becomes the chat message "/spawn". Before 1.19 a command is
    // ordinary chat, so the row has no name there.
    c.push_back({"command", [](std::int32_t p) { return p < v1_19 ? "" : "chat_command"; },
                 params({{"command", "spawn"}}), gives(sbp::ChatMessage{"/spawn"})});
    // From 1.20.5 signed commands have their own packet beside the plain one. The space in "dz
    // join" shows that the arguments survive as well.
    c.push_back({"signed command",
                 [](std::int32_t p) { return p < v1_20_5 ? "" : "chat_command_signed"; },
                 params({{"command", "dz join"}}), gives(sbp::ChatMessage{"/dz join"})});
    // Before 26.1 an attack is use_entity with mouse 1. From 26.1 it is a separate packet with
    // only the entity id, and both must give the same UseEntity.
    c.push_back({"attack", [](std::int32_t p) { return p < v26_1 ? "use_entity" : "attack"; },
                 [](std::int32_t p) {
                     return p < v26_1 ? json{{"target", 9}, {"mouse", 1}} : json{{"entityId", 9}};
                 },
                 gives(sbp::UseEntity{9, sbp::use_entity::Attack{}})});
    c.push_back({"interact at", always("use_entity"),
                 [](std::int32_t p) {
                     // The two forms use different hit points, so params and expect must branch at
                     // the same version. The fractions 0.25, 1.5 and -0.5 are exact in a float,
                     // which lets the results be compared for equality.
                     if (p >= v26_1)
                         return json{{"target", 9},
                                     {"hand", "main_hand"},
                                     {"location", {{"x", 0}, {"y", 0}, {"z", 0}}}};
                     return json{{"target", 9}, {"mouse", 2}, {"x", 0.25},
                                 {"y", 1.5},    {"z", -0.5},  {"hand", 0}};
                 },
                 [](std::int32_t p) {
                     if (p >= v26_1)
                         return Result(sbp::UseEntity{9, sbp::use_entity::InteractAt{0, 0, 0}});
                     return Result(
                         sbp::UseEntity{9, sbp::use_entity::InteractAt{0.25F, 1.5F, -0.5F}});
                 }});
    c.push_back({"on ground", always("flying"), [=](std::int32_t p) { return move_flags(p, true); },
                 gives(sbp::PlayerOnGround{true})});
    c.push_back({"position", always("position"),
                 [=](std::int32_t p) {
                     // On ground is false here and true in the look rows, so both states of the
                     // bit are covered in either encoding.
                     json j = move_flags(p, false);
                     j["x"] = 1.5;
                     j["y"] = 64.0;
                     j["z"] = -2.5;
                     return j;
                 },
                 gives(sbp::PlayerPosition{1.5, 64.0, -2.5, false})});
    c.push_back({"look", always("look"),
                 [=](std::int32_t p) {
                     json j = move_flags(p, true);
                     j["yaw"] = 90.0;
                     j["pitch"] = -10.0;
                     return j;
                 },
                 gives(sbp::PlayerLook{90.0F, -10.0F, true})});
    // Uses values that are exact in binary, as the other movement rows do, because the expected
    // packet is compared with ==.
    c.push_back({"position and look", always("position_look"),
                 [=](std::int32_t p) {
                     json j = move_flags(p, true);
                     j["x"] = 3.0;
                     j["y"] = 70.0;
                     j["z"] = 4.0;
                     j["yaw"] = 180.0;
                     j["pitch"] = 45.0;
                     return j;
                 },
                 gives(sbp::PlayerPositionAndLook{3.0, 70.0, 4.0, 180.0F, 45.0F, true})});
    c.push_back(
        {"dig",
         always("block_dig"),
         params({{"status", 2}, {"location", pos(1, 64, -7)}, {"face", 1}, {"sequence", 3}}),
         [](std::int32_t p) {
             // From 777 the statuses after start digging move down by one.
             const std::uint8_t status = p >= v26_3 ? 1 : 2;
             return Result(sbp::PlayerDigging{status, types::BlockPos{1, 64, -7}, 1});
         },
         {},
         [](VersionTranslator& t) {
             // Block changes are acknowledged by sequence number from 1.19. The native packet has
             // no field for it, so the 3 sent above must be found in the translator. The params
             // carry the sequence for older versions too, where there is nothing to check.
             if (t.protocol() >= v1_19) {
                 EXPECT_EQ(t.pending_block_ack, 3);
             }
         }});
    c.push_back({"place",
                 always("block_place"),
                 [](std::int32_t p) {
                     // From 26.1 the hand is given by name, before that by number; 0 and
                     // "main_hand" mean the same hand.
                     json j{{"location", pos(2, 63, 2)},
                            {"direction", 1},
                            {"hand", p >= v26_1 ? json("main_hand") : json(0)},
                            {"sequence", 4}};
                     // Below 1.11 the cursor is sent in sixteenths of a block, later as a
                     // fraction. The expected 8, 16, 8 comes from both: 0.5 times 16 is 8 and 1.0
                     // times 16 is 16.
                     if (p < v1_11) {
                         j["cursorX"] = 8;
                         j["cursorY"] = 16;
                         j["cursorZ"] = 8;
                     } else {
                         j["cursorX"] = 0.5;
                         j["cursorY"] = 1.0;
                         j["cursorZ"] = 0.5;
                     }
                     return j;
                 },
                 [](std::int32_t) {
                     sbp::PlayerBlockPlacement b;
                     b.position = types::BlockPos{2, 63, 2};
                     b.face = 1;
                     b.cursor_x = 8;
                     b.cursor_y = 16;
                     b.cursor_z = 8;
                     return Result(b);
                 },
                 {},
                 [](VersionTranslator& t) { EXPECT_TRUE(t.right_clicked); }});
    // 1.8 has no packet for using an item in the air, and 1.9 added one. The translator must turn
    // it into the 1.8 form, a block placement with position -1, -1, -1 and face -1.
    c.push_back({"use item",
                 [](std::int32_t p) { return p < v1_9 ? "" : "use_item"; },
                 [](std::int32_t p) {
                     json j{{"hand", p >= v26_1 ? json("main_hand") : json(0)}, {"sequence", 6}};
                     // From 1.21 the packet also carries the player's rotation. A block placement
                     // cannot hold it, so the after hook looks for it in the translator.
                     if (p >= v1_21) j["rotation"] = {{"x", 30.0}, {"y", 10.0}};
                     return j;
                 },
                 [](std::int32_t) {
                     sbp::PlayerBlockPlacement b;
                     b.position = types::BlockPos{-1, -1, -1};
                     b.face = -1;
                     return Result(b);
                 },
                 {},
                 [](VersionTranslator& t) {
                     if (t.protocol() >= v1_21) {
                         // ASSERT leaves only this lambda, which is enough to keep the next line
                         // from reading an empty optional.
                         ASSERT_TRUE(t.use_item_rotation.has_value());
                         EXPECT_EQ(t.use_item_rotation->first, 30.0F);
                     }
                 }});
    c.push_back({"held item", always("held_item_slot"), params({{"slotId", 3}}),
                 gives(sbp::HeldItemChange{3})});
    // The hand is dropped, since the native Animation carries no fields.
    c.push_back({"swing", [](std::int32_t p) { return p >= v26_3 ? "" : "arm_animation"; },
                 [](std::int32_t p) {
                     return p >= v26_1 ? json{{"hand", "main_hand"}} : json{{"hand", 0}};
                 },
                 gives(sbp::Animation{})});
    c.push_back({"sprint", always("entity_action"),
                 params({{"entityId", 7}, {"actionId", "start_sprinting"}, {"jumpBoost", 0}}),
                 gives(sbp::EntityAction{7, sbp::EntityActionKind::StartSprinting, 0})});
    // From 1.21.6 sneaking is no longer an entity action but the shift key within the player's
    // input.
    c.push_back({"sneak",
                 [](std::int32_t p) { return p >= v1_21_6 ? "player_input" : "entity_action"; },
                 [](std::int32_t p) {
                     // Only shift is set, so StartSneaking is the one change the translator can
                     // read from it.
                     if (p >= v1_21_6)
                         return json{{"inputs",
                                      {{"forward", false},
                                       {"backward", false},
                                       {"left", false},
                                       {"right", false},
                                       {"jump", false},
                                       {"shift", true},
                                       {"sprint", false}}}};
                     return json{{"entityId", 7}, {"actionId", "start_sneaking"}, {"jumpBoost", 0}};
                 },
                 gives(sbp::EntityAction{7, sbp::EntityActionKind::StartSneaking, 0}),
                 [](VersionTranslator& t) { t.player_entity_id = 7; },
                 [](VersionTranslator& t) { EXPECT_TRUE(t.sneaking); }});
    c.push_back({"steer",
                 [](std::int32_t p) { return p >= v1_21_2 ? "player_input" : "steer_vehicle"; },
                 [](std::int32_t p) {
                     // Keys replace the two axes from 1.21.2 on. Forward and left must become 1.0
                     // each and jump the flag 1, which shows that left is the positive sideways
                     // direction.
                     if (p >= v1_21_2)
                         return json{{"inputs",
                                      {{"forward", true},
                                       {"backward", false},
                                       {"left", true},
                                       {"right", false},
                                       {"jump", true},
                                       {"shift", false},
                                       {"sprint", false}}}};
                     return json{{"sideways", 1.0}, {"forward", 1.0}, {"jump", 1}};
                 },
                 gives(sbp::SteerVehicle{1.0F, 1.0F, 1}),
                 [](VersionTranslator& t) {
                     // Makes entity 7 the player and seats it on entity 40, the state in which its
                     // input is expected to come back as steering.
                     t.player_entity_id = 7;
                     t.passenger_map[7] = 40;
                 }});
    c.push_back({"close window", always("close_window"), params({{"windowId", 2}}),
                 gives(sbp::CloseWindow{2})});
    c.push_back({"click window", always("window_click"),
                 [](std::int32_t p) {
                     json j{{"windowId", 0}, {"slot", 36}, {"mouseButton", 0}, {"mode", 0}};
                     // The action number exists only below 1.17. Later versions send none, and the
                     // expected packet then has 0 in its place.
                     if (p < v1_17) j["action"] = 3;
                     return j;
                 },
                 [](std::int32_t p) {
                     return Result(sbp::ClickWindow{
                         0, 36, 0, static_cast<std::int16_t>(p < v1_17 ? 3 : 0), 0, std::nullopt});
                 }});
    // 1.17 dropped window transactions, and the pong takes their place. The negative number shows
    // that the sign survives both encodings.
    c.push_back({"transaction", [](std::int32_t p) { return p < v1_17 ? "transaction" : "pong"; },
                 [](std::int32_t p) {
                     return p < v1_17 ? json{{"windowId", 0}, {"action", -5}, {"accepted", true}}
                                      : json{{"id", -5}};
                 },
                 gives(sbp::ConfirmTransaction{-5})});
    // No item is given, which stands for an empty slot, so the expected action has none.
    c.push_back({"creative", always("set_creative_slot"), params({{"slot", 36}}),
                 gives(sbp::CreativeInventoryAction{36, std::nullopt})});
    c.push_back({"abilities", always("abilities"),
                 [](std::int32_t p) {
                     json j{{"flags", 2}};
                     // From 1.16 the client sends the flags alone. The expected speeds stay the
                     // same in every version, so the translator has to fill in 0.05 and 0.1 itself
                     // there.
                     if (p < v1_16) {
                         j["flyingSpeed"] = 0.05;
                         j["walkingSpeed"] = 0.1;
                     }
                     return j;
                 },
                 [](std::int32_t) {
                     sbp::PlayerAbilities a;
                     a.flying = true;
                     a.flying_speed = 0.05F;
                     a.walking_speed = 0.1F;
                     return Result(a);
                 }});
    c.push_back({"tab complete",
                 always("tab_complete"),
                 [](std::int32_t p) {
                     // From 1.13 a request carries a transaction id, which the native packet
                     // cannot hold.
                     return p < v1_13 ? json{{"text", "/sp"}, {"assumeCommand", false}}
                                      : json{{"transactionId", 4}, {"text", "/sp"}};
                 },
                 gives(sbp::TabComplete{"/sp", std::nullopt}),
                 {},
                 [](VersionTranslator& t) {
                     // The answer to the client has to repeat the id and say which part of the
                     // text it replaces. For "/sp" that is the span 1, 2: it starts after the
                     // slash and is two characters long.
                     if (t.protocol() >= v1_13) {
                         EXPECT_EQ(t.tab_complete_transaction_id, 4);
                         EXPECT_EQ(t.tab_complete_span,
                                   (std::pair<std::int32_t, std::int32_t>{1, 2}));
                     }
                 }});
    // mainHand has no counterpart in the expected packet, because 1.8 has no off hand; the
    // translator has to read past it.
    c.push_back({"settings", always("settings"),
                 params({{"locale", "en_us"},
                         {"viewDistance", 10},
                         {"chatFlags", 1},
                         {"chatColors", true},
                         {"skinParts", 127},
                         {"mainHand", 1}}),
                 gives(sbp::ClientSettings{"en_us", 10, 1, true, 127})});
    c.push_back({"respawn", always("client_command"),
                 [](std::int32_t p) {
                     return p < v1_13 ? json{{"actionId", 0}}
                                      : json{{"actionId", "perform_respawn"}};
                 },
                 gives(sbp::ClientStatus{sbp::ClientStatusAction::PerformRespawn})});
    c.push_back({"plugin message", always("custom_payload"),
                 [](std::int32_t p) {
                     // Channels were renamed in 1.13, so the server must see the old name
                     // "MC|Brand" from clients of both kinds. The data bytes pass through
                     // unchanged.
                     return json{{"channel", p < v1_13 ? "MC|Brand" : "minecraft:brand"},
                                 {"data", "buf:064f7276616e65"}};
                 },
                 gives(sbp::PluginMessage{"MC|Brand", {6, 'O', 'r', 'v', 'a', 'n', 'e'}})});
    // minecraft-data numbers 1.21.5's spectate in its 1.21.6 order (0x3D); the game's is 0x3C.
    c.push_back(
        {"spectate", [](std::int32_t p) { return p == v1_21_5 ? "" : "spectate"; },
         params({{"target", "11111111-2222-3333-4444-555555555555"}}),
         gives(sbp::Spectate{*common::Uuid::parse("11111111-2222-3333-4444-555555555555")})});
    c.push_back({"resource pack", always("resource_pack_receive"),
                 [](std::int32_t p) {
                     json j{{"result", 1}};
                     // The pack's hash is sent only below 1.10. Later the expected status has an
                     // empty hash, while the result 1 means declined in both.
                     if (p < v1_10) j["hash"] = "abc";
                     return j;
                 },
                 [](std::int32_t p) {
                     return Result(sbp::ResourcePackStatus{p < v1_10 ? "abc" : "",
                                                           sbp::ResourcePackResult::Declined});
                 }});
    // The confirmation only makes sense after a teleport, so the before hook sends one; the packet
    // it yields is not needed. As the first teleport of a new translator it gets the id 1, which
    // the params confirm.
    c.push_back({"teleport confirm",
                 [](std::int32_t p) { return p < v1_9 ? "" : "teleport_confirm"; },
                 params({{"teleportId", 1}}), nothing,
                 [](VersionTranslator& t) {
                     (void)t.encode_play_clientbound(
                         packets::play::clientbound::PlayerPosLook{1, 2, 3, 0, 0, 0});
                 },
                 [](VersionTranslator& t) {
                     // Taking the confirmed teleport must give the one sent, and none may stay
                     // pending, or later movement could still be held against it.
                     auto confirmed = t.take_confirmed_teleport();
                     ASSERT_TRUE(confirmed.has_value());
                     EXPECT_EQ(confirmed->teleport_id, 1);
                     EXPECT_TRUE(t.pending_teleports.empty());
                 }});
    // The ping request of 1.20.2 and later is the translator's to answer. It gives the game
    // nothing and keeps the 77 as the payload of a pong still to be sent.
    c.push_back({"ping request",
                 [](std::int32_t p) { return p < v1_20_2 ? "" : "ping_request"; },
                 params({{"id", "i64:77"}}),
                 nothing,
                 {},
                 [](VersionTranslator& t) { EXPECT_EQ(t.take_pending_pong_payload(), 77); }});
    return c;
}

// One checker run for every version but the native one: starting
// minecraft-protocol costs more than the checks.
TEST(ServerboundOracle, EveryKindMinecraftProtocolWritesReadsAsItsNativePacketInEveryVersion) {
    // Holds the row by value, since the table it comes from is gone after its protocol's turn in
    // the loop.
    struct Asked {
        std::int32_t protocol;
        Case kind;
    };
    std::vector<Asked> asked;
    std::vector<json> requests;
    for (const std::int32_t protocol : oracle_protocols()) {
        if (protocol == kNativeProtocol) continue;  // the native codec's
        // The temporary table lives until the loop ends. k is not const, so that the row can be
        // moved out below.
        for (auto& k : cases()) {
            const std::string name = k.name(protocol);
            if (name.empty()) continue;
            // The params are asked for before the row is moved into asked; the other way round
            // would call an emptied function.
            requests.push_back(
                {{"protocol", protocol}, {"name", name}, {"params", k.params(protocol)}});
            asked.push_back({protocol, std::move(k)});
        }
    }
    const auto answers = run_checker("serverbound", requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& [protocol, k] = asked[i];
        SCOPED_TRACE(std::to_string(protocol) + " " + k.label);
        // Failures in this loop are added and skipped over, so one run lists every version and
        // kind that breaks.
        if (!answers[i].contains("hex")) {
            ADD_FAILURE() << answers[i].dump();
            continue;
        }
        const Bytes bytes = unhex(answers[i]["hex"].get<std::string>());
        PacketReader r(bytes);
        const auto id = r.read_varint();
        if (!id) {
            ADD_FAILURE() << "no packet id: " << answers[i]["hex"];
            continue;
        }
        // A new translator per row keeps ids and pending state predictable; the teleport row
        // counts on getting the first id.
        auto t = VersionTranslator::with_legacy_pvp(protocol, true);
        // Must come before decoding, because the player's id, the seat and the pending teleport
        // are read while the packet is translated.
        if (k.before) k.before(t);
        // The id has been consumed by now, so the slice holds only the payload.
        auto got = t.decode_play_serverbound(*id, r.as_slice());
        // An error is not the same as an empty result. Rows that expect nothing still fail here if
        // the packet could not be read.
        if (!got) {
            ADD_FAILURE() << got.error().to_string() << "  " << answers[i]["hex"];
            continue;
        }
        // Both sides are optional, so this also fails when a packet comes out where none is
        // expected, or the reverse.
        EXPECT_EQ(*got, k.expect(protocol)) << answers[i]["hex"];
        // Runs last because it looks at what decoding left in the translator, and some hooks take
        // that state out.
        if (k.after) k.after(t);
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
