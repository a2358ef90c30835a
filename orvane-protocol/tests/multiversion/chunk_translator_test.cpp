// Chunk columns, light and block entities written for newer clients: the byte
// forms the layouts fix, the one error, and the caches.
#include <algorithm>
#include <bit>
#include <random>
#include <set>
#include <thread>

#include "chunk_translator/column.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {

using namespace types::versions;
namespace {

// One present section of `state` with light, sky light and biomes.
Bytes one_section(std::uint16_t state, bool sky, bool biomes) {
    // The order is fixed: 8192 bytes of states with the low byte first, then block light, sky
    // light and biomes. State 16 is written as 10 00. With both options on, the payload has 8192 +
    // 2048 + 2048 + 256 = 12544 bytes, the size the tests below count on.
    Bytes b;
    for (int i = 0; i < 4096; ++i) {
        b.push_back(static_cast<std::uint8_t>(state));
        b.push_back(static_cast<std::uint8_t>(state >> 8));
    }
    b.insert(b.end(), 2048, 0x00);
    if (sky) b.insert(b.end(), 2048, 0xFF);
    if (biomes) b.insert(b.end(), 256, 1);
    return b;
}

// Gives a text for a success too, since error() may only be read on a failed result and the tests
// print this text when an expectation fails.
std::string error_text(const ProtocolResult<Bytes>& r) {
    return r ? std::string("no error") : r.error().to_string();
}

// The mask is 0 and the payload is ten biome bytes, yet the answer has mask 1 and a whole section
// behind it. The ten given biomes are kept and the rest are filled with 1.
TEST(ChunkColumns, Protocol47FullColumnWithoutSectionsCarriesOneAirSection) {
    const Bytes ten(10, 7);
    auto out = translate_chunk_data_for_dimension(47, 0, 1, 2, true, 0, ten);
    ASSERT_TRUE(out);
    const std::string h = hex(*out);
    // Eleven bytes: x 1, z 2, the full flag 01 and the two-byte mask 0001.
    EXPECT_EQ(h.substr(0, 22), "0000000100000002010001");
    // 12544 is 98 * 128 + 0, so the low group is 80 with its continuation bit and the high group
    // is 62.
    EXPECT_EQ(h.substr(22, 4), "8062");  // VarInt 12544
    ASSERT_EQ(out->size(), 8 + 1 + 2 + 2 + 12544u);
    // The biomes are the last 256 bytes. Offset -256 is the first, -247 the tenth and last one
    // given, and -246 the first filled one.
    EXPECT_EQ((*out)[out->size() - 256], 7);
    EXPECT_EQ((*out)[out->size() - 247], 7);
    EXPECT_EQ((*out)[out->size() - 246], 1);
    // The native unload form is kept.
    EXPECT_EQ(hex(*translate_chunk_data_for_dimension(47, 0, 1, 2, true, 0, {})),
              "00000001000000020100000"
              "0");
}

TEST(ChunkColumns, TooShortPayloadIsTheOneError) {
    // One byte less than the 12544 that one section with sky light and biomes takes.
    const Bytes short_payload(12543, 0);
    const auto r = translate_chunk_data_for_dimension(340, 0, 0, 0, true, 1, short_payload);
    EXPECT_NE(error_text(r).find("1.8.9 chunk payload too small (12543 bytes for 1 sections, "
                                 "has_sky_light=true)"),
              std::string::npos)
        << error_text(r);
    // A full column needs 256 biome bytes even with an empty mask, so 100 bytes fail on each of
    // these protocols. An empty payload is another case and is accepted, as the next test shows.
    for (const std::int32_t p : {107, 340, 477, 757, 775})
        EXPECT_FALSE(translate_chunk_data_for_dimension(p, 0, 0, 0, true, 0, Bytes(100, 1)));
    // Without the full flag and with no mask bit nothing is required, so the same 100 bytes are no
    // error.
    EXPECT_TRUE(translate_chunk_data_for_dimension(340, 0, 0, 0, false, 0, Bytes(100, 1)));
    // Protocol 47 passes a short payload through.
    EXPECT_TRUE(translate_chunk_data_for_dimension(47, 0, 0, 0, true, 1, Bytes(3, 0)));
}

TEST(ChunkColumns, EmptyFullColumnOn340) {
    // With no payload at all the column is still written in full: coordinates, flag 01, mask 00,
    // size 256 as 80 02, the 256 biomes and a block-entity count of 0.
    auto out = translate_chunk_data_for_dimension(340, 0, 0, 0, true, 0, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(hex(*out).substr(0, 24), "000000000000000001008002");
    EXPECT_EQ(out->size(), 8 + 1 + 1 + 2 + 256 + 1u);
    EXPECT_EQ(out->back(), 0);
}

// A section that is present but holds only air must not be dropped: in a partial column the mask
// bit tells the client to replace what it has there.
TEST(ChunkColumns, AllAirSectionStaysInTheMask) {
    auto out =
        translate_chunk_data_for_dimension(340, 0, 0, 0, false, 1, one_section(0, true, false));
    ASSERT_TRUE(out);
    // x, z, full 0, mask 1, size, then 04 01 00 80 02.
    EXPECT_EQ(hex(*out).substr(16, 4), "0001");
    // Skips eight coordinate bytes, the flag, the mask and a two-byte size. What follows is width
    // 4, palette length 1, entry 0 and 256 words as a VarInt.
    EXPECT_EQ(hex(*out).substr(24, 10), "0401008002");
    // 107 to 109 have no block-entity count, 110 has one.
    const auto a =
        translate_chunk_data_for_dimension(109, 0, 0, 0, false, 1, one_section(16, true, false));
    const auto b =
        translate_chunk_data_for_dimension(110, 0, 0, 0, false, 1, one_section(16, true, false));
    ASSERT_TRUE(a && b);
    // The same section on both sides of the cut, so the one extra byte is the block-entity count.
    EXPECT_EQ(b->size(), a->size() + 1);
}

// Checks the width chosen for a number of distinct values and the long count that follows from it.
// Widths run from 4 to 8 with a palette; past 256 values the direct width, 14 here, is used.
TEST(ChunkPalette, WidthsAndWordCounts) {
    struct Case {
        std::size_t distinct;
        bool spanning;
        std::uint8_t bits;
        std::size_t words;
    };
    // For 17 values the width is 5. Spanning packs 4096 * 5 / 64 = 320 words; without spanning a
    // word holds 12 values and leaves 4 bits unused, so 4096 / 12 rounds up to 342. At 257 values
    // the direct form takes 4096 * 14 / 64 = 896.
    for (const auto& c : {Case{1, true, 4, 256}, Case{17, true, 5, 320}, Case{17, false, 5, 342},
                          Case{256, true, 8, 512}, Case{257, true, 14, 896}}) {
        // 4096 cells are enough for i % distinct to reach each value, so the palette length must
        // equal distinct.
        std::vector<std::int32_t> values(4096);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int32_t>(i % c.distinct);
        Bytes out;
        chunk::write_paletted_blocks(out, values, 4, 8, 14, c.spanning, true, false);
        EXPECT_EQ(out[0], c.bits) << c.distinct;
        std::size_t pos = 1;
        // Only the palette forms have a length and entries between the width byte and the word
        // count. They are read past here, and pos becomes the offset of the word count; in the
        // direct form it stays at 1, as no zero length was asked for.
        if (c.bits <= 8) {
            PacketReader r(ByteView(out).subspan(1));
            const auto n = r.read_varint();
            ASSERT_TRUE(n);
            EXPECT_EQ(static_cast<std::size_t>(*n), c.distinct);
            for (std::size_t k = 0; k < c.distinct; ++k) ASSERT_TRUE(r.read_varint());
            pos = out.size() - r.remaining();
        }
        PacketReader r(ByteView(out).subspan(pos));
        const auto words = r.read_varint();
        ASSERT_TRUE(words);
        EXPECT_EQ(static_cast<std::size_t>(*words), c.words) << c.distinct;
        // Nothing may follow the packed words, each of which is eight bytes.
        EXPECT_EQ(r.remaining(), c.words * 8) << c.distinct;
    }
    // Direct below 393: width 13, palette length 0, 832 words.
    std::vector<std::int32_t> all(4096);
    // 4096 distinct values force the direct form, and the largest, 4095, fits in 13 bits.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    Bytes direct;
    chunk::write_paletted_blocks(direct, all, 4, 8, 13, true, true, true);
    // 0d is the width, 00 the palette length and c0 06 the VarInt 832, as 6 * 128 + 64. These four
    // bytes are the 4 in the size below.
    EXPECT_EQ(hex(direct).substr(0, 8), "0d00c006");
    EXPECT_EQ(direct.size(), 4 + 832 * 8u);
    Bytes none;
    // An empty input writes no words, but the asked-for count is still there as 0.
    chunk::write_packed_bits(none, {}, 4, true, true);
    EXPECT_EQ(hex(none), "00");
    // A spanning value crosses a word: 5-bit values, value 12 has bits 60..64.
    std::vector<std::int32_t> ones(13, 31);
    Bytes crossing;
    // Thirteen values of 5 bits are 65 bits, so the second word holds the one bit left over. With
    // the count prefix off the output is just the two big-endian words.
    chunk::write_packed_bits(crossing, ones, 5, true, false);
    EXPECT_EQ(hex(crossing),
              "ffffffffffffffff"
              "0000000000000001");
}

// The one-pass section writer gives the bytes of the two-step path: the wire
// states first, then the paletted container written from them.
TEST(ChunkPalette, OnePassSectionsEqualTheValuesWrittenAfterwards) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(25);
    std::vector<std::uint16_t> distinct;
    // Fills a section with one of ten patterns. It holds distinct by reference, so kinds 6 to 9
    // use the blocks last gathered for the protocol under test.
    const auto fill = [&](chunk::SectionStates& st, int kind) {
        for (std::size_t i = 0; i < st.size(); ++i) {
            const auto n = static_cast<std::uint16_t>(i);
            switch (kind) {
                case 0:  // one block
                    st[i] = 1 << 4;
                    break;
                case 1:  // sixteen wool colours in runs of 8
                    // n >> 3 changes every 8 cells and & 15 wraps it, which gives exactly 16
                    // values, the most that width 4 can hold.
                    st[i] = static_cast<std::uint16_t>(35 << 4 | ((n >> 3) & 15));
                    break;
                case 6:  // 20 to 256 distinct plain blocks in runs of 4: widths 5 to 8
                case 7:
                case 8:
                case 9:
                    // kind - 6 picks how many entries are used. A section has 4096 / 4 = 1024
                    // runs, so even the largest choice, 256, is reached in full. 20, 40, 100 and
                    // 256 values need 5, 6, 7 and 8 bits.
                    st[i] =
                        distinct[(n >> 2) % std::array<std::size_t, 4>{20, 40, 100, 256}[kind - 6]];
                    break;
                case 2:  // alternating, runs of one
                    st[i] = n % 2 ? 1 << 4 : 3 << 4;
                    break;
                case 3:  // stone with doors, fences, panes, stairs, chests and beds on top
                    // 3840 is 15 * 256, the start of the top layer. Blocks whose wire state
                    // depends on neighbours sit there, where the cells above belong to a section
                    // the column does not have.
                    st[i] = n >= 3840 ? std::array<std::uint16_t, 8>{64 << 4 | 1, 64 << 4 | 9,
                                                                     85 << 4,     160 << 4 | 14,
                                                                     53 << 4 | 2, 54 << 4 | 2,
                                                                     26 << 4 | 8, 0}[n % 8]
                                      : 1 << 4;
                    break;
                case 4:  // every block id with every metadata: past 256 values
                    st[i] = static_cast<std::uint16_t>(rng() % 198 << 4 | rng() % 16);
                    break;
                default:  // any 16-bit state, unknown ones included
                    // Kind 5 ends here, as no case names it.
                    st[i] = static_cast<std::uint16_t>(rng());
                    break;
            }
        }
    };
    struct Layout {
        std::int32_t protocol;
        bool modern;  // 757 and later
    };
    for (const Layout l : {Layout{107, false}, Layout{340, false}, Layout{401, false},
                           Layout{404, false}, Layout{578, false}, Layout{754, false},
                           Layout{757, true}, Layout{769, true}, Layout{775, true}}) {
        // The direct width is the number of bits the largest state id needs. A largest id of 8191
        // would give 13 and 8192 would give 14, so the width must come from the protocol's own
        // table.
        const std::uint8_t global =
            l.protocol < v1_13
                ? 13
                : static_cast<std::uint8_t>(std::bit_width(max_block_state_id(l.protocol)));
        chunk::BlockPaletteLayout layout;
        layout.direct_bits = global;
        // These cuts must agree with the arguments of the two-step path below, which reads them
        // from this same layout. 754 is neither modern nor spanning, so it covers the padded words
        // without the single-value form.
        layout.spanning = !l.modern && l.protocol < v1_16;
        layout.long_count_prefix = l.protocol < v1_21_5;
        layout.zero_palette_length = l.protocol < v1_13;
        layout.single_value_form = l.modern;
        // Blocks the table alone translates, each to a wire state of its own.
        distinct.clear();
        // Two old states can become the same wire state. Only the first of them is kept, because
        // the palette counts wire states and duplicates would make it smaller than the kind
        // intends.
        std::set<std::int32_t> seen;
        for (const int id :
             {8,   9,   10,  11,  81,  83,  43,  44,  125, 126, 60,  1,   4,   5,   7,   12,  13,
              14,  15,  16,  17,  18,  19,  20,  21,  22,  24,  35,  41,  42,  45,  46,  47,  48,
              49,  56,  57,  58,  73,  79,  82,  87,  88,  89,  95,  97,  98,  103, 112, 121, 129,
              133, 152, 153, 155, 159, 161, 162, 165, 168, 169, 170, 171, 172, 173, 174, 179})
            for (int meta = 0; meta < 16 && distinct.size() < 256; ++meta) {
                const auto st = static_cast<std::uint16_t>(id << 4 | meta);
                // 1.13.1's states are 1.13.2's, shifted.
                if (seen.insert(translate_block_state(st, l.protocol == v1_13_1 ? 404 : l.protocol))
                        .second)
                    distinct.push_back(st);
            }
        // Kind 9 indexes up to entry 255, so a shorter list has to stop the test before fill reads
        // it.
        ASSERT_EQ(distinct.size(), 256u) << l.protocol;
        for (int kind = 0; kind < 10; ++kind) {
            SCOPED_TRACE(std::to_string(l.protocol) + " kind " + std::to_string(kind));
            chunk::ParsedColumn column;
            // Only slot 2 is filled, the same 2 that is passed as the section below, so neighbours
            // outside the section are absent in both paths.
            auto& section = column[2].emplace();
            fill(section.states.emplace(), kind);
            std::vector<std::int32_t> values;
            chunk::translate_section_blocks_into(column, 3, -1, 2, section, l.protocol, {}, values);
            Bytes expected;
            // write_paletted_blocks gives one distinct value width 4 and a palette, so the
            // single-value form has to be built by hand: width 0, the value, and a zero long count
            // where the protocol still has the prefix.
            if (l.modern && std::all_of(values.begin(), values.end(),
                                        [&](std::int32_t v) { return v == values[0]; })) {
                expected = {0};
                append_varint(expected, values[0]);
                if (layout.long_count_prefix) expected.push_back(0);
            } else {
                chunk::write_paletted_blocks(expected, values, 4, 8, global, layout.spanning,
                                             layout.long_count_prefix, layout.zero_palette_length);
            }
            Bytes written;
            // Starts from the section itself and not from values, so both translation and packing
            // are compared with the two steps above.
            chunk::write_section_blocks(written, column, 3, -1, 2, section, l.protocol, {}, layout);
            EXPECT_EQ(hex(written), hex(expected));
        }
    }
}

TEST(ChunkLight, EmptyColumnBytes) {
    auto lit = encode_update_light_for_dimension(477, 0, 0, 0, 0, {});
    ASSERT_TRUE(lit);
    // After x and z come four VarInt masks over 18 light sections. fe ff 0f is 0x3FFFE, sky light
    // in bits 1 to 17; 00 is no block light; 01 marks sky section 0 as empty; ff ff 0f marks all
    // 18 block sections as empty.
    EXPECT_EQ(hex(*lit).substr(0, 20), "0000feff0f0001ffff0f");
    // Two coordinate bytes, eight mask bytes, then 17 sky arrays, each with a two-byte length
    // before its 2048 bytes.
    EXPECT_EQ(lit->size(), 2 + 8 + 17 * (2 + 2048u));
    auto dark = encode_update_light_for_dimension(477, 1, 0, 0, 0, {});
    ASSERT_TRUE(dark);
    // Without sky light both data masks are 0 and both empty masks cover all 18 sections, so no
    // array follows.
    EXPECT_EQ(hex(*dark), "00000000ffff0fffff0f");
    // 734 has no trust-edges byte, 735 has it, 755 writes bit sets with counts.
    EXPECT_EQ(encode_update_light_for_dimension(735, 1, 0, 0, 0, {})->size(), dark->size() + 1);
    EXPECT_EQ(hex(*encode_update_light_for_dimension(755, 1, 0, 0, 0, {})),
              "000001"
              "00"
              "00"
              "01000000000003ffff"
              "01000000000003ffff"
              "00"
              "00");
    // The cache answers 779 and 800 alike, behind their own coordinates.
    const auto a = encode_update_light_for_dimension(779, 0, 1, 1, 0, {});
    const auto b = encode_update_light_for_dimension(800, 0, 2, 2, 0, {});
    ASSERT_TRUE(a && b);
    // Coordinates 1 and 2 take one byte each, so the shared part starts at offset 2.
    EXPECT_TRUE(std::equal(a->begin() + 2, a->end(), b->begin() + 2, b->end()));
}

TEST(ChunkLight, SkyIsCarriedDownBelowAPresentSection) {
    // Section 4 present: stone at column 37, nibble 9 at column 200, 15 elsewhere.
    Bytes payload(8192, 0);
    // States take two bytes, so column 37 of the lowest layer, x 5 and z 2, is at byte 74.
    payload[37 * 2] = 16;
    payload.insert(payload.end(), 2048, 0);
    Bytes sky(2048, 0xFF);
    // Byte 100 holds nibbles 200 and 201, low one first: column 200 gets 9 and column 201 keeps
    // 15.
    sky[100] = 0xF9;
    payload.insert(payload.end(), sky.begin(), sky.end());
    chunk::ParsedColumn column;
    auto& s = column[4].emplace();
    auto& states = s.states.emplace();
    states.fill(0);
    states[37] = 16;
    // The span points into payload and must be taken after the last insert, which may move the
    // buffer. 10240 is 8192 bytes of states plus 2048 of block light.
    s.sky_light = std::span<const std::uint8_t>(payload).subspan(10240, 2048);
    std::array<chunk::PropagatedSky, 16> skies;
    std::array<std::uint8_t, 256> below{};
    chunk::propagate_sky(column, true, skies, below);
    // Nothing is present above section 4, so the sky arrives there at full strength. Section 4
    // then uses its own array, and only the sections under it are made up.
    EXPECT_EQ(skies[15].kind, chunk::PropagatedSky::Kind::FullyLit);
    EXPECT_EQ(skies[4].kind, chunk::PropagatedSky::Kind::SectionArray);
    for (int i = 0; i < 4; ++i) {
        // Stops before bytes() is read from a section of another kind.
        ASSERT_EQ(skies[static_cast<std::size_t>(i)].kind, chunk::PropagatedSky::Kind::Synthesized);
        const auto bytes = skies[static_cast<std::size_t>(i)].bytes();
        for (int layer = 0; layer < 16; ++layer) {
            // Byte 18 holds columns 36 and 37, and its high nibble is 37. The light array has 15
            // there, but stone blocks the sky, so 0 goes down. Column 200 passes on its 9, and
            // columns 2 and 3 pass on 15 in each of the 16 layers.
            EXPECT_EQ(bytes[static_cast<std::size_t>(layer * 128 + 18)] >> 4, 0);
            EXPECT_EQ(bytes[static_cast<std::size_t>(layer * 128 + 100)] & 15, 9);
            EXPECT_EQ(bytes[static_cast<std::size_t>(layer * 128 + 1)], 0xFF);
        }
    }
}

TEST(ChunkColumns, HeightmapAndModernCuts) {
    chunk::ParsedColumn column;
    auto& s = column[4].emplace();
    auto& states = s.states.emplace();
    states.fill(0);
    states[0] = 1 << 4;         // stone at y 64, column 0
    states[256 + 1] = 31 << 4;  // tall grass at y 65, column 1
    s.non_air = 2;
    // The last argument chooses spanning. Heights take 9 bits: seven fit in a padded word, so 256
    // columns need 37 words, while spanning needs 256 * 9 / 64 = 36.
    const auto h = chunk::compute_motion_blocking_heightmap(column, 0, false);
    ASSERT_EQ(h.size(), 37u);
    // The stored height is one above the highest blocking block, so stone at 64 gives 65. Tall
    // grass does not block motion, and column 1, in the next nine bits, stays 0.
    EXPECT_EQ(h[0] & 0x1FF, 65);
    EXPECT_EQ((h[0] >> 9) & 0x1FF, 0);
    EXPECT_EQ(chunk::compute_motion_blocking_heightmap(column, 64, true).size(), 36u);
    // The second argument is added to the height: 65 + 64 = 129, for worlds whose floor is at -64.
    EXPECT_EQ(chunk::compute_motion_blocking_heightmap(column, 64, false)[0] & 0x1FF, 129);

    // 762 writes the trust-edges byte, 763 not; 770 drops the long-count prefixes.
    const Bytes stone = one_section(16, true, true);
    const auto p762 = translate_chunk_data_for_dimension(762, 0, 0, 0, true, 1, stone);
    const auto p763 = translate_chunk_data_for_dimension(763, 0, 0, 0, true, 1, stone);
    const auto p769 = translate_chunk_data_for_dimension(769, 0, 0, 0, true, 1, stone);
    const auto p770 = translate_chunk_data_for_dimension(770, 0, 0, 0, true, 1, stone);
    const auto p774 = translate_chunk_data_for_dimension(774, 0, 0, 0, true, 1, stone);
    const auto p775 = translate_chunk_data_for_dimension(775, 0, 0, 0, true, 1, stone);
    ASSERT_TRUE(p762 && p763 && p769 && p770 && p774 && p775);
    EXPECT_EQ(p762->size(), p763->size() + 1);
    EXPECT_LT(p770->size(), p769->size());
    // 775 adds two fluid-count bytes to each of the 24 sections.
    EXPECT_EQ(p775->size(), p774->size() + 48);
}

TEST(ChunkColumns, VoidColumnsFromTheCacheEqualTheUncachedResult) {
    // The protocols lie on different layouts, and dimension 0 is the one with sky light, so its
    // result must not be given to the other two.
    for (const std::int32_t p :
         {107, 340, 393, 477, 578, 735, 754, 755, 757, 764, 770, 775, 779, 800})
        for (const std::int8_t d : {std::int8_t{0}, std::int8_t{-1}, std::int8_t{1}}) {
            const auto uncached = translate_chunk_data_uncached(p, d, d == 0, 5, -7, true, 0,
                                                                chunk::default_biomes(), {});
            ASSERT_TRUE(uncached);
            // Each thread writes only its own element, the vector is not resized meanwhile, and
            // the results are read after the joins. Four threads ask at once so that a first
            // request can meet another one.
            std::vector<Bytes> cached(4);
            std::vector<std::thread> threads;
            for (auto& c : cached)
                threads.emplace_back(
                    [&c, p, d] { c = encode_empty_void_chunk_payload(p, d, d == 0, 5, -7); });
            for (auto& t : threads) t.join();
            // The coordinates are part of the compared bytes, so a shared body must still get 5
            // and -7 in front.
            for (const auto& c : cached) EXPECT_EQ(c, *uncached) << p << " " << int(d);
        }
    const auto a = encode_empty_void_chunk_payload(779, 0, true, 0, 0);
    const auto b = encode_empty_void_chunk_payload(800, 0, true, 0, 0);
    EXPECT_EQ(a, b);
}

TEST(ChunkBlocks, NeighbourRules) {
    chunk::ParsedColumn column;
    auto& s = column[0].emplace();
    auto& st = s.states.emplace();
    st.fill(0);
    // Cells are ordered by y, then z, then x. The expected indices below use the same formula, as
    // in 5 * 16 + 15 for x 15, y 0, z 5.
    auto at = [&](int x, int y, int z) -> std::uint16_t& {
        return st[static_cast<std::size_t>(y * 256 + z * 16 + x)];
    };
    at(0, 0, 0) = 2 << 4;  // grass under snow
    at(0, 1, 0) = 78 << 4;
    at(2, 0, 0) = 64 << 4 | 1;  // door, lower half facing south
    at(2, 1, 0) = 64 << 4 | 9;  // upper half, right hinge
    at(15, 0, 5) = 85 << 4;     // fence at the column's edge
    at(14, 0, 5) = 85 << 4;
    at(5, 0, 5) = 54 << 4 | 2;  // two chests facing north
    at(6, 0, 5) = 54 << 4 | 2;
    s.non_air = 1;
    std::vector<std::int32_t> out;
    const std::int32_t p = 404;
    chunk::translate_section_blocks_into(column, 0, 0, 0, s, p, {}, out);
    EXPECT_EQ(out[0], *snowy_state(p, 2, 0, true));
    // Each half needs the metadata of both: the lower one holds the facing, the upper one the
    // hinge. The flag picks the half that is wanted.
    EXPECT_EQ(out[2], *translate_door_pair(64, 1, 9, false, p));
    EXPECT_EQ(out[1 * 256 + 2], *translate_door_pair(64, 1, 9, true, p));
    // The only connection is to the west, to the fence at x 14. The cell to the east lies in the
    // next column, which is not given here, and counts as no connection.
    EXPECT_EQ(out[5 * 16 + 15], *horizontal_nesw_state(p, 85, 0, false, false, false, true));
    // The two halves of a double chest differ only in the last argument, which depends on the side
    // the partner is on.
    EXPECT_EQ(out[5 * 16 + 5], *chest_state(p, 54, 0, 1));
    EXPECT_EQ(out[5 * 16 + 6], *chest_state(p, 54, 0, 2));
    // Below 393 the states are unchanged.
    chunk::translate_section_blocks_into(column, 0, 0, 0, s, 392, {}, out);
    // out still held the states for 404, so this also shows that the call replaces old contents.
    EXPECT_EQ(out[2], 64 << 4 | 1);
}

TEST(ChunkBlockEntities, NamesAndConversion) {
    // The prefix is removed before the lookup, and a bare prefix names nothing. Names are matched
    // by case: Trap is the old name of the dispenser, trap is unknown.
    EXPECT_EQ(canonical_block_entity_name("minecraft:Chest"), "chest");
    EXPECT_FALSE(canonical_block_entity_name("minecraft:"));
    EXPECT_EQ(canonical_block_entity_name("Trap"), "dispenser");
    EXPECT_FALSE(canonical_block_entity_name("trap"));
    EXPECT_EQ(block_entity_name_to_1_8_action("skull"), 4);
    // Unlike the lookup above, this one takes only the short name and knows no action for signs.
    EXPECT_FALSE(block_entity_name_to_1_8_action("minecraft:skull"));
    EXPECT_FALSE(block_entity_name_to_1_8_action("sign"));

    // Gives the entries of a converted trapped chest, or nothing if the conversion gives none. The
    // input has no NBT, so the id in entry 0 was added by the conversion.
    auto ids = [](std::int32_t protocol) {
        auto bytes = convert_block_entity_nbt_for_version("trapped_chest", 1, 2, 3, {}, protocol);
        return bytes ? chunk::parse_named_nbt_entries(*bytes) : std::nullopt;
    };
    EXPECT_EQ(ids(314)->at(0).value, NbtValue("Chest"));
    EXPECT_EQ(ids(340)->at(0).value, NbtValue("minecraft:chest"));
    EXPECT_EQ(ids(393)->at(0).value, NbtValue("minecraft:trapped_chest"));
    EXPECT_FALSE(convert_block_entity_nbt_for_version("trapped_chest", 1, 2, 3, {}, 757));

    const Bytes bed_in = encode_named_compound("", {{"color", std::int8_t{3}}});
    const auto bed = chunk::parse_named_nbt_entries(
        *convert_block_entity_nbt_for_version("bed", 1, 2, 3, bed_in, 340));
    ASSERT_TRUE(bed);
    // The colour goes in as a byte and must come out as a 32-bit int, which NbtValue keeps apart.
    EXPECT_EQ(bed->back(), (NbtEntry{"color", std::int32_t{3}}));
    EXPECT_FALSE(convert_block_entity_nbt_for_version("bed", 1, 2, 3, bed_in, 757));

    // Entries keep their places; missing ones are appended up to 756.
    const Bytes chest_in =
        encode_named_compound("", {{"Items", NbtList{}}, {"x", std::int32_t{0}}, {"id", "Chest"}});
    const auto chest = chunk::parse_named_nbt_entries(
        *convert_block_entity_nbt_for_version("chest", 5, 64, 7, chest_in, 340));
    ASSERT_TRUE(chest);
    // Items, x and id stay in places 0 to 2, with x corrected from 0 to 5. The missing y and z are
    // appended, which makes five entries.
    ASSERT_EQ(chest->size(), 5u);
    EXPECT_EQ((*chest)[1], (NbtEntry{"x", std::int32_t{5}}));
    EXPECT_EQ((*chest)[2], (NbtEntry{"id", "minecraft:chest"}));
    EXPECT_EQ((*chest)[4], (NbtEntry{"z", std::int32_t{7}}));
    const auto modern = convert_block_entity_nbt_for_version("chest", 5, 64, 7, chest_in, 764);
    ASSERT_TRUE(modern);
    // From 764 the root compound has no name, so the first entry's tag follows at once. That entry
    // is the Items list, so neither an id nor a position was put before it.
    EXPECT_EQ((*modern)[0], 0x0A);
    EXPECT_EQ((*modern)[1], kTagList);
}

TEST(ChunkBlockEntities, SignsAndBanners) {
    const Bytes sign_in =
        encode_named_compound("", {{"Text1", "{\"text\":\"Orvane\"}"}, {"Text2", "DizEraz"}});
    const auto p762 = chunk::parse_named_nbt_entries(
        *convert_block_entity_nbt_for_version("sign", 0, 0, 0, sign_in, 762));
    ASSERT_TRUE(p762);
    EXPECT_EQ((*p762)[0].name, "Text1");
    const auto p763 = chunk::parse_named_nbt_entries(
        *convert_block_entity_nbt_for_version("sign", 0, 0, 0, sign_in, 763));
    ASSERT_TRUE(p763);
    // The four line entries of older clients become one compound at the end, and the loop below
    // makes sure that the old entry is not left beside it.
    EXPECT_EQ(p763->back().name, "front_text");
    for (const auto& e : *p763) EXPECT_NE(e.name, "Text1");

    const Bytes banner_in = encode_named_compound(
        "", {{"Base", std::int8_t{0}},
             {"Patterns", NbtList{NbtEntries{{"Pattern", "bl"}, {"Color", std::int32_t{1}}},
                                  NbtEntries{{"Color", std::int32_t{2}}}}}});
    const auto b393 = chunk::parse_named_nbt_entries(
        *convert_block_entity_nbt_for_version("banner", 0, 0, 0, banner_in, 393));
    ASSERT_TRUE(b393);
    // Banner colours count the other way round from 393: 0 becomes 15 - 0 = 15. The second pattern
    // has no Pattern entry but is still passed on here.
    EXPECT_EQ((*b393)[0], (NbtEntry{"Base", std::int32_t{15}}));
    EXPECT_EQ((*b393)[1].value.get_if<NbtList>()->size(), 2u);
    const auto b766 = convert_block_entity_nbt_for_version("banner", 0, 0, 0, banner_in, 766);
    ASSERT_TRUE(b766);
    // Skips the compound's tag byte. There is no root name at 766, so the entries start right
    // behind it.
    PacketReader r(ByteView(*b766).subspan(1));
    auto entries = read_compound_entries(r, 0);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0].name, "patterns");
    const auto& list = *(*entries)[0].value.get_if<NbtList>();
    // The pattern without a name cannot be given as a key and is left out, where 393 kept it. The
    // other one has its short code and its colour number turned into names.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(*list[0].get_if<NbtEntries>(),
              (NbtEntries{{"pattern", "minecraft:square_bottom_left"}, {"color", "red"}}));
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
