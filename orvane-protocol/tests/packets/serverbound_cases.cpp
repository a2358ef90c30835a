// The serverbound, handshake and login case table.
#include "serverbound_cases.hpp"

#include "clientbound_cases.hpp"
#include "serverbound_golden.hpp"

namespace orvane::protocol::packets::testing {

using nlohmann::json;
namespace sb = play::serverbound;

// Builds the table that ties three forms of each packet together: JSON parameters for the peer,
// the equal C++ value and the golden bytes. The add helper fetches the golden bytes by label and
// stores the case; play wraps it for play packets, which all go to the server. Parameters and
// value are written by hand side by side, so a change to one needs the same change to the other
// and to the golden entry of that label.
std::vector<PeerCase> peer_cases() {
    // This value goes into the packets and uuid_text into the parameters, so both must name the
    // same UUID.
    const auto uuid = test_uuid();
    const std::string uuid_text = "12345678-9abc-def0-1234-56789abcdef0";
    // Must describe the same item as stone(), which the packet side uses: id 1, count 5, damage 0.
    const json stone_json = {{"blockId", 1}, {"itemCount", 5}, {"itemDamage", 0}};
    // The JSON form of small_nbt(): an unnamed compound holding one byte tag "a" with the value 5.
    const json nbt_json = {
        {"type", "compound"}, {"name", ""}, {"value", {{"a", {{"type", "byte"}, {"value", 5}}}}}};
    std::vector<PeerCase> cases;
    auto add = [&](std::string label, std::string state, std::string direction, std::string name,
                   json params, AnyPacket p) {
        // Looked up before the label is moved into the case, because a moved-from label could no
        // longer be relied on to find its entry. A label missing from the table gives an empty
        // golden string.
        std::string golden = serverbound_golden_hex(label);
        cases.push_back(PeerCase{std::move(label), std::move(state), std::move(direction),
                                 std::move(name), std::move(params), std::move(p),
                                 std::move(golden)});
    };
    auto play = [&](std::string label, std::string name, json params, PlayServerbound p) {
        add(std::move(label), "play", "toServer", std::move(name), std::move(params),
            AnyPacket(std::move(p)));
    };

    add("handshake", "handshaking", "toServer", "set_protocol",
        {{"protocolVersion", 47},
         {"serverHost", "play.example.net"},
         {"serverPort", 25565},
         {"nextState", 2}},
        HandshakingServerbound(
            handshaking::Handshake{47, "play.example.net", 25565, handshaking::NextState::Login}));
    add("login_start", "login", "toServer", "login_start", {{"username", "Steve"}},
        LoginServerbound(login::LoginStart{"Steve"}));
    // "buf:" marks hex text for raw bytes, so "buf:0102030405" equals {1, 2, 3, 4, 5}. The bare
    // "buf:" is an empty array, sent as the single length byte 00.
    add("encryption_response", "login", "toServer", "encryption_begin",
        {{"sharedSecret", "buf:0102030405"}, {"verifyToken", "buf:"}},
        LoginServerbound(login::EncryptionResponse{{1, 2, 3, 4, 5}, {}}));
    // The reason travels as a string of JSON text. Both sides build it from the same component, so
    // they cannot drift apart in wording.
    add("login_disconnect", "login", "toClient", "disconnect",
        {{"reason", types::ChatComponent::text("Bye").to_json_string_legacy()}},
        LoginClientbound(login::Disconnect{types::ChatComponent::text("Bye")}));
    add("encryption_request", "login", "toClient", "encryption_begin",
        {{"serverId", ""}, {"publicKey", "buf:30820122"}, {"verifyToken", "buf:deadbeef"}},
        LoginClientbound(
            login::EncryptionRequest{"", {0x30, 0x82, 0x01, 0x22}, {0xDE, 0xAD, 0xBE, 0xEF}}));
    // Here the UUID is sent as dashed text of 36 characters (length byte 0x24), unlike spectate
    // below, which sends 16 raw bytes.
    add("login_success", "login", "toClient", "success",
        {{"uuid", uuid_text}, {"username", "Steve"}},
        LoginClientbound(login::LoginSuccess{uuid, "Steve"}));
    // A negative VarInt takes the full five bytes, ffffffff0f for -1.
    add("set_compression", "login", "toClient", "compress", {{"threshold", -1}},
        LoginClientbound(login::SetCompression{-1}));

    play("keep_alive", "keep_alive", {{"keepAliveId", -7}}, sb::KeepAlive{-7});
    // The two Chinese characters are written as UTF-8 escapes of three bytes each, so the length
    // prefix counts 9 + 6 = 15 bytes.
    play("chat", "chat", {{"message", "/dz join \xE4\xBD\xA0\xE5\xA5\xBD"}},
         sb::ChatMessage{"/dz join \xE4\xBD\xA0\xE5\xA5\xBD"});
    // The peer's "mouse" number selects the alternative: 0 is Interact, 1 Attack and 2 InteractAt.
    // The last alone adds coordinates.
    play("use_entity_attack", "use_entity", {{"target", 42}, {"mouse", 1}},
         sb::UseEntity{42, sb::use_entity::Attack{}});
    play("use_entity_interact", "use_entity", {{"target", 42}, {"mouse", 0}},
         sb::UseEntity{42, sb::use_entity::Interact{}});
    play("use_entity_interact_at", "use_entity",
         {{"target", 3}, {"mouse", 2}, {"x", 0.5}, {"y", 1.5}, {"z", -0.25}},
         sb::UseEntity{3, sb::use_entity::InteractAt{0.5F, 1.5F, -0.25F}});
    play("on_ground", "flying", {{"onGround", true}}, sb::PlayerOnGround{true});
    // The coordinates are sums of powers of two, so they are exact as doubles and compare equal
    // after decoding.
    play("position", "position", {{"x", 1.5}, {"y", 64.0}, {"z", -20.125}, {"onGround", false}},
         sb::PlayerPosition{1.5, 64.0, -20.125, false});
    play("look", "look", {{"yaw", 180.5}, {"pitch", -90.0}, {"onGround", true}},
         sb::PlayerLook{180.5F, -90.0F, true});
    play("position_look", "position_look",
         {{"x", -1.0}, {"y", 2.0}, {"z", 3.0}, {"yaw", 4.0}, {"pitch", 5.0}, {"onGround", true}},
         sb::PlayerPositionAndLook{-1.0, 2.0, 3.0, 4.0F, 5.0F, true});
    play("digging", "block_dig",
         {{"status", 2}, {"location", {{"x", -1}, {"y", 255}, {"z", 1}}}, {"face", 1}},
         sb::PlayerDigging{2, {-1, 255, 1}, 1});
    // x fills the bits from 38 up, y the 12 from 26 and z the low 26. For (10, 64, -10) that is
    // 0x28000000000 + 0x100000000 + 0x3fffff6 = 0x28103fffff6, where z shows its negative form
    // within 26 bits.
    play("block_placement", "block_place",
         {{"location", {{"x", 10}, {"y", 64}, {"z", -10}}},
          {"direction", 1},
          {"heldItem",
           {{"blockId", 35}, {"itemCount", 64}, {"itemDamage", 14}, {"nbtData", nbt_json}}},
          {"cursorX", 8},
          {"cursorY", 15},
          {"cursorZ", 0}},
         sb::PlayerBlockPlacement{
             {10, 64, -10}, 1, types::ItemStack{35, 64, 14, small_nbt()}, 8, 15, 0});
    // An empty hand is a block id of -1 with no count, damage or NBT after it, and reads as
    // nullopt. Position, direction and item together make eleven ff bytes.
    play("block_placement_empty_hand", "block_place",
         {{"location", {{"x", -1}, {"y", -1}, {"z", -1}}},
          {"direction", -1},
          {"heldItem", {{"blockId", -1}}},
          {"cursorX", 0},
          {"cursorY", 0},
          {"cursorZ", 0}},
         sb::PlayerBlockPlacement{{-1, -1, -1}, -1, std::nullopt, 0, 0, 0});
    play("held_item_change", "held_item_slot", {{"slotId", 8}}, sb::HeldItemChange{8});
    // This packet has no fields, so its bytes are the id alone.
    play("animation", "arm_animation", json::object(), sb::Animation{});
    // The peer takes the action by name and writes its number, 3 here and 5 for the horse jump
    // below, which must match the C++ enumeration.
    play("entity_action", "entity_action",
         {{"entityId", 42}, {"actionId", "start_sprinting"}, {"jumpBoost", 0}},
         sb::EntityAction{42, sb::EntityActionKind::StartSprinting, 0});
    play("entity_action_jump", "entity_action",
         {{"entityId", 42}, {"actionId", "start_riding_jump"}, {"jumpBoost", 90}},
         sb::EntityAction{42, sb::EntityActionKind::JumpWithHorse, 90});
    // 0.98 has no exact binary form. The peer writes it as a 32-bit float, so the expected value
    // must be 0.98F to match bit for bit.
    play("steer_vehicle", "steer_vehicle", {{"sideways", 0.98}, {"forward", -0.98}, {"jump", 3}},
         sb::SteerVehicle{0.98F, -0.98F, 3});
    // 255 fills the whole byte and would come back as -1 if the window id were read as signed.
    play("close_window", "close_window", {{"windowId", 255}}, sb::CloseWindow{255});
    play("click_window", "window_click",
         {{"windowId", 1},
          {"slot", 36},
          {"mouseButton", 1},
          {"action", 77},
          {"mode", 4},
          {"item", stone_json}},
         sb::ClickWindow{1, 36, 1, 77, 4, stone()});
    // The C++ value holds just the action number. The number -5 survives decoding because the
    // window is 0 and the number is negative.
    play("confirm_transaction", "transaction",
         {{"windowId", 0}, {"action", -5}, {"accepted", true}}, sb::ConfirmTransaction{-5});
    play("creative_inventory", "set_creative_slot", {{"slot", -1}, {"item", stone_json}},
         sb::CreativeInventoryAction{-1, stone()});
    // Flags 6 is 2 + 4, which gives flying and allow flying without the other two.
    play("abilities", "abilities", {{"flags", 6}, {"flyingSpeed", 0.05}, {"walkingSpeed", 0.1}},
         sb::PlayerAbilities{false, true, true, false, 0.05F, 0.1F});
    // No block is given, so the text is followed by a single 00; the next case has 01 and eight
    // position bytes there.
    play("tab_complete", "tab_complete", {{"text", "/gamem"}},
         sb::TabComplete{"/gamem", std::nullopt});
    play("tab_complete_block", "tab_complete",
         {{"text", "/tp "}, {"block", {{"x", 5}, {"y", 6}, {"z", 7}}}},
         sb::TabComplete{"/tp ", types::BlockPos{5, 6, 7}});
    play("settings", "settings",
         {{"locale", "zh_CN"},
          {"viewDistance", 12},
          {"chatFlags", 1},
          {"chatColors", true},
          {"skinParts", 127}},
         sb::ClientSettings{"zh_CN", 12, 1, true, 127});
    play("client_status", "client_command", {{"payload", "perform_respawn"}},
         sb::ClientStatus{sb::ClientStatusAction::PerformRespawn});
    play("client_status_stats", "client_command", {{"payload", "request_stats"}},
         sb::ClientStatus{sb::ClientStatusAction::RequestStats});
    // The data runs to the end of the packet without a length prefix, so the 07 belongs to the
    // data itself.
    play("plugin_message", "custom_payload",
         {{"channel", "MC|Brand"}, {"data", "buf:07766e696c6c61"}},
         sb::PluginMessage{"MC|Brand", {7, 'v', 'n', 'i', 'l', 'l', 'a'}});
    play("spectate", "spectate", {{"target", uuid_text}}, sb::Spectate{uuid});
    // The hash has 40 characters, the longest accepted, and 3 is the highest valid result.
    play("resource_pack", "resource_pack_receive",
         {{"hash", "0123456789abcdef0123456789abcdef01234567"}, {"result", 3}},
         sb::ResourcePackStatus{"0123456789abcdef0123456789abcdef01234567",
                                sb::ResourcePackResult::Accepted});
    return cases;
}

}  // namespace orvane::protocol::packets::testing
