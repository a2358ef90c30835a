// Configuration-state packets: the client packets' decoder and its limits,
// the server packets' ids, the NBT walk of registry entries, and the content
// and caches of the phase.
#include <thread>

#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
using namespace config_phase;
namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The length prefix counts bytes, not characters; the two agree for the ASCII strings used here.
Bytes str(std::string_view s) {
    Bytes out;
    append_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
// A negative number takes five bytes, which the tests below use to send lengths such as -1.
Bytes varint(std::int32_t v) {
    Bytes out;
    append_varint(out, v);
    return out;
}

// Success gives "ok", so accepted and refused payloads can be compared in the same way.
std::string error_of(std::int32_t id, const Bytes& payload, std::int32_t protocol) {
    auto r = ConfigServerbound::decode(id, payload, protocol);
    return r ? std::string("ok") : r.error().to_string();
}

TEST(ConfigServerbound, IdsExistFromTheirProtocol) {
    // The click payload is an id string followed by raw bytes with no length of their own; they
    // run to the end of the packet.
    const Bytes click = cat({str("orvane:shop"), Bytes{1, 2}});
    EXPECT_EQ(error_of(0x08, click, 770),
              "invalid frame: unknown ConfigServerbound 0x08 for 1.21.5 (770)");
    EXPECT_EQ(error_of(0x08, click, 771), "ok");
    EXPECT_EQ(error_of(0x09, {}, 772),
              "invalid frame: unknown ConfigServerbound 0x09 for 1.21.8 (772)");
    EXPECT_EQ(error_of(0x09, {}, 773), "ok");
    // The payload is empty, yet the error names the id and not a short buffer, so the id is
    // checked against the protocol before any field is read.
    EXPECT_EQ(error_of(0x06, {}, 765),
              "invalid frame: unknown ConfigServerbound 0x06 for 1.20.4 (765)");
    // Below 766 the finish acknowledgement is 0x02, from 766 0x03.
    EXPECT_TRUE(std::holds_alternative<config_phase::sb::AcknowledgeFinishConfiguration>(
        ConfigServerbound::decode(0x02, {}, 765)->value));
    // Ids are reused between protocols. An empty 0x02 is a complete packet at 765, while at 775
    // the truncation loop further down expects it to have fields.
    EXPECT_TRUE(std::holds_alternative<config_phase::sb::AcknowledgeFinishConfiguration>(
        ConfigServerbound::decode(0x03, {}, 766)->value));
}

TEST(ConfigServerbound, FieldsAndLimits) {
    // Client information without the particle status at 768, which re-encoding appends.
    const Bytes info =
        cat({str("en_us"), Bytes{10}, varint(0), Bytes{1, 0x7f}, varint(1), Bytes{0, 1}});
    // The last field is missing, and the decoder accepts the end of the buffer there instead of
    // reporting a short packet.
    auto decoded = ConfigServerbound::decode(0x00, info, 768);
    ASSERT_TRUE(decoded);
    const auto& ci = std::get<config_phase::sb::ClientInformation>(decoded->value);
    EXPECT_EQ(ci.particle_status, std::nullopt);
    EXPECT_EQ(ci.displayed_skin_parts, 0x7f);
    // The decoder keeps "not sent" apart from a value, and the encoder turns it into a 0 byte at
    // 768. At 767 the field does not exist, so the bytes come back unchanged.
    EXPECT_EQ(decoded->encode(768).second, cat({info, Bytes{0}}));
    EXPECT_EQ(decoded->encode(767).second, info);
    // Resource-pack answers carry the pack UUID from 765.
    auto old = ConfigServerbound::decode(0x05, varint(3), 764);
    EXPECT_EQ(std::get<config_phase::sb::ResourcePackResponse>(old->value).result, 3);
    // Sixteen equal bytes and then the result. Checking index 15 below shows that the UUID was
    // read to its last byte.
    Bytes with_uuid(16, 0xAB);
    with_uuid.push_back(1);
    auto newer = ConfigServerbound::decode(0x05, with_uuid, 765);
    EXPECT_EQ(std::get<config_phase::sb::ResourcePackResponse>(newer->value).pack_id[15], 0xAB);
    // Plug-in data at and past its limit.
    const Bytes brand = str("minecraft:brand");
    // The limit applies to the data after the channel name. The name takes 16 bytes with its
    // length, so this accepted payload is 32783 bytes long in total.
    EXPECT_EQ(error_of(0x01, cat({brand, Bytes(32767, 'a')}), 765), "ok");
    EXPECT_EQ(error_of(0x01, cat({brand, Bytes(32768, 'a')}), 765),
              "packet size 32768 exceeds maximum 32767 bytes");
    // Cookies: none, at the limit, past it, negative.
    const Bytes key = str("orvane:session");
    // At 766 the id 0x01 is the cookie answer, while at 765 above it was plug-in data. A 0 after
    // the key means no cookie, which is kept apart from an empty one.
    EXPECT_EQ(std::get<config_phase::sb::CookieResponse>(
                  ConfigServerbound::decode(0x01, cat({key, Bytes{0}}), 766)->value)
                  .payload,
              std::nullopt);
    EXPECT_EQ(error_of(0x01, cat({key, Bytes{1}, varint(5120), Bytes(5120, 1)}), 766), "ok");
    EXPECT_EQ(error_of(0x01, cat({key, Bytes{1}, varint(5121), Bytes(5121, 1)}), 766),
              "packet size 5121 exceeds maximum 5120 bytes");
    // A negative length gets its own error instead of being compared with the upper limit, which
    // -1 would pass.
    EXPECT_EQ(error_of(0x01, cat({key, Bytes{1}, varint(-1)}), 766), "negative length value -1");
    // Known packs: 64 pass, 65 fail.
    const auto packs = [&](std::int32_t n) {
        // Each pack is three strings: namespace, id and version. All the packs here are equal, so
        // the limit counts entries and repeats are accepted.
        Bytes out = varint(n);
        for (std::int32_t i = 0; i < n; ++i)
            out = cat({out, str("minecraft"), str("core"), str("1.21.1")});
        return out;
    };
    EXPECT_EQ(error_of(0x07, packs(64), 767), "ok");
    EXPECT_EQ(error_of(0x07, packs(65), 767),
              "invalid frame: known packs count 65 exceeds maximum 64");
    EXPECT_EQ(error_of(0x07, varint(-2), 767), "negative length value -2");
    // A click payload at and past its limit; trailing bytes after a keep-alive are ignored.
    const Bytes click = str("orvane:shop");
    // As with plug-in data, the limit covers the bytes after the id string and not the whole
    // packet.
    EXPECT_EQ(error_of(0x08, cat({click, Bytes(65536, 0)}), 771), "ok");
    EXPECT_EQ(error_of(0x08, cat({click, Bytes(65537, 0)}), 771),
              "packet size 65537 exceeds maximum 65536 bytes");
    // The keep-alive id takes the first eight bytes; 0xFF is the ninth.
    EXPECT_EQ(error_of(0x04, Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0xFF}, 767), "ok");
    // Truncated payloads of every variant with fields.
    for (const std::int32_t id : {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08})
        EXPECT_EQ(error_of(id, {}, 775), "unexpected end of packet buffer") << id;
}

TEST(ConfigClientbound, IdsPerProtocol) {
    const ConfigClientbound offer{
        config_phase::cbc::SelectKnownPacks{{{"minecraft", "core", "1.20.4"}}}};
    // A packet the protocol does not have encodes as id -1 with no payload. It is not an error
    // value, so a caller must look at the id before sending.
    EXPECT_EQ(offer.encode(765), (std::pair<std::int32_t, Bytes>{-1, {}}));
    EXPECT_EQ(offer.encode(776).first, 0x0E);
    EXPECT_EQ(offer.encode(777).first, 0x0F);
    const ConfigClientbound tags{config_phase::cbc::UpdateTags{}};
    EXPECT_EQ(tags.encode(764).first, 0x08);
    EXPECT_EQ(tags.encode(765).first, 0x09);
    EXPECT_EQ(tags.encode(776).first, 0x0D);
    // The ids from the known-packs offer on move up by one at 777. 0x0E is the offer at 776 but
    // the tags at 777, so an id means nothing without its protocol.
    EXPECT_EQ(tags.encode(777).first, 0x0E);
    EXPECT_EQ(ConfigClientbound{config_phase::cbc::FinishConfiguration{}}.encode(765).first, 0x02);
    EXPECT_EQ(ConfigClientbound{config_phase::cbc::FinishConfiguration{}}.encode(766).first, 0x03);
    const auto entries = per_registry_packet(
        766, "minecraft:dimension_type",
        {{"minecraft:overworld", std::nullopt}, {"minecraft:the_end", Bytes{1, 7}}});
    EXPECT_EQ(entries.first, 0x07);
    // Each entry is a name and a presence byte. No data writes 0; the stored bytes 1 and 7 are
    // copied unchanged after a 1, with no length before them.
    EXPECT_EQ(entries.second,
              cat({str("minecraft:dimension_type"), varint(2), str("minecraft:overworld"), Bytes{0},
                   str("minecraft:the_end"), Bytes{1, 1, 7}}));
}

std::string skip_error(const Bytes& bytes) {
    PacketReader r(bytes);
    auto s = skip_single_nameless_nbt_tag(r);
    return s ? std::string("ok") : s.error().to_string();
}

TEST(NamelessNbt, WalkLimits) {
    // An end tag is no valid root, although it is accepted as the element type of an empty list
    // below.
    EXPECT_EQ(skip_error({0}),
              "invalid NBT data in slot: expected valid nameless NBT root tag (1..=12), got 0x00");
    EXPECT_EQ(skip_error({13}),
              "invalid NBT data in slot: expected valid nameless NBT root tag (1..=12), got 0x0D");
    EXPECT_EQ(skip_error({}), "unexpected end of packet buffer");
    // Lists of lists: the root and 127 more levels pass, one more is too deep.
    const auto nested = [](int levels) {
        Bytes out{kTagList};
        // The first byte is the root's own tag. Each pass adds the body of a list that holds one
        // more list, and the last line closes with an empty one, so `levels` counts every list
        // including the root.
        for (int i = 1; i < levels; ++i) out = cat({out, Bytes{kTagList, 0, 0, 0, 1}});
        return cat({out, Bytes{kTagEnd, 0, 0, 0, 0}});
    };
    EXPECT_EQ(skip_error(nested(128)), "ok");
    EXPECT_EQ(skip_error(nested(129)), "invalid NBT data in slot: NBT depth exceeded");
    // A list claiming more elements than nodes are left fails before reading them.
    EXPECT_EQ(skip_error({kTagList, kTagByte, 0, 0, 0x80, 0x01}),
              "invalid NBT data in slot: NBT node budget exceeded");
    // The element type is checked even when the list has no elements to read.
    EXPECT_EQ(skip_error({kTagList, 13, 0, 0, 0, 0}),
              "invalid NBT data in slot: invalid TAG_List element type: 13");
    // End is allowed as element type only with count 0, the form in which nested() closes its
    // innermost list.
    EXPECT_EQ(skip_error({kTagList, kTagEnd, 0, 0, 0, 1}),
              "invalid NBT data in slot: invalid non-empty TAG_List element type: 0");
    EXPECT_EQ(skip_error({kTagByteArray, 0xFF, 0xFF, 0xFF, 0xFF}), "negative length value -1");
    // The count is 2147483647 ints of four bytes, nearly 8 GiB, more than 32 bits can hold. The
    // budget error rather than a short-buffer error shows that the size is judged before reading.
    EXPECT_EQ(skip_error({kTagIntArray, 0x7F, 0xFF, 0xFF, 0xFF}),
              "invalid NBT data in slot: NBT byte budget exceeded");
    // What was walked comes back whole; the reader stops right after it.
    const Bytes compound{kTagCompound, kTagString, 0,   1,   'n', 0,       6,   'O',
                         'r',          'v',        'a', 'n', 'e', kTagEnd, 0xEE};
    PacketReader r(compound);
    auto bytes = skip_single_nameless_nbt_tag(r);
    ASSERT_TRUE(bytes);
    // The result includes the root tag and the closing end tag. The 0xEE after them stays in the
    // reader, as a caller with more fields to read needs.
    EXPECT_EQ(*bytes, Bytes(compound.begin(), compound.end() - 1));
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(ConfigContent, OfferAnswerAndSharedFrames) {
    // 764 and 765 get only the brand; 767 the brand and its offer.
    for (const std::int32_t p : {764, 765}) {
        const auto pre = build_pre_known_packs_config_packets(p, kServerBrand);
        ASSERT_EQ(pre.size(), 1u);
        EXPECT_EQ(pre[0].first, 0x00);
        // The brand text has its own length prefix inside the channel data, so both parts are
        // written as strings.
        EXPECT_EQ(pre[0].second, cat({str("minecraft:brand"), str("Orvane 1.8.9-26.4.1")}));
    }
    const auto pre767 = build_pre_known_packs_config_packets(767, kServerBrand);
    ASSERT_EQ(pre767.size(), 2u);
    EXPECT_EQ(pre767[1].second, cat({varint(2), str("minecraft"), str("core"), str("1.21.1"),
                                     str("minecraft"), str("core"), str("1.21")}));
    // From this protocol the offer is still sent, but it lists no packs. That is why the exact
    // version "26.4.1" is not accepted below.
    const auto pre780 = build_pre_known_packs_config_packets(780, kServerBrand);
    EXPECT_EQ(pre780[1], (std::pair<std::int32_t, Bytes>{0x0F, varint(0)}));
    // One pack from the offer is enough, here the second of the two. The comparison is exact, so
    // another version or a capital letter in the namespace does not match.
    EXPECT_TRUE(client_accepted_minecraft_core_pack({{"minecraft", "core", "1.21"}}, 767));
    EXPECT_FALSE(client_accepted_minecraft_core_pack({{"minecraft", "core", "1.21.2"}}, 767));
    EXPECT_FALSE(client_accepted_minecraft_core_pack({{"Minecraft", "core", "1.21"}}, 767));
    EXPECT_FALSE(client_accepted_minecraft_core_pack({{"minecraft", "core", "26.4.1"}}, 780));
    EXPECT_FALSE(client_accepted_minecraft_core_pack({}, 767));
    // The post list of 764/765: the whole codec, the tags, the finish.
    for (const std::int32_t p : {764, 765}) {
        const auto post = build_post_known_packs_config_packets(p, false);
        ASSERT_TRUE(post);
        ASSERT_EQ(post->size(), 3u);
        EXPECT_EQ((*post)[0].first, 0x05);
        EXPECT_EQ((*post)[2], (std::pair<std::int32_t, Bytes>{0x02, {}}));
    }
    EXPECT_FALSE(build_post_known_packs_config_packets(763, false));
    // One frame list per normalised threshold, shared by every caller.
    const auto a = build_post_known_packs_config_preframed(765, false, -1);
    // Negative thresholds are normalised to one key. Comparing the pointers shows that the list is
    // shared and not merely equal.
    const auto b = build_post_known_packs_config_preframed(765, false, -256);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->get(), b->get());
    const auto c = build_post_known_packs_config_preframed(765, false, 256);
    const auto d = build_post_known_packs_config_preframed(765, false, 512);
    ASSERT_TRUE(c && d);
    EXPECT_NE(c->get(), d->get());
    EXPECT_LT((*c)->front()->size(), (*a)->front()->size());  // the codec compressed
    // Threads missing one key at once all get the stored frames.
    std::vector<FrameList> got(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the vector needs no lock. The index is captured
    // by value because the loop changes it while the threads run.
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back(
            [&, i] { got[i] = build_post_known_packs_config_preframed(764, false, 64).value(); });
    // All threads must be joined before the results are read; the joins also make their writes
    // visible here.
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
    // At 256 stored lists a new key is framed each time and not stored.
    for (std::int32_t t = 1000; post_known_packs_preframed_cache_size() < 256; ++t)
        ASSERT_TRUE(build_post_known_packs_config_preframed(764, false, t));
    // The loop above adds fewer than 256 keys counting up from 1000, so 99999 is not one of them.
    // It stops by cache size and not by a fixed count, because earlier calls have already stored
    // lists.
    const auto e = build_post_known_packs_config_preframed(764, false, 99999);
    const auto f = build_post_known_packs_config_preframed(764, false, 99999);
    ASSERT_TRUE(e && f);
    EXPECT_NE(e->get(), f->get());
    // The two lists are separate objects, but the bytes of their first frames are equal.
    EXPECT_EQ(*(*e)->front(), *(*f)->front());
    EXPECT_EQ(post_known_packs_preframed_cache_size(), 256u);
}

// A packet that does not fit the frame limit is an error, never an empty frame.
TEST(ConfigContent, AFramingFailureIsAnErrorForEveryKey) {
    for (std::int32_t p = 764; p <= v26_4_1; ++p) {
        for (const bool answer : {false, true}) {
            for (const std::int32_t threshold : {-1, 0, 256}) {
                SCOPED_TRACE(std::to_string(p) + " " + std::to_string(answer) + " " +
                             std::to_string(threshold));
                // With a limit of 16 bytes at least one packet of every combination is too large,
                // and the whole call must then fail instead of returning a shorter list.
                const auto tiny = frame_post_known_packs_config_packets(p, answer, threshold, 16);
                ASSERT_FALSE(tiny.has_value());
                EXPECT_NE(tiny.error().to_string().find("exceeds maximum"), std::string::npos)
                    << tiny.error().to_string();
                const auto whole =
                    frame_post_known_packs_config_packets(p, answer, threshold, 8388608);
                ASSERT_TRUE(whole.has_value());
                // The cached path must give the same frames as framing directly. Bytes are
                // compared and not pointers, since the cache may be full by now and a list may be
                // framed afresh.
                const auto cached = build_post_known_packs_config_preframed(p, answer, threshold);
                ASSERT_TRUE(cached.has_value());
                // The loop indexes both lists with one counter, so their sizes must agree first.
                ASSERT_EQ((*whole)->size(), (**cached).size());
                for (std::size_t i = 0; i < (*whole)->size(); ++i)
                    EXPECT_EQ(*(**whole)[i], *(**cached)[i]);
            }
        }
    }
}

TEST(ConfigTags, RegistriesAndCountsPerProtocol) {
    // The counts are the numbers of tags in the second and third registry, not the numbers of ids
    // in those tags.
    struct Case {
        std::int32_t protocol;
        std::size_t blocks, entities;
    };
    for (const Case c : {Case{764, 53, 4}, Case{765, 53, 4}, Case{766, 59, 4}, Case{767, 60, 4},
                         Case{773, 61, 4}, Case{777, 61, 4}, Case{778, 66, 8}}) {
        SCOPED_TRACE(c.protocol);
        const auto tags = build_update_tags_packet(c.protocol);
        // The lines below index the first three registries by position, so the order fluid, block,
        // entity type is part of the check.
        ASSERT_GE(tags.registries.size(), 3u);
        EXPECT_EQ(tags.registries[0].registry, "minecraft:fluid");
        EXPECT_EQ(tags.registries[1].registry, "minecraft:block");
        EXPECT_EQ(tags.registries[1].tags.size(), c.blocks);
        EXPECT_EQ(tags.registries[2].tags.size(), c.entities);
        const auto& arrows = tags.registries[2].tags[0];
        // The tag itself stays in the packet even when no id can be found for it; only its id list
        // is empty.
        EXPECT_EQ(arrows.name, "minecraft:arrows");
        // "spectral_arrow" is not among the known names; 776 and later have no entity table.
        EXPECT_EQ(arrows.ids.size(), c.protocol <= v26_1 ? 1u : 0u);
    }
    // Equal pointers show that 779 and 780 share one stored packet.
    EXPECT_EQ(build_update_tags_packet_cached(779).get(),
              build_update_tags_packet_cached(780).get());
}

// The result points into `tags`. Where the tests pass a temporary, they copy the set or finish
// using it within the same statement, because the pointer dangles afterwards.
const RegistryTags* set_of(const config_phase::cbc::UpdateTags& tags, std::string_view name) {
    for (const auto& r : tags.registries)
        if (r.registry == name) return &r;
    return nullptr;
}

// This also returns a pointer into its argument, so the set must outlive it; the tests keep their
// sets in local variables. A missing name gives a null pointer.
const Tag* tag_of(const RegistryTags& set, std::string_view name) {
    for (const auto& t : set.tags)
        if (t.name == name) return &t;
    return nullptr;
}

TEST(ConfigTags, DataDrivenRegistriesFollowTheirLists) {
    struct Case {
        std::int32_t protocol;
        std::vector<std::string> registries;
        std::size_t items;
    };
    const std::vector<std::string> base{"minecraft:fluid", "minecraft:block",
                                        "minecraft:entity_type"};
    // Each list extends an earlier one, as the registries did. 767 is built from the base because
    // the enchantments go between items and damage types.
    auto r766 = base;
    r766.insert(r766.end(), {"minecraft:item", "minecraft:damage_type"});
    auto r767 = base;
    r767.insert(r767.end(), {"minecraft:item", "minecraft:enchantment", "minecraft:damage_type"});
    auto r774 = r767;
    r774.push_back("minecraft:timeline");
    auto r775 = r774;
    r775.push_back("minecraft:banner_pattern");
    for (const Case& c : {Case{765, base, 0}, Case{766, r766, 20}, Case{773, r767, 20},
                          Case{774, r774, 22}, Case{777, r775, 22}, Case{778, r775, 38}}) {
        SCOPED_TRACE(c.protocol);
        const auto tags = build_update_tags_packet(c.protocol);
        std::vector<std::string> names;
        for (const auto& r : tags.registries) names.push_back(r.registry);
        EXPECT_EQ(names, c.registries);
        // At 765 there is no item registry, so set_of would return null; a count of 0 skips the
        // check.
        if (c.items) {
            EXPECT_EQ(set_of(tags, "minecraft:item")->tags.size(), c.items);
        }
    }
    EXPECT_EQ(set_of(build_update_tags_packet(766), "minecraft:item")->tags.back().name,
              "minecraft:enchantable/sword");
    // Enchantment positions move by one when "lunge" arrives.
    const auto e773 = *set_of(build_update_tags_packet(773), "minecraft:enchantment");
    const auto e774 = *set_of(build_update_tags_packet(774), "minecraft:enchantment");
    EXPECT_EQ(tag_of(e773, "minecraft:tooltip_order")->ids.size(), 42u);
    EXPECT_EQ(tag_of(e774, "minecraft:tooltip_order")->ids.size(), 43u);
    EXPECT_EQ(tag_of(e773, "minecraft:curse")->ids, (std::vector<std::int32_t>{2, 40}));
    // Position 2 lies before the new enchantment and stays, while 40 becomes 41. The new entry was
    // thus inserted between them and not appended.
    EXPECT_EQ(tag_of(e774, "minecraft:curse")->ids, (std::vector<std::int32_t>{2, 41}));
    // Damage-type tags name positions of the protocol's own list; missing members drop out.
    const auto d766 = *set_of(build_update_tags_packet(766), "minecraft:damage_type");
    EXPECT_EQ(d766.tags.size(), 34u);
    const auto damage = damage_types_for_protocol(766);
    const auto& fall = tag_of(d766, "minecraft:is_fall")->ids;  // no "ender_pearl" before 768
    ASSERT_EQ(fall.size(), 2u);
    // An id is a zero-based index into the protocol's damage list, so looking it up there must
    // give the name back.
    EXPECT_EQ(damage[static_cast<std::size_t>(fall[0])], "fall");
    EXPECT_EQ(damage[static_cast<std::size_t>(fall[1])], "stalagmite");
    // Timelines and banner patterns: only the first tag has ids.
    const auto timeline = *set_of(build_update_tags_packet(774), "minecraft:timeline");
    EXPECT_EQ(timeline.tags.size(), 4u);
    EXPECT_EQ(timeline.tags[0].ids, (std::vector<std::int32_t>{0, 1, 2, 3}));
    const auto banners = *set_of(build_update_tags_packet(775), "minecraft:banner_pattern");
    EXPECT_EQ(banners.tags.size(), 11u);
    EXPECT_EQ(banners.tags[0].ids, (std::vector<std::int32_t>{0}));
    // Weapons map once per wire id, in the list's order.
    const auto items = *set_of(build_update_tags_packet(770), "minecraft:item");
    // The reference stays valid because `items` is a local copy. The first id is the wire id of
    // item 268 with damage 0, which pins the start of the order.
    const auto& swords = tag_of(items, "minecraft:enchantable/fire_aspect")->ids;
    EXPECT_EQ(swords.size(), 5u);
    EXPECT_EQ(swords.front(), item_to_wire(770, 268, 0));
    EXPECT_EQ(tag_of(items, "minecraft:enchantable/durability")->ids.size(), 49u);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
