// The table of clientbound cases shared by the golden-byte and peer tests.
#include "clientbound_cases.hpp"
#include "clientbound_golden.hpp"

#include <map>

namespace orvane::protocol::packets::testing {

using nlohmann::json;
using types::ChatColor;
using types::ChatComponent;

namespace {
// Joins n copies of a piece of hex text; "02" repeated 256 times gives 512 characters, standing
// for 256 bytes.
std::string repeat_hex(std::string_view byte, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += byte;
    return out;
}
}  // namespace

// Builds the list afresh on each call. A case ties a label and its golden bytes to the packet to
// send, the packet name and fields a peer decoder should report, and, where it differs from what
// was sent, the packet to be read back. The expected fields may be a subset: several cases name
// just those that matter to them.
std::vector<ClientCase> clientbound_cases() {
    const auto uuid = test_uuid();
    const std::string uuid_text = "12345678-9abc-def0-1234-56789abcdef0";
    const auto hello = ChatComponent::text("hello").color(ChatColor::Gold);
    const std::string hello_json = hello.to_json_string_legacy();
    std::vector<ClientCase> cases;
    // The decoded argument is for packets that lose or change something on the wire, such as a
    // field the format has no room for. Without it the case carries no separate form to read back.
    auto add = [&](std::string label, PlayClientbound p, std::string name, json expect,
                   std::optional<PlayClientbound> decoded = std::nullopt) {
        // The golden bytes are looked up by label, so this has to run before the label is moved
        // into the case. A new case therefore needs a golden entry under the same label.
        std::string bytes = golden_hex(label);
        cases.push_back(ClientCase{std::move(label), std::move(p), std::move(name),
                                   std::move(expect), std::move(bytes), std::move(decoded)});
    };

    // 300 does not fit in one byte, so the id has to span several.
    add("keep_alive", cb::KeepAlive{300}, "keep_alive", {{"keepAliveId", 300}});
    // Hardcore shares the game mode field as bit 8: adventure is 2, and 2 + 8 gives the 10
    // expected here. The Nether is sent as -1.
    add("join_game",
        cb::JoinGame{7, types::GameMode::Adventure, true, types::Dimension::Nether,
                     types::Difficulty::Hard, 20, "default", true},
        "login",
        {{"entityId", 7},
         {"gameMode", 10},
         {"dimension", -1},
         {"difficulty", 3},
         {"maxPlayers", 20},
         {"levelType", "default"},
         {"reducedDebugInfo", true}});
    add("chat", cb::ChatMessage{hello, cb::ChatPosition::System}, "chat",
        {{"message", hello_json}, {"position", 1}});
    // An action bar message is flattened to legacy text: the green colour becomes a section sign
    // and "a" in front of "go", inside a plain text component. The styled component therefore does
    // not come back, and the decoded form is built from the legacy string. The literal is split
    // because a hex escape would otherwise swallow the letter "a" as another digit.
    add("chat_action_bar",
        cb::ChatMessage{ChatComponent::text("go").color(ChatColor::Green),
                        cb::ChatPosition::ActionBar},
        "chat",
        {{"message", ChatComponent::text("\xC2\xA7"
                                         "ago")
                         .to_json_string_legacy()},
         {"position", 2}},
        cb::ChatMessage{ChatComponent::from_legacy_str("\xC2\xA7"
                                                       "ago"),
                        cb::ChatPosition::ActionBar});
    // Expected 64-bit values are written as text with an "i64:" mark, which keeps them apart from
    // ordinary JSON numbers. The negative time checks that the sign survives.
    add("time_update", cb::TimeUpdate{5, -2}, "update_time",
        {{"age", "i64:5"}, {"time", "i64:-2"}});
    // An item with a tag: the expected nbtData spells out small_nbt() as an unnamed compound
    // holding the byte "a" with value 5.
    add("entity_equipment", cb::EntityEquipment{3, 4, types::ItemStack{276, 1, 2, small_nbt()}},
        "entity_equipment",
        {{"entityId", 3},
         {"slot", 4},
         {"item",
          {{"blockId", 276},
           {"itemCount", 1},
           {"itemDamage", 2},
           {"nbtData",
            {{"type", "compound"},
             {"name", ""},
             {"value", {{"a", {{"type", "byte"}, {"value", 5}}}}}}}}}});
    // The coordinates share one packed 64-bit value, so x = -1 checks that the sign is restored
    // when its bits are taken out.
    add("spawn_position", cb::SpawnPosition{{-1, 64, 1}}, "spawn_position",
        {{"location", {{"x", -1}, {"y", 64}, {"z", 1}}}});
    add("update_health", cb::UpdateHealth{19.5F, 17, 2.5F}, "update_health",
        {{"health", 19.5}, {"food", 17}, {"foodSaturation", 2.5}});
    // Unlike the join packet there is no hardcore flag to merge, so creative is a plain 1.
    add("respawn",
        cb::Respawn{types::Dimension::Nether, types::Difficulty::Easy, types::GameMode::Creative,
                    "flat"},
        "respawn", {{"dimension", -1}, {"difficulty", 1}, {"gamemode", 1}, {"levelType", "flat"}});
    // 0x18 sets two flag bits together, 0x08 and 0x10, and has to arrive as one combined byte.
    add("player_pos_look", cb::PlayerPosLook{1.5, 65.0, -3.25, 90.0F, -45.0F, 0x18}, "position",
        {{"x", 1.5}, {"y", 65.0}, {"z", -3.25}, {"yaw", 90.0}, {"pitch", -45.0}, {"flags", 0x18}});
    add("held_item_change", cb::HeldItemChange{8}, "held_item_slot", {{"slot", 8}});
    add("animation", cb::Animation{9, 1}, "animation", {{"entityId", 9}, {"animation", 1}});
    // Each metadata entry carries its own key and a type number: the entity flags and skin parts
    // are bytes (type 0), and health is a float (type 3).
    add("spawn_player",
        cb::SpawnPlayer{
            42, uuid, 32, 2048, -64, 64, -10, 0,
            EntityMetadata{}.with_entity_flags(2).with_health(20.0F).with_skin_parts(127)},
        "named_entity_spawn",
        {{"entityId", 42},
         {"playerUUID", uuid_text},
         {"x", 32},
         {"y", 2048},
         {"z", -64},
         {"yaw", 64},
         {"pitch", -10},
         {"currentItem", 0},
         {"metadata", json::array({{{"key", 0}, {"type", 0}, {"value", 2}},
                                   {{"key", 6}, {"type", 3}, {"value", 20.0}},
                                   {{"key", 10}, {"type", 0}, {"value", 127}}})}});
    // The item count of 3 has no place in this packet, so reading it back yields a count of 1.
    add("collect_item", cb::CollectItem{10, 11, 3}, "collect",
        {{"collectedEntityId", 10}, {"collectorEntityId", 11}}, cb::CollectItem{10, 11, 1});
    // Velocity follows the object data when that data is not zero; here it is 1, so the three
    // speeds are expected.
    add("spawn_object_with_velocity",
        cb::SpawnObject{5, 60, 1, 2, 3, 4, 5, 1, cb::Velocity{-1, 2, 300}}, "spawn_entity",
        {{"entityId", 5},
         {"type", 60},
         {"x", 1},
         {"y", 2},
         {"z", 3},
         {"pitch", 4},
         {"yaw", 5},
         {"objectData", 1},
         {"velocity", {{"x", -1}, {"y", 2}, {"z", 300}}}});
    // With object data 0 the velocity is left off the wire. The 7, 7, 7 given here must vanish,
    // and the packet reads back with none.
    add("spawn_object_without_data", cb::SpawnObject{5, 2, 1, 2, 3, 0, 0, 0, cb::Velocity{7, 7, 7}},
        "spawn_entity", {{"entityId", 5}, {"type", 2}, {"objectData", 0}},
        cb::SpawnObject{5, 2, 1, 2, 3, 0, 0, 0, std::nullopt});
    // The custom name is a string (type 4) under key 2, and its visibility is a byte (type 0)
    // under key 3, so true is expected as 1.
    add("spawn_mob",
        cb::SpawnMob{6, 90, 10, 20, 30, 1, 2, 3, 4, 5, 6,
                     EntityMetadata{}.with_custom_name("Pig").with_custom_name_visible(true)},
        "spawn_entity_living",
        {{"entityId", 6},
         {"type", 90},
         {"x", 10},
         {"y", 20},
         {"z", 30},
         {"yaw", 1},
         {"pitch", 2},
         {"headPitch", 3},
         {"velocity", {{"x", 4}, {"y", 5}, {"z", 6}}},
         {"metadata", json::array({{{"key", 2}, {"type", 4}, {"value", "Pig"}},
                                   {{"key", 3}, {"type", 0}, {"value", 1}}})}});
    add("entity_velocity", cb::EntityVelocity{7, -8000, 0, 8000}, "entity_velocity",
        {{"entityId", 7}, {"velocity", {{"x", -8000}, {"y", 0}, {"z", 8000}}}});
    // The ids mix a one-byte value, a longer one and a negative one, so an error in the length of
    // any id would shift those after it.
    add("destroy_entities", cb::DestroyEntities{{1, 300, -1}}, "entity_destroy",
        {{"entityIds", {1, 300, -1}}});
    add("entity_rel_move", cb::EntityRelMove{8, -1, 2, -3, true}, "rel_entity_move",
        {{"entityId", 8}, {"dX", -1}, {"dY", 2}, {"dZ", -3}, {"onGround", true}});
    // The two angles sit at the ends of the signed byte range, -128 and 127.
    add("entity_look", cb::EntityLook{8, -128, 127, false}, "entity_look",
        {{"entityId", 8}, {"yaw", -128}, {"pitch", 127}, {"onGround", false}});
    add("entity_look_rel_move", cb::EntityLookRelMove{8, 1, 2, 3, 4, 5, true}, "entity_move_look",
        {{"entityId", 8},
         {"dX", 1},
         {"dY", 2},
         {"dZ", 3},
         {"yaw", 4},
         {"pitch", 5},
         {"onGround", true}});
    add("entity_teleport", cb::EntityTeleport{8, -100, 2000, 100, 6, 7, false}, "entity_teleport",
        {{"entityId", 8},
         {"x", -100},
         {"y", 2000},
         {"z", 100},
         {"yaw", 6},
         {"pitch", 7},
         {"onGround", false}});
    add("entity_head_look", cb::EntityHeadLook{8, -5}, "entity_head_rotation",
        {{"entityId", 8}, {"headYaw", -5}});
    add("entity_status", cb::EntityStatus{70000, 2}, "entity_status",
        {{"entityId", 70000}, {"entityStatus", 2}});
    add("attach_entity", cb::AttachEntity{1, -1, false}, "attach_entity",
        {{"entityId", 1}, {"vehicleId", -1}, {"leash", false}});
    // Entries are added in the order 1, 18, 7, 8 and then the item slot, but expected in ascending
    // key order: 1, 7, 8, 10, 18. Between them they cover the short, int, position, rotation and
    // item types, which the spawn cases do not use.
    add("entity_metadata",
        cb::EntityMetadataPacket{12, EntityMetadata{}
                                         .with(1, std::int16_t{300})
                                         .with(18, std::int32_t{-7})
                                         .with(7, MetadataPosition{1, -2, 3})
                                         .with(8, MetadataRotation{0.5F, 1.5F, -2.0F})
                                         .with_item_slot(stone(3))},
        "entity_metadata",
        {{"entityId", 12},
         {"metadata",
          json::array(
              {{{"key", 1}, {"type", 1}, {"value", 300}},
               {{"key", 7}, {"type", 6}, {"value", {{"x", 1}, {"y", -2}, {"z", 3}}}},
               {{"key", 8}, {"type", 7}, {"value", {{"pitch", 0.5}, {"yaw", 1.5}, {"roll", -2.0}}}},
               {{"key", 10},
                {"type", 5},
                {"value", {{"blockId", 1}, {"itemCount", 3}, {"itemDamage", 0}}}},
               {{"key", 18}, {"type", 2}, {"value", -7}}})}});
    add("entity_effect", cb::EntityEffect{3, 1, 2, 600, false}, "entity_effect",
        {{"entityId", 3},
         {"effectId", 1},
         {"amplifier", 2},
         {"duration", 600},
         {"hideParticles", true}});
    add("remove_entity_effect", cb::RemoveEntityEffect{3, 14}, "remove_entity_effect",
        {{"entityId", 3}, {"effectId", 14}});
    add("set_experience", cb::SetExperience{0.5F, 30, 1395}, "experience",
        {{"experienceBar", 0.5}, {"level", 30}, {"totalExperience", 1395}});
    // One property has a modifier and the other has none, so an empty modifier list must still be
    // written for the second to be read properly.
    add("entity_properties",
        cb::EntityProperties{
            4,
            {cb::EntityProperty{
                 "generic.movementSpeed", 0.1, {cb::AttributeModifier{uuid, 0.3, 2}}},
             cb::EntityProperty{"generic.maxHealth", 20.0, {}}}},
        "update_attributes",
        {{"entityId", 4},
         {"properties",
          json::array(
              {{{"key", "generic.movementSpeed"},
                {"value", 0.1},
                {"modifiers",
                 json::array({{{"uuid", uuid_text}, {"amount", 0.3}, {"operation", 2}}})}},
               {{"key", "generic.maxHealth"}, {"value", 20.0}, {"modifiers", json::array()}}})}});
    // The column data is opaque here: the bytes 1, 2, 3 pass through unchanged and the decoder
    // shows them as the hex text 010203.
    add("chunk_data", cb::ChunkData{-2, 3, true, 0, {1, 2, 3}}, "map_chunk",
        {{"x", -2}, {"z", 3}, {"groundUp", true}, {"bitMap", 0}, {"chunkData", "010203"}});
    // The second record takes the largest height a byte can hold, 255, with block state 0, so
    // neither extreme may be dropped or treated as missing.
    add("multi_block_change",
        cb::MultiBlockChange{1,
                             -1,
                             {cb::BlockChangeRecord{0x3F, 64, types::BlockState(574)},
                              cb::BlockChangeRecord{0, 255, types::BlockState(0)}}},
        "multi_block_change",
        {{"chunkX", 1},
         {"chunkZ", -1},
         {"records", json::array({{{"horizontalPos", 0x3F}, {"y", 64}, {"blockId", 574}},
                                  {{"horizontalPos", 0}, {"y", 255}, {"blockId", 0}}})}});
    // State 0xFFFF must be read as 65535; treating it as a signed 16-bit number would turn it into
    // -1.
    add("block_change", cb::BlockChange{{100, 5, -100}, types::BlockState(0xFFFF)}, "block_change",
        {{"location", {{"x", 100}, {"y", 5}, {"z", -100}}}, {"type", 65535}});
    {
        cb::MapChunkBulk bulk;
        bulk.sky_light = false;
        // The section mask is 0, so the column has no block sections and its 256 bytes stand
        // alone. They have to match the length a reader works out from the mask and the sky light
        // flag, since the packet does not give it for each column.
        bulk.columns.push_back(cb::MapChunkColumn{1, -1, 0, std::vector<std::uint8_t>(256, 2)});
        add("map_chunk_bulk", bulk, "map_chunk_bulk",
            {{"skyLightSent", false},
             {"meta", json::array({{{"x", 1}, {"z", -1}, {"bitMap", 0}}})},
             {"data", repeat_hex("02", 256)}});
    }
    add("explosion",
        cb::Explosion{1.0F, 2.0F, 3.0F, 4.0F, {cb::ExplosionRecord{1, -1, 0}}, 0.5F, 0.0F, -0.5F},
        "explosion",
        {{"x", 1.0},
         {"y", 2.0},
         {"z", 3.0},
         {"radius", 4.0},
         {"affectedBlockOffsets", json::array({{{"x", 1}, {"y", -1}, {"z", 0}}})},
         {"playerMotionX", 0.5},
         {"playerMotionY", 0.0},
         {"playerMotionZ", -0.5}});
    add("sound_effect", cb::SoundEffect{"random.click", 80, -16, 8, 1.0F, 63}, "named_sound_effect",
        {{"soundName", "random.click"},
         {"x", 80},
         {"y", -16},
         {"z", 8},
         {"volume", 1.0},
         {"pitch", 63}});
    // Particle 5 takes no extra data, so the two values supplied are left out and the packet reads
    // back with an empty list.
    add("particle_plain",
        cb::Particle{5, true, 1.0F, 2.0F, 3.0F, 0.5F, 0.5F, 0.5F, 0.25F, 10, {9, 9}},
        "world_particles",
        {{"particleId", 5},
         {"longDistance", true},
         {"x", 1.0},
         {"offsetX", 0.5},
         {"particleData", 0.25},
         {"particles", 10}},
        cb::Particle{5, true, 1.0F, 2.0F, 3.0F, 0.5F, 0.5F, 0.5F, 0.25F, 10, {}});
    // Particle 36 is sent with two data values. The single 0 given here is not enough, and the
    // pair 1, 0 goes out instead.
    add("particle_icon_crack", cb::Particle{36, false, 0, 0, 0, 0, 0, 0, 0, 1, {0}},
        "world_particles", {{"particleId", 36}, {"data", {1, 0}}},
        cb::Particle{36, false, 0, 0, 0, 0, 0, 0, 0, 1, {1, 0}});
    // Particle 37 is sent with one data value; the empty list given here goes out as a single 1,
    // because a reader expects that value to follow.
    add("particle_block_crack", cb::Particle{37, false, 0, 0, 0, 0, 0, 0, 0, 1, {}},
        "world_particles", {{"particleId", 37}, {"data", {1}}},
        cb::Particle{37, false, 0, 0, 0, 0, 0, 0, 0, 1, {1}});
    // The decoder turns reason 3 into a name and labels the value after it, so the 1.0 appears as
    // gameMode.
    add("change_game_state", cb::ChangeGameState{3, 1.0F}, "game_state_change",
        {{"reason", "change_game_mode"}, {"gameMode", 1.0}});
    // A horse window ends with an entity id. None is given here, so 0 is written in its place and
    // comes back as a present value.
    add("open_window_horse", cb::OpenWindow{2, "EntityHorse", hello, 17, std::nullopt},
        "open_window",
        {{"windowId", 2},
         {"inventoryType", "EntityHorse"},
         {"windowTitle", hello_json},
         {"slotCount", 17},
         {"entityId", 0}},
        cb::OpenWindow{2, "EntityHorse", hello, 17, 0});
    // Other window types have no entity id on the wire, so the 5 is dropped and nothing is read
    // back for it.
    add("open_window_chest", cb::OpenWindow{3, "minecraft:chest", hello, 27, 5}, "open_window",
        {{"windowId", 3}, {"inventoryType", "minecraft:chest"}, {"slotCount", 27}},
        cb::OpenWindow{3, "minecraft:chest", hello, 27, std::nullopt});
    // 200 lies above the signed byte range, so it would come back as -56 if the window id were
    // read as signed.
    add("close_window", cb::CloseWindow{200}, "close_window", {{"windowId", 200}});
    // An empty slot is written as item id -1 with no count, damage or tag after it.
    add("set_slot", cb::SetSlot{-1, -1, std::nullopt}, "set_slot",
        {{"windowId", -1}, {"slot", -1}, {"item", {{"blockId", -1}}}});
    // A filled slot before an empty one checks that the reader stays in step when items have
    // different lengths.
    add("window_items", cb::WindowItems{0, {stone(64), std::nullopt}}, "window_items",
        {{"windowId", 0},
         {"items", json::array({{{"blockId", 1}, {"itemCount", 64}, {"itemDamage", 0}},
                                {{"blockId", -1}}})}});
    add("confirm_transaction", cb::ConfirmTransaction{1, 12, true}, "transaction",
        {{"windowId", 1}, {"action", 12}, {"accepted", true}});
    // The ping shares the transaction packet, using window 0 and accepted false with its number as
    // the action. The bytes do not tell the two apart, so it reads back as an ordinary
    // ConfirmTransaction.
    add("transaction_ping", cb::TransactionPing{-5}, "transaction",
        {{"windowId", 0}, {"action", -5}, {"accepted", false}},
        cb::ConfirmTransaction{0, -5, false});
    {
        // The first property is signed and the second is not. The text "__absent__" in the
        // expected fields stands for an optional value that was not sent, as opposed to an empty
        // string.
        cb::PlayerListAddEntry entry{uuid,
                                     "Steve",
                                     {types::ProfileProperty{"textures", "dGV4", "c2ln"},
                                      types::ProfileProperty{"x", "y", std::nullopt}},
                                     types::GameMode::Creative,
                                     35,
                                     hello};
        add("player_list_add", cb::PlayerListItem{cb::player_list::AddPlayer{{entry}}},
            "player_info",
            {{"action", "add_player"},
             {"data",
              json::array(
                  {{{"uuid", uuid_text},
                    {"name", "Steve"},
                    {"properties",
                     json::array({{{"name", "textures"}, {"value", "dGV4"}, {"signature", "c2ln"}},
                                  {{"name", "x"}, {"value", "y"}, {"signature", "__absent__"}}})},
                    {"gamemode", 1},
                    {"ping", 35},
                    {"displayName", hello_json}}})}});
    }
    // The update actions share the player_info packet but carry just the field they change after
    // the uuid, here the mode, with spectator as 3.
    add("player_list_game_mode",
        cb::PlayerListItem{cb::player_list::UpdateGameMode{{{uuid, types::GameMode::Spectator}}}},
        "player_info",
        {{"action", "update_game_mode"},
         {"data", json::array({{{"uuid", uuid_text}, {"gamemode", 3}}})}});
    add("player_list_latency", cb::PlayerListItem{cb::player_list::UpdateLatency{{{uuid, 1000}}}},
        "player_info",
        {{"action", "update_latency"},
         {"data", json::array({{{"uuid", uuid_text}, {"ping", 1000}}})}});
    // A missing display name is itself the update, so its absence has to be written out and not
    // skipped.
    add("player_list_display_name",
        cb::PlayerListItem{cb::player_list::UpdateDisplayName{{{uuid, std::nullopt}}}},
        "player_info",
        {{"action", "update_display_name"},
         {"data", json::array({{{"uuid", uuid_text}, {"displayName", "__absent__"}}})}});
    // The same uuid is listed twice and both entries are expected, so the list is written as
    // given, without removing duplicates.
    add("player_list_remove", cb::PlayerListItem{cb::player_list::RemovePlayer{{uuid, uuid}}},
        "player_info",
        {{"action", "remove_player"},
         {"data", json::array({{{"uuid", uuid_text}}, {{"uuid", uuid_text}}})}});
    // The four booleans pack into one byte from the lowest bit up: true, false, true, true gives 1
    // + 4 + 8 = 13, or 0x0D. The speeds stay outside the expected fields.
    add("abilities", cb::PlayerAbilities{true, false, true, true, 0.05F, 0.1F}, "abilities",
        {{"flags", 0x0D}});
    add("tab_complete", cb::TabComplete{{"/help", "/hello"}}, "tab_complete",
        {{"matches", {"/help", "/hello"}}});
    // Creating an objective needs a type, so a missing one is sent as "integer" and comes back
    // filled in.
    add("scoreboard_objective_create",
        cb::ScoreboardObjective{"sidebar", cb::ScoreboardObjectiveMode::Create, "DizEraz",
                                std::nullopt},
        "scoreboard_objective",
        {{"name", "sidebar"}, {"action", 0}, {"displayText", "DizEraz"}, {"type", "integer"}},
        cb::ScoreboardObjective{"sidebar", cb::ScoreboardObjectiveMode::Create, "DizEraz",
                                "integer"});
    // Removal sends the name and action alone; the display text "x" and type "y" are dropped.
    add("scoreboard_objective_remove",
        cb::ScoreboardObjective{"sidebar", cb::ScoreboardObjectiveMode::Remove, "x", "y"},
        "scoreboard_objective", {{"name", "sidebar"}, {"action", 1}},
        cb::ScoreboardObjective{"sidebar", cb::ScoreboardObjectiveMode::Remove, std::nullopt,
                                std::nullopt});
    // The check mark is one character but three UTF-8 bytes, so this name is 8 bytes long, not 6.
    // A length prefix that counted characters would cut it short.
    add("update_score_set",
        cb::UpdateScore{"Red: \xE2\x9C\x94", cb::UpdateScoreAction::Set, "sidebar", 7},
        "scoreboard_score",
        {{"itemName", "Red: \xE2\x9C\x94"}, {"action", 0}, {"scoreName", "sidebar"}, {"value", 7}});
    // A removal has no score value, so the 7 given here is not sent and reads back as missing.
    add("update_score_remove", cb::UpdateScore{"line", cb::UpdateScoreAction::Remove, "sidebar", 7},
        "scoreboard_score", {{"itemName", "line"}, {"action", 1}, {"scoreName", "sidebar"}},
        cb::UpdateScore{"line", cb::UpdateScoreAction::Remove, "sidebar", std::nullopt});
    add("display_scoreboard", cb::DisplayScoreboard{1, "sidebar"}, "scoreboard_display_objective",
        {{"position", 1}, {"name", "sidebar"}});
    // Create carries both the team's settings and its first players. The prefix literal is split
    // because "c" is a hex digit and would be taken into the escape before it; the empty suffix
    // still has to be written.
    add("teams_create",
        cb::Teams{"red", cb::team::Create{"Red",
                                          "\xC2\xA7"
                                          "c",
                                          "",
                                          1,
                                          "always",
                                          12,
                                          {"Steve", "Alex"}}},
        "scoreboard_team",
        {{"team", "red"},
         {"mode", 0},
         {"name", "Red"},
         {"prefix",
          "\xC2\xA7"
          "c"},
         {"suffix", ""},
         {"friendlyFire", 1},
         {"nameTagVisibility", "always"},
         {"color", 12},
         {"players", {"Steve", "Alex"}}});
    add("teams_remove", cb::Teams{"red", cb::team::Remove{}}, "scoreboard_team",
        {{"team", "red"}, {"mode", 1}});
    // An update sends the settings without a player list. Colour -1 checks that a negative value
    // survives.
    add("teams_update", cb::Teams{"red", cb::team::UpdateInfo{"Red", "a", "b", 0, "never", -1}},
        "scoreboard_team",
        {{"team", "red"},
         {"mode", 2},
         {"name", "Red"},
         {"prefix", "a"},
         {"suffix", "b"},
         {"nameTagVisibility", "never"},
         {"color", -1}});
    // An empty player list is still written as a list, since mode 3 promises one to the reader.
    add("teams_add_players", cb::Teams{"red", cb::team::AddPlayers{{}}}, "scoreboard_team",
        {{"team", "red"}, {"mode", 3}, {"players", json::array()}});
    add("teams_remove_players", cb::Teams{"red", cb::team::RemovePlayers{{"Steve"}}},
        "scoreboard_team", {{"team", "red"}, {"mode", 4}, {"players", {"Steve"}}});
    // The leading 5 is the length of "orvan" and belongs to the payload the caller supplies; the
    // packet passes it on as the first data byte, 05.
    add("plugin_message", cb::PluginMessage{"MC|Brand", {5, 'o', 'r', 'v', 'a', 'n'}},
        "custom_payload", {{"channel", "MC|Brand"}, {"data", "056f7276616e"}});
    add("disconnect", cb::Disconnect{hello}, "kick_disconnect", {{"reason", hello_json}});
    // The decoder reports this difficulty by name, while the join and respawn cases expect a
    // number.
    add("server_difficulty", cb::ServerDifficulty{types::Difficulty::Normal}, "difficulty",
        {{"difficulty", "normal"}});
    // The title variants share one packet and are told apart by an action number from 0 to 4,
    // which decides the fields that follow: text for 0 and 1, three times for 2, nothing for 3 and
    // 4.
    add("title_set", cb::Title{cb::title::SetTitle{hello}}, "title",
        {{"action", 0}, {"text", hello_json}});
    add("title_subtitle", cb::Title{cb::title::SetSubtitle{hello}}, "title",
        {{"action", 1}, {"text", hello_json}});
    add("title_times", cb::Title{cb::title::SetTimes{10, 70, 20}}, "title",
        {{"action", 2}, {"fadeIn", 10}, {"stay", 70}, {"fadeOut", 20}});
    add("title_hide", cb::Title{cb::title::Hide{}}, "title", {{"action", 3}});
    add("title_reset", cb::Title{cb::title::Reset{}}, "title", {{"action", 4}});
    // An empty footer is still sent as a JSON text component, not as an empty string.
    add("header_footer", cb::PlayerListHeaderFooter{hello, ChatComponent::text("")},
        "playerlist_header",
        {{"header", hello_json}, {"footer", ChatComponent::text("").to_json_string_legacy()}});
    // The chunk packet has no room for block entities, so the chest is absent from the expected
    // fields and the packet reads back as a plain ChunkData.
    add("chunk_data_with_block_entities",
        cb::ChunkDataWithBlockEntities{
            4, 5, true, 0, {9}, {cb::WireBlockEntity{"Chest", small_nbt(), 64, 70, 80}}},
        "map_chunk", {{"x", 4}, {"z", 5}, {"groundUp", true}, {"bitMap", 0}, {"chunkData", "09"}},
        cb::ChunkData{4, 5, true, 0, {9}});
    add("update_block_entity", cb::UpdateBlockEntity{{1, 2, 3}, 9, small_nbt()}, "tile_entity_data",
        {{"location", {{"x", 1}, {"y", 2}, {"z", 3}}},
         {"action", 9},
         {"nbtData",
          {{"type", "compound"},
           {"name", ""},
           {"value", {{"a", {{"type", "byte"}, {"value", 5}}}}}}}});
    // With no tag data given, the expected fields leave nbtData unmentioned and check the position
    // and action.
    add("update_block_entity_empty", cb::UpdateBlockEntity{{1, 2, 3}, 1, {}}, "tile_entity_data",
        {{"location", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"action", 1}});
    add("block_action", cb::BlockAction{{10, 64, 10}, 1, 2, 54}, "block_action",
        {{"location", {{"x", 10}, {"y", 64}, {"z", 10}}},
         {"byte1", 1},
         {"byte2", 2},
         {"blockId", 54}});
    // The four lines are separate components, and the last is empty but still present. The
    // expected fields name the first and third, one plain and one coloured.
    add("update_sign",
        cb::UpdateSign{
            {0, 70, 0},
            {ChatComponent::text("a"), ChatComponent::text("b"), hello, ChatComponent::text("")}},
        "update_sign",
        {{"location", {{"x", 0}, {"y", 70}, {"z", 0}}},
         {"text1", ChatComponent::text("a").to_json_string_legacy()},
         {"text3", hello_json}});
    return cases;
}

}  // namespace orvane::protocol::packets::testing
