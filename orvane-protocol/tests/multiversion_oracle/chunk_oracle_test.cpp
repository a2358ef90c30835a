// Translated chunk columns parse whole in minecraft-protocol and load in
// prismarine-chunk of every client version, every block and light value as the
// 1.8 column has it.
#include <set>

#include "oracle_util.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

namespace cbp = packets::play::clientbound;

struct Column {
    std::uint16_t mask = 0;
    Bytes payload;
};

// A column of an Orvane DizEraz island: a stone floor under grass, every 1.8
// state once, a bed, a glass-and-fence row, stairs, chests and signs, one
// present all-air section, and light that differs per block. Dense: every
// state in one section (a global-palette section); otherwise 255 states and
// air in each of the sections left free.
Column fixture_column(bool sky, bool dense) {
    std::array<std::array<std::uint16_t, 4096>, 16> sections{};
    auto set = [&](int x, int y, int z, std::uint16_t state) {
        sections[static_cast<std::size_t>(y >> 4)]
                [static_cast<std::size_t>((y & 15) * 256 + z * 16 + x)] = state;
    };
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 15; ++y) set(x, y, z, 1 << 4);
            set(x, 15, z, 2 << 4);
        }
    const std::vector<int> spread = {1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    if (dense) {
        for (std::uint16_t s = 0; s < 3168; ++s) sections[1][s] = s;
    } else {
        for (std::uint16_t s = 1; s < 3168; ++s)
            sections[static_cast<std::size_t>(spread[(s - 1) / 255])][((s - 1) % 255) * 16] = s;
    }
    // Section 3: a DizEraz base.
    for (int x = 0; x < 16; ++x) {
        set(x, 48, 0, 85 << 4);                                      // fence row
        set(x, 48, 2, 160 << 4 | static_cast<std::uint16_t>(x));     // stained glass panes
        set(x, 48, 4, 35 << 4 | static_cast<std::uint16_t>(x));      // wool
        set(x, 48, 6, 53 << 4 | static_cast<std::uint16_t>(x & 7));  // stairs
    }
    set(3, 49, 8, 26 << 4 | 0);  // bed foot, facing south
    set(3, 49, 9, 26 << 4 | 8);  // its head
    set(6, 49, 8, 54 << 4 | 2);  // two chests side by side
    set(7, 49, 8, 54 << 4 | 2);
    set(9, 49, 8, 63 << 4 | 4);  // standing sign
    set(10, 49, 8, 139 << 4);    // wall
    set(10, 50, 8, 139 << 4);
    set(12, 49, 8, 64 << 4 | 1);  // door
    set(12, 50, 8, 64 << 4 | 8);
    set(13, 49, 8, 175 << 4 | 1);  // lilac
    set(13, 50, 8, 175 << 4 | 8);
    set(14, 49, 8, 55 << 4 | 5);  // redstone
    set(14, 49, 9, 55 << 4 | 3);
    set(2, 49, 12, 51 << 4 | 3);   // fire
    set(5, 49, 12, 106 << 4 | 4);  // vine

    Column c;
    std::vector<int> present = {0, 1, 3, 5};
    if (!dense) present = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int s : present) c.mask |= static_cast<std::uint16_t>(1u << s);
    for (int s : present)
        for (auto st : sections[static_cast<std::size_t>(s)]) {
            c.payload.push_back(static_cast<std::uint8_t>(st));
            c.payload.push_back(static_cast<std::uint8_t>(st >> 8));
        }
    for (int s : present)
        for (int i = 0; i < 2048; ++i)
            c.payload.push_back(static_cast<std::uint8_t>((i * 7 + s) & 0xFF));
    if (sky)
        for (int s : present)
            for (int i = 0; i < 2048; ++i)
                c.payload.push_back(static_cast<std::uint8_t>(s == 5 ? 0xFF : (i * 13 + 5) & 0xFF));
    for (int i = 0; i < 256; ++i) c.payload.push_back(static_cast<std::uint8_t>(i % 40));
    return c;
}

TEST(ChunkOracle, EveryColumnLoadsInEveryVersionWithTheSameBlocksAndLight) {
    std::vector<nlohmann::json> requests;
    std::vector<std::string> labels;
    for (const bool sky : {true, false})
        for (const bool dense : {true, false}) {
            const Column column = fixture_column(sky, dense);
            for (const std::int32_t protocol : oracle_protocols()) {
                // prismarine-chunk reads global-palette sections of 1.9 to 1.12 at its own
                // registry's width (12 bits), not at the 13 bits the clients read.
                if (protocol == v1_8 || (dense && protocol < v1_13)) continue;
                // The spread column holds every state too; the dense one proves the direct
                // palette once per layout.
                if (dense &&
                    !std::set<std::int32_t>{393, 477, 578, 735, 757, 770, 775}.contains(protocol))
                    continue;
                // Without sky light: one version of each layout.
                if (!sky &&
                    !std::set<std::int32_t>{107, 340, 393, 477, 735, 757, 770, 775}.contains(
                        protocol))
                    continue;
                // A column is sent with sky light in the overworld only.
                auto t = VersionTranslator::with_legacy_pvp(protocol, false);
                t.dimension = sky ? 0 : -1;
                const cbp::ChunkDataWithBlockEntities packet{
                    3, -5, true, column.mask, column.payload, {}};
                auto out = t.encode_play_clientbound(packet);
                ASSERT_TRUE(out.has_value()) << protocol << ": " << out.error().to_string();
                nlohmann::json packets = nlohmann::json::array();
                for (const auto& p : *out) packets.push_back(hex(with_id(p)));
                requests.push_back({{"protocol", protocol},
                                    {"native", hex(column.payload)},
                                    {"mask", column.mask},
                                    {"sky", sky},
                                    {"dimension", sky ? 0 : -1},
                                    {"packets", packets}});
                labels.push_back(std::to_string(protocol) + (sky ? " overworld" : " nether") +
                                 (dense ? " dense" : ""));
            }
        }
    std::string input;
    for (const auto& r : requests) input += r.dump() + "\n";
    auto result = testkit::run_node("chunk-columns.js", {}, input);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<nlohmann::json> answers;
    std::size_t start = 0;
    while (start < result.out.size()) {
        auto end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        if (end > start)
            answers.push_back(nlohmann::json::parse(result.out.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_EQ(answers.size(), requests.size()) << result.err;
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_TRUE(answers[i].value("ok", false))
            << labels[i] << ":\n  " << answers[i]["errors"].dump(1);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
