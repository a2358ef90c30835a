// Per-viewer sidebars, tab-list teams and the tab-list header and footer.
// Each player's record remembers what its client was last sent, so a redraw
// sends only the differences; packets are queued under the state's mutex so
// the client always sees them in the order the state changed.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Creating, displaying, scoring and removing the sidebar all refer to this one name; they must
// agree, or the client would not match the packets to each other.
constexpr std::string_view kObjective = "orvane_sb";
constexpr std::string_view kScoreType = "integer";
// Clients up to this protocol get the 1.8 text lengths.
constexpr std::int32_t kLegacyLengthProtocol = types::versions::v1_12_2;
// These limits take effect only through fit, so newer clients receive the text whole.
constexpr std::size_t kTitleUnits = 32, kLineUnits = 40, kTeamUnits = 16, kTeamDisplayUnits = 32,
                      kAffixUnits = 16;

// The comparison includes the limit protocol itself, so that version is still clamped.
std::string fit(const ConnectedPlayer& p, std::string_view text, std::size_t units) {
    return p.protocol() <= kLegacyLengthProtocol ? clamp_legacy_scoreboard_str(text, units)
                                                 : std::string(text);
}

// Serves creation and title changes. Removal carries neither title nor type, so
// clear_sidebar_scoreboard builds its own packet.
cb::ScoreboardObjective objective(cb::ScoreboardObjectiveMode mode, const std::string& title) {
    return {std::string(kObjective), mode, title, std::string(kScoreType)};
}

cb::UpdateScore score_set(const std::string& line, std::int32_t score) {
    return {line, cb::UpdateScoreAction::Set, std::string(kObjective), score};
}

// A removal names the line and the objective but has no score to give.
cb::UpdateScore score_remove(const std::string& line) {
    return {line, cb::UpdateScoreAction::Remove, std::string(kObjective), std::nullopt};
}

// The colour becomes a signed byte on the wire, so 255 is sent as -1.
cb::team::UpdateInfo info_of(const TrackedTeamMeta& m) {
    return {m.display_name,
            m.prefix,
            m.suffix,
            m.friendly_flags,
            m.name_tag_visibility,
            static_cast<std::int8_t>(m.color)};
}

}  // namespace

namespace api {

// Text is fitted before it is compared or stored, so the record holds what this client was sent.
// Comparing the raw text would see a change on each redraw of a line that gets clamped.
void set_sidebar_scoreboard(ConnectedPlayer& player, std::string_view title_in,
                            std::span<const std::string> lines_in) {
    const std::string title = fit(player, title_in, kTitleUnits);
    std::vector<std::string> lines;
    lines.reserve(lines_in.size());
    for (const auto& l : lines_in) lines.push_back(fit(player, l, kLineUnits));

    auto state = player.sidebar.lock();
    if (state->shown) {
        // Nothing changed, so no packet is sent; a caller may redraw as often as it likes.
        if (state->title == title && state->lines == lines) return;
        if (state->title != title) {
            player.send(objective(cb::ScoreboardObjectiveMode::UpdateDisplay, title));
            state->title = title;
        }
    } else {
        // The objective has to exist on the client before it can be given a display slot. The
        // stored lines are empty while the sidebar is hidden, so all new lines are sent below.
        player.send(objective(cb::ScoreboardObjectiveMode::Create, title));
        player.send(cb::DisplayScoreboard{1, std::string(kObjective)});
        state->shown = true;
        state->title = title;
    }
    const auto& old = state->lines;
    // The keys are views into state->lines, and those of fresh into lines. That is why the stored
    // lines are replaced only at the very end, after the last use of both.
    std::unordered_map<std::string_view, std::int32_t> old_scores;
    old_scores.reserve(old.size());
    // The client sorts by score, highest on top, so three lines get 3, 2 and 1. A repeated line
    // keeps its lowest score: A, B, A gives A 1 and B 2.
    for (std::size_t i = 0; i < old.size(); ++i)
        old_scores.insert_or_assign(old[i], static_cast<std::int32_t>(old.size() - i));
    std::unordered_set<std::string_view> fresh(lines.begin(), lines.end());
    for (const auto& line : old) {
        if (!fresh.contains(line)) player.send(score_remove(line));
    }
    // Scores count from the bottom, so changing the number of lines shifts those above. Going from
    // A, B, C to A, C removes B and sends A with 2 instead of 3, while C keeps 1 and costs no
    // packet.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto score = static_cast<std::int32_t>(lines.size() - i);
        auto it = old_scores.find(lines[i]);
        if (it != old_scores.end() && it->second == score) continue;
        player.send(score_set(lines[i], score));
    }
    state->lines = std::move(lines);
}

// Removing the objective takes its scores with it on the client, so no line is removed singly. The
// record is emptied to match, which makes the next set call create everything afresh.
void clear_sidebar_scoreboard(ConnectedPlayer& player) {
    auto state = player.sidebar.lock();
    if (!state->shown) return;
    player.send(cb::ScoreboardObjective{
        std::string(kObjective), cb::ScoreboardObjectiveMode::Remove, std::nullopt, std::nullopt});
    state->shown = false;
    state->title.clear();
    state->lines.clear();
}

// Puts one name into a team as this viewer sees it, creating or updating the team as needed.
// Repeating a call with the same values sends nothing.
void set_tablist_team(ConnectedPlayer& viewer, std::string_view team_in, std::string_view member,
                      std::string_view prefix, std::string_view suffix, std::uint8_t color,
                      bool see_invisible_teammates) {
    const std::string team = fit(viewer, team_in, kTeamUnits);
    TrackedTeamMeta meta;
    // The display name has a wider limit than the team's key. For an old client, a 20-unit name is
    // cut to 16 as the key but shown whole.
    meta.display_name = fit(viewer, team_in, kTeamDisplayUnits);
    meta.prefix = fit(viewer, prefix, kAffixUnits);
    meta.suffix = fit(viewer, suffix, kAffixUnits);
    meta.name_tag_visibility = "always";
    // The flag adds bit 2 to the 1 that is set either way.
    meta.friendly_flags = see_invisible_teammates ? 3 : 1;
    meta.color = color;
    const std::string name(member);

    auto teams = viewer.tracked_teams.lock();
    // A name belongs to one team; leaving the old one needs no packet.
    for (auto& [other, state] : *teams) {
        if (other != team) state.members.erase(name);
    }
    auto it = teams->find(team);
    // The create packet already carries the first member, so this path returns without a separate
    // add packet.
    if (it == teams->end()) {
        TrackedTeamState state{meta, {name}};
        teams->emplace(team, std::move(state));
        const auto info = info_of(meta);
        viewer.send(cb::Teams{team, cb::team::Create{info.display_name,
                                                     info.prefix,
                                                     info.suffix,
                                                     info.friendly_fire,
                                                     info.name_tag_visibility,
                                                     info.color,
                                                     {name}}});
        return;
    }
    // An existing team gets only what differs: new details if any field changed, then the name if
    // the insert shows it was not yet a member.
    if (it->second.meta != meta) {
        it->second.meta = meta;
        viewer.send(cb::Teams{team, info_of(meta)});
    }
    if (it->second.members.insert(name).second)
        viewer.send(cb::Teams{team, cb::team::AddPlayers{{name}}});
}

// The name must be fitted as in set_tablist_team, because the shortened form is the key. An
// unknown team or member sends nothing. A team stays tracked after its last member leaves, so a
// later set call adds to it instead of creating it again.
void remove_tablist_team_entry(ConnectedPlayer& viewer, std::string_view team_in,
                               std::string_view member) {
    const std::string team = fit(viewer, team_in, kTeamUnits);
    const std::string name(member);
    auto teams = viewer.tracked_teams.lock();
    auto it = teams->find(team);
    if (it == teams->end() || it->second.members.erase(name) == 0) return;
    viewer.send(cb::Teams{team, cb::team::RemovePlayers{{name}}});
}

}  // namespace api

// An offline player is ignored without an error, as in the other calls below.
void ServerApi::set_sidebar_scoreboard(const Uuid& player, std::string_view title,
                                       std::span<const std::string> lines) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr)
        api::set_sidebar_scoreboard(*p, title, lines);
}

void ServerApi::clear_sidebar_scoreboard(const Uuid& player) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) api::clear_sidebar_scoreboard(*p);
}

// The short form, which leaves invisible teammates hidden.
void ServerApi::set_tablist_team(const Uuid& viewer, std::string_view team, std::string_view member,
                                 std::string_view prefix, std::string_view suffix,
                                 std::uint8_t color) {
    set_tablist_team_ex(viewer, team, member, prefix, suffix, color, false);
}

void ServerApi::set_tablist_team_ex(const Uuid& viewer, std::string_view team,
                                    std::string_view member, std::string_view prefix,
                                    std::string_view suffix, std::uint8_t color,
                                    bool see_invisible_teammates) {
    auto s = lock();
    if (auto p = s ? online_player(*s, viewer) : nullptr)
        api::set_tablist_team(*p, team, member, prefix, suffix, color, see_invisible_teammates);
}

void ServerApi::remove_tablist_team_entry(const Uuid& viewer, std::string_view team,
                                          std::string_view member) {
    auto s = lock();
    if (auto p = s ? online_player(*s, viewer) : nullptr)
        api::remove_tablist_team_entry(*p, team, member);
}

// Nothing is remembered here, so the packet goes out on every call, even with unchanged text.
void ServerApi::set_tablist_header_footer(const Uuid& player, const types::ChatComponent& header,
                                          const types::ChatComponent& footer) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr)
        p->send(cb::PlayerListHeaderFooter{header, footer});
}

}  // namespace orvane::server
