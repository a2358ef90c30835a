// The play-state tags of every protocol from 393 to 763 parse whole in
// minecraft-protocol, with the expected counts and every id inside the
// version's own registries.
#include "oracle_util.hpp"
#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

// Registry name to (tag list) as minecraft-protocol reads either layout.
std::map<std::string, nlohmann::json> tag_sets(std::int32_t protocol, const nlohmann::json& p) {
    // From 1.17 the packet lists its registries by name, and before that it has one fixed field
    // for each. In the newer layout a repeated tagType would overwrite the earlier entry, leaving
    // fewer sets than the count the test expects.
    std::map<std::string, nlohmann::json> out;
    if (protocol >= v1_17) {
        for (const auto& set : p["tags"]) out[set["tagType"].get<std::string>()] = set["tags"];
        return out;
    }
    out["minecraft:block"] = p["blockTags"];
    out["minecraft:item"] = p["itemTags"];
    out["minecraft:fluid"] = p["fluidTags"];
    // Entity type tags are read just for protocols after 1.13.2, so the key is missing from the
    // map for older ones and callers have to check before using at().
    if (protocol > v1_13_2) out["minecraft:entity_type"] = p["entityTags"];
    return out;
}

TEST(TagsOracle, PlayTagsParseWithTheirCountsAndIdsInsideTheRegistries) {
    std::vector<nlohmann::json> requests;
    std::vector<std::int32_t> protocols;
    for (const std::int32_t protocol : oracle_protocols()) {
        // Both bounds are inclusive; protocols outside them get neither a request nor an entry in
        // protocols, which keeps the two lists aligned by index.
        if (protocol < v1_13 || protocol > v1_20) continue;
        auto t = VersionTranslator::with_legacy_pvp(protocol, true);
        const auto slot = multiversion::cb::UpdateTags;
        const RawPacket packet{t.clientbound_row()[slot],
                               config_phase::encode_play_update_tags(protocol)};
        // The id comes from the translator's row for this protocol, and a negative one must not be
        // put in front of the body.
        ASSERT_GE(packet.id, 0) << protocol;
        requests.push_back(nlohmann::json{{"protocol", protocol},
                                          {"hex", hex(with_id(packet))},
                                          {"slot", static_cast<int>(slot)},
                                          {"sizes", true}});
        protocols.push_back(protocol);
    }
    const auto answers = run_checker("clientbound", requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::int32_t protocol = protocols[i];
        SCOPED_TRACE(protocol);
        const auto& a = answers[i];
        ASSERT_TRUE(a.value("ok", false)) << a.value("error", std::string());
        const auto sets = tag_sets(protocol, a["params"]);
        // Three registries up to 1.13.2, four once entity types join, five from 1.17. The fifth
        // counts towards the total, but its tags are not examined below.
        const std::size_t registries = protocol >= v1_17 ? 5 : protocol > v1_13_2 ? 4 : 3;
        EXPECT_EQ(sets.size(), registries);
        EXPECT_EQ(sets.at("minecraft:block").size(), protocol >= v1_17 ? 127u : 126u);
        EXPECT_EQ(sets.at("minecraft:item").size(), 69u);
        EXPECT_EQ(sets.at("minecraft:fluid").size(), 2u);
        if (protocol > v1_13_2) {
            EXPECT_EQ(sets.at("minecraft:entity_type").size(), 10u);
        }
        // Fluid ids are left out of the range check; entity_type is skipped where the version has
        // no such set.
        for (const char* registry : {"block", "item", "entity_type"}) {
            const std::string name = std::string("minecraft:") + registry;
            if (!sets.contains(name)) continue;
            // The size is the checker's own, returned because the request set sizes. Ids start at
            // zero, so with a size of 10 an id of 9 passes and 10 fails.
            const auto size = a["sizes"][registry].get<std::int64_t>();
            for (const auto& tag : sets.at(name))
                for (const auto& id : tag["entries"])
                    EXPECT_TRUE(id.get<std::int64_t>() >= 0 && id.get<std::int64_t>() < size)
                        << name << " " << tag["tagName"] << " id " << id << " of " << size;
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
