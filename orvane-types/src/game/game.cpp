// Text forms and lenient readers of the game enumerations, and the debug texts.
#include "orvane/types/game.hpp"

#include <array>

#include <fmt/format.h>

#include "lenient_word.hpp"

namespace orvane::types {
namespace {

// Turns game modes and difficulties into names and back by way of constant tables. Each
// enumeration has a name array, in which the position is the numeric value, and a word array, in
// which several spellings share one value. Output and exact reading use the names; lenient reading
// folds the input first and then searches the words. Both readers pass the number they find to
// from_u8, so the two tables must agree on the numbering.
struct Word {
    std::string_view text;
    std::uint8_t value;
};

// The order is the numbering, and the length of four matches the mask in as_str().
constexpr std::array<std::string_view, 4> kGameModeNames = {"survival", "creative", "adventure",
                                                            "spectator"};
constexpr std::array<Word, 12> kGameModeWords = {{
    {"survival", 0},
    {"0", 0},
    {"s", 0},
    {"creative", 1},
    {"1", 1},
    {"c", 1},
    {"adventure", 2},
    {"2", 2},
    {"a", 2},
    {"spectator", 3},
    {"3", 3},
    {"sp", 3},
}};

constexpr std::array<std::string_view, 4> kDifficultyNames = {"peaceful", "easy", "normal", "hard"};
constexpr std::array<Word, 12> kDifficultyWords = {{
    {"peaceful", 0},
    {"0", 0},
    {"p", 0},
    {"easy", 1},
    {"1", 1},
    {"e", 1},
    {"normal", 2},
    {"2", 2},
    {"n", 2},
    {"hard", 3},
    {"3", 3},
    {"h", 3},
}};

// Matches case and blanks exactly, and gives the position as the value.
template <std::size_t N>
std::optional<std::uint8_t> exact_index(const std::array<std::string_view, N>& names,
                                        std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint8_t> lenient_value(const std::array<Word, N>& words, std::string_view text) {
    const std::string folded = detail::fold_lenient_word(text);
    if (folded.empty()) return std::nullopt;
    // Only the input is folded, so the table words must already stand in folded form to be found.
    for (const Word& w : words) {
        if (w.text == folded) return w.value;
    }
    return std::nullopt;
}

}  // namespace

std::string BlockState::to_debug_string() const {
    return fmt::format("BlockState({})", value);
}

std::string EntityId::to_string() const {
    return fmt::format("{}", value);
}

std::string_view GameMode::as_str() const {
    // The mask keeps the index within the four names whatever value_ holds: 5 would read as 1,
    // "creative".
    return kGameModeNames[value_ & 3];
}

std::optional<GameMode> GameMode::from_name(std::string_view text) {
    if (auto i = exact_index(kGameModeNames, text)) return from_u8(*i);
    return std::nullopt;
}

std::span<const std::string_view> GameMode::names() {
    // The span refers to a constant with static lifetime, so callers may keep it.
    return kGameModeNames;
}

std::optional<GameMode> GameMode::from_str_name(std::string_view text) {
    if (auto v = lenient_value(kGameModeWords, text)) return from_u8(*v);
    return std::nullopt;
}

std::string_view Difficulty::as_str() const {
    return kDifficultyNames[value_ & 3];
}

std::optional<Difficulty> Difficulty::from_name(std::string_view text) {
    if (auto i = exact_index(kDifficultyNames, text)) return from_u8(*i);
    return std::nullopt;
}

std::span<const std::string_view> Difficulty::names() {
    return kDifficultyNames;
}

std::optional<Difficulty> Difficulty::from_str_name(std::string_view text) {
    if (auto v = lenient_value(kDifficultyWords, text)) return from_u8(*v);
    return std::nullopt;
}

}  // namespace orvane::types
