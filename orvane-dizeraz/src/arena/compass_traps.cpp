// Compasses that point at the nearest visible enemy (with the tracked name
// once the beds are gone), and intruders noticed at an armed enemy base.
#include <algorithm>
#include <cmath>

#include "support.hpp"
#include "texts.hpp"
#include "tick_steps.hpp"

namespace orvane::dizeraz::arena_detail {

namespace {

// Returns the squared distance, so callers compare it with squared limits and take a root only
// when they need blocks.
double dist2(const Location& a, const Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

Location bed_centre(const TeamRuntime& t) {
    return {t.bed_foot.x + 0.5, t.bed_foot.y + 0.5, t.bed_foot.z + 0.5, 0.0F, 0.0F, true};
}

}  // namespace

// Runs on every tenth tick. Each sampled player's compass gets the nearest visible player of
// another team, while the action bar line waits until no rival team still in the match has a bed.
void tick_compass_trackers(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.tick % 10 != 0) return;
    const auto sample = sample_players(a, server);
    for (const Sampled& h : sample) {
        const Sampled* target = nullptr;
        double best = 0.0;
        for (const Sampled& c : sample) {
            // Two players without a team compare as equal here, so they do not track each other.
            if (&c == &h || c.hidden || c.team == h.team) continue;
            const double d = dist2(c.at, h.at);
            if (target == nullptr || d < best) {
                target = &c;
                best = d;
            }
        }
        if (target == nullptr) continue;
        // Set before the bed checks below, so the needle works while beds still stand and only the
        // text is held back.
        server.set_compass_target(h.uuid, block_at(target->at));
        bool enemy_bed = false;
        // A holder without a team treats each team still in the match as an enemy.
        for (const auto& [c, t] : a.teams)
            if (!t.eliminated && (!h.team || c != *h.team) && t.bed_alive) enemy_bed = true;
        if (enemy_bed) {
            if (!target->team) continue;
            // The loop above passes over eliminated teams, so the target's own bed has to be
            // looked up separately before the name is shown.
            const auto tt = a.teams.find(*target->team);
            if (tt == a.teams.end() || tt->second.bed_alive) continue;
        }
        const auto& name = a.players.at(target->uuid).name;
        // The stored value is squared: 150 gives a root of about 12.25 and is shown as 12.
        const long distance = std::max(0L, std::lround(std::sqrt(best)));
        const std::string_view colour = dizeraz_api::chat_code_or_white(target->team);
        const std::string text = texts::text("arena.compass_traps.tracking")
                                     .format(server.language(), colour, name, distance);
        (void)server.send_action_bar(h.uuid, legacy(text));
    }
}

// Appends one trigger for each armed base with an intruder near its bed. Neither the trap queue
// nor the cooldown is consumed here; the trigger only carries a copy of the front trap.
void detect_traps(ArenaRuntime& a, plugin::ServerHandle& server,
                  std::vector<upgrades::PendingTrapTrigger>& out) {
    std::vector<std::pair<TeamColor, Location>> armed;
    for (auto& [c, t] : a.teams) {
        // A cooldown of 2 drops to 1 and skips the team, while 1 drops to 0 and lets it arm on
        // this same tick.
        if (t.trap_cooldown_ticks > 0 && --t.trap_cooldown_ticks > 0) continue;
        if (!t.eliminated && !t.upgrades.trap_queue.empty()) armed.emplace_back(c, bed_centre(t));
    }
    // Tested after the loop above so that cooldowns fall on each tick, although players are
    // scanned only on every fourth.
    if (armed.empty() || a.tick % 4 != 0) return;
    std::vector<TeamColor> triggered;
    for (const auto& [u, p] : a.players) {
        if (!p.alive || p.eliminated || p.trap_immunity_ticks != 0) continue;
        const auto snap = server.get_player(u);
        if (!snap || snap->world != a.config.world_name) continue;
        for (const auto& [colour, centre] : armed) {
            // A team triggers at most once per scan, for the first intruder found, even when
            // several stand at the base.
            if (p.team == colour || std::ranges::find(triggered, colour) != triggered.end())
                continue;
            // The limit is squared, so this is a radius of 8 blocks around the bed's foot, height
            // included.
            if (dist2(snap->location, centre) > 64.0) continue;
            std::vector<Uuid> defenders = a.members_in_game(colour);
            if (defenders.empty()) continue;
            upgrades::PendingTrapTrigger trig;
            trig.arena_id = a.config.id;
            trig.intruder_name = p.name;
            trig.defenders = std::move(defenders);
            trig.trap = a.teams.at(colour).upgrades.trap_queue.front();
            trig.base_location = centre;
            trig.intruder = u;
            trig.team = colour;
            trig.intruder_team = p.team;
            out.push_back(std::move(trig));
            triggered.push_back(colour);
        }
    }
}

}  // namespace orvane::dizeraz::arena_detail
