// Block shapes against minecraft-data's collision shapes of the matching
// client versions, each state alone (every neighbour air).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/collision.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::anticheat {
namespace {

using Boxes = std::vector<std::array<double, 6>>;

// One list of boxes for each of the 16 metadata values of an id. An empty list is a block without
// collision.
struct VersionShapes {
    std::map<int, std::array<Boxes, 16>> by_id;  // 1.8 ids only
};

// Gives nothing when a file is missing or does not have the expected outer form. The parser is
// told not to throw, and a failed parse then yields a value that is neither object nor array,
// which the same test catches.
std::optional<VersionShapes> load_shapes(const std::string& version) {
    const auto root =
        testkit::peers_dir() / "node_modules/minecraft-data/minecraft-data/data/pc" / version;
    std::ifstream bs(root / "blockCollisionShapes.json"), bl(root / "blocks.json");
    if (!bs || !bl) return std::nullopt;
    const auto shapes = nlohmann::json::parse(bs, nullptr, false);
    const auto blocks = nlohmann::json::parse(bl, nullptr, false);
    if (!shapes.is_object() || !blocks.is_array()) return std::nullopt;
    VersionShapes out;
    for (const auto& b : blocks) {
        const int id = b["id"].get<int>();
        if (id > 197) continue;
        const auto& entry = shapes["blocks"][b["name"].get<std::string>()];
        for (int m = 0; m < 16; ++m) {
            // An entry is either one shape number for all metadata or an array with a number for
            // each. The number is then used as a text key into the table of shapes.
            const int idx = entry.is_array() ? entry[m].get<int>() : entry.get<int>();
            Boxes& into = out.by_id[id][static_cast<std::size_t>(m)];
            for (const auto& box : shapes["shapes"][std::to_string(idx)])
                into.push_back({box[0].get<double>(), box[1].get<double>(), box[2].get<double>(),
                                box[3].get<double>(), box[4].get<double>(), box[5].get<double>()});
            // The order of boxes carries no meaning, but the comparison goes index by index, so
            // both sides are sorted.
            std::sort(into.begin(), into.end());
        }
    }
    return out;
}

// Collects what emit_block_boxes hands to the sink for a block at the origin. The boxes are
// therefore in cell coordinates, as minecraft-data's are, and can be compared without a shift.
Boxes ours_alone(std::uint16_t state, std::int32_t protocol) {
    Boxes out;
    // Answers air for each position, the block's own included, so shapes that depend on neighbours
    // come out unconnected.
    auto air = [](const types::BlockPos&) -> std::uint16_t { return 0; };
    auto sink = [&](const Aabb& b) {
        out.push_back({b.min_x, b.min_y, b.min_z, b.max_x, b.max_y, b.max_z});
    };
    emit_block_boxes({0, 0, 0}, state, protocol, false, air, sink);
    std::sort(out.begin(), out.end());
    return out;
}

// Expects both lists sorted. The small tolerance takes up rounding between values read from text
// and values computed here; a real difference such as 1/64 is far above it.
bool same(const Boxes& a, const Boxes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < 6; ++k)
            if (std::fabs(a[i][k] - b[i][k]) > 1e-9) return false;
    return true;
}

std::string show(const Boxes& b) {
    std::string s = "[";
    for (const auto& x : b)
        s += fmt::format("[{},{},{}-{},{},{}]", x[0], x[1], x[2], x[3], x[4], x[5]);
    return s + "]";
}

// Where the shapes and minecraft-data differ, and why the shapes stand.
// minecraft-data's shapes before 1.13 carry some later clients' values.
enum class Differs : std::uint8_t { TheirsEmpty, OursEmpty, Both };
// A row covers its ids, its protocols and the metadata picked by the mask. With mask 7 and range 6
// to 7, metadata 14 is covered (14 & 7 = 6) and 13 is not (13 & 7 = 5). A mask of 0 with range 0
// to 0 covers all metadata.
struct ShapeVerdict {
    std::vector<int> ids;
    std::int32_t from, until;  // protocols [from, until)
    int mask, lo, hi;          // metadata m with lo <= (m & mask) <= hi
    Differs kind;
    const char* why;
};
// Above each protocol tested, so as an upper bound it means no end.
constexpr std::int32_t kAll = 1 << 30;
// clang-format off
const ShapeVerdict kVerdicts[] = {
    {{29, 33, 34}, 0, kAll, 7, 6, 7, Differs::TheirsEmpty,
     "facing 6 and 7 is no piston state: the stated default, east"},
    {{92}, 0, kAll, 15, 7, 15, Differs::TheirsEmpty,
     "cake with 7 or more bites is no state: the stated default, 6"},
    {{127}, 0, kAll, 15, 12, 15, Differs::TheirsEmpty,
     "cocoa of age 3 is no state: the stated default, age 2"},
    {{145}, 0, kAll, 15, 12, 15, Differs::TheirsEmpty,
     "anvil damage 3 is no state: the stated default, the low bit's axis"},
    {{78}, 0, 107, 7, 0, 0, Differs::TheirsEmpty,
     "1.8 collides with the empty snow layer (metadata 0, and 8: it reads the low three bits) "
     "as a flat box at its base"},
    {{34}, 0, kAll, 7, 0, 5, Differs::Both,
     "1.8's arm ends at the cell face (minecraft-data's 1.8 arm is the later one); from 1.9 the "
     "arm reaches 1/4 into the base's cell, inside the gap the extended base leaves: boxes stay "
     "inside their cell, and a shorter move there fits a smaller input"},
    {{60}, 0, 210, 0, 0, 0, Differs::Both,
     "1.8 and 1.9 collide with farmland as a full cube (only its outline is 15/16)"},
    {{64, 71, 193, 194, 195, 196, 197}, 0, kAll, 8, 8, 8, Differs::Both,
     "a lone upper door half reads its facing from the block below, air, as metadata 0, as 1.8 "
     "does; minecraft-data reads the upper half's own bits"},
    {{65}, 0, kAll, 0, 0, 0, Differs::OursEmpty,
     "the movement prediction adds the ladder's thin box itself (1/8 before 1.9, 3/16 from it; "
     "minecraft-data's 1.8 ladder is the 1.9 one), leaving it out where the player already "
     "overlaps it"},
    {{101, 102, 160}, 0, 107, 0, 0, 0, Differs::Both,
     "an unconnected 1.8 pane or bars collide as the full cross; the post is 1.9's"},
    {{111}, 0, 107, 0, 0, 0, Differs::Both,
     "the 1.8 lily pad is 1/64 high; 3/32 is 1.9's"},
};
// clang-format on

const ShapeVerdict* verdict_for(int id, int meta, std::int32_t protocol) {
    // The first matching row wins. Id 34 stands in two rows, but they split its metadata: 6 and 7
    // after the mask go to the first, 0 to 5 to the other. The result points into the static
    // table, so its address can identify the row.
    for (const auto& v : kVerdicts)
        if (std::find(v.ids.begin(), v.ids.end(), id) != v.ids.end() && protocol >= v.from &&
            protocol < v.until && (meta & v.mask) >= v.lo && (meta & v.mask) <= v.hi)
            return &v;
    return nullptr;
}

// Every 1.8 state (ids 0 to 197) alone at each protocol cut against the
// shapes of the client version of that cut.
TEST(ShapesPeer, EveryStateAgreesWithMinecraftDataOrIsAdjudicated) {
    // Absent reference data fails the test and does not skip it, so the comparison cannot drop out
    // unnoticed.
    if (auto missing = testkit::peers_missing()) FAIL() << *missing;
    const struct {
        std::int32_t protocol;
        const char* version;
    } cuts[] = {{47, "1.8"}, {107, "1.9"}, {210, "1.10"}, {315, "1.11"}, {335, "1.12"}};
    // Counts by row address how many differences each verdict explained.
    std::map<const ShapeVerdict*, std::size_t> used;
    std::size_t agreed = 0;
    for (const auto& cut : cuts) {
        const auto theirs = load_shapes(cut.version);
        ASSERT_TRUE(theirs) << "minecraft-data " << cut.version << " unreadable";
        // Ids 0 to 197 must all be there, or the lookup by id below would throw.
        ASSERT_EQ(theirs->by_id.size(), 198U) << cut.version;
        for (int id = 0; id < 198; ++id)
            for (int m = 0; m < 16; ++m) {
                // Id and metadata packed as the engine holds them: 65 with metadata 3 is 65 * 16 +
                // 3 = 1043.
                const auto state = static_cast<std::uint16_t>(id << 4 | m);
                const Boxes ours = ours_alone(state, cut.protocol);
                const Boxes& want = theirs->by_id.at(id)[static_cast<std::size_t>(m)];
                // Agreement is tested before any verdict is looked up, so a row is counted as used
                // only where the shapes really differ.
                if (same(ours, want)) {
                    ++agreed;
                    continue;
                }
                const std::string at =
                    fmt::format("{} (protocol {}) block {}:{}: ours {}, theirs {}", cut.version,
                                cut.protocol, id, m, show(ours), show(want));
                const ShapeVerdict* v = verdict_for(id, m, cut.protocol);
                if (v == nullptr) {
                    ADD_FAILURE() << at;
                    continue;
                }
                ++used[v];
                // The two one-sided kinds are held to their claim. For Both, any difference on the
                // covered states is accepted, so such a row should cover no more states than its
                // reason explains.
                if (v->kind == Differs::TheirsEmpty) {
                    EXPECT_TRUE(want.empty() && !ours.empty()) << at;
                } else if (v->kind == Differs::OursEmpty) {
                    EXPECT_TRUE(ours.empty() && !want.empty()) << at;
                }
            }
    }
    // A row that explains no difference any more fails the test, so outdated verdicts cannot stay
    // and hide a later change.
    for (const auto& v : kVerdicts) EXPECT_GT(used[&v], 0U) << "no difference left: " << v.why;
    // There are 5 * 198 * 16 = 15840 comparisons, and more than nine tenths of them, 14256, must
    // agree without a verdict. Rows that are too wide thus cannot excuse most of the table.
    EXPECT_GT(agreed, 5U * 198 * 16 * 9 / 10);
}

}  // namespace
}  // namespace orvane::anticheat
