// Play-state tags: layouts per protocol, names, counts and the ids that make
// ladders climbable and tools mine for older clients.
#include <map>
#include <thread>

#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
using namespace config_phase;
namespace {

using TagMap = std::vector<Tag>;
// From 755 on, lists[i] belongs to registries[i]. Below that the packet carries no registry names,
// and the position of a list alone tells what it is for.
struct PlayTags {
    std::vector<std::string> registries;  // empty below 755
    std::vector<TagMap> lists;
};

// Reads one list: a count, then for each tag its name, an id count and the ids. A count that can't
// be read is reported as a test failure and ends its loop, because the conditions test the result
// before they dereference it.
TagMap read_list(PacketReader& r) {
    TagMap tags;
    const auto n = r.read_varint();
    EXPECT_TRUE(n.has_value());
    for (std::int32_t i = 0; n && i < *n; ++i) {
        Tag t;
        t.name = r.read_string().value_or("?");
        const auto count = r.read_varint();
        EXPECT_TRUE(count.has_value());
        for (std::int32_t k = 0; count && k < *count; ++k) t.ids.push_back(r.read_varint().value());
        tags.push_back(std::move(t));
    }
    return tags;
}

PlayTags parse(std::int32_t protocol, const Bytes& payload) {
    PacketReader r(payload);
    PlayTags out;
    if (protocol >= v1_17) {
        const auto n = r.read_varint().value();
        for (std::int32_t i = 0; i < n; ++i) {
            out.registries.push_back(r.read_string().value());
            out.lists.push_back(read_list(r));
        }
    } else {
        // The list of entity tags is the fourth and came after 1.13.2, so 404 has three lists and
        // 405 has four.
        const int lists = protocol > v1_13_2 ? 4 : 3;
        for (int i = 0; i < lists; ++i) out.lists.push_back(read_list(r));
    }
    // Bytes left over mean that the layout assumed here differs from the one written, even if
    // every single read worked.
    EXPECT_EQ(r.remaining(), 0u) << protocol;
    return out;
}

// The pointer refers into the given list, which has to outlive it, and is null when no tag has
// that name.
const Tag* find(const TagMap& tags, std::string_view name) {
    for (const Tag& t : tags)
        if (t.name == name) return &t;
    return nullptr;
}

// The tables hold unsigned ids while varints are read as signed ones. Converting them lets the two
// be compared as vectors.
std::vector<std::int32_t> ids(std::span<const std::uint32_t> s) {
    return {s.begin(), s.end()};
}

TEST(PlayTags, LayoutAndCountsPerProtocol) {
    struct Case {
        std::int32_t protocol;
        std::size_t lists, blocks, entities;
        std::string_view carpets;
    };
    // The rows sit on both sides of each change: 404 and 405 for the entity list, 754 and 755 for
    // the registry names and the fifth list, 758 and 759 for the new name of the carpet tag. An
    // entities value of 0 means there is no such list.
    const Case cases[] = {
        {393, 3, 126, 0, "minecraft:carpets"},       {404, 3, 126, 0, "minecraft:carpets"},
        {405, 4, 126, 10, "minecraft:carpets"},      {578, 4, 126, 10, "minecraft:carpets"},
        {754, 4, 126, 10, "minecraft:carpets"},      {755, 5, 127, 10, "minecraft:carpets"},
        {758, 5, 127, 10, "minecraft:carpets"},      {759, 5, 127, 10, "minecraft:wool_carpets"},
        {763, 5, 127, 10, "minecraft:wool_carpets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        const auto tags = parse(c.protocol, encode_play_update_tags(c.protocol));
        // This has to stop the test on a mismatch, because the lists are indexed by position
        // below.
        ASSERT_EQ(tags.lists.size(), c.lists);
        if (c.protocol >= v1_17) {
            EXPECT_EQ(tags.registries, (std::vector<std::string>{
                                           "minecraft:block", "minecraft:item", "minecraft:fluid",
                                           "minecraft:entity_type", "minecraft:game_event"}));
        }
        const TagMap& blocks = tags.lists[0];
        const TagMap& items = tags.lists[1];
        EXPECT_EQ(blocks.size(), c.blocks);
        EXPECT_EQ(items.size(), 69u);
        EXPECT_EQ(tags.lists[2].size(), 2u);
        if (c.entities) {
            EXPECT_EQ(tags.lists[3].size(), c.entities);
        }
        EXPECT_NE(find(blocks, c.carpets), nullptr);
        EXPECT_NE(find(items, c.carpets), nullptr);
        // This tag exists only from 755 on, in step with the block count going from 126 to 127.
        EXPECT_EQ(find(blocks, "minecraft:sword_efficient") != nullptr, c.protocol >= v1_17);
        // The seven mining tags are named below 755, only filled from it.
        const Tag* pickaxe = find(blocks, "minecraft:mineable/pickaxe");
        ASSERT_NE(pickaxe, nullptr);
        EXPECT_EQ(pickaxe->ids, ids(mining_block_tag_ids(c.protocol, "mineable/pickaxe")));
        if (c.protocol < v1_17) {
            EXPECT_TRUE(pickaxe->ids.empty());
        }
        // What makes a ladder climbable and an arrow an arrow.
        const Tag* climbable = find(blocks, "minecraft:climbable");
        ASSERT_NE(climbable, nullptr);
        EXPECT_EQ(climbable->ids, ids(block_tag_ids(c.protocol, "climbable")));
        const Tag* arrows = find(items, "minecraft:arrows");
        ASSERT_NE(arrows, nullptr);
        // 262 is the old numeric id of the arrow. Wire ids differ between protocols, so the
        // expected value is translated for each case.
        EXPECT_EQ(arrows->ids, (std::vector<std::int32_t>{item_to_wire(c.protocol, 262, 0)}));
        const Tag* water = find(tags.lists[2], "minecraft:water");
        ASSERT_NE(water, nullptr);
        EXPECT_EQ(water->ids, ids(resolved_fluid_tag_ids(c.protocol, "water")));
        if (c.protocol >= v1_17) {
            EXPECT_EQ(tags.lists[4].size(), 2u);
            EXPECT_EQ(tags.lists[4][0].name, "minecraft:ignore_vibrations_sneaking");
        }
    }
}

TEST(PlayTags, EntityTagsKeepOnlyKnownNames) {
    const auto tags = parse(578, encode_play_update_tags(578));
    const TagMap& entities = tags.lists[3];
    // A name that 578 does not know makes value() throw, so a typo in an expected name can't pass
    // unnoticed.
    const auto id = [](std::string_view n) { return entity_type_by_name(578, n).value(); };
    EXPECT_EQ(find(entities, "minecraft:arrows")->ids, (std::vector<std::int32_t>{id("arrow")}));
    EXPECT_EQ(find(entities, "minecraft:raiders")->ids, (std::vector<std::int32_t>{id("witch")}));
    EXPECT_EQ(find(entities, "minecraft:skeletons")->ids,
              (std::vector<std::int32_t>{id("skeleton"), id("wither_skeleton")}));
    EXPECT_EQ(find(entities, "minecraft:impact_projectiles")->ids,
              (std::vector<std::int32_t>{id("arrow"), id("snowball"), id("fireball"),
                                         id("small_fireball"), id("egg"), id("wither_skull")}));
    // A tag none of whose entity names are known is still sent, with an empty id list, and is not
    // left out.
    EXPECT_TRUE(find(entities, "minecraft:beehive_inhabitors")->ids.empty());
}

TEST(PlayTags, OutsideTheRangeNothingIsSent) {
    // 392 and 764 are the direct neighbours of the supported range 393 to 763, and the others lie
    // further out. The plain encoder, the cached one and translate all have to agree that there is
    // nothing to send.
    for (const std::int32_t p : {47, 340, 392, 764, 775}) {
        EXPECT_TRUE(encode_play_update_tags(p).empty()) << p;
        // Even outside the range the cached form returns a pointer that can be dereferenced, here
        // to an empty buffer.
        EXPECT_TRUE(encode_play_update_tags_cached(p)->empty()) << p;
        EXPECT_TRUE(translate(p, cbp::UpdateTags{}).empty()) << p;
    }
    const auto list = translate(404, cbp::UpdateTags{});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, slot_id(404, cb::UpdateTags));
    EXPECT_EQ(list[0].payload, encode_play_update_tags_uncached(404));
}

TEST(PlayTags, ConcurrentFirstUseSharesOneBuffer) {
    constexpr int kThreads = 8;
    // Each thread writes its own element, so the vector needs no lock, and it is read only after
    // all threads have been joined. No other test in this file uses protocol 740, so none of them
    // can have filled its cache entry earlier.
    std::vector<std::shared_ptr<const Bytes>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { got[i] = encode_play_update_tags_cached(740); });
    for (auto& t : threads) t.join();
    // Pointers are compared, not contents: threads racing on the first use must all end up with
    // the same buffer, and so must a later call.
    for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
    EXPECT_EQ(*got[0], encode_play_update_tags_uncached(740));
    EXPECT_EQ(encode_play_update_tags_cached(740).get(), got[0].get());
}

TEST(TagHelpers, ItemIdsSkipAirAndRepeats) {
    const std::int16_t items[] = {262, 0, 262, 1, 262};
    // Id 0 is skipped and repeats are dropped, with the order of first appearance kept: 262, 0,
    // 262, 1, 262 becomes 262, 1 before translation to wire ids.
    EXPECT_EQ(collect_item_tag_ids(578, items),
              (std::vector<std::int32_t>{item_to_wire(578, 262, 0), item_to_wire(578, 1, 0)}));
    const std::string_view names[] = {"arrow", "orvane_golem", "arrow"};
    const auto arrow = entity_type_by_name(578, "arrow").value();
    // The entity helper skips names it does not know but, unlike the item helper, keeps repeats,
    // so arrow comes back twice.
    EXPECT_EQ(collect_entity_tag_ids(578, names), (std::vector<std::int32_t>{arrow, arrow}));
    // Protocol 300 lies below the range that gets tags, yet lava and water still resolve to fixed
    // ids. Vectors are compared, so 4 before 3 is part of the expectation.
    EXPECT_EQ(ids(resolved_fluid_tag_ids(300, "lava")), (std::vector<std::int32_t>{4, 3}));
    EXPECT_EQ(ids(resolved_fluid_tag_ids(300, "water")), (std::vector<std::int32_t>{2, 1}));
    EXPECT_TRUE(resolved_fluid_tag_ids(300, "milk").empty());
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
