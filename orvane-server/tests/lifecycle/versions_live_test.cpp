// Clients of every version against a running server: what the server list
// shows each of them under the playable bound, the refusal a client above it
// reads, and newer clients joining beside a 1.8.9 bot once the bound admits
// them: raw clients of 1.9.4 to 26.1 and a 1.8.9 bot see each other spawn, move, swing,
// sneak and take a sword in hand, everyone reads everyone's tab-list entry, and the server's
// chat, title, tab-list header, team, sidebar and chest read as at 1.8.9, with no client meeting
// a packet it cannot parse;
// mineflayer bots of 1.9.4 to 1.20.1 read every block of their columns as the 1.8.9 bot's, walk
// and see the others, and from 1.13 get tags whose ids lie inside their registries; bots of
// 1.15.2, 1.20.4, 1.21.4 and 26.1 hold the same given inventory as the 1.8.9 bot and, in
// creative mode, give its items back to the server (compounds in an order of their own from
// 1.20.5); bots of 1.20.2 to 26.1 pass the configuration phase and read, walk and see as the
// older ones do; bots of 1.8.9 to 26.1 read the lines of a sign stored in the world file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/chunk.hpp"

using namespace orvane::types::versions;

namespace {

using namespace orvane;
using namespace orvane::server;

// Every version the client library speaks, the protocol it sends and the
// name the server gives that protocol.
struct ClientVersion {
    const char* version;
    std::int32_t protocol;
    const char* name;
};
constexpr ClientVersion kClients[] = {
    {"1.7", 5, ""},
    {"1.8.8", 47, "1.8.9"},
    {"1.9.4", 110, "1.9.4"},
    {"1.10.2", 210, "1.10.2"},
    {"1.11.2", 316, "1.11.2"},
    {"1.12.2", 340, "1.12.2"},
    {"1.13.1", 401, "1.13.1"},
    {"1.13.2", 404, "1.13.2"},
    {"1.14.4", 498, "1.14.4"},
    {"1.15.2", 578, "1.15.2"},
    {"1.16.5", 754, "1.16.5"},
    {"1.17.1", 756, "1.17.1"},
    {"1.18.2", 758, "1.18.2"},
    {"1.19", 759, "1.19"},
    {"1.19.2", 760, "1.19.2"},
    {"1.19.3", 761, "1.19.3"},
    {"1.19.4", 762, "1.19.4"},
    {"1.20", 763, "1.20.1"},
    {"1.20.1", 763, "1.20.1"},
    {"1.20.2", 764, "1.20.2"},
    {"1.20.4", 765, "1.20.4"},
    {"1.20.6", 766, "1.20.6"},
    {"1.21.1", 767, "1.21.1"},
    {"1.21.3", 768, "1.21.3"},
    {"1.21.4", 769, "1.21.4"},
    {"1.21.5", 770, "1.21.5"},
    {"1.21.6", 771, "1.21.6"},
    {"1.21.8", 772, "1.21.8"},
    {"1.21.9", 773, "1.21.10"},
    {"1.21.11", 774, "1.21.11"},
    {"26.1", 775, "26.1.2"},
};

// The tool tags a bot was sent hold the blocks a 1.8 world digs with each tool.
void expect_tool_tags(const nlohmann::json& tags) {
    const auto& mining = tags["mining"];
    ASSERT_TRUE(mining.is_object()) << tags.dump();
    for (const char* key :
         {"mineable/pickaxe stone", "mineable/pickaxe obsidian", "mineable/axe oak_planks",
          "mineable/shovel dirt", "mineable/hoe hay_block", "needs_stone_tool iron_ore",
          "needs_iron_tool gold_block", "needs_diamond_tool obsidian"})
        EXPECT_EQ(mining[key], true) << key << ": " << mining.dump();
}

// The item with its NBT compounds in name order: item components give the
// entries back in an order of their own.
void sort_entries(protocol::multiversion::NbtValue& v) {
    using namespace protocol::multiversion;
    if (auto* list = v.get_if<NbtList>())
        for (auto& e : *list) sort_entries(e);
    if (auto* entries = v.get_if<NbtEntries>()) {
        for (auto& e : *entries) sort_entries(e.value);
        std::stable_sort(entries->begin(), entries->end(),
                         [](const NbtEntry& a, const NbtEntry& b) { return a.name < b.name; });
    }
}
std::optional<types::ItemStack> in_name_order(std::optional<types::ItemStack> item) {
    using namespace protocol::multiversion;
    if (!item || !item->nbt) return item;
    auto entries = parse_named_root_compound(*item->nbt);
    if (!entries) return item;
    NbtValue root(std::move(*entries));
    sort_entries(root);
    item->nbt = encode_named_compound_for_protocol("", *root.get_if<NbtEntries>(), 47);
    return item;
}

class VersionsLive : public ::testing::Test {
protected:
    void start(std::int32_t playable, std::int32_t max_protocol = 779) {
        auto cfg = live_.default_config();
        cfg.multiversion.max_protocol = max_protocol;
        live_.config() = cfg;
        ASSERT_TRUE(live_.start());
        live_.server().playable_protocol.store(playable);
    }
    // Clients up to 26.1.2 play; each packet must come within `secs` of the one before.
    void start_reading_within(std::uint64_t secs) {
        auto cfg = live_.default_config();
        cfg.network.read_timeout_secs = secs;
        live_.config() = cfg;
        ASSERT_TRUE(live_.start());
        live_.server().playable_protocol.store(775);
    }
    // One ping per client version, in one run of the client library.
    nlohmann::json ping_all() {
        std::vector<std::string> versions;
        for (const auto& c : kClients) versions.emplace_back(c.version);
        auto r = live_.peer({.script = "server-ping.js", .args = versions});
        EXPECT_TRUE(r.ok) << r.describe();
        return r.value;
    }
    nlohmann::json login(const std::string& name, const std::string& version) {
        return live_.peer({.script = "auth-login.js", .args = {name, version, "-"}}).value;
    }

    testkit::LiveServer live_;
};

TEST_F(VersionsLive, PingShowsTheClientsVersionWhenAdmittedElseTheHighestPlayable) {
    struct Bound {
        std::int32_t playable, max_protocol;
        std::int32_t highest;  // the highest playable protocol
        const char* highest_name;
    };
    const Bound bounds[] = {
        {47, 779, 47, "1.8.9"}, {775, 779, 775, "26.1.2"}, {775, 340, 340, "1.12.2"}};
    for (const auto& b : bounds) {
        start(b.playable, b.max_protocol);
        const auto answers = ping_all();
        for (const auto& c : kClients) {
            SCOPED_TRACE(std::string(c.version) + " with the bound at " +
                         std::to_string(b.playable) + ", max " + std::to_string(b.max_protocol));
            ASSERT_TRUE(answers.contains(c.version)) << answers.dump();
            const auto& a = answers[c.version];
            EXPECT_EQ(a["protocol"], c.protocol);
            const bool admitted = c.protocol >= v1_8 && c.protocol <= b.highest;
            EXPECT_EQ(a["answer"]["version"]["protocol"], admitted ? c.protocol : b.highest);
            EXPECT_EQ(a["answer"]["version"]["name"], admitted ? c.name : b.highest_name);
        }
        live_.stop();
    }
}

// A client of every version the client library speaks joins at once, with the protocol it
// sent, and gets its chunks without a packet its library cannot parse.
TEST_F(VersionsLive, AClientOfEveryVersionJoinsAndGetsItsChunks) {
    start(775);
    std::vector<std::string> versions, names;
    for (const auto& c : kClients) {
        if (c.protocol < v1_8) continue;
        std::string name = std::string("S") + c.version;
        std::replace(name.begin(), name.end(), '.', '_');
        versions.emplace_back(c.version);
        names.push_back(name);
    }
    // Compiling thirty versions' codecs takes the peer over a minute on a busy machine.
    auto run = live_.run_peer({.script = "versions-sweep.js",
                               .args = versions,
                               .clients = names,
                               .limit = std::chrono::minutes(5)});
    ASSERT_TRUE(run.wait_mark("joined", std::chrono::seconds(240)));
    std::map<std::string, std::int32_t> protocols;
    for (const auto& p : live_.server().all_players()) protocols[p->name()] = p->protocol_version;
    run.tell("checked");
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    std::size_t i = 0;
    for (const auto& c : kClients) {
        if (c.protocol < v1_8) continue;
        const std::string& name = names[i++];
        SCOPED_TRACE(name);
        EXPECT_EQ(protocols[name], c.protocol);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& s = r.value[name];
        EXPECT_TRUE(s["spawned"].get<bool>()) << s.dump();
        EXPECT_GT(s["chunks"].get<int>(), 0) << s.dump();
        EXPECT_TRUE(s["errors"].empty()) << s.dump();
    }
}

TEST_F(VersionsLive, ClientsAboveTheBoundReadWhichVersionsPlay) {
    start(47);
    const auto only = login("Player1", "1.12.2");
    EXPECT_FALSE(only.contains("success")) << only.dump();
    EXPECT_NE(only.value("disconnect", "")
                  .find("Unsupported client version (protocol 340). This server only supports "
                        "Minecraft 1.8.9 (protocol 47)."),
              std::string::npos)
        << only.dump();
    live_.server().playable_protocol.store(340);
    const auto range = login("Player1", "1.13.2");
    EXPECT_FALSE(range.contains("success")) << range.dump();
    EXPECT_NE(range.value("disconnect", "")
                  .find("Unsupported client version (protocol 404). Supported versions: Minecraft "
                        "1.8.9 - 1.12.2 (protocol 47..=340)."),
              std::string::npos)
        << range.dump();
}

// What the server shows every player at once: chat, title, tab-list header and footer, a team,
// a sidebar and a chest of plain items.
void show_everyone(ServerInner& server) {
    namespace cb = protocol::packets::play::clientbound;
    const auto legacy = [](const char* t) { return types::ChatComponent::from_legacy_str(t); };
    std::vector<std::string> names;
    for (const auto& p : server.all_players()) names.push_back(p->name());
    const protocol::packets::play::clientbound::PlayClientbound shows[] = {
        cb::ChatMessage{legacy("§aOrvane says hello"), cb::ChatPosition::Chat},
        cb::Title{cb::title::SetTimes{5, 60, 5}},
        cb::Title{cb::title::SetTitle{legacy("§6DizEraz")}},
        cb::Title{cb::title::SetSubtitle{legacy("§7Protect your bed")}},
        cb::PlayerListHeaderFooter{legacy("§bOrvane"), legacy("§7dz.orvane.test")},
        cb::Teams{"dz_red",
                  cb::team::Create{"Red Team", "§c[Red] ", " §7(DizEraz)", 0, "always", 12, names}},
        cb::ScoreboardObjective{"dz_side", cb::ScoreboardObjectiveMode::Create, "§eDizEraz",
                                "integer"},
        cb::DisplayScoreboard{1, "dz_side"},
        cb::UpdateScore{"§aBeds left", cb::UpdateScoreAction::Set, "dz_side", 2},
    };
    for (const auto& show : shows) server::broadcast_packet(server, show);
    const std::vector<plugin::ChestSlot> chest{{0, {265, 10, 0, std::nullopt}},
                                               {4, {266, 3, 0, std::nullopt}},
                                               {13, {264, 1, 0, std::nullopt}},
                                               {22, {1, 64, 0, std::nullopt}},
                                               {26, {262, 16, 0, std::nullopt}}};
    for (const auto& p : server.all_players()) {
        // The sword each player takes in hand once shown.
        const types::ItemStack sword{267, 1, 0, std::nullopt};
        p->state.lock()->inventory.slots[37] = sword;
        p->send(cb::SetSlot{0, 37, sword});
        EXPECT_TRUE(
            server.handle->open_chest_gui(p->uuid(), 3, legacy("§8Orvane Chest"), 3, chest));
    }
}

TEST_F(VersionsLive, NewerClientsPlayBesideA189Bot) {
    start(775);
    const std::pair<const char*, std::int32_t> joined[] = {
        {"Bot189", 47},     {"Raw1_9_4", 110},  {"Raw1_12_2", 340}, {"Raw1_13_2", 404},
        {"Raw1_15_2", 578}, {"Raw1_16_5", 754}, {"Raw1_19_4", 762}, {"Raw1_20_4", 765},
        {"Raw1_21_4", 769}, {"Raw26_1", 775}};
    std::vector<std::string> clients;
    for (const auto& [name, protocol] : joined) clients.emplace_back(name);
    auto run = live_.run_peer({.script = "versions-play.js",
                               .args = {"1.9.4", "1.12.2", "1.13.2", "1.15.2", "1.16.5", "1.19.4",
                                        "1.20.4", "1.21.4", "26.1"},
                               .clients = clients});
    // The server holds each client with the protocol it joined with.
    for (const auto& [name, protocol] : joined) {
        ASSERT_TRUE(run.wait_spawned(name, std::chrono::seconds(30)));
        bool found = false;
        for (const auto& p : live_.server().all_players()) {
            if (p->name() != name) continue;
            found = true;
            EXPECT_EQ(p->protocol_version, protocol) << name;
        }
        EXPECT_TRUE(found) << name;
    }
    ASSERT_TRUE(run.wait_mark("listed", std::chrono::seconds(60)));
    show_everyone(live_.server());
    run.tell("shown");
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    const auto names = [](const nlohmann::json& list) {
        std::set<std::string> out;
        for (const auto& n : list) out.insert(n.get<std::string>());
        return out;
    };
    // What the 1.8.9 bot read, colour codes kept.
    const auto& old = r.value["Bot189"];
    EXPECT_EQ(old["chat"], nlohmann::json::array({"§aOrvane says hello"})) << old.dump();
    EXPECT_EQ(old["titles"], nlohmann::json::array({"§6DizEraz"})) << old.dump();
    EXPECT_EQ(old["subtitles"], nlohmann::json::array({"§7Protect your bed"})) << old.dump();
    EXPECT_EQ(old["header"], "§bOrvane") << old.dump();
    EXPECT_EQ(old["footer"], "§7dz.orvane.test") << old.dump();
    EXPECT_EQ(old["teams"]["dz_red"]["prefix"], "§c[Red] ") << old.dump();
    EXPECT_EQ(old["teams"]["dz_red"]["suffix"], " §7(DizEraz)") << old.dump();
    EXPECT_EQ(old["teams"]["dz_red"]["colour"], 12) << old.dump();
    EXPECT_EQ(old["teams"]["dz_red"]["players"].size(), clients.size()) << old.dump();
    EXPECT_EQ(old["objectives"]["dz_side"], "§eDizEraz") << old.dump();
    EXPECT_EQ(old["sidebar"], "dz_side") << old.dump();
    EXPECT_EQ(old["scores"]["dz_side §aBeds left"], 2) << old.dump();
    EXPECT_EQ(old["chest"]["items"].size(), 5u) << old.dump();
    for (const auto& [name, protocol] : joined) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& seen = r.value[name];
        EXPECT_TRUE(seen["errors"].empty()) << seen.dump();
        EXPECT_EQ(seen["tab"].size(), clients.size()) << seen.dump();  // itself included
        std::set<std::string> rest(clients.begin(), clients.end());
        rest.erase(name);
        EXPECT_EQ(names(seen["spawned"]), rest) << seen.dump();
        for (const auto& held : seen["held"]) EXPECT_EQ(held, "iron_sword") << seen.dump();
        for (const char* field : {"chat", "titles", "subtitles", "header", "footer", "teams",
                                  "objectives", "sidebar", "scores", "chest"})
            EXPECT_EQ(seen[field], old[field]) << field << ": " << seen[field].dump();
    }
}

TEST_F(VersionsLive, NewerBotsReadTheWorldWalkAndSeeA189Bot) {
    start(578);
    const std::vector<std::string> versions = {"1.9.4",  "1.12.2", "1.13.1",
                                               "1.13.2", "1.14.4", "1.15.2"};
    auto run = live_.run_peer({.script = "versions-chunks.js",
                               .args = versions,
                               .clients = {"Bot189", "Bot1_9_4", "Bot1_12_2", "Bot1_13_1",
                                           "Bot1_13_2", "Bot1_14_4", "Bot1_15_2"}});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    for (const char* name :
         {"Bot1_9_4", "Bot1_12_2", "Bot1_13_1", "Bot1_13_2", "Bot1_14_4", "Bot1_15_2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& seen = r.value[name];
        EXPECT_EQ(seen["columns"], 9) << seen.dump();
        EXPECT_TRUE(seen["mismatches"].empty()) << seen.dump();
        EXPECT_NE(seen["ground"], "air") << seen.dump();
        EXPECT_GE(seen["walked"].get<double>(), 10.0) << seen.dump();
        EXPECT_TRUE(seen["onGround"].get<bool>()) << seen.dump();
    }
    // Clients from 1.13 get their tags, every id inside the client's own registries.
    struct Tags {
        const char* bot;
        int blocks, items, fluids, entities;
    };
    for (const Tags& t : {Tags{"Bot1_13_1", 126, 69, 2, -1}, Tags{"Bot1_13_2", 126, 69, 2, -1},
                          Tags{"Bot1_14_4", 126, 69, 2, 10}, Tags{"Bot1_15_2", 126, 69, 2, 10}}) {
        SCOPED_TRACE(t.bot);
        const auto& tags = r.value[t.bot]["tags"];
        ASSERT_TRUE(tags.is_object()) << r.value[t.bot].dump();
        EXPECT_EQ(tags["counts"]["minecraft:block"], t.blocks) << tags.dump();
        EXPECT_EQ(tags["counts"]["minecraft:item"], t.items) << tags.dump();
        EXPECT_EQ(tags["counts"]["minecraft:fluid"], t.fluids) << tags.dump();
        if (t.entities >= 0) {
            EXPECT_EQ(tags["counts"]["minecraft:entity_type"], t.entities) << tags.dump();
        } else {
            EXPECT_FALSE(tags["counts"].contains("minecraft:entity_type")) << tags.dump();
        }
        EXPECT_TRUE(tags["outside"].empty()) << tags.dump();
        EXPECT_EQ(tags["climbable"], true) << tags.dump();
    }
    for (const char* name : {"Bot1_9_4", "Bot1_12_2"})
        EXPECT_TRUE(r.value[name]["tags"].is_null()) << r.value[name].dump();
}

// The shop's items given to bots of 1.8.9, 1.15.2, 1.20.4 and the item-component
// versions 1.21.4 and 26.1 read the same in each: name, lore, enchantments, count and wear.
TEST_F(VersionsLive, NewerBotsHoldTheSameInventoryAsA189Bot) {
    start(775);
    using protocol::multiversion::NbtEntries;
    using protocol::multiversion::NbtList;
    using protocol::multiversion::NbtValue;
    const auto stored = [](const NbtEntries& e) {
        return protocol::multiversion::encode_named_compound_for_protocol("", e, 47);
    };
    const NbtList lore{NbtValue("\u00a77Costs \u00a7f10 iron"), NbtValue("\u00a7aDizEraz shop")};
    const NbtList ench{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{2}}})};
    const std::vector<types::ItemStack> given{
        {276, 1, 0,
         stored({{"display", NbtEntries{{"Name", "\u00a7bOrvane Blade"}, {"Lore", lore}}},
                 {"ench", ench}})},
        {278, 1, 17, stored({{"Unbreakable", std::int8_t{1}}, {"HideFlags", std::int32_t{4}}})},
        {299, 1, 0, stored({{"display", NbtEntries{{"color", std::int32_t{0x3355FF}}}}})},
        {403, 1, 0, stored({{"StoredEnchantments", ench}})},
        {35, 16, 14, std::nullopt},
        {373, 1, 8194, std::nullopt}};
    const std::vector<std::string> bots = {"Bot189", "Bot1_15_2", "Bot1_20_4", "Bot1_21_4",
                                           "Bot26_1"};
    auto run = live_.run_peer({.script = "versions-items.js",
                               .args = {"1.15.2", "1.20.4", "1.21.4", "26.1"},
                               .clients = bots});
    for (const auto& name : bots) {
        auto player = live_.wait_for_spawn(run, name);
        ASSERT_NE(player, nullptr) << name;
        {
            auto lock = player->state.lock();
            for (std::size_t i = 0; i < given.size(); ++i) lock->inventory.slots[36 + i] = given[i];
        }
        for (std::size_t i = 0; i < given.size(); ++i)
            player->send(protocol::packets::play::clientbound::SetSlot{
                0, static_cast<std::int16_t>(36 + i), given[i]});
    }
    // A creative newer bot setting a slot to what it holds gives the server the 1.8 item.
    ASSERT_TRUE(run.wait_mark("held", std::chrono::seconds(60)));
    std::vector<server::PlayerRef> newer;
    for (const auto& p : live_.server().all_players())
        if (p->name() != "Bot189") newer.push_back(p);
    ASSERT_EQ(newer.size(), bots.size() - 1);
    for (const auto& p : newer)
        ASSERT_TRUE(
            live_.server().handle->set_gamemode(p->uuid(), types::GameMode::Creative).has_value());
    ASSERT_TRUE(run.wait_mark("placed", std::chrono::seconds(60)));
    for (const auto& p : newer) {
        SCOPED_TRACE(p->name());
        const auto slot = [&](std::size_t i) {
            return in_name_order(p->state.lock()->inventory.slots[i]);
        };
        EXPECT_TRUE(testkit::wait_until("the creative slots", std::chrono::seconds(10), [&] {
            return slot(44) == in_name_order(given[0]) && slot(43) == in_name_order(given[1]);
        }));
        EXPECT_EQ(slot(44), in_name_order(given[0]));
        EXPECT_EQ(slot(43), in_name_order(given[1]));
    }
    run.tell("checked");
    for (const auto& p : live_.server().all_players()) live_.barrier(p, "checked");
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    const auto& old = r.value["Bot189"];
    ASSERT_EQ(old.size(), given.size()) << r.value.dump();
    EXPECT_EQ(old[0]["customName"], "Orvane Blade") << old.dump();
    EXPECT_EQ(old[0]["lore"], nlohmann::json({"Costs 10 iron", "DizEraz shop"})) << old.dump();
    EXPECT_EQ(old[1]["damage"], 17) << old.dump();
    for (const std::string& name : std::vector<std::string>(bots.begin() + 1, bots.end())) {
        SCOPED_TRACE(name);
        const auto& items = r.value[name];
        ASSERT_EQ(items.size(), given.size()) << r.value.dump();
        for (std::size_t i = 0; i < given.size(); ++i) {
            for (const char* field : {"count", "customName", "lore", "enchants"})
                EXPECT_EQ(items[i][field], old[i][field])
                    << i << " " << field << ": " << items[i].dump();
            // 1.8 counts the wear of tools only; wool and potions keep their kind in the damage.
            if (given[i].item_id == 278 || given[i].item_id == 276) {
                EXPECT_EQ(items[i]["damage"], old[i]["damage"]) << i;
            }
        }
    }
}

// A sign stored in the world file: the 1.8.9 bot reads its lines from the update-sign packet
// after the column, newer bots from the column's block entity in their own form (legacy JSON,
// JSON, front_text JSON, front_text NBT text). A line that is no JSON reads as legacy text.
TEST_F(VersionsLive, BotsOfEveryEraReadTheSignOfTheWorldFile) {
    using protocol::multiversion::NbtEntries;
    constexpr std::int32_t kX = 3, kY = 4, kZ = 3;
    world::Chunk spawn(0, 0);
    for (unsigned x = 0; x < 16; ++x)
        for (unsigned z = 0; z < 16; ++z) {
            spawn.set_block_raw(x, 0, z, 7 << 4);
            spawn.set_block_raw(x, 1, z, 3 << 4);
            spawn.set_block_raw(x, 2, z, 3 << 4);
            spawn.set_block_raw(x, 3, z, 2 << 4);
        }
    spawn.set_block_raw(kX, kY, kZ, 63 << 4 | 4);
    spawn.recalculate_skylight();
    const NbtEntries sign{{"id", "Sign"},
                          {"x", kX},
                          {"y", kY},
                          {"z", kZ},
                          {"Text1", R"({"text":"Orvane"})"},
                          {"Text2", "DizEraz"},
                          {"Text3", "\u00a7cRed \u00a7lbed"},
                          {"Text4", R"({"text":"Island ","extra":[{"text":"4","color":"gold"}]})"}};
    spawn.set_block_entity(
        {"Sign", protocol::multiversion::encode_named_compound("", sign), kX, kY, kZ});
    live_.with_saving();
    ASSERT_TRUE(world::AnvilStorage(live_.dir().path() / "maps" / live_.config().world.level_name)
                    .save_chunk(spawn)
                    .has_value());
    start(775);
    struct Bot {
        const char* version;  // empty: 1.8.9
        const char* name;
        const char* block;
    };
    const Bot table[] = {
        {"", "Bot189", "standing_sign"},     {"1.12.2", "Bot1_12_2", "standing_sign"},
        {"1.16.5", "Bot1_16_5", "oak_sign"}, {"1.20.4", "Bot1_20_4", "oak_sign"},
        {"1.21.4", "Bot1_21_4", "oak_sign"}, {"26.1", "Bot26_1", "oak_sign"}};
    std::vector<std::string> args = {std::to_string(kX), std::to_string(kY), std::to_string(kZ)};
    std::vector<std::string> clients;
    for (const Bot& b : table) {
        if (*b.version) args.emplace_back(b.version);
        clients.emplace_back(b.name);
    }
    auto run = live_.run_peer({.script = "versions-signs.js", .args = args, .clients = clients});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    const nlohmann::json lines = {"Orvane", "DizEraz", "Red bed", "Island 4"};
    for (const Bot& b : table) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(r.value.contains(b.name)) << r.value.dump();
        const auto& seen = r.value[b.name];
        EXPECT_EQ(seen["block"], b.block) << seen.dump();
        EXPECT_EQ(seen["lines"], lines) << seen.dump();
        // The client library's own sign reader knows no NBT text, which 1.21.5 brings.
        if (std::string_view(b.name) != "Bot26_1") {
            EXPECT_EQ(seen["signText"], "Orvane\nDizEraz\nRed bed\nIsland 4") << seen.dump();
        }
    }
}

TEST_F(VersionsLive, RegistryCodecBotsReadTheWorldWalkAndSeeA189Bot) {
    start(763);
    const std::vector<std::string> versions = {"1.16.5", "1.17.1", "1.18.2", "1.19.4", "1.20.1"};
    const std::vector<std::string> bots = {"Bot1_16_5", "Bot1_17_1", "Bot1_18_2", "Bot1_19_4",
                                           "Bot1_20_1"};
    std::vector<std::string> clients = bots;
    clients.insert(clients.begin(), "Bot189");
    auto run =
        live_.run_peer({.script = "versions-chunks.js", .args = versions, .clients = clients});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    for (const std::string& name : bots) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& seen = r.value[name];
        EXPECT_EQ(seen["columns"], 9) << seen.dump();
        EXPECT_TRUE(seen["mismatches"].empty()) << seen.dump();
        EXPECT_NE(seen["ground"], "air") << seen.dump();
        EXPECT_GE(seen["walked"].get<double>(), 10.0) << seen.dump();
        EXPECT_TRUE(seen["onGround"].get<bool>()) << seen.dump();
        const auto& tags = seen["tags"];
        ASSERT_TRUE(tags.is_object()) << seen.dump();
        EXPECT_EQ(tags["counts"]["minecraft:block"], name == "Bot1_16_5" ? 126 : 127)
            << tags.dump();
        EXPECT_TRUE(tags["outside"].empty()) << tags.dump();
        EXPECT_EQ(tags["climbable"], true) << tags.dump();
        // From 1.17 the client digs by the tool tags it was sent.
        if (name != "Bot1_16_5") expect_tool_tags(tags);
        // The overworld reaches from -64 to 319 from 1.18.
        const bool tall = name != "Bot1_16_5" && name != "Bot1_17_1";
        EXPECT_EQ(seen["minY"], tall ? -64 : 0) << seen.dump();
        EXPECT_EQ(seen["height"], tall ? 384 : 256) << seen.dump();
    }
}

// Every configured version the client library speaks, 1.20.2 to 26.1: the
// whole codec up to 1.20.4, the registries entry by entry from 1.20.5.
TEST_F(VersionsLive, ConfiguredBotsReadTheWorldWalkAndSeeA189Bot) {
    start(775);
    struct Bot {
        const char* version;
        const char* name;
        int block_tags;
    };
    const Bot table[] = {
        {"1.20.2", "Bot1_20_2", 53}, {"1.20.4", "Bot1_20_4", 53},   {"1.20.6", "Bot1_20_6", 59},
        {"1.21.1", "Bot1_21_1", 60}, {"1.21.3", "Bot1_21_3", 60},   {"1.21.4", "Bot1_21_4", 60},
        {"1.21.5", "Bot1_21_5", 60}, {"1.21.6", "Bot1_21_6", 60},   {"1.21.8", "Bot1_21_8", 60},
        {"1.21.9", "Bot1_21_9", 61}, {"1.21.11", "Bot1_21_11", 61}, {"26.1", "Bot26_1", 61}};
    std::vector<std::string> versions;
    std::vector<std::string> clients = {"Bot189"};
    for (const Bot& b : table) {
        versions.emplace_back(b.version);
        clients.emplace_back(b.name);
    }
    auto run =
        live_.run_peer({.script = "versions-chunks.js", .args = versions, .clients = clients});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    for (const Bot& b : table) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(r.value.contains(b.name)) << r.value.dump();
        const auto& seen = r.value[b.name];
        EXPECT_EQ(seen["columns"], 9) << seen.dump();
        EXPECT_TRUE(seen["mismatches"].empty()) << seen.dump();
        EXPECT_NE(seen["ground"], "air") << seen.dump();
        EXPECT_GE(seen["walked"].get<double>(), 10.0) << seen.dump();
        EXPECT_TRUE(seen["onGround"].get<bool>()) << seen.dump();
        EXPECT_EQ(seen["minY"], -64) << seen.dump();
        EXPECT_EQ(seen["height"], 384) << seen.dump();
        EXPECT_TRUE(seen["errors"].empty()) << seen.dump();
        EXPECT_EQ(seen["dimensions"], 3) << seen.dump();
        EXPECT_EQ(seen["biomes"], 15) << seen.dump();
        const auto& tags = seen["tags"];
        ASSERT_TRUE(tags.is_object()) << seen.dump();
        EXPECT_EQ(tags["counts"]["minecraft:block"], b.block_tags) << tags.dump();
        EXPECT_EQ(tags["counts"]["minecraft:fluid"], 2) << tags.dump();
        EXPECT_EQ(tags["counts"]["minecraft:entity_type"], 4) << tags.dump();
        EXPECT_TRUE(tags["outside"].empty()) << tags.dump();
        EXPECT_EQ(tags["climbable"], true) << tags.dump();
        expect_tool_tags(tags);
    }
}

// One world for every era of the translator: each bot reads its columns as the 1.8.9 bot's,
// walks, sees every other bot whatever its version and reads every other bot's chat line; the
// 1.8.9 bot sees each newer bot swing and sneak.
TEST_F(VersionsLive, BotsOfEveryEraShareOneWorld) {
    start(775);
    const std::vector<std::string> versions = {"1.9.4",  "1.12.2", "1.13.2", "1.16.5", "1.19.4",
                                               "1.20.4", "1.20.6", "1.21.4", "26.1"};
    std::vector<std::string> clients = {"Bot189"};
    for (const auto& v : versions) {
        std::string name = "Bot" + v;
        std::replace(name.begin(), name.end(), '.', '_');
        clients.push_back(name);
    }
    std::vector<std::string> args = {"--play"};
    args.insert(args.end(), versions.begin(), versions.end());
    auto run = live_.run_peer({.script = "versions-chunks.js", .args = args, .clients = clients});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    for (const std::string& name : clients) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& seen = r.value[name];
        EXPECT_EQ(seen["saw"].size(), clients.size() - 1) << seen.dump();
        EXPECT_EQ(seen["heard"].size(), clients.size() - 1) << seen.dump();
        EXPECT_TRUE(seen["errors"].empty()) << seen.dump();
        if (name == "Bot189") {
            EXPECT_EQ(seen["swung"].size(), versions.size()) << seen.dump();
            EXPECT_EQ(seen["sneaked"].size(), versions.size()) << seen.dump();
            continue;
        }
        EXPECT_EQ(seen["columns"], 9) << seen.dump();
        EXPECT_TRUE(seen["mismatches"].empty()) << seen.dump();
        EXPECT_NE(seen["ground"], "air") << seen.dump();
        EXPECT_GE(seen["walked"].get<double>(), 10.0) << seen.dump();
        EXPECT_TRUE(seen["onGround"].get<bool>()) << seen.dump();
    }
}

TEST_F(VersionsLive, AConfigurationPhaseMisstepEndsOnlyItsConnection) {
    // The shortest per-packet time-out, so that a silent client ends within the test.
    ASSERT_NO_FATAL_FAILURE(start_reading_within(1));
    // Beside the others, a client that keeps talking inside the per-packet time-out but never
    // finishes: the phase's own 30-second deadline ends it.
    auto lingering =
        live_.run_peer({.script = "config-clients.js", .args = {"linger", "1.21.4", "Lingering"}});
    for (const char* version : {"1.20.4", "1.21.4"}) {
        SCOPED_TRACE(version);
        auto run =
            live_.run_peer({.script = "config-phase.js", .args = {version}, .clients = {"Steady"}});
        const auto r = run.finish();
        ASSERT_TRUE(r.ok) << r.describe();
        // Each ends with the phase's own text, and only its own connection ends.
        const auto last = [&](const char* name) {
            return r.value[name]["last"].get<std::string>();
        };
        EXPECT_NE(
            last("Malformed")
                .find("Malformed configuration packet (id=0x00): unexpected end of packet buffer"),
            std::string::npos)
            << r.value.dump();
        EXPECT_NE(last("Flooder").find("Disconnected: too many configuration packets."),
                  std::string::npos)
            << r.value.dump();
        EXPECT_NE(last("Stray").find("Invalid KeepAlive response during configuration."),
                  std::string::npos)
            << r.value.dump();
        EXPECT_NE(last("Silent").find("Configuration timed out (waiting for FinishConfiguration)."),
                  std::string::npos)
            << r.value.dump();
        for (const char* name : {"Malformed", "Flooder", "Stray", "Silent"})
            EXPECT_FALSE(r.value[name]["spawned"].get<bool>()) << name;
        EXPECT_TRUE(r.value["Steady"]["spawned"].get<bool>()) << r.value.dump();
        if (std::string_view(version) == "1.20.4") continue;
        // A client that never answers the known-packs offer is timed out; one that knows the
        // core pack plays with the entries sent without data, but the wolf's up to 1.21.4.
        EXPECT_NE(last("Unanswering").find("Configuration timed out (waiting for KnownPacks)."),
                  std::string::npos)
            << r.value.dump();
        EXPECT_FALSE(r.value["Unanswering"]["spawned"].get<bool>());
        const auto& knowing = r.value["Knowing"];
        EXPECT_TRUE(knowing["spawned"].get<bool>()) << knowing.dump();
        EXPECT_GT(knowing["registries"]["entries"].get<int>(), 100) << knowing.dump();
        EXPECT_EQ(knowing["registries"]["withData"],
                  nlohmann::json::array({"minecraft:wolf_variant minecraft:pale"}))
            << knowing.dump();
    }
    const auto lingered = lingering.finish();
    ASSERT_TRUE(lingered.ok) << lingered.describe();
    EXPECT_NE(lingered.value["last"].get<std::string>().find(
                  "Configuration timed out (waiting for FinishConfiguration)."),
              std::string::npos)
        << lingered.value.dump();
    EXPECT_FALSE(lingered.value["spawned"].get<bool>());
    // It was sent the finish, and nothing of the configuration state after it (the keep-alive
    // that falls due 15 s in would reach a client that acknowledged as a play packet).
    EXPECT_TRUE(lingered.value["finished"].get<bool>()) << lingered.value.dump();
    EXPECT_EQ(lingered.value["keepAlivesAfterFinish"].get<int>(), 0) << lingered.value.dump();
    // Far past the 5-second per-packet time-out: the whole phase's bound, counted from the
    // login's acknowledgement.
    const auto after = lingered.value["endedAfterMs"].get<std::int64_t>();
    EXPECT_GE(after, 29000) << lingered.value.dump();
    EXPECT_LT(after, 45000) << lingered.value.dump();
}

TEST_F(VersionsLive, TheConfiguredJoinKeepsTheSettingsOfTheConfigurationPhase) {
    start(775);
    struct Case {
        const char* version;
        const char* name;
        int view;
        int skin;
        const char* brand;
    };
    // Below the server's view distance of 4, and not every skin part shown (the defaults).
    const std::vector<Case> cases{{"1.20.4", "Setter20", 3, 0x55, "DizEraz Client"},
                                  {"1.21.4", "Setter21", 2, 0x2A, "Orvane Tester"}};
    std::vector<testkit::PeerRun> runs;
    for (const auto& c : cases) {
        runs.push_back(
            live_.run_peer({.script = "config-clients.js",
                            .args = {"settings", c.version, c.name, std::to_string(c.view),
                                     std::to_string(c.skin), c.brand},
                            .clients = {c.name}}));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto player = live_.wait_for_spawn(runs[i], c.name);
        ASSERT_NE(player, nullptr) << c.version;
        // Nothing is sent in play: what the player holds came from the configuration phase.
        const auto state = player->state.read();
        EXPECT_EQ(state->view_distance, c.view) << c.version;
        EXPECT_EQ(state->skin_parts, c.skin) << c.version;
        EXPECT_EQ(state->client_brand, std::optional<std::string>(c.brand)) << c.version;
    }
    for (auto& run : runs) {
        run.tell("stop");
        const auto r = run.finish();
        EXPECT_TRUE(r.ok) << r.describe();
    }
}

// While a client withholds its known packs the phase sends a keep-alive every 15 s, also to a
// client that keeps talking; one that stays silent past it is ended with the phase's text,
// which the server's log gives at info with the client's name.
TEST_F(VersionsLive, TheKnownPacksWaitKeepsAliveAndEndsASilentClient) {
    common::log::Capture capture("info");
    // A per-packet time-out just past the first keep-alive, below the phase's 30 s bound.
    ASSERT_NO_FATAL_FAILURE(start_reading_within(17));
    auto hushed =
        live_.run_peer({.script = "config-clients.js", .args = {"hushed", "1.21.4", "Hushed"}});
    auto chatty = live_.run_peer({.script = "config-clients.js",
                                  .args = {"chatty", "1.21.4", "Chatty"},
                                  .clients = {"Chatty"}});
    const auto talked = chatty.finish();
    ASSERT_TRUE(talked.ok) << talked.describe();
    // Its settings every 3 s renew the per-packet time-out; the keep-alive still falls due.
    const auto& got = talked.value["keepAlives"];
    ASSERT_FALSE(got.empty()) << talked.value.dump();
    EXPECT_GE(got[0].get<int>(), 14000) << talked.value.dump();
    EXPECT_LT(got[0].get<int>(), 17000) << talked.value.dump();
    EXPECT_TRUE(talked.value["spawned"].get<bool>()) << talked.value.dump();
    const auto silent = hushed.finish();
    ASSERT_TRUE(silent.ok) << silent.describe();
    const auto& sent = silent.value["keepAlives"];
    ASSERT_EQ(sent.size(), 1u) << silent.value.dump();
    EXPECT_GE(sent[0].get<int>(), 14000) << silent.value.dump();
    EXPECT_NE(silent.value["last"].get<std::string>().find(
                  "Configuration timed out (waiting for KnownPacks)."),
              std::string::npos)
        << silent.value.dump();
    EXPECT_FALSE(silent.value["spawned"].get<bool>());
    // Ended by the per-packet time-out after the keep-alive, not by the phase's 30 s bound.
    const auto after = silent.value["endedAfterMs"].get<std::int64_t>();
    EXPECT_GT(after, sent[0].get<int>()) << silent.value.dump();
    EXPECT_GE(after, 16000) << silent.value.dump();
    EXPECT_LT(after, 25000) << silent.value.dump();
    std::vector<std::string> ended;
    for (const auto& r : capture.records())
        if (r.message == "a login ended before play")
            ended.push_back(common::log::format_record(r));
    ASSERT_EQ(ended.size(), 1u) << ::testing::PrintToString(ended);
    EXPECT_NE(ended[0].find("INFO orvane_server: a login ended before play"), std::string::npos)
        << ended[0];
    EXPECT_NE(ended[0].find("name=Hushed protocol=769 "
                            "reason=\"Configuration timed out (waiting for KnownPacks).\""),
              std::string::npos)
        << ended[0];
}

}  // namespace
