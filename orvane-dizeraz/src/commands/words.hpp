// The parts of the `dz` command that need no manager: argument words, page
// numbers, the arena list's pages and lines, the statistics line and the
// completion candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/dizeraz_api/stats.hpp"

namespace orvane::dizeraz::commands {

// Only ASCII letters change; other bytes, UTF-8 included, stay as typed.
std::string ascii_lower(std::string_view text);

// An optional "+" and then only digits, within 64 bits; anything else is none.
std::optional<std::uint64_t> parse_page(std::string_view text);

// What "/dz list ..." asks for; `args` includes the word "list".
struct ListRequest {
    std::optional<dizeraz_api::DizerazMode> filter;
    std::uint64_t page = 1;
};
ListRequest parse_list_request(std::span<const std::string> args);

inline constexpr std::size_t arenas_per_page = 12;

// The list as it is sent, one legacy text a line; empty when the filter keeps
// no arena.
struct ListView {
    std::vector<std::string> lines;
};
ListView render_list(std::span<const dizeraz_api::ArenaSnapshot> arenas, const ListRequest& request,
                     bool english);

std::string_view state_label(dizeraz_api::ArenaState state, bool english);

// The one line "/dz stats" answers with.
std::string stats_line(const dizeraz_api::DizerazPlayerStats& stats, bool english);

// The sub-command words, in completion order.
inline constexpr std::string_view sub_command_words[] = {
    "join",     "leave", "rejoin", "spectate",   "stats",     "quickbuy", "shop",
    "upgrades", "shout", "list",   "forcestart", "forcestop", "admin"};

bool is_sub_command(std::string_view lowered);

// Completion of "/dz <args>"; `arena_ids` in the order the arena list gives them.
std::vector<std::string> complete(std::span<const std::string> args,
                                  std::span<const std::string> arena_ids);

// True when the completion of `args` would offer arena ids.
bool completion_needs_arenas(std::span<const std::string> args);

}  // namespace orvane::dizeraz::commands
