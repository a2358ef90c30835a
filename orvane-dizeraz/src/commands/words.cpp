// Argument words, pages, list lines, the statistics line and completion of
// the `dz` command.
#include "commands/words.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "texts.hpp"

namespace orvane::dizeraz::commands {

namespace {

using dizeraz_api::ArenaState;
using dizeraz_api::DizerazMode;

// The result does not depend on the locale, and a byte outside A to Z is returned unchanged.
char lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the candidate is folded here, so the prefix must already be lower case: "Sky1" matches "sk"
// but would not match "Sk". An empty prefix matches every candidate.
bool starts_with_folded(std::string_view candidate, std::string_view prefix) {
    // This check keeps candidate[i] in range in the loop below.
    if (candidate.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower_char(candidate[i]) != prefix[i]) return false;
    return true;
}

constexpr std::string_view mode_words[] = {"solo", "doubles", "trios", "quads", "4v4", "rush"};

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_char(c);
    return out;
}

// The caller gets none for an empty text and for a lone "+". Zero is accepted here and becomes
// page 1 in render_list.
std::optional<std::uint64_t> parse_page(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test comes before the multiplication, since unsigned arithmetic would wrap silently.
        // With value 1844674407370955161, a digit 5 gives exactly the 64-bit maximum and passes,
        // while a digit 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

ListRequest parse_list_request(std::span<const std::string> args) {
    ListRequest request;
    if (args.size() < 2) return request;
    // A number directly after "list" means a page without a filter, and later words are ignored.
    // The mode word "4v4" still reaches the filter, because parse_page refuses it at the "v".
    if (auto page = parse_page(args[1])) {
        request.page = *page;
        return request;
    }
    request.filter = DizerazMode::from_str_name(args[1]);
    // A third word that is no page number falls back to page 1 rather than failing the request.
    if (args.size() >= 3) request.page = parse_page(args[2]).value_or(1);
    return request;
}

std::string_view state_label(ArenaState state, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    switch (state) {
        case ArenaState::Disabled:
            return texts::text("commands.words.disabled").in(language);
        case ArenaState::Waiting:
            return texts::text("commands.words.waiting").in(language);
        case ArenaState::Starting:
            return texts::text("commands.words.starting").in(language);
        case ArenaState::Playing:
            return texts::text("commands.words.in_game").in(language);
        case ArenaState::Ending:
            return texts::text("commands.words.ending").in(language);
        case ArenaState::Restarting:
            return texts::text("commands.words.resetting").in(language);
    }
    // Reached only by a value that is none of the enumerators handled above.
    return "";
}

ListView render_list(std::span<const dizeraz_api::ArenaSnapshot> arenas, const ListRequest& request,
                     bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    // Pointers into the caller's span avoid copying snapshots; they are used only during this
    // call.
    std::vector<const dizeraz_api::ArenaSnapshot*> kept;
    std::size_t players = 0;
    for (const auto& a : arenas) {
        if (request.filter && !(a.mode == *request.filter)) continue;
        kept.push_back(&a);
        players += a.player_count;
    }
    ListView view;
    // Without this return, pages would be 0 and page - 1 below would wrap around.
    if (kept.empty()) return view;
    const std::size_t n = kept.size();
    // Rounds up: 25 arenas give (25 + 11) / 12 = 3 pages.
    const std::uint64_t pages = (n + arenas_per_page - 1) / arenas_per_page;
    // Page 0 becomes 1 and a page past the end becomes the last one, so asking for page 9 of 3
    // shows page 3. That page covers indexes 24 up to 25, which is one arena.
    const std::uint64_t page = request.page == 0 ? 1 : std::min(request.page, pages);
    // The arena and player totals cover everything the filter kept, not just the page shown.
    view.lines.push_back(texts::text("commands.words.dizeraz_arenas_total_playing")
                             .format(language, n, players, page, pages));
    const std::size_t begin = static_cast<std::size_t>(page - 1) * arenas_per_page;
    const std::size_t end = std::min(begin + arenas_per_page, n);
    for (std::size_t i = begin; i < end; ++i) {
        const auto& a = *kept[i];
        view.lines.push_back(
            fmt::format("§b• {} §7({}) [{}] - {} §7[{}/{}]", a.id,
                        a.localized_display_name(english), a.mode.localized_display_name(english),
                        state_label(a.state, english), a.player_count, a.max_players));
    }
    if (pages > 1) {
        view.lines.emplace_back(texts::text("commands.words.tip_use_dz_list").in(language));
    }
    return view;
}

std::string stats_line(const dizeraz_api::DizerazPlayerStats& s, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    // Counting no final deaths as one avoids dividing by zero: 7 final kills give 7.0 with 0
    // deaths and also with 1, and 3.5 with 2.
    const double deaths = s.final_deaths == 0 ? 1.0 : static_cast<double>(s.final_deaths);
    const double ratio = static_cast<double>(s.final_kills) / deaths;
    return texts::text("commands.words.wins_kills_final_kills")
        .format(language, s.level, s.localized_prestige(english), s.username, s.wins, s.kills,
                s.final_kills, s.beds_broken, ratio, s.coins);
}

// The comparison is exact, so the word must have gone through ascii_lower first.
bool is_sub_command(std::string_view lowered) {
    return std::ranges::find(sub_command_words, lowered) != std::end(sub_command_words);
}

// These words must stay the same as those for which complete() adds arena ids; a word added in one
// place needs the other too.
bool completion_needs_arenas(std::span<const std::string> args) {
    if (args.size() < 2) return false;
    const std::string sub = ascii_lower(args[0]);
    return sub == "join" || sub == "spectate" || sub == "forcestart" || sub == "forcestop";
}

std::vector<std::string> complete(std::span<const std::string> args,
                                  std::span<const std::string> arena_ids) {
    // Views into the static word arrays and the caller's arena ids. Only the matches are copied
    // into strings at the end, so the result does not depend on arena_ids staying alive.
    std::vector<std::string_view> candidates;
    std::string prefix;
    if (args.size() <= 1) {
        // No argument at all leaves the prefix empty, which offers every sub-command.
        if (!args.empty()) prefix = ascii_lower(args[0]);
        candidates.assign(std::begin(sub_command_words), std::end(sub_command_words));
    } else {
        const std::string sub = ascii_lower(args[0]);
        prefix = ascii_lower(args[1]);
        auto add_arenas = [&] {
            for (const auto& id : arena_ids) candidates.push_back(id);
        };
        if (sub == "join") {
            add_arenas();
            candidates.insert(candidates.end(), std::begin(mode_words), std::end(mode_words));
        } else if (sub == "list") {
            candidates.assign(std::begin(mode_words), std::end(mode_words));
            candidates.push_back("1");
            candidates.push_back("2");
        } else if (sub == "admin") {
            candidates = {"reload", "enable", "disable", "setlobby"};
        } else if (sub == "spectate" || sub == "forcestart" || sub == "forcestop") {
            add_arenas();
        }
    }
    std::vector<std::string> out;
    // Matches keep the candidates' order and spelling: "join" with "S" offers ids starting with
    // "s" or "S" first, then "solo".
    for (std::string_view c : candidates)
        if (starts_with_folded(c, prefix)) out.emplace_back(c);
    return out;
}

}  // namespace orvane::dizeraz::commands
