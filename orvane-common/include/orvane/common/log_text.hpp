// Outside text in log lines: a command line, its arguments, or an error that
// repeats them can be of any length, and a log line takes only so much.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::common::log {

inline constexpr std::size_t logged_text_limit = 256;

// At most `limit` bytes of `text`, cut at a character's start, and then how
// many bytes were left out.
std::string cut_for_log(std::string_view text, std::size_t limit = logged_text_limit);

}  // namespace orvane::common::log
