// Items as data components (1.20.5 and later): what the writer makes of 1.8
// NBT, the slot read back to the 1.8 item, and the reader's limits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "items/component_io.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

// gtest finds PrintTo by argument-dependent lookup, so it stands outside the unnamed namespace
// below. A failed comparison then prints the entry's name and its value as JSON instead of raw
// bytes.
inline void PrintTo(const NbtEntry& e, std::ostream* os) {
    *os << e.name << ": " << nbt_value_to_json(e.value).dump();
}

namespace {

using types::ItemStack;

// Protocol 47 selects the 1.8 encoding, and the root name is empty. nbt_of parses the same
// named-root form back, so the two helpers form a pair.
Bytes stored(const NbtEntries& entries) {
    return encode_named_compound_for_protocol("", entries, 47);
}

// Absent NBT and NBT that does not parse both come out as an empty list, so comparisons made
// through this helper do not tell them from an empty compound.
NbtEntries nbt_of(const ItemStack& item) {
    if (!item.nbt) return {};
    return parse_named_root_compound(*item.nbt).value_or(NbtEntries{});
}

// ASSERT needs a void function, so a missing name records a failure through EXPECT and the -1 lets
// the caller run on.
std::int32_t component(std::int32_t protocol, std::string_view name) {
    const auto id = data_component_name_to_id(protocol, name);
    EXPECT_TRUE(id) << name << " at " << protocol;
    return id.value_or(-1);
}

// The written components as (id, payload) in order.
std::vector<std::pair<std::int32_t, Bytes>> components_of(const ItemStack& item,
                                                          std::int32_t protocol) {
    // A slot opens with four varints: count, item id, number of added components, number of
    // removed ones. The first two are skipped. The writer is expected to remove nothing, so only
    // added components follow.
    Bytes out;
    encode_slot(out, item, protocol);
    PacketReader r(out);
    (void)r.read_varint();
    (void)r.read_varint();
    const std::int32_t added = *r.read_varint();
    EXPECT_EQ(*r.read_varint(), 0);
    // Each payload runs to where a plain reading of the component ends.
    std::vector<std::pair<std::int32_t, Bytes>> list;
    for (std::int32_t i = 0; i < added; ++i) {
        const std::int32_t id = *r.read_varint();
        const std::size_t start = r.pos();
        // Record, damage and budget are new for each component, so one payload cannot use up what
        // the next may spend. The decoded values are dropped; what matters is where the reader
        // stops.
        DecodedComponentNbt record;
        std::int16_t damage = 0;
        NbtBudget budget;
        auto read = read_component_by_name(r, *data_component_id_to_name(protocol, id), protocol, 1,
                                           item.item_id, damage, record, budget);
        EXPECT_TRUE(read) << id << ": " << (read ? "" : read.error().to_string());
        // After a failed read the position no longer marks the start of another component, so the
        // list gathered so far is returned.
        if (!read) return list;
        list.emplace_back(id, Bytes(out.begin() + static_cast<std::ptrdiff_t>(start),
                                    out.begin() + static_cast<std::ptrdiff_t>(r.pos())));
    }
    EXPECT_TRUE(r.empty());
    return list;
}

Bytes varint(std::int32_t v) {
    Bytes out;
    append_varint(out, v);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A slot of one diamond sword with `added` components already written.
Bytes slot(std::int32_t protocol, std::int32_t added, const Bytes& body, std::int32_t removed = 0,
           const Bytes& removed_ids = {}) {
    // Both counts come before any body, and the removed ids come last. `added` and `removed` are
    // written as given and not compared with the bytes, so the caller must keep them in step.
    return cat({varint(1), varint(translate_item_id(276, 0, protocol)), varint(added),
                varint(removed), body, removed_ids});
}

ProtocolResult<OptionalItem> read(const Bytes& bytes, std::int32_t protocol, bool delimited) {
    PacketReader r(bytes);
    NbtBudget budget;
    auto out = decode_1_20_5_slot_inner(r, protocol, delimited, 0, budget);
    // Leftover bytes are checked only on success, because a failed decode may stop anywhere. The
    // result has two layers: an error, or an optional item that is unset for an empty slot.
    if (out) {
        EXPECT_TRUE(r.empty()) << protocol;
    }
    return out;
}

// A success gives the word "decoded", so a test that expects an error fails with readable text
// instead of reading an error that is not there.
std::string error_of(const ProtocolResult<OptionalItem>& r) {
    return r ? std::string("decoded") : r.error().to_string();
}

const std::vector<std::int32_t> kProtocols = {766, 767, 768, 769, 770, 771, 772, 773, 774, 775};

TEST(Components, WriterKeepsOnlyWhatTheClientShows) {
    // No data: no components.
    EXPECT_TRUE(components_of({35, 1, 14, std::nullopt}, 769).empty());
    // Wear from the damage value wins over a stored "Damage", which is dropped.
    auto sword = components_of({276, 1, 5, stored({{"Damage", std::int32_t{9}}})}, 769);
    // The size is asserted first because indexing an empty vector is undefined. It also shows that
    // the stored 9 left no second component behind.
    ASSERT_EQ(sword.size(), 1u);
    EXPECT_EQ(sword[0], (std::pair{component(769, "damage"), varint(5)}));
    // "Unbreakable" 0 travels on in custom_data.
    auto kept = components_of({276, 1, 0, stored({{"Unbreakable", std::int8_t{0}}})}, 769);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, component(769, "custom_data"));
    EXPECT_EQ(kept[0].second,
              encode_network_compound_for_protocol({{"Unbreakable", std::int8_t{0}}}, 769));
    // Hidden enchantments: a trailing false before 770, tooltip_display from 770.
    const ItemStack enchanted{
        276, 1, 0,
        stored({{"ench",
                 NbtList{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{1}}}),
                         NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{3}}})}},
                {"HideFlags", std::int32_t{1}}})};
    const auto sharp769 = *enchantment_id_for_protocol(769, 16);
    // The stored list names id 16 twice, with levels 1 and 3. One entry with level 3 comes out, so
    // duplicates are merged; this input does not tell "last wins" from "highest wins".
    EXPECT_EQ(
        components_of(enchanted, 769),
        (std::vector<std::pair<std::int32_t, Bytes>>{
            {component(769, "enchantments"), cat({varint(1), varint(sharp769), varint(3), {0}})}}));
    const auto at770 = components_of(enchanted, 770);
    ASSERT_EQ(at770.size(), 2u);
    EXPECT_EQ(at770[0].second,
              cat({varint(1), varint(*enchantment_id_for_protocol(770, 16)), varint(3)}));
    // The payload is a zero byte and then a list of one hidden component id. That id is the
    // enchantments component's number at 770, so it must be looked up for the same protocol.
    EXPECT_EQ(at770[1], (std::pair{component(770, "tooltip_display"),
                                   cat({{0}, varint(1), varint(component(770, "enchantments"))})}));
}

TEST(Components, AttributeModifiersPerLayout) {
    const NbtList none;
    struct Case {
        std::int32_t protocol, hide;
        Bytes payload;
    };
    // An empty modifier list still gives a payload. At 769 the second byte says whether the
    // modifiers are shown: hide value 2 writes 0, hide value 0 writes 1. At 770 that byte is gone
    // and only the zero count remains.
    for (const auto& c : {Case{769, 2, {0, 0}}, Case{769, 0, {0, 1}}, Case{770, 2, {0}}})
        EXPECT_EQ(encode_attribute_modifiers_component(none, c.protocol, c.hide), c.payload)
            << c.protocol;
    const NbtList one{NbtValue(NbtEntries{{"AttributeName", "generic.attackDamage"},
                                          {"Name", "Orvane Edge"},
                                          {"Amount", 7.0},
                                          {"Operation", std::int32_t{5}},
                                          {"UUIDMost", std::int64_t{1}},
                                          {"UUIDLeast", std::int64_t{2}},
                                          {"Slot", "MainHand"}})};
    const auto attack = *attribute_name_to_id(767, "attack_damage");
    // The modifier id is built from the two UUID halves, each padded to 16 hex digits: 1 and 2
    // give 15 zeros and "1", then 15 zeros and "2". With the 16-character prefix that is 48
    // characters. The stored "Name" does not appear in the payload.
    const std::string id =
        "orvane:modifier_" + std::string(15, '0') + "1" + std::string(15, '0') + "2";
    Bytes expected = cat({varint(1), varint(attack), varint(static_cast<std::int32_t>(id.size()))});
    expected.insert(expected.end(), id.begin(), id.end());
    // The first eight bytes are 7.0 as a big-endian double. Then come the operation, where the
    // stored 5 is written as 2, the slot, where "MainHand" is written as 1, and the shown flag,
    // which is 1 because nothing is hidden.
    expected.insert(expected.end(), {0x40, 0x1c, 0, 0, 0, 0, 0, 0, 2, 1, 1});
    EXPECT_EQ(encode_attribute_modifiers_component(one, 767, 0), expected);
    // No amount anywhere: nothing to send.
    const NbtList broken{NbtValue(NbtEntries{{"AttributeName", "generic.maxHealth"}}),
                         NbtValue(NbtEntries{{"AttributeName", "generic.maxHealth"}})};
    // A list whose entries are all unusable gives no payload at all, unlike the empty list above,
    // which gives one with count 0.
    EXPECT_FALSE(encode_attribute_modifiers_component(broken, 770, 0));
}

// The shop's items written for a client and read back: the 1.8 item returns.
TEST(Components, SlotsReadBackToTheStoredItem) {
    const NbtList ench{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{2}}})};
    const NbtList lore{NbtValue("\u00a7aDizEraz"), NbtValue("\u00a7710 gold")};
    // A slot has no damage field of its own, so values such as 8194 on item 373 or 14 on item 35
    // must be recovered from the wire id or the components. The entries without NBT test just
    // that.
    const std::vector<ItemStack> corpus = {
        {276, 1, 0,
         stored({{"ench", ench},
                 {"HideFlags", std::int32_t{1}},
                 {"display", NbtEntries{{"Name", "\u00a7bOrvane Blade"}, {"Lore", lore}}}})},
        {278, 1, 17, stored({{"Unbreakable", std::int8_t{1}}, {"RepairCost", std::int32_t{3}}})},
        {299, 1, 0, stored({{"display", NbtEntries{{"color", std::int32_t{0xFF0000}}}}})},
        {373, 1, 8194, std::nullopt},
        {373, 1, 16421, std::nullopt},
        {358, 1, 7, std::nullopt},
        {403, 1, 0, stored({{"StoredEnchantments", ench}})},
        {397, 1, 3,
         stored({{"SkullOwner", NbtEntries{{"Name", "DizErazFan"},
                                           {"Id", "0f3c2a6e-1b4d-4e8f-9a0b-c1d2e3f40516"}}}})},
        {425, 1, 4,
         stored(
             {{"BlockEntityTag",
               NbtEntries{{"Patterns", NbtList{NbtValue(NbtEntries{
                                           {"Pattern", "cre"}, {"Color", std::int32_t{11}}})}}}}})},
        {387, 1, 0, stored({{"title", "Orvane"}, {"author", "DizEraz"}})},
        {383, 1, 54, stored({{"EntityTag", NbtEntries{{"id", "Zombie"}}}})},
        {35, 16, 14, std::nullopt},
    };
    for (std::int32_t protocol : kProtocols) {
        for (const auto& item : corpus) {
            Bytes out;
            encode_slot(out, item, protocol);
            for (bool delimited : {false, true}) {
                // The delimited form is tried from 770 on. Protocols 766 to 769 read each item
                // once and the six later ones twice, which makes 16 reads per item.
                if (delimited && protocol < v1_21_5) continue;
                Bytes bytes = out;
                if (delimited) {
                    // The same components, each behind its length.
                    PacketReader r(out);
                    // Elements of a braced list are evaluated left to right, so the count is read
                    // before the item id. As plain function arguments the two reads could run in
                    // either order.
                    Bytes head = cat({varint(*r.read_varint()), varint(*r.read_varint())});
                    const std::int32_t added = *r.read_varint();
                    bytes = cat({head, varint(added), varint(*r.read_varint())});
                    // components_of encodes the item a second time to find where each payload
                    // ends, since the undelimited bytes carry no lengths. This relies on both
                    // encodings being identical.
                    for (const auto& [id, payload] : components_of(item, protocol))
                        bytes = cat({bytes, varint(id),
                                     varint(static_cast<std::int32_t>(payload.size())), payload});
                }
                auto back = read(bytes, protocol, delimited);
                // Both layers must hold before the lines below dereference twice. If the slot came
                // back empty, error_of prints "decoded" here.
                ASSERT_TRUE(back && *back)
                    << protocol << " " << item.item_id << ": " << error_of(back);
                EXPECT_EQ((*back)->item_id, item.item_id);
                EXPECT_EQ((*back)->count, item.count);
                EXPECT_EQ((*back)->damage, item.damage) << protocol << " " << item.item_id;
                EXPECT_EQ(nbt_of(**back), nbt_of(item)) << protocol << " " << item.item_id;
            }
        }
    }
}

TEST(Components, LimitsHoldAtTheirBoundAndFailOnePast) {
    const std::int32_t p = 770;
    const auto lore = [&](std::int32_t n) {
        Bytes body = cat({varint(component(p, "lore")), varint(n)});
        // One line is four bytes: the string tag 8, a two-byte length of 1 and the letter.
        for (std::int32_t i = 0; i < n; ++i) body = cat({body, {0x08, 0x00, 0x01, 'x'}});
        return slot(p, 1, body);
    };
    EXPECT_TRUE(read(lore(256), p, false)) << error_of(read(lore(256), p, false));
    EXPECT_EQ(error_of(read(lore(257), p, false)),
              ProtocolError(ProtocolError::InvalidNbt{"lore line count 257 exceeds maximum 256"})
                  .to_string());
    const auto enchants = [&](std::int32_t n) {
        Bytes body = cat({varint(component(p, "enchantments")), varint(n)});
        // Each enchantment repeats id 0 with level 1. The limit therefore counts entries as sent,
        // not distinct enchantments.
        for (std::int32_t i = 0; i < n; ++i) body = cat({body, varint(0), varint(1)});
        return body;
    };
    EXPECT_TRUE(read(slot(p, 1, enchants(64)), p, false));
    EXPECT_EQ(
        error_of(read(slot(p, 1, enchants(65)), p, false)),
        ProtocolError(ProtocolError::InvalidNbt{"enchantments count exceeds maximum (65 > 64)"})
            .to_string());
    // The limit ends a delimited slot too; a malformed value only costs its component.
    Bytes e65 = enchants(65);
    // The id is cut off so that a length can go between it and the value. For 65 enchantments the
    // value is one count byte and 65 pairs of single bytes, 131 in all.
    const Bytes e65_value(
        e65.begin() + static_cast<std::ptrdiff_t>(varint(component(p, "enchantments")).size()),
        e65.end());
    EXPECT_FALSE(read(slot(p, 1,
                           cat({varint(component(p, "enchantments")),
                                varint(static_cast<std::int32_t>(e65_value.size())), e65_value})),
                      p, true));
    auto dropped = read(
        slot(p, 1, cat({varint(component(p, "custom_data")), varint(2), {0x03, 0x00}})), p, true);
    ASSERT_TRUE(dropped && *dropped) << error_of(dropped);
    EXPECT_FALSE((*dropped)->nbt);
    // 512 components (here: removed ids) pass, 513 fail before any is read.
    const auto removed = [&](std::int32_t n) {
        Bytes ids;
        for (std::int32_t i = 0; i < n; ++i) ids = cat({ids, varint(i)});
        return slot(p, 0, {}, n, ids);
    };
    EXPECT_TRUE(read(removed(512), p, false));
    EXPECT_EQ(
        error_of(read(removed(513), p, false)),
        ProtocolError(ProtocolError::InvalidNbt{"excessive data component count"}).to_string());
    // A delimited component of 2 MiB passes under a budget that holds it; one
    // byte more fails by the 2 MiB bound itself.
    const auto big = [&](std::int32_t len) {
        // Id 9999 is unknown to the reader, but in the delimited form its length lets the reader
        // step over it. The resize appends the payload as zero bytes.
        Bytes body = cat({varint(9999), varint(len)});
        body.resize(body.size() + static_cast<std::size_t>(len));
        return slot(p, 1, body);
    };
    for (std::int32_t len : {2097152, 2097153}) {
        const Bytes bytes = big(len);
        // The helper read() is bypassed because it makes a default budget. With the larger one the
        // bound on a single component decides the outcome.
        PacketReader r(bytes);
        NbtBudget roomy{4194304, 32768, 1024};
        auto out = decode_1_20_5_slot_inner(r, p, true, 0, roomy);
        if (len == 2097152)
            EXPECT_TRUE(out && r.empty()) << error_of(out);
        else
            EXPECT_EQ(error_of(out),
                      ProtocolError(ProtocolError::InvalidNbt{
                                        "delimited data component byte budget exceeded"})
                          .to_string());
    }
    // Nesting: a bundle in a bundle ... the slot at depth 16 is refused.
    const std::int32_t bundle = component(p, "bundle_contents");
    // The loop builds from the inside out: it starts with a plain slot, and each pass wraps it in
    // a slot with one bundle component holding one item.
    const auto nested = [&](int levels) {
        Bytes inner = cat({varint(1), varint(translate_item_id(1, 0, p)), varint(0), varint(0)});
        for (int i = 0; i < levels; ++i)
            inner = cat({varint(1), varint(translate_item_id(1, 0, p)), varint(1), varint(0),
                         varint(bundle), varint(1), inner});
        return inner;
    };
    EXPECT_TRUE(read(nested(7), p, false)) << error_of(read(nested(7), p, false));
    // Counted from depth 0, eight bundles put the innermost slot at 16, so each bundle costs two
    // steps. Seven bundles put it at 14, which passes.
    EXPECT_EQ(error_of(read(nested(8), p, false)),
              ProtocolError(ProtocolError::InvalidNbt{"slot data component nesting depth exceeded"})
                  .to_string());
}

TEST(Components, PatchesRefuseDuplicatesAndUnknownIds) {
    const std::int32_t p = 769;
    const std::int32_t repair = component(p, "repair_cost");
    EXPECT_EQ(error_of(read(slot(p, 2, cat({varint(repair), varint(1), varint(repair), varint(2)})),
                            p, false)),
              ProtocolError(ProtocolError::InvalidNbt{
                                fmt::format("duplicate item component id {} in patch", repair)})
                  .to_string());
    // An id may not be both added and removed in one patch.
    EXPECT_FALSE(read(slot(p, 1, cat({varint(repair), varint(1)}), 1, varint(repair)), p, false));
    // Without a length the reader cannot tell where an unknown component ends, so here id 9999
    // fails the whole slot.
    EXPECT_EQ(error_of(read(slot(p, 1, cat({varint(9999), varint(1)})), p, false)),
              ProtocolError(ProtocolError::InvalidNbt{
                                "unsupported 1.20.5+ slot data component id 9999 for protocol 769"})
                  .to_string());
    // Count 200 is a stack of 127; count 0 is one byte and empty.
    Bytes many = slot(p, 0, {});
    // The slot starts with count 1 in a single byte. Replacing it with 0xC8 and inserting 0x01
    // after it makes the varint 72 + 128 = 200.
    many[0] = 0xC8;
    many.insert(many.begin() + 1, 0x01);
    auto stack = read(many, p, false);
    ASSERT_TRUE(stack && *stack);
    EXPECT_EQ((*stack)->count, 127);
    // No item id follows a zero count, and read() also checks that the single byte was the whole
    // slot.
    auto empty = read(Bytes{0}, p, false);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
}

}  // namespace
}  // namespace orvane::protocol::multiversion
