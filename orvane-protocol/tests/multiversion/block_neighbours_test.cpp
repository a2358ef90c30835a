// Block changes for clients of 1.13 and later, translated with the blocks
// around them, and the neighbours told again: the states a whole column gives.
#include <map>

#include "chunk_translator/column.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

namespace cbp = packets::play::clientbound;

// A few built blocks, air elsewhere in columns -1..1, nothing loaded beyond.
class FakeWorld final : public NeighbourBlocks {
public:
    // The values are 1.8 states, the block id shifted left by four with the metadata in the low
    // bits. A position without an entry reads as air within the loaded columns.
    std::map<types::BlockPos, std::uint16_t> blocks;
    void sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z, std::uint32_t sx,
                std::uint32_t sy, std::uint32_t sz, std::uint16_t* out) const override {
        for (std::uint32_t y = 0; y < sy; ++y)
            for (std::uint32_t z = 0; z < sz; ++z)
                for (std::uint32_t x = 0; x < sx; ++x) {
                    // The unsigned offset is cast before the addition because the corner may be
                    // negative; mixed arithmetic would be done unsigned, and braces reject the
                    // narrowing back.
                    const types::BlockPos p{min_x + static_cast<std::int32_t>(x),
                                            min_y + static_cast<std::int32_t>(y),
                                            min_z + static_cast<std::int32_t>(z)};
                    std::uint16_t s = 0;
                    // Columns -1 to 1 cover blocks -16 to 31 on both axes. Beyond them the answer
                    // is kUnknownBlock and not air, so that a translator can tell an unloaded
                    // neighbour from an empty one.
                    if (p.x < -16 || p.x >= 32 || p.z < -16 || p.z >= 32)
                        s = kUnknownBlock;
                    else if (auto it = blocks.find(p); it != blocks.end())
                        s = it->second;
                    // x runs fastest, then z, then y. In a box of 3 by 3 by 3 the centre (1, 1, 1)
                    // lands at (1 * 3 + 1) * 3 + 1 = 13.
                    out[(y * sz + z) * sx + x] = s;
                }
    }
};

// The (position, wire state) of each block change of the packets.
std::map<types::BlockPos, std::int32_t> changes_of(const PacketList& list, std::int32_t protocol) {
    std::map<types::BlockPos, std::int32_t> out;
    // Packet ids move between versions, so the id is looked up for the protocol under test.
    // Packets with another id are passed over, which keeps a section packet's records out of the
    // result.
    const std::int32_t id = ProtocolVersion::clientbound_ids(protocol)[cb::BlockChange];
    for (const auto& raw : list) {
        if (raw.id != id) continue;
        PacketReader r(raw.payload);
        // The position has to be read first, as the state follows it in the payload. A packet that
        // fails to parse adds nothing, which the callers notice by the size of the map. For a
        // repeated position the last state wins.
        auto pos = read_versioned_position(r, protocol);
        auto wire = r.read_varint();
        if (pos && wire) out[*pos] = *wire;
    }
    return out;
}

// What the world's blocks give when their column (0, 0) is translated whole (the
// section translation's states are those of the wire, 401's shift included).
std::map<types::BlockPos, std::int32_t> whole_column(const FakeWorld& w, std::int32_t protocol) {
    chunk::ParsedColumn column;
    for (const auto& [p, s] : w.blocks) {
        // Blocks outside column (0, 0) are left out, so builds compared with this function have to
        // lie wholly inside it.
        if (p.x < 0 || p.x > 15 || p.z < 0 || p.z > 15) continue;
        // A section is 16 blocks high: y 64 is section 4, and y 64 & 15 is layer 0 in it. A block
        // at (4, 64, 5) is then stored at 0 * 256 + 5 * 16 + 4 = 84.
        auto& section = column[static_cast<std::size_t>(p.y >> 4)];
        // A section is made at its first block and filled with air, so the cells without a build
        // have a defined state. Its non_air is a fixed 1, not a count of the blocks stored.
        if (!section) {
            section.emplace().states.emplace().fill(0);
            section->non_air = 1;
        }
        (*section->states)[static_cast<std::size_t>((p.y & 15) * 256 + p.z * 16 + p.x)] = s;
    }
    std::map<types::BlockPos, std::int32_t> out;
    std::vector<std::int32_t> wires;
    for (std::uint32_t s = 0; s < 16; ++s) {
        if (!column[s]) continue;
        // The whole column goes in along with the section, so that states depending on a block
        // above or below can be worked out across a section border.
        chunk::translate_section_blocks_into(column, 0, 0, s, *column[s], protocol, {}, wires);
        // The one buffer serves all sections, so the states of this section are picked out before
        // the next pass. The test on y keeps a block from being read out of another section's
        // result.
        for (const auto& [p, st] : w.blocks)
            if (p.x >= 0 && p.x < 16 && p.z >= 0 && p.z < 16 && (p.y >> 4) == int(s))
                out[p] = wires[static_cast<std::size_t>((p.y & 15) * 256 + p.z * 16 + p.x)];
    }
    return out;
}

// One small scene in its finished state: the changed block is already among the blocks, as the
// translator is told of a change after the world has it.
struct Build {
    const char* name;
    std::vector<std::pair<types::BlockPos, std::uint16_t>> blocks;
    // The block told as changed, then the blocks whose state it changes.
    types::BlockPos changed;
    // This list is exact. The test compares its size with the packets sent, so a neighbour told
    // again without need fails just as a forgotten one does.
    std::vector<types::BlockPos> followers;
};

const std::vector<Build>& builds() {
    // Shifts bind tighter than |, so 64 << 4 | 9 is 1024 + 9 = 1033, a door's upper half with its
    // hinge bit set. Stone beside a pane has no follower because its own state does not depend on
    // neighbours. The last build changes a block to 0, air, and the fence left beside it has to be
    // told again.
    static const std::vector<Build> kBuilds = {
        {"two fences", {{{4, 64, 4}, 85 << 4}, {{5, 64, 4}, 85 << 4}}, {5, 64, 4}, {{4, 64, 4}}},
        {"pane beside stone", {{{4, 64, 4}, 1 << 4}, {{4, 64, 5}, 102 << 4}}, {4, 64, 5}, {}},
        {"iron bars beside bars",
         {{{4, 64, 4}, 101 << 4}, {{4, 64, 5}, 101 << 4}, {{4, 64, 6}, 101 << 4}},
         {4, 64, 5},
         {{4, 64, 4}, {4, 64, 6}}},
        {"torch on a wall",
         {{{4, 64, 4}, 139 << 4}, {{4, 65, 4}, 50 << 4 | 5}},
         {4, 65, 4},
         {{4, 64, 4}}},
        {"wall beside a wall",
         {{{4, 64, 4}, 139 << 4}, {{5, 64, 4}, 139 << 4}},
         {4, 64, 4},
         {{5, 64, 4}}},
        {"chest pair",
         {{{4, 64, 4}, 54 << 4 | 2}, {{5, 64, 4}, 54 << 4 | 2}},
         {5, 64, 4},
         {{4, 64, 4}}},
        {"door lower half",
         {{{4, 64, 4}, 64 << 4 | 1}, {{4, 65, 4}, 64 << 4 | 9}},
         {4, 64, 4},
         {{4, 65, 4}}},
        {"door upper half",
         {{{4, 64, 4}, 64 << 4 | 3}, {{4, 65, 4}, 64 << 4 | 8}},
         {4, 65, 4},
         {{4, 64, 4}}},
        {"stairs round a corner",
         {{{4, 64, 4}, 53 << 4 | 3}, {{5, 64, 4}, 53 << 4 | 3}, {{4, 64, 3}, 53 << 4 | 1}},
         {4, 64, 3},
         {{4, 64, 4}}},
        {"stone breaks a fence line",
         {{{4, 64, 4}, 85 << 4}, {{5, 64, 4}, 0}},
         {5, 64, 4},
         {{4, 64, 4}}},
    };
    return kBuilds;
}

TEST(BlockChangeNeighbours, ChangesAndFollowersEqualTheWholeColumn) {
    for (const std::int32_t protocol : {393, 401, 404, 578, 754, 765, 769}) {
        for (const auto& b : builds()) {
            SCOPED_TRACE(std::string(b.name) + " at " + std::to_string(protocol));
            auto world = std::make_shared<FakeWorld>();
            // The world is filled before the packet is encoded, because the translator samples the
            // neighbours while encoding.
            for (const auto& [p, s] : b.blocks) world->blocks[p] = s;
            VersionTranslator t(protocol);
            t.neighbour_blocks = world;
            auto out = t.encode_play_clientbound(
                cbp::BlockChange{b.changed, types::BlockState(world->blocks.at(b.changed))});
            ASSERT_TRUE(out);
            const auto told = changes_of(*out, protocol);
            const auto whole = whole_column(*world, protocol);
            // Fatal, and ahead of the lookups: at() throws for a missing position, which would end
            // the test with less to go on than a size mismatch.
            ASSERT_EQ(told.size(), 1 + b.followers.size());
            EXPECT_EQ(told.at(b.changed), whole.at(b.changed));
            for (const auto& f : b.followers) {
                ASSERT_TRUE(told.contains(f));
                EXPECT_EQ(told.at(f), whole.at(f));
            }
        }
    }
}

TEST(BlockChangeNeighbours, MultipleChangesTellEachOnceAndTheirFollowers) {
    const std::int32_t protocol = 765;
    auto world = std::make_shared<FakeWorld>();
    // Five fences stand in a row from x 2 to 6, but only 3 to 5 are reported as changed. The ends
    // at 2 and 6 are therefore followers, while the three in the middle are each other's
    // neighbours and must not be told a second time.
    for (int x = 2; x < 7; ++x) world->blocks[{x, 70, 2}] = 85 << 4;
    VersionTranslator t(protocol);
    t.neighbour_blocks = world;
    cbp::MultiBlockChange change{0, 0, {}};
    // A record packs x in the high four bits and z in the low four: x 3 and z 2 give 3 << 4 | 2 =
    // 50.
    for (int x = 3; x < 6; ++x)
        change.records.push_back(
            {static_cast<std::uint8_t>(x << 4 | 2), 70, types::BlockState(85 << 4)});
    auto out = t.encode_play_clientbound(change);
    ASSERT_TRUE(out);
    // One section packet, then the two fence ends beside the changes.
    ASSERT_EQ(out->size(), 3u);
    const auto told = changes_of(*out, protocol);
    const auto whole = whole_column(*world, protocol);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told.at({2, 70, 2}), whole.at({2, 70, 2}));
    EXPECT_EQ(told.at({6, 70, 2}), whole.at({6, 70, 2}));
    PacketReader r((*out)[0].payload);
    // The section position comes first and is read only to get past it; the record count and then
    // the records follow.
    ASSERT_TRUE(r.read_i64());
    ASSERT_EQ(*r.read_varint(), 3);
    for (int x = 3; x < 6; ++x) {
        const auto v = r.read_varlong();
        ASSERT_TRUE(v);
        // Each record holds the state above twelve bits of position within the section, so the
        // shift leaves the state alone.
        EXPECT_EQ(*v >> 12, whole.at({x, 70, 2}));
    }
}

TEST(BlockChangeNeighbours, ConnectsAcrossAColumnEdgeAsInsideOne) {
    const std::int32_t protocol = 769;
    // The same fence pair inside column 0 and across the edge of columns -1 and 0.
    auto inside = std::make_shared<FakeWorld>();
    inside->blocks[{4, 64, 4}] = 85 << 4;
    inside->blocks[{5, 64, 4}] = 85 << 4;
    // The pair straddles x -1 and 0, so each fence finds its partner only if sampling crosses into
    // the other column. The pair inside one column supplies the expected states.
    auto edge = std::make_shared<FakeWorld>();
    edge->blocks[{-1, 64, 4}] = 85 << 4;
    edge->blocks[{0, 64, 4}] = 85 << 4;
    VersionTranslator a(protocol), b(protocol);
    a.neighbour_blocks = inside;
    b.neighbour_blocks = edge;
    const auto in = changes_of(
        *a.encode_play_clientbound(cbp::BlockChange{{5, 64, 4}, types::BlockState(85 << 4)}),
        protocol);
    const auto across = changes_of(
        *b.encode_play_clientbound(cbp::BlockChange{{0, 64, 4}, types::BlockState(85 << 4)}),
        protocol);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across.at({0, 64, 4}), in.at({5, 64, 4}));
    EXPECT_EQ(across.at({-1, 64, 4}), in.at({4, 64, 4}));
    // A neighbour in a chunk not loaded stays untold and does not connect.
    const auto alone = changes_of(
        *b.encode_play_clientbound(cbp::BlockChange{{31, 64, 4}, types::BlockState(85 << 4)}),
        protocol);
    // x 32 is the first block FakeWorld reports as unknown. The world stores nothing at x 31
    // either, so the fence told here takes its own block from the packet and not from the sample.
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.at({31, 64, 4}),
              *horizontal_nesw_state(protocol, 85, 0, false, false, false, false));
}

TEST(BlockChangeNeighbours, OlderClientsAndNoWorldTranslateTheBlockAlone) {
    auto world = std::make_shared<FakeWorld>();
    world->blocks[{4, 64, 4}] = 85 << 4;
    world->blocks[{5, 64, 4}] = 85 << 4;
    const cbp::BlockChange change{{5, 64, 4}, types::BlockState(85 << 4)};
    for (const std::int32_t protocol : {340, 769}) {
        VersionTranslator t(protocol);
        // Each protocol lacks one condition: 340 has a world but is older than v1_13, and 769 is
        // new enough but gets no world. Both must tell the single block in its unconnected state,
        // although a second fence stands beside it.
        if (protocol < v1_13) t.neighbour_blocks = world;
        const auto told = changes_of(*t.encode_play_clientbound(change), protocol);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.at({5, 64, 4}),
                  static_cast<std::int32_t>(translate_block_state(85 << 4, protocol)));
    }
}

TEST(BlockChangeNeighbours, JoinsHorizontalNeighbours) {
    for (std::uint16_t id : {85, 101, 102, 113, 139, 160, 188, 107, 53, 54, 146, 55, 132})
        EXPECT_TRUE(joins_horizontal_neighbours(static_cast<std::uint16_t>(id << 4))) << id;
    // Door 64 belongs here although its halves depend on each other: that link is vertical, as the
    // door builds above show, and this function answers only for the horizontal neighbours.
    for (std::uint16_t id : {0, 1, 35, 64, 26, 2, 106})
        EXPECT_FALSE(joins_horizontal_neighbours(static_cast<std::uint16_t>(id << 4))) << id;
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
