// Configuration-state packets against minecraft-protocol's codec of every
// version from 764: what the server writes parses whole as the packet it
// means, and what the client library writes decodes as the variant it means.
#include "oracle_util.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

using nlohmann::json;
namespace cf = config_phase;

// The configuration state came with 1.20.2, so older protocols have no such packets to check. The
// order stays that of oracle_protocols().
std::vector<std::int32_t> configured_protocols() {
    std::vector<std::int32_t> out;
    for (const std::int32_t p : oracle_protocols())
        if (p >= v1_20_2) out.push_back(p);
    return out;
}

// Pairs each packet with the name the checker must report for it, which the test compares with the
// parsed name. A name may occur many times; registry_data does from 1.20.5 on.
std::vector<std::pair<std::string, cf::ConfigClientbound>> server_packets(std::int32_t p) {
    std::vector<std::pair<std::string, cf::ConfigClientbound>> out;
    // The brand is a length-prefixed string, so the payload starts with 6 for the six letters
    // after it. Change the text and that byte has to change too.
    out.emplace_back("custom_payload", cf::ConfigClientbound{cf::cbc::PluginMessage{
                                           "minecraft:brand", {6, 'O', 'r', 'v', 'a', 'n', 'e'}}});
    out.emplace_back("disconnect",
                     cf::ConfigClientbound{cf::cbc::Disconnect{
                         types::ChatComponent::from_legacy_str("§cBye from Orvane")}});
    out.emplace_back("finish_configuration", cf::ConfigClientbound{cf::cbc::FinishConfiguration{}});
    out.emplace_back("keep_alive", cf::ConfigClientbound{cf::cbc::KeepAlive{-5}});
    out.emplace_back("ping", cf::ConfigClientbound{cf::cbc::Ping{77}});
    out.emplace_back("tags", cf::ConfigClientbound{cf::build_update_tags_packet(p)});
    // Up to 1.20.3 a single packet carries the whole codec as NBT, so only data.codec is filled.
    // Later versions send one packet per registry, and data holds a registry name with its entries
    // instead.
    cf::cbc::RegistryData data;
    if (p <= v1_20_3) {
        data.codec = cf::build_legacy_registry_codec_nbt_for_version(p);
    } else {
        data.registry = "minecraft:dimension_type";
        data.entries.push_back({"minecraft:overworld",
                                encode_network_compound_for_protocol(
                                    cf::legacy_dimension_type_fields_with_height(p, 0, {}), 770)});
        // The entry without data stands beside one that has it, so both forms of the optional
        // field are parsed in one packet.
        data.entries.push_back({"minecraft:the_end", std::nullopt});
        out.emplace_back("select_known_packs",
                         cf::ConfigClientbound{cf::cbc::SelectKnownPacks{
                             {{"minecraft", "core", "DizEraz"}, {"orvane", "maps", "1"}}}});
    }
    // Added after the branch because both shapes share this name; data is moved from here and must
    // not be read below.
    out.emplace_back("registry_data", cf::ConfigClientbound{std::move(data)});
    // Every registry the catalogue sends, with data and without.
    if (p >= v1_20_5) {
        // These packets arrive already encoded, so they are decoded to fit the list and the test
        // encodes them again. That makes each a round trip through decode and encode as well as a
        // check of the catalogue.
        for (const bool known : {false, true})
            for (const auto& [id, payload] : cf::build_registry_data_packets(p, known))
                out.emplace_back("registry_data",
                                 cf::ConfigClientbound::decode(id, payload, p).value());
    }
    return out;
}

// Collects the packets of all versions first, so that the checker runs once. The vectors requests,
// labels and names grow together, and index i means the same packet in all three and in the
// answers.
TEST(ConfigOracle, ServerPacketsParseWholeInEveryVersion) {
    std::vector<json> requests;
    std::vector<std::string> labels, names;
    for (const std::int32_t p : configured_protocols()) {
        for (const auto& [name, packet] : server_packets(p)) {
            const auto [id, payload] = packet.encode(p);
            // with_id() writes the id as it is, so a negative one has to stop the test before it
            // goes into a request.
            ASSERT_GE(id, 0) << p << " " << name;
            // Packet ids are numbered per state, so the request has to name configuration for the
            // id to be looked up in the right table.
            requests.push_back(json{{"protocol", p},
                                    {"hex", hex(with_id(RawPacket{id, payload}))},
                                    {"state", "configuration"}});
            labels.push_back(std::to_string(p) + " " + name);
            names.push_back(name);
        }
    }
    const auto answers = run_checker("clientbound", requests);
    // Answers are matched to requests by position alone. With a different count the labels would
    // belong to other packets, so the test stops here.
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // An answer without an "ok" field counts as a failure. EXPECT lets the loop go on and
        // report every failing packet of the run.
        EXPECT_TRUE(answers[i].value("ok", false))
            << labels[i] << ": " << answers[i].value("error", std::string());
        // Bytes can parse whole and still be another packet, which happens when an id is off by
        // one; the name catches that.
        EXPECT_EQ(answers[i].value("name", std::string()), names[i]) << labels[i];
    }
}

TEST(ConfigOracle, WhatTheClientWritesDecodes) {
    struct Sent {
        const char* name;
        json params;
        // The index of the expected alternative in ConfigServerbound's variant. Inserting or
        // moving an alternative there shifts these numbers.
        std::size_t variant;
        // The first protocol in which the row is asked for; lower ones skip it.
        std::int32_t from;
    };
    // The "i64:" and "buf:" prefixes mark values JSON has no type of its own for, a 64-bit integer
    // and raw bytes. "i64:42" has to come back as the KeepAlive id 42 below.
    const std::vector<Sent> sent{
        {"settings", {{"locale", "en_us"}, {"viewDistance", 12}, {"skinParts", 127}}, 0, 764},
        {"custom_payload",
         {{"channel", "minecraft:brand"}, {"data", "buf:0756616e696c6c61"}},
         2,
         764},
        {"finish_configuration", json::object(), 3, 764},
        {"keep_alive", {{"keepAliveId", "i64:42"}}, 4, 764},
        {"pong", {{"id", 9}}, 5, 764},
        {"resource_pack_receive", {{"result", 1}}, 6, 764},
        {"cookie_response", {{"key", "orvane:session"}}, 1, 766},
        {"select_known_packs",
         {{"packs",
           json::array({{{"namespace", "minecraft"}, {"id", "core"}, {"version", "1.21"}}})}},
         7,
         766},
        {"custom_click_action", {{"id", "orvane:shop"}}, 8, 771},
        {"accept_code_of_conduct", json::object(), 9, 773},
    };
    std::vector<json> requests;
    // The pointers refer to elements of sent, which is const and lives to the end of the test, so
    // they stay valid.
    std::vector<std::pair<std::int32_t, const Sent*>> asked;
    for (const std::int32_t p : configured_protocols())
        for (const Sent& s : sent) {
            if (p < s.from) continue;
            requests.push_back(json{{"protocol", p},
                                    {"name", s.name},
                                    {"params", s.params},
                                    {"state", "configuration"}});
            asked.emplace_back(p, &s);
        }
    const auto answers = run_checker("serverbound", requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto [p, s] = asked[i];
        SCOPED_TRACE(std::to_string(p) + " " + s->name);
        ASSERT_TRUE(answers[i].contains("hex")) << answers[i].dump();
        const Bytes bytes = unhex(answers[i]["hex"].get<std::string>());
        PacketReader r(bytes);
        // The answer holds the id VarInt followed by the payload. decode() takes the two apart, so
        // the id is read first and the rest handed over as the payload.
        const auto id = r.read_varint();
        ASSERT_TRUE(id);
        const auto decoded = cf::ConfigServerbound::decode(*id, r.read_remaining(), p);
        ASSERT_TRUE(decoded) << decoded.error().to_string();
        // The index is the only check for most rows. The blocks below add field checks for three
        // variants and are skipped without a failure when another variant was decoded, so this
        // line has to report a mismatch.
        EXPECT_EQ(decoded->value.index(), s->variant);
        if (const auto* info = std::get_if<cf::sb::ClientInformation>(&decoded->value)) {
            EXPECT_EQ(info->locale, "en_us");
            EXPECT_EQ(info->view_distance, 12);
            EXPECT_EQ(info->displayed_skin_parts, 127);
        }
        if (const auto* packs = std::get_if<cf::sb::SelectKnownPacks>(&decoded->value)) {
            EXPECT_EQ(packs->packs, (std::vector<cf::KnownPack>{{"minecraft", "core", "1.21"}}));
        }
        if (const auto* ka = std::get_if<cf::sb::KeepAlive>(&decoded->value)) {
            EXPECT_EQ(ka->id, 42);
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
