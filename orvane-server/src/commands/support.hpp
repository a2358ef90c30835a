// What the command bodies share: the reply language of a run, legacy-text
// replies, the number readers whose failure ends a command, and word helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "orvane/common/error.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::server::commands {

// The language of this run: the server's, asked afresh each time; the stored
// one when the context carries no server.
types::ServerLanguage run_language(const plugin::CommandContext& context,
                                   types::ServerLanguage fallback);

// Sends legacy section-sign text to whoever ran the command.
void reply(const plugin::CommandContext& context, std::string_view legacy);

// ASCII letters lower-cased, everything else kept.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
// The words from `first` on, joined with single spaces.
std::string join_words(std::span<const std::string> words, std::size_t first);

// Decimal readers as the commands take numbers: an optional sign (where the
// kind allows one) and digits only, nothing around them. A word that is not
// such a number ends the command with an error naming the word and the kind.
common::Result<std::int64_t> parse_i64(std::string_view word, types::ServerLanguage language);
common::Result<std::int32_t> parse_i32(std::string_view word, types::ServerLanguage language);
common::Result<std::int16_t> parse_i16(std::string_view word, types::ServerLanguage language);
common::Result<std::uint8_t> parse_u8(std::string_view word, types::ServerLanguage language);
// Decimal notation with sign, fraction and exponent, also the words for
// infinity and not-a-number.
common::Result<double> parse_f64(std::string_view word, types::ServerLanguage language);

// The same readers without an error, for words that only may be numbers.
std::optional<std::int64_t> read_signed(std::string_view word, std::int64_t min, std::int64_t max,
                                        bool allow_minus);

}  // namespace orvane::server::commands
