// One or more native packets of every clientbound kind, in an order a game
// sends them (join first), with the fields minecraft-protocol must read back.
#include "clientbound_fixtures.hpp"

#include "orvane/protocol/multiversion/nbt_value.hpp"

namespace orvane::protocol::multiversion::testing {

namespace cbp = packets::play::clientbound;
namespace pl = cbp::player_list;
using types::ChatComponent;

namespace {

// Leaves the fourth field of the stack empty, so item(276) is one piece with damage 0 and nothing
// more attached.
types::ItemStack item(std::int16_t id, std::int8_t count = 1, std::int16_t damage = 0) {
    return types::ItemStack{id, count, damage, std::nullopt};
}

// Fifteen bytes stay 0x11 and the last one tells the ids apart. The same argument gives the same
// id again, which is how the tab list entries below refer to the player spawned with uuid(20).
common::Uuid uuid(std::uint8_t last) {
    common::Uuid u;
    u.bytes.fill(0x11);
    u.bytes[15] = last;
    return u;
}

// Builds an expectation that ignores the protocol, for fields that read the same in each version.
// The id is captured by value, so the function outlives this call. The test applies it to the
// first translated packet of a fixture and not to any that follow.
Expect entity(std::int32_t id) {
    return [id](std::int32_t) { return nlohmann::json{{"entityId", id}}; };
}

}  // namespace

// The test runs the whole list through one translator per protocol, so a packet is encoded after
// everything above it has been. Entity ids, window ids, objectives and teams are shared between
// entries; a new entry belongs after the one that introduces what it refers to. Labels appear in
// failure messages.
std::vector<Fixture> clientbound_fixtures() {
    std::vector<Fixture> f;
    // Without the third argument the expectation stays an empty function, and the test then asks
    // for a whole parse without comparing any field.
    const auto add = [&](std::string label, packets::PlayClientbound p, Expect e = {}) {
        f.push_back(Fixture{std::move(label), std::move(p), std::move(e)});
    };
    add("join game",
        cbp::JoinGame{7, types::GameMode::Survival, false, types::Dimension::Overworld,
                      types::Difficulty::Normal, 20, "flat", false},
        entity(7));
    add("keep alive", cbp::KeepAlive{5});
    add("chat", cbp::ChatMessage{ChatComponent::text("hello").color(types::ChatColor::Red),
                                 cbp::ChatPosition::Chat});
    add("system chat", cbp::ChatMessage{ChatComponent::text("system"), cbp::ChatPosition::System});
    // The bytes C2 A7 are the section sign in UTF-8. The literal is split after them because a hex
    // escape takes in every hex digit that follows: written together, the "a" of the colour code
    // would become part of the escape.
    add("action bar", cbp::ChatMessage{ChatComponent::from_legacy_str("\xC2\xA7"
                                                                      "aGreen \xC2\xA7"
                                                                      "lbold"),
                                       cbp::ChatPosition::ActionBar});
    // The second value is the time of day; below zero, a 1.8 client takes it as a clock that
    // stands still.
    add("time update", cbp::TimeUpdate{1000, -6000});
    add("spawn position", cbp::SpawnPosition{types::BlockPos{1, 64, -3}});
    add("update health", cbp::UpdateHealth{20.0F, 20, 5.0F});
    add("set experience", cbp::SetExperience{0.5F, 3, 40});
    add("game state", cbp::ChangeGameState{3, 1.0F});
    add("abilities", cbp::PlayerAbilities{true, false, true, true, 0.05F, 0.1F});
    add("difficulty", cbp::ServerDifficulty{types::Difficulty::Hard});
    // The flags 0x07 set the three lowest bits, which make x, y and z relative to the player; yaw
    // and pitch stay absolute.
    add("position", cbp::PlayerPosLook{10.5, 65.0, -3.25, 90.0F, 10.0F, 0x07});
    add("held item", cbp::HeldItemChange{4});
    {
        // Native entity positions are fixed-point, 32 steps to a block, and angles are 256 steps
        // to a turn: x 320 is block 10, z -96 is block -3, yaw 64 is 90 degrees and pitch -32 is
        // -45.
        cbp::SpawnPlayer p;
        p.entity_id = 20;
        p.uuid = uuid(20);
        p.x = 32 * 10;
        p.y = 32 * 64;
        p.z = -32 * 3;
        p.yaw = 64;
        p.pitch = -32;
        p.current_item = 267;
        p.metadata =
            EntityMetadata{}.with_entity_flags(0x12).with_health(20.0F).with_skin_parts(0x7F);
        // Entity 20 is the player that the movement, equipment, effect, mount and leash entries
        // below refer to.
        add("spawn player", p, entity(20));
    }
    add("equipment", cbp::EntityEquipment{20, 4, item(310)}, entity(20));
    add("animation swing", cbp::Animation{20, 0});
    add("animation hurt", cbp::Animation{20, 1});
    add("animation eat", cbp::Animation{20, 3});
    add("animation crit", cbp::Animation{20, 4});
    add("head look", cbp::EntityHeadLook{20, 32}, entity(20));
    // Deltas use the same 32 steps to a block, so this moves 1/32 of a block along x and down by
    // as much.
    add("rel move", cbp::EntityRelMove{20, 1, -1, 0, true}, entity(20));
    add("look", cbp::EntityLook{20, 64, -32, false}, entity(20));
    add("look and move", cbp::EntityLookRelMove{20, 2, 0, -2, 10, 20, true}, entity(20));
    add("teleport", cbp::EntityTeleport{20, 32 * 11, 32 * 64, 32 * 4, 64, -32, true}, entity(20));
    // Velocity counts 1/8000 of a block per tick: 800 is 0.1 and -1600 is -0.2.
    add("velocity", cbp::EntityVelocity{20, 800, -1600, 0}, entity(20));
    add("status", cbp::EntityStatus{20, 2});
    add("metadata", cbp::EntityMetadataPacket{20, EntityMetadata{}.with_entity_flags(0x02)},
        entity(20));
    add("effect", cbp::EntityEffect{20, 1, 1, 200, true}, entity(20));
    add("remove effect", cbp::RemoveEntityEffect{20, 1}, entity(20));
    // One attribute without modifiers and one with a modifier of operation 0, which adds its
    // amount: 20.0 + 2.0 = 22.0.
    add("attributes",
        cbp::EntityProperties{
            20,
            {cbp::EntityProperty{"generic.movementSpeed", 0.1, {}},
             cbp::EntityProperty{
                 "generic.maxHealth", 20.0, {cbp::AttributeModifier{uuid(3), 2.0, 0}}}}},
        entity(20));
    // Speed II and slowness on a player's own walk: operation 2, one amount below 0.
    add("potion speed",
        cbp::EntityProperties{
            20,
            {cbp::EntityProperty{"generic.movementSpeed",
                                 0.10000000149011612,
                                 {cbp::AttributeModifier{uuid(4), 0.40000000596046448, 2},
                                  cbp::AttributeModifier{uuid(5), -0.15000000596046448, 2}}}}},
        entity(20));
    add("collect", cbp::CollectItem{30, 20, 3});
    {
        // This object is the base for the two copies below, which keep its position and change the
        // id, kind and data.
        cbp::SpawnObject p;
        p.entity_id = 30;
        p.kind = 2;
        p.x = 32 * 5;
        p.y = 32 * 70;
        p.z = 32 * 5;
        p.velocity = cbp::Velocity{100, 200, -100};
        add("spawn item", p);
        // The stack of a dropped item travels in metadata, not in the spawn, so this entry names
        // entity 30 and follows its spawn.
        add("item stack",
            cbp::EntityMetadataPacket{30, EntityMetadata{}.with_item_slot(item(1, 3))});
        cbp::SpawnObject sand = p;
        sand.entity_id = 31;
        sand.kind = 70;
        // The block id sits in the low 12 bits and its data value above them: 12 | 1 << 12 is
        // 4108. A BlockState packs the same block the other way round, 12 << 4 | 1, which is 193.
        sand.data = 12 | (1 << 12);
        // Covers a spawn without a velocity; the item and the arrow have one.
        sand.velocity.reset();
        add("falling block", sand);
        cbp::SpawnObject arrow = p;
        arrow.entity_id = 32;
        arrow.kind = 60;
        // For an arrow the data names the shooter, here the player with id 20.
        arrow.data = 20;
        add("arrow", arrow);
    }
    {
        // The mobs below are copies of this one at the same position. Each gets a fresh metadata
        // object, so the zombie's name and health do not carry over.
        cbp::SpawnMob z;
        z.entity_id = 40;
        z.kind = 54;
        z.x = 32 * 2;
        z.y = 32 * 64;
        z.z = 32 * 2;
        z.metadata = EntityMetadata{}
                         .with_custom_name(
                             "\xC2\xA7"
                             "cZombie")
                         .with_custom_name_visible(true)
                         .with_health(20.0F)
                         .with(12, std::int8_t{1});
        add("spawn zombie", z);
        cbp::SpawnMob villager = z;
        villager.entity_id = 41;
        villager.kind = 120;
        // Index 16 is an int32 here and an int8 for the sheep and the creeper, and index 12 is an
        // int8 for the zombie: what an index holds depends on the mob's kind, not on the number
        // alone.
        villager.metadata = EntityMetadata{}.with(16, std::int32_t{2}).with(12, std::int32_t{-1});
        add("spawn villager", villager);
        cbp::SpawnMob sheep = z;
        sheep.entity_id = 42;
        sheep.kind = 91;
        sheep.metadata = EntityMetadata{}.with(16, std::int8_t{14});
        add("spawn sheep", sheep);
        cbp::SpawnMob creeper = z;
        creeper.entity_id = 43;
        creeper.kind = 50;
        creeper.metadata = EntityMetadata{}.with(16, std::int8_t{1}).with(17, std::int8_t{1});
        add("spawn creeper", creeper);
        cbp::SpawnMob stand = z;
        stand.entity_id = 44;
        stand.kind = 30;
        stand.metadata = EntityMetadata{}
                             .with(10, std::int8_t{0x1F})
                             .with(11, MetadataRotation{10.0F, 20.0F, 30.0F});
        add("spawn armor stand", stand);
    }
    add("mount", cbp::AttachEntity{20, 40, false});
    // A second rider on vehicle 40 while 20 still sits there. From 1.9 on the protocol sends the
    // full passenger list of a vehicle, so this step has to yield both 20 and 43, which the native
    // packet alone does not tell.
    add("mount second", cbp::AttachEntity{43, 40, false});
    // Vehicle -1 means leaving, without saying which one; that follows from the mount entries
    // above, so they must come first.
    add("dismount", cbp::AttachEntity{20, -1, false});
    add("leash", cbp::AttachEntity{42, 20, true});
    add("destroy", cbp::DestroyEntities{{30, 31, 32}});
    add("block change",
        cbp::BlockChange{types::BlockPos{1, 65, 1}, types::BlockState(35 << 4 | 14)});
    add("red bed", cbp::BlockChange{types::BlockPos{2, 65, 1}, types::BlockState(26 << 4 | 8)});
    // The first byte of a record holds x in the high and z in the low four bits: 0x12 is x 1, z 2.
    // Heights 70 and 3 fall into sections 4 and 0, so versions with one packet per section (1.16.2
    // on) need two packets for this one.
    add("multi block change",
        cbp::MultiBlockChange{0,
                              0,
                              {cbp::BlockChangeRecord{0x12, 70, types::BlockState(1 << 4)},
                               cbp::BlockChangeRecord{0x34, 3, types::BlockState(5 << 4 | 2)}}});
    // The two numbers before the block id 54 are the chest's lid action and its count of viewers;
    // one viewer opens the lid.
    add("block action", cbp::BlockAction{types::BlockPos{3, 64, 3}, 1, 1, 54});
    // In 1.8 a full column with an empty section mask tells the client to unload it. This entry
    // and the next two say so through each of the three native packets that carry columns.
    add("unload", cbp::ChunkData{4, -2, true, 0, {}});
    add("unload bulk", cbp::MapChunkBulk{true, {cbp::MapChunkColumn{5, 5, 0, {}}}});
    add("unload with entities", cbp::ChunkDataWithBlockEntities{6, 6, true, 0, {}, {}});
    {
        // A stone column with a sign and a chest and their block entities.
        Bytes data;
        for (int i = 0; i < 4096; ++i) {
            // Cells are ordered y * 256 + z * 16 + x. Cell 1297 is therefore the sign at 1, 5, 1
            // and cell 1299 the chest at 3, 5, 1; layers 0 to 4 are stone and the rest is air. The
            // block entities below name the same positions and must move along with these cells.
            const std::uint16_t state = i == 5 * 256 + 1 * 16 + 1   ? 63 << 4
                                        : i == 5 * 256 + 1 * 16 + 3 ? 54 << 4 | 2
                                        : i < 5 * 256               ? 1 << 4
                                                                    : 0;
            // Low byte first: the sign's state 63 << 4 is 0x03F0 and is written as F0 03.
            data.push_back(static_cast<std::uint8_t>(state));
            data.push_back(static_cast<std::uint8_t>(state >> 8));
        }
        // Light takes half a byte per block, so 2048 bytes cover the section. The order is fixed:
        // block light (0), sky light (15 everywhere), then 256 biome bytes, which makes 8192 +
        // 2048 + 2048 + 256 = 12544 bytes in all.
        data.insert(data.end(), 2048, 0);
        data.insert(data.end(), 2048, 0xFF);
        data.insert(data.end(), 256, 1);
        // The lines mix a JSON component with a bare word, so both ways of storing sign text are
        // read.
        const Bytes sign =
            multiversion::encode_named_compound("", {{"id", "Sign"},
                                                     {"x", 1},
                                                     {"y", 5},
                                                     {"z", 1},
                                                     {"Text1", "{\"text\":\"Orvane\"}"},
                                                     {"Text2", "DizEraz"},
                                                     {"Text3", ""},
                                                     {"Text4", ""}});
        // This compound has no coordinates, unlike the sign's; the chest's position comes from the
        // entry in the packet alone.
        const Bytes chest = multiversion::encode_named_compound(
            "", {{"id", "Chest"}, {"Items", multiversion::NbtList{}}});
        add("column with block entities",
            cbp::ChunkDataWithBlockEntities{
                0, 0, true, 1, data, {{"Sign", sign, 1, 5, 1}, {"Chest", chest, 3, 5, 1}}});
    }
    add("sign", cbp::UpdateSign{types::BlockPos{1, 64, 1},
                                {ChatComponent::text("Orvane"), ChatComponent::text("DizEraz"),
                                 ChatComponent::text(""), ChatComponent::text("")}});
    add("block entity", cbp::UpdateBlockEntity{types::BlockPos{1, 64, 1}, 4, {}});
    // The test looks for the label "explosion" to leave this entry out of the parse check for one
    // version, so renaming it would bring that check back. The last offset lies 40 blocks out, far
    // beyond the radius of 3.
    add("explosion", cbp::Explosion{0.5F,
                                    64.0F,
                                    0.5F,
                                    3.0F,
                                    {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {40, 0, 0}},
                                    0.1F,
                                    0.2F,
                                    0.0F});
    // Sound positions count eighths of a block, so 80 is block 10; pitch 63 is normal speed.
    add("sound", cbp::SoundEffect{"random.orb", 8 * 10, 8 * 64, 8 * 10, 1.0F, 63});
    // Capitals, a space and an exclamation mark cannot stand in a namespaced identifier, yet the
    // result must still parse.
    add("sound unknown", cbp::SoundEffect{"Custom Sound!", 0, 0, 0, 0.5F, 0});
    add("particle", cbp::Particle{26, false, 1, 65, 1, 0.1F, 0.1F, 0.1F, 0.01F, 10, {}});
    // With a count of 0 the three offsets are not a spread but the colour of the dust, as for the
    // mob spell below.
    add("red dust", cbp::Particle{30, true, 1, 65, 1, 0.0F, 0.5F, 1.0F, 1.0F, 0, {}});
    // An item crack takes two extra numbers, id and damage. The block crack takes one, packed like
    // the falling block: 1 | 1 << 12 is 4097.
    add("item crack", cbp::Particle{36, false, 1, 65, 1, 0, 0, 0, 0.1F, 4, {276, 0}});
    add("block crack", cbp::Particle{37, false, 1, 65, 1, 0, 0, 0, 0.1F, 4, {1 | (1 << 12)}});
    add("mob spell", cbp::Particle{15, false, 1, 65, 1, 1.0F, 0.0F, 0.0F, 1.0F, 0, {}});
    add("open chest", cbp::OpenWindow{1, "minecraft:chest", ChatComponent::text("Chest"), 27, {}});
    // The 27 chest slots plus the 36 of the player's own inventory make 63.
    add("window items",
        cbp::WindowItems{1, std::vector<std::optional<types::ItemStack>>(63, std::nullopt)});
    add("set slot", cbp::SetSlot{1, 0, item(276)});
    // Window -1 addresses the stack on the cursor; window -2 in the next entry addresses the
    // player's inventory whatever window is open.
    add("set cursor", cbp::SetSlot{-1, 0, item(1, 64)});
    add("set inventory", cbp::SetSlot{-2, 3, item(4, 10)});
    add("confirm", cbp::ConfirmTransaction{1, 5, true});
    add("ping", cbp::TransactionPing{-100});
    add("close", cbp::CloseWindow{1});
    add("open furnace",
        cbp::OpenWindow{2, "minecraft:furnace", ChatComponent::text("Furnace"), 3, {}});
    add("open brewing",
        cbp::OpenWindow{3, "minecraft:brewing_stand", ChatComponent::text("Brewing"), 4, {}});
    // Four brewing slots plus 36 make 40. From 1.9 on the stand has a fifth slot for fuel, which
    // shifts the player's slots by one, so the window's type from the entry above matters here.
    add("brewing items",
        cbp::WindowItems{3, std::vector<std::optional<types::ItemStack>>(40, std::nullopt)});
    // The player's own window has 45 slots in 1.8: 5 for crafting, 4 for armour and 36 for the
    // inventory. From 1.9 on an off-hand slot follows.
    add("inventory items",
        cbp::WindowItems{0, std::vector<std::optional<types::ItemStack>>(45, std::nullopt)});
    {
        cbp::PlayerListAddEntry e;
        e.uuid = uuid(20);
        e.name = "Orvane";
        e.properties = {types::ProfileProperty{"textures", "e30=", "sig"}};
        e.game_mode = types::GameMode::Creative;
        e.ping = 42;
        e.display_name = ChatComponent::text("Orvane").color(types::ChatColor::Gold);
        add("tab add", cbp::PlayerListItem{pl::AddPlayer{{e}}});
        // The copy keeps the properties, game mode and ping; its own id lets it be removed later
        // while the first entry stays, and it covers an entry without a display name.
        cbp::PlayerListAddEntry npc = e;
        npc.uuid = uuid(21);
        npc.name = "NPC_12";
        npc.display_name.reset();
        add("tab add npc", cbp::PlayerListItem{pl::AddPlayer{{npc}}});
    }
    add("tab game mode",
        cbp::PlayerListItem{pl::UpdateGameMode{{{uuid(20), types::GameMode::Survival}}}});
    add("tab latency", cbp::PlayerListItem{pl::UpdateLatency{{{uuid(20), 100}}}});
    add("tab display",
        cbp::PlayerListItem{pl::UpdateDisplayName{{{uuid(20), ChatComponent::text("X")}}}});
    add("tab remove", cbp::PlayerListItem{pl::RemovePlayer{{uuid(21)}}});
    add("header footer",
        cbp::PlayerListHeaderFooter{ChatComponent::text("DizEraz"), ChatComponent::text("Orvane")});
    add("objective", cbp::ScoreboardObjective{"sidebar", cbp::ScoreboardObjectiveMode::Create,
                                              "\xC2\xA7"
                                              "eDizEraz",
                                              "integer"});
    add("objective hearts",
        cbp::ScoreboardObjective{"hp", cbp::ScoreboardObjectiveMode::Create, "HP", "hearts"});
    // The objective is named, not described, so it has to be created first; the scores below rely
    // on it in the same way.
    add("display", cbp::DisplayScoreboard{1, "sidebar"});
    add("score", cbp::UpdateScore{"\xC2\xA7"
                                  "aRed: 3",
                                  cbp::UpdateScoreAction::Set, "sidebar", 3});
    add("score remove", cbp::UpdateScore{"Blue", cbp::UpdateScoreAction::Remove, "sidebar", {}});
    // Removal needs just the name; the title and type stay empty, as the value does when a score
    // is removed.
    add("objective remove",
        cbp::ScoreboardObjective{"hp", cbp::ScoreboardObjectiveMode::Remove, {}, {}});
    add("team create", cbp::Teams{"red", cbp::team::Create{"Red",
                                                           "\xC2\xA7"
                                                           "c",
                                                           "",
                                                           1,
                                                           "always",
                                                           12,
                                                           {"Orvane"}}});
    // Colour 21 lies outside the sixteen colours 0 to 15, and the team starts without members.
    add("team npcs", cbp::Teams{"_orvane_npcs", cbp::team::Create{"", "", "", 0, "never", 21, {}}});
    // An update carries no member list. This and the next three entries need the team "red" from
    // above, and the removal has to come last.
    add("team update", cbp::Teams{"red", cbp::team::UpdateInfo{"Red team", "[R] ", "", 3,
                                                               "hideForOtherTeams", 12}});
    add("team join", cbp::Teams{"red", cbp::team::AddPlayers{{"Another"}}});
    add("team leave", cbp::Teams{"red", cbp::team::RemovePlayers{{"Another"}}});
    add("team remove", cbp::Teams{"red", cbp::team::Remove{}});
    // The leading 6 is the length of the string that follows, so it must change together with the
    // text.
    add("plugin message", cbp::PluginMessage{"MC|Brand", {6, 'O', 'r', 'v', 'a', 'n', 'e'}});
    add("title", cbp::Title{cbp::title::SetTitle{ChatComponent::text("DizEraz")}});
    add("subtitle", cbp::Title{cbp::title::SetSubtitle{ChatComponent::text("Orvane")}});
    add("title times", cbp::Title{cbp::title::SetTimes{10, 70, 20}});
    add("title hide", cbp::Title{cbp::title::Hide{}});
    add("title reset", cbp::Title{cbp::title::Reset{}});
    add("tab complete", cbp::TabComplete{{"/spawn", "/stats"}});
    // The 1.8 protocol has no counterpart to this entry and those down to the tags; they belong to
    // newer versions. If the translator returns an empty list for a version, the test accepts that
    // and adds no request.
    add("block ack", cbp::BlockChangedAck{12});
    add("cache center", cbp::SetChunkCacheCenter{1, -1});
    add("cache radius", cbp::SetChunkCacheRadius{8});
    add("batch start", cbp::ChunkBatchStart{});
    add("batch finished", cbp::ChunkBatchFinished{16});
    add("pong", cbp::PongResponse{123456789});
    add("tags", cbp::UpdateTags{});
    // The respawns change the dimension, and the column above carries sky light, which belongs to
    // the overworld, so they stand after it. The second one leads back to the overworld.
    add("respawn nether", cbp::Respawn{types::Dimension::Nether, types::Difficulty::Easy,
                                       types::GameMode::Adventure, "default"});
    add("respawn overworld", cbp::Respawn{types::Dimension::Overworld, types::Difficulty::Easy,
                                          types::GameMode::Survival, "default"});
    add("disconnect", cbp::Disconnect{ChatComponent::text("Bye from Orvane")});
    return f;
}

}  // namespace orvane::protocol::multiversion::testing
