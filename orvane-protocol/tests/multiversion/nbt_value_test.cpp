// The multi-version NBT tree: both root forms, the two list encodings, the
// heightmaps compound and the budgeted reader.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion {
namespace {

using testing::hex;
using testing::unhex;

std::string nbt_text(const ProtocolError& e) {
    // Errors of another kind are marked with a prefix. The malformed input test relies on it to
    // tell the end of the buffer from a real NBT error.
    auto* nbt = e.get_if<ProtocolError::InvalidNbt>();
    return nbt != nullptr ? nbt->text : "(not an NBT error) " + e.to_string();
}

// The hex of an NBT string: length and bytes.
std::string str(std::string_view s) {
    // The length takes two bytes, highest first: ab becomes 00026162.
    Bytes b{static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return hex(b);
}

std::string payload(const NbtValue& v, bool modern) {
    Bytes out;
    // A payload has neither a tag type nor a name in front. The flag selects how lists of mixed
    // types are written.
    write_payload(out, v, modern);
    return hex(out);
}

TEST(NbtWriter, EmptyListsAndRoots) {
    // An empty list has element type 0 and count 0 in both encodings, as there is no element to
    // take a type from.
    EXPECT_EQ(payload(NbtList{}, false), "0000000000");
    EXPECT_EQ(payload(NbtList{}, true), "0000000000");
    // The named root carries a two-byte name length even when the name is empty. The network root
    // leaves it out and goes straight from 0a to the entries.
    EXPECT_EQ(hex(encode_named_compound("", {})), "0a000000");
    EXPECT_EQ(hex(encode_network_compound({})), "0a00");
    EXPECT_EQ(hex(encode_named_compound("ab", {{"x", std::int8_t{5}}})),
              "0a" + str("ab") + "01" + str("x") + "0500");
    EXPECT_EQ(hex(encode_network(std::int32_t{7})), "0300000007");
}

TEST(NbtWriter, ProtocolChoosesTheListEncoding) {
    EXPECT_FALSE(modern_lists_for(769));
    EXPECT_TRUE(modern_lists_for(770));
    NbtList mixed{std::int32_t{1}, "a"};
    // 769: each element becomes a compound with one "text" entry.
    EXPECT_EQ(payload(mixed, false),
              "0a00000002"
              "08" +
                  str("text") + str("1") +
                  "00"
                  "08" +
                  str("text") + str("a") + "00");
    // 770: each element wrapped under the empty name.
    EXPECT_EQ(payload(mixed, true),
              "0a00000002"
              "03" +
                  str("") +
                  "0000000100"
                  "08" +
                  str("") + str("a") + "00");
    // The choice must also reach lists below the root, so the mixed list is placed inside a
    // compound here.
    NbtEntries root{{"l", mixed}};
    EXPECT_EQ(hex(encode_network_compound_for_protocol(root, 769)),
              "0a09" + str("l") + payload(mixed, false) + "00");
    EXPECT_EQ(hex(encode_network_compound_for_protocol(root, 770)),
              "0a09" + str("l") + payload(mixed, true) + "00");
}

TEST(NbtWriter, CompoundListsWithASingleNamelessEntry) {
    NbtEntries first{{"a", std::int8_t{2}}};
    NbtEntries second{{"", std::int8_t{1}}};
    NbtList list{first, second};
    const std::string first_body = "01" + str("a") + "0200";
    const std::string second_body = "01" + str("") + "0100";
    EXPECT_EQ(payload(list, false), "0a00000002" + first_body + second_body);
    // In the modern encoding a compound whose only entry has an empty name looks just like a
    // wrapper, and a reader would unwrap it by mistake. That element therefore gets a wrapper of
    // its own, while the first one is written as it is.
    EXPECT_EQ(payload(list, true), "0a00000002" + first_body + "0a" + str("") + second_body + "00");
    // A uniform compound list without such an element stays as it is.
    NbtList plain{first, first};
    EXPECT_EQ(payload(plain, true), "0a00000002" + first_body + first_body);
    // Every single-nameless element is wrapped, the first one too.
    NbtList both{second, second};
    EXPECT_EQ(payload(both, true),
              "0a00000002"
              "0a" +
                  str("") + second_body +
                  "00"
                  "0a" +
                  str("") + second_body + "00");
}

TEST(NbtWriter, MixedListsInTheLegacyEncoding) {
    // The legacy encoding has a form for each kind of element: numbers become text, a list goes
    // under extra beside an empty text, an array goes under value, and a compound stays as it is.
    NbtList mixed{2.5f, std::int64_t{-3}, NbtList{std::int8_t{1}}, std::vector<std::int32_t>{9},
                  NbtEntries{{"k", std::int16_t{4}}}};
    // Element type 01, a count of 1 and then the byte 1.
    const std::string inner_list =
        "0100000001"
        "01";
    EXPECT_EQ(payload(mixed, false),
              "0a00000005"
              "08" +
                  str("text") + str("2.5") +
                  "00"
                  "08" +
                  str("text") + str("-3") +
                  "00"
                  "08" +
                  str("text") + str("") + "09" + str("extra") + inner_list +
                  "00"
                  "0b" +
                  str("value") + "0000000100000009" +
                  "00"
                  "02" +
                  str("k") + "000400");
}

TEST(NbtWriter, FloatTextIsShortAndNeverExponential) {
    EXPECT_EQ(nbt_float_text(1.0f), "1");
    EXPECT_EQ(nbt_float_text(2.5f), "2.5");
    EXPECT_EQ(nbt_float_text(0.1f), "0.1");
    // All digits of the nearest float are written out, since 1e20 has no exact float. Short values
    // such as 0.1 get the fewest digits that still identify them.
    EXPECT_EQ(nbt_float_text(1e20f), "100000002004087734272");
    EXPECT_EQ(nbt_float_text(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(nbt_float_text(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(nbt_double_text(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(nbt_double_text(0.1), "0.1");
    EXPECT_EQ(nbt_double_text(1e-7), "0.0000001");
}

TEST(NbtWriter, Heightmaps) {
    const std::int64_t values[] = {1, -1};
    const std::string body = "0c" + str("MOTION_BLOCKING") +
                             "00000002"
                             "0000000000000001"
                             "ffffffffffffffff"
                             "00";
    // The flag selects the root: true gives the network form without a name, false the named form
    // with an empty one. The body is the same in both.
    EXPECT_EQ(hex(encode_heightmaps_nbt(true, values)), "0a" + body);
    EXPECT_EQ(hex(encode_heightmaps_nbt(false, values)), "0a0000" + body);
}

ProtocolResult<NbtEntries> read_body(const Bytes& bytes, NbtBudget& budget) {
    PacketReader r(bytes);
    // Reading starts at depth 0 inside the compound, so the bytes must not include the tag or the
    // name of the root.
    return read_compound_entries_with_budget(r, 0, budget);
}

TEST(NbtReader, RoundTripsEveryTagAndKeepsRepeatedNames) {
    NbtEntries entries{{"a", std::int8_t{-1}},
                       {"a", std::int16_t{300}},
                       {"i", std::int32_t{-5}},
                       {"l", std::int64_t{1} << 40},
                       {"f", 1.5f},
                       {"d", -2.25},
                       {"ba", std::vector<std::uint8_t>{0, 255}},
                       {"s", "h\xc3\xa9"},
                       {"li", NbtList{std::int32_t{1}, std::int32_t{2}}},
                       {"c", NbtEntries{{"x", NbtList{}}}},
                       {"ia", std::vector<std::int32_t>{-1, 2}},
                       {"la", std::vector<std::int64_t>{3}}};
    // The name a appears twice with different types. Entries are kept as an ordered list, so both
    // must come back in their places.
    auto bytes = encode_network_compound(entries);
    // Drops the root tag 0a, because the reader expects the body alone.
    Bytes body(bytes.begin() + 1, bytes.end());
    NbtBudget budget;
    auto back = read_body(body, budget);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, entries);
    // The byte budget is charged for exactly what was read, including the tag types, the names and
    // the end byte.
    EXPECT_EQ(budget.bytes_left, NbtBudget{}.bytes_left - body.size());
}

Bytes nested_compounds(std::size_t levels) {
    Bytes body;
    // Each level is a compound tag with an empty name, three bytes in all.
    for (std::size_t i = 0; i < levels; ++i) {
        body.push_back(kTagCompound);
        body.push_back(0);
        body.push_back(0);
    }
    // One end byte for each nested compound and one more for the outer body, which has no tag of
    // its own here.
    body.insert(body.end(), levels + 1, 0);
    return body;
}

TEST(NbtReader, DepthLimit) {
    NbtBudget budget;
    // The innermost of 127 nested compounds lies at depth 127 and is accepted. One more level
    // reaches 128 and fails.
    EXPECT_TRUE(read_body(nested_compounds(127), budget).has_value());
    budget = {};
    auto deep = read_body(nested_compounds(128), budget);
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(nbt_text(deep.error()), "NBT depth limit exceeded");
    // A byte at depth 128 fails too.
    Bytes body;
    // The same 127 levels pass when the innermost is empty. Here it holds a byte, and that value
    // lies one level deeper, at 128.
    for (int i = 0; i < 127; ++i) body.insert(body.end(), {kTagCompound, 0, 0});
    body.insert(body.end(), {kTagByte, 0, 0, 1});
    body.insert(body.end(), 128, 0);
    budget = {};
    auto byte = read_body(body, budget);
    ASSERT_FALSE(byte.has_value());
    EXPECT_EQ(nbt_text(byte.error()), "NBT depth limit exceeded");
}

TEST(NbtReader, BudgetsAreChargedBeforeReading) {
    // A list that declares 40,000 bytes, followed by nothing.
    Bytes list = unhex(
        "09"
        "0000"
        "01"
        "00009c40");
    NbtBudget budget;
    auto r = read_body(list, budget);
    ASSERT_FALSE(r.has_value());
    // 0x9c40 is 40,000. The node error, rather than one about the end of the buffer, shows that
    // the whole count is charged before the first element is read, so a short input cannot ask for
    // a huge list.
    EXPECT_EQ(nbt_text(r.error()), "NBT node budget exceeded");
    // A string longer than the bytes left, though the input holds it.
    Bytes s = unhex(
        "08"
        "0000"
        "0010");
    s.insert(s.end(), 16, 'x');
    s.push_back(0);
    budget = {};
    // The 16 bytes of the string are all present, so the input itself is not the reason for the
    // failure: the 10 bytes of budget are.
    budget.bytes_left = 10;
    r = read_body(s, budget);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(nbt_text(r.error()), "NBT byte budget exceeded");
    // Chat components: a failed charge leaves the counter as it was.
    NbtBudget none;
    none.chat_components_left = 0;
    // The counter is unsigned, so taking one away from 0 would wrap round to a huge budget. The
    // check has to come before the subtraction.
    EXPECT_FALSE(none.charge_chat_component().has_value());
    EXPECT_EQ(none.chat_components_left, 0u);
    NbtBudget few;
    few.nodes_left = 2;
    // A charge is taken whole or not at all: 3 nodes out of 2 fail and leave both in place.
    EXPECT_FALSE(few.charge_nodes(3).has_value());
    EXPECT_EQ(few.nodes_left, 2u);
}

TEST(NbtReader, MalformedInput) {
    auto fails_with = [](std::string_view body_hex) {
        NbtBudget budget;
        auto r = read_body(unhex(body_hex), budget);
        // A successful read returns a text of its own, so a case that should fail cannot pass by
        // accident.
        return r ? std::string("(read)") : nbt_text(r.error());
    };
    // Lengths are signed: ffffffff is -1, and the 80000000 used further down is the lowest int.
    EXPECT_EQ(fails_with("07"
                         "0000"
                         "ffffffff"),
              "negative ByteArray length");
    EXPECT_EQ(fails_with("0b"
                         "0000"
                         "ffffffff"),
              "negative IntArray length");
    EXPECT_EQ(fails_with("0c"
                         "0000"
                         "80000000"),
              "negative LongArray length");
    // 0c is the highest tag type, so 0d is refused as an element type even though the list is
    // empty.
    EXPECT_EQ(fails_with("09"
                         "0000"
                         "0d"
                         "00000000"),
              "invalid TAG_List element type: 13");
    EXPECT_EQ(fails_with("09"
                         "0000"
                         "01"
                         "ffffffff"),
              "negative List length");
    // Type 0 marks the end of a compound and has no payload, so a list of that type may only be
    // empty.
    EXPECT_EQ(fails_with("09"
                         "0000"
                         "00"
                         "00000001"),
              "invalid non-empty TAG_List element type: 0");
    EXPECT_EQ(fails_with("0d"
                         "0000"),
              "unknown NBT tag type 13");
    // The string declares two bytes but one follows. This comes from the packet reader and not
    // from the NBT checks, hence the prefix.
    EXPECT_EQ(fails_with("08"
                         "0000"
                         "0002"
                         "c0"),
              "(not an NBT error) unexpected end of packet buffer");
    // An empty list of element type 0 is fine.
    EXPECT_EQ(fails_with("09"
                         "0000"
                         "00"
                         "00000000"
                         "00"),
              "(read)");
    // Bad Modified UTF-8 in a name.
    EXPECT_NE(fails_with("01"
                         "0001"
                         "ff"
                         "01"
                         "00")
                  .find("UTF"),
              std::string::npos);
}

}  // namespace
}  // namespace orvane::protocol::multiversion
