// Every packet the translator writes for a fixture of each native kind parses
// in minecraft-protocol's codec of the client's version, every byte read.
#include "clientbound_fixtures.hpp"
#include "oracle_util.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

// minecraft-data's 1.21.3 explosion reads the push as three floats; the game
// (and minecraft-data from 1.21.4) writes doubles. Those bytes are checked by
// the translator's own tests instead.
bool known_codec_difference(std::int32_t protocol, const std::string& label) {
    return protocol == v1_21_2 && label == "explosion";
}

// The slot a translated packet id belongs to (the first that has it).
int slot_of(const VersionTranslator& t, std::int32_t id) {
    const auto row = t.clientbound_row();
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] == id) return static_cast<int>(i);
    return -1;
}

// The requests of one protocol: every packet the translator writes for the fixtures.
void add_requests(std::int32_t protocol, std::vector<nlohmann::json>& requests,
                  std::vector<std::string>& labels) {
    auto translator = VersionTranslator::with_legacy_pvp(protocol, true);
    for (const auto& f : clientbound_fixtures()) {
        auto pairs = translator.encode_play_clientbound(f.packet);
        ASSERT_TRUE(pairs.has_value())
            << protocol << " " << f.label << ": " << pairs.error().to_string();
        if (known_codec_difference(protocol, f.label)) continue;
        for (std::size_t i = 0; i < pairs->size(); ++i) {
            const RawPacket& p = (*pairs)[i];
            const int slot = slot_of(translator, p.id);
            // Native packets of 1.8 outside the rows (the chunk bulk) are checked by parse only.
            if (protocol != kNativeProtocol) {
                ASSERT_GE(slot, 0)
                    << protocol << " " << f.label << ": id " << p.id << " is in no slot of the row";
            }
            nlohmann::json req{{"protocol", protocol}, {"hex", hex(with_id(p))}};
            if (slot >= 0) req["slot"] = slot;
            if (i == 0 && f.expect) req["expect"] = f.expect(protocol);
            requests.push_back(std::move(req));
            labels.push_back(std::to_string(protocol) + " " + f.label + " #" + std::to_string(i));
        }
    }
}

// One checker run for every version: starting minecraft-protocol costs more
// than the checks.
TEST(ClientboundOracle, EveryTranslatedPacketParsesWholeInEveryVersion) {
    std::vector<nlohmann::json> requests;
    std::vector<std::string> labels;
    for (const std::int32_t protocol : oracle_protocols()) {
        add_requests(protocol, requests, labels);
        if (HasFatalFailure()) return;
    }
    const auto answers = run_checker("clientbound", requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_TRUE(answers[i].value("ok", false))
            << labels[i] << ": " << answers[i].value("error", std::string()) << "\n  "
            << requests[i]["hex"].get<std::string>();
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
