// The join game of every protocol from 735 to 763 parses whole in
// minecraft-protocol, and its dimension types and biomes agree in field names
// and kinds with the codec minecraft-data records for the version.
#include <set>

#include "oracle_util.hpp"
#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

using nlohmann::json;

// The elements of one registry of a parsed codec, by entry name.
std::map<std::string, json> elements(const json& codec, const std::string& registry) {
    // Returned by name so that both codecs can be matched whatever order they list their entries
    // in. A name listed twice keeps its last entry.
    std::map<std::string, json> out;
    // Parsed NBT wraps each tag as a type and a value, and a list's value is again a type and an
    // array. Each step into a tag therefore costs one "value", and a list costs two.
    const json& root = codec["value"];
    // In this older shape "dimension" is itself the list, and an entry's fields stand directly
    // beside its name. The entry is returned whole, name included.
    if (registry == "dimension" && root.contains("dimension")) {
        for (const auto& e : root["dimension"]["value"]["value"])
            out[e["name"]["value"].get<std::string>()] = e;
        return out;
    }
    // A registry the codec lacks gives an empty map, so the caller can ask for the keys of both
    // shapes in every version.
    if (!root.contains(registry)) return out;
    // The four steps are the registry's compound, its entry that is itself named "value", that
    // list's body and the array. The fields lie one level deeper than in the older shape, under
    // "element".
    for (const auto& e : root[registry]["value"]["value"]["value"]["value"])
        out[e["name"]["value"].get<std::string>()] = e["element"]["value"];
    return out;
}

// Fields both compounds have agree in kind, nested compounds field by field.
void compare(const json& ours, const json& theirs, const std::string& where, int& compared) {
    // Only names present on both sides are looked at, so a field that one codec lacks is no
    // failure. The counter lets the caller notice when nothing was matched.
    for (const auto& [name, value] : ours.items()) {
        if (!theirs.contains(name)) continue;
        const auto& ref = theirs[name];
        ++compared;
        // A light level the game reads as a constant int or as a range compound.
        if (name == "monster_spawn_light_level" && value["type"] == "int") continue;
        // Kinds are compared and values are not: a height of 256 against 384 passes, but a float
        // against a double fails. Lists agree once both are lists, since their elements are not
        // visited.
        EXPECT_EQ(value["type"], ref["type"]) << where << "." << name;
        if (value["type"] == "compound" && ref["type"] == "compound")
            compare(value["value"], ref["value"], where + "." + name, compared);
    }
}

TEST(RegistryCodecOracle, JoinGameCodecsAgreeWithTheRecordedOnes) {
    std::vector<json> requests;
    std::vector<std::int32_t> protocols;
    for (const std::int32_t protocol : oracle_protocols()) {
        // Leaves the versions from 1.16 to 1.20, whose join game carries the codec. From 1.20.2 on
        // the registries travel in the configuration state and have a test of their own.
        if (protocol < v1_16 || protocol > v1_20) continue;
        auto t = VersionTranslator::with_legacy_pvp(protocol, false);
        const auto pairs = t.encode_play_clientbound(packets::play::clientbound::JoinGame{
            7, types::GameMode::Survival, false, types::Dimension::Overworld,
            types::Difficulty::Easy, 20, "default", false});
        ASSERT_TRUE(pairs.has_value() && pairs->size() == 1) << protocol;
        // loginPacket asks the checker to add the recorded login packet to its answer, which
        // serves as the reference below.
        requests.push_back(json{{"protocol", protocol},
                                {"hex", hex(with_id((*pairs)[0]))},
                                {"slot", static_cast<int>(multiversion::cb::JoinGame)},
                                {"loginPacket", true}});
        // Kept in step with requests, so that answer i can be traced to its protocol after the
        // skipped ones.
        protocols.push_back(protocol);
    }
    const auto answers = run_checker("clientbound", requests);
    ASSERT_EQ(answers.size(), requests.size());
    int with_reference = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::int32_t protocol = protocols[i];
        SCOPED_TRACE(protocol);
        const auto& a = answers[i];
        ASSERT_TRUE(a.value("ok", false)) << a.value("error", std::string());
        const json& ours = a["params"]["dimensionCodec"];
        ASSERT_TRUE(ours.is_object()) << a["params"].dump().substr(0, 400);
        // A version without a recorded packet has still had its join game parsed whole and its
        // codec found; only the comparison is left out.
        if (a["loginPacket"].is_null()) continue;
        ++with_reference;
        int compared = 0;
        std::set<std::string> seen;
        // The first key is the older shape and the other two the later one. Keys a version does
        // not use give empty maps and add nothing.
        for (const char* registry :
             {"dimension", "minecraft:dimension_type", "minecraft:worldgen/biome"}) {
            const auto mine = elements(ours, registry);
            const auto theirs = elements(a["loginPacket"], registry);
            for (const auto& [name, element] : mine) {
                const auto it = theirs.find(name);
                if (it == theirs.end()) continue;
                seen.insert(name);
                // Depending on the shape, an element may be the bare fields or still a compound
                // tag around them. Each side is unwrapped on its own, so compare() gets field maps
                // from both.
                compare(element.contains("value") && element["type"] == "compound"
                            ? element["value"]
                            : element,
                        it->second.contains("value") && it->second["type"] == "compound"
                            ? it->second["value"]
                            : it->second,
                        name, compared);
            }
        }
        // The loops above pass silently when no names match. Requiring the overworld and more than
        // ten compared fields proves that a comparison took place.
        EXPECT_TRUE(seen.contains("minecraft:overworld")) << a["loginPacket"].dump().substr(0, 300);
        EXPECT_GT(compared, 10);
    }
    // Guards the whole test in the same way: if the checker stopped giving reference packets,
    // every version would be skipped without a failure.
    EXPECT_GE(with_reference, 4);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
