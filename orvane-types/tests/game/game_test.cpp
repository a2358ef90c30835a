// Game values: lenient readers, text forms, block states, entity ids, abilities.
#include <optional>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvane/types/game.hpp"

namespace orvane::types {
namespace {

// The lenient reader trims the text, folds ASCII capitals and then compares it as a whole with
// names, short forms and the digits 0 to 3. A lone "s" means survival, so spectator needs at least
// "sp"; "spec" matches nothing because prefixes do not count.
TEST(GameModeFromStrName, LenientTable) {
    struct Case {
        std::string_view text;
        std::optional<GameMode> want;
    };
    const Case cases[] = {
        {"survival", GameMode::Survival},
        {" Creative\t", GameMode::Creative},
        {"SP", GameMode::Spectator},
        {"Spectator", GameMode::Spectator},
        {"s", GameMode::Survival},
        {"S", GameMode::Survival},
        {"c", GameMode::Creative},
        {"a", GameMode::Adventure},
        {"ADVENTURE", GameMode::Adventure},
        {"0", GameMode::Survival},
        {"3", GameMode::Spectator},
        {"\u3000creative\u00a0", GameMode::Creative},  // Unicode white space trimmed
        {"\u2003sp\n", GameMode::Spectator},
        {"spec", std::nullopt},
        {"4", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"cre ative", std::nullopt},
        {"\xc3\x87reative", std::nullopt},   // non-ASCII capitals are not folded
        {"creative\xe3\x80", std::nullopt},  // a cut-off sequence is not white space
    };
    for (const Case& c : cases) {
        const auto got = GameMode::from_str_name(c.text);
        // Stops the test on a mismatch, because the comparison below dereferences both optionals.
        // When both are empty there is nothing left to compare.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_EQ(got->to_u8(), c.want->to_u8()) << "'" << c.text << "'";
        }
    }
}

TEST(DifficultyFromStrName, LenientTable) {
    struct Case {
        std::string_view text;
        std::optional<Difficulty> want;
    };
    // "hardcore" and "normal mode" begin with valid names but are refused, since the whole trimmed
    // text must match.
    const Case cases[] = {
        {"N", Difficulty::Normal},
        {"0", Difficulty::Peaceful},
        {"PEACEFUL", Difficulty::Peaceful},
        {" easy ", Difficulty::Easy},
        {"h", Difficulty::Hard},
        {"3", Difficulty::Hard},
        {"normal mode", std::nullopt},
        {"", std::nullopt},
        {"4", std::nullopt},
        {"hardcore", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = Difficulty::from_str_name(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_EQ(got->to_u8(), c.want->to_u8()) << "'" << c.text << "'";
        }
    }
}

TEST(EnumerationTextForms, ExactNamesRoundTrip) {
    const std::string_view modes[] = {"survival", "creative", "adventure", "spectator"};
    const std::string_view levels[] = {"peaceful", "easy", "normal", "hard"};
    for (std::uint8_t n = 0; n < 4; ++n) {
        // Dereferencing without a check holds because from_u8 accepts 0 to 3; 4 is refused at the
        // end of this test.
        const GameMode m = *GameMode::from_u8(n);
        EXPECT_EQ(m.as_str(), modes[n]);
        EXPECT_EQ(fmt::format("{}", m), modes[n]);
        EXPECT_EQ(GameMode::from_name(modes[n]), m);
        const Difficulty d = *Difficulty::from_u8(n);
        EXPECT_EQ(d.as_str(), levels[n]);
        EXPECT_EQ(Difficulty::from_name(levels[n]), d);
        // names() is indexed by the protocol number, so reordering it would break this line even
        // if every name were still present.
        EXPECT_EQ(GameMode::names()[n], modes[n]);
        EXPECT_EQ(Difficulty::names()[n], levels[n]);
    }
    // The exact reader takes neither capitals, digits, short forms nor spaces.
    for (std::string_view bad : {"Creative", "1", "c", " creative", "CREATIVE"}) {
        EXPECT_FALSE(GameMode::from_name(bad).has_value()) << bad;
    }
    // The lenient reader takes this same "N" as normal; the exact one must not.
    EXPECT_FALSE(Difficulty::from_name("N").has_value());
    EXPECT_FALSE(GameMode::from_u8(4).has_value());
}

TEST(ProtocolNumbers, MatchTheWire) {
    EXPECT_EQ(GameMode(GameMode::Spectator).to_u8(), 3);
    EXPECT_EQ(Difficulty(Difficulty::Hard).to_u8(), 3);
    // Dimensions are signed and run from -1 to 1, unlike the other two enumerations, so both
    // neighbours of that range, -2 and 2, are tried below.
    EXPECT_EQ(to_i8(Dimension::Nether), -1);
    EXPECT_EQ(to_i8(Dimension::Overworld), 0);
    EXPECT_EQ(to_i8(Dimension::End), 1);
    EXPECT_EQ(dimension_from_i8(-1), Dimension::Nether);
    EXPECT_FALSE(dimension_from_i8(2).has_value());
    EXPECT_FALSE(dimension_from_i8(-2).has_value());
}

TEST(BlockStateValue, IdAndMetadata) {
    struct Case {
        std::uint16_t id;
        std::uint8_t meta;
        std::uint16_t raw;
    };
    // The raw value is the id shifted left by four bits plus the low four bits of the metadata: 35
    // * 16 + 14 = 574. In the last row metadata 31 is cut to 15, giving 32 + 15 = 47; left uncut
    // it would spill into the id and turn 2 into 3. The row with 4095 and 15 fills all sixteen
    // bits.
    const Case cases[] = {{35, 14, 574}, {0, 0, 0}, {1, 0, 16}, {4095, 15, 65535}, {2, 31, 47}};
    for (const Case& c : cases) {
        const BlockState s = BlockState::from_id_meta(c.id, c.meta);
        EXPECT_EQ(s.raw(), c.raw);
        EXPECT_EQ(s.id(), c.raw >> 4);
        EXPECT_EQ(s.metadata(), c.raw & 15);
    }
    EXPECT_EQ(BlockState::from_id_meta(35, 14).to_debug_string(), "BlockState(574)");
    EXPECT_EQ(fmt::format("{}", BlockState(574)), "BlockState(574)");
    // State 15 is id 0 with metadata 15, and still air: only the id decides. State 16 is the first
    // one with id 1.
    EXPECT_TRUE(BlockState(15).is_air());
    EXPECT_FALSE(BlockState(16).is_air());
    EXPECT_LT(BlockState(3), BlockState(4));
    EXPECT_EQ(AIR, BlockState(0));
}

// Plain values: filling a block array or a list of states is a plain copy.
static_assert(std::is_trivially_copyable_v<BlockState> && sizeof(BlockState) == 2);
static_assert(std::is_trivially_copyable_v<EntityId> && sizeof(EntityId) == 4);
static_assert(std::is_trivially_copyable_v<GameMode> && sizeof(GameMode) == 1);
// Only copyability is required here; the size is left open, unlike that of the three types above.
static_assert(std::is_trivially_copyable_v<PlayerAbilities>);

TEST(EntityIdText, PlainDecimal) {
    EXPECT_EQ(EntityId(42).to_string(), "42");
    EXPECT_EQ(EntityId(-7).to_string(), "-7");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so "-2147483648"
    // would be the negation of a wider type.
    EXPECT_EQ(EntityId(-2147483647 - 1).to_string(), "-2147483648");
    EXPECT_EQ(fmt::format("{}", EntityId(0)), "0");
    EXPECT_LT(EntityId(-1), EntityId(1));
}

TEST(PlayerAbilitiesForGameMode, FlagsAndSpeeds) {
    struct Case {
        GameMode mode;
        std::uint8_t flags;
    };
    // Creative sets bits 1, 4 and 8 (0x0D), spectator bits 1, 2 and 4 (0x07). Bit 2 is thus set
    // for spectator alone, and bit 8 for creative alone.
    const Case cases[] = {{GameMode::Survival, 0x00},
                          {GameMode::Creative, 0x0D},
                          {GameMode::Adventure, 0x00},
                          {GameMode::Spectator, 0x07}};
    for (const Case& c : cases) {
        const PlayerAbilities a = PlayerAbilities::for_game_mode(c.mode);
        EXPECT_EQ(a.flags(), c.flags) << c.mode.as_str();
        // The F suffix matters in this exact comparison: 0.05 as a double is not equal to the
        // nearest float.
        EXPECT_EQ(a.fly_speed, 0.05F);
        EXPECT_EQ(a.walk_speed, 0.1F);
        // Rebuilding from the byte and the two speeds must give an equal value, so flags() may not
        // lose any of the booleans.
        EXPECT_EQ(PlayerAbilities::from_flags(a.flags(), a.fly_speed, a.walk_speed), a);
    }
    // Reads the booleans themselves, so the result does not rest on how flags() packs them.
    const PlayerAbilities adv = PlayerAbilities::for_game_mode(GameMode::Adventure);
    EXPECT_FALSE(adv.invulnerable || adv.flying || adv.allow_flying || adv.creative_mode);
}

}  // namespace
}  // namespace orvane::types
