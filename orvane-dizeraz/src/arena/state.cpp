// The arena records' construction, their views and the player selections.
#include "orvane/dizeraz/arena/state.hpp"

#include <algorithm>

#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {
namespace {

// Takes its argument by value and sorts that copy. The member lists below end here, so their order
// follows the Uuid and not the order in which `players` happens to be walked.
std::vector<Uuid> sorted(std::vector<Uuid> uuids) {
    std::sort(uuids.begin(), uuids.end());
    return uuids;
}

}  // namespace

// The two bed states are passed in because the configuration holds only positions;
// ensure_world_ready reads them from the loaded map. Fields not set here keep their defaults.
TeamRuntime TeamRuntime::from_config(const dizeraz_api::TeamArenaConfig& config,
                                     std::uint16_t bed_foot_state, std::uint16_t bed_head_state) {
    TeamRuntime t;
    t.spawn = config.spawn.to_location();
    t.forge = config.forge.to_location();
    t.shop_npc = config.shop_npc.to_location();
    t.upgrade_npc = config.upgrade_npc.to_location();
    t.bed_foot = config.bed_foot.to_block_pos();
    t.bed_head = config.bed_head.to_block_pos();
    t.bed_foot_state = bed_foot_state;
    t.bed_head_state = bed_head_state;
    t.color = config.color;
    return t;
}

MatchPlayerState MatchPlayerState::joining(const Uuid& uuid, std::string name) {
    MatchPlayerState p;
    p.name = std::move(name);
    p.uuid = uuid;
    return p;
}

DiamondEmeraldGenRuntime DiamondEmeraldGenRuntime::from_config(
    const dizeraz_api::GeneratorPointConfig& point, GeneratorType kind) {
    DiamondEmeraldGenRuntime g;
    g.location = Location{point.x, point.y, point.z, 0.0F, 0.0F, true};
    g.kind = kind;
    // The three tiers start out equal, and the interval below is chosen from `tier`, so it has to
    // be set first. The countdown starts at one full interval of the starting tier.
    g.base_tier = point.starting_tier();
    g.tier = g.base_tier;
    g.shown_tier = g.base_tier;
    g.seconds_to_drop = kind == GeneratorType::Emerald ? dizeraz_api::emerald_interval_secs(g.tier)
                                                       : dizeraz_api::diamond_interval_secs(g.tier);
    return g;
}

// `state` reads the member `config`, since `cfg` has already been moved from. This relies on
// `config` being declared before `state` in the class.
ArenaRuntime::ArenaRuntime(ArenaConfig cfg)
    : config(std::move(cfg)), state(config.enabled ? ArenaState::Waiting : ArenaState::Disabled) {}

// Builds a self-contained copy for readers outside the arena. The schedule holds match times in
// seconds, indexed by phase.
dizeraz_api::ArenaSnapshot ArenaRuntime::snapshot(
    const std::array<std::uint64_t, 7>& phase_schedule) const {
    dizeraz_api::ArenaSnapshot s;
    s.countdown = countdown;
    s.id = config.id;
    s.display_name = config.display_name;
    s.mode = config.mode;
    // `teams` stays empty until the world has been made ready. Until then the configured teams are
    // listed with their colour alone, and their other fields keep the snapshot's defaults.
    if (!teams.empty()) {
        for (const auto& [color, t] : teams) {
            dizeraz_api::TeamSnapshot ts;
            ts.color = color;
            ts.bed_alive = t.bed_alive;
            ts.eliminated = t.eliminated;
            ts.heal_pool = t.upgrades.heal_pool;
            ts.dragon_buff = t.upgrades.dragon_buff;
            ts.sharpness = t.upgrades.sharpness;
            ts.reinforced_armor = t.upgrades.armor_level;
            ts.maniac_miner = t.upgrades.miner_level;
            ts.iron_forge = t.upgrades.forge_level;
            ts.traps = t.upgrades.trap_queue;
            ts.players = members_of(color);
            ts.alive_players = members_in_game(color);
            s.teams.push_back(std::move(ts));
        }
    } else {
        for (const auto& t : config.teams) {
            dizeraz_api::TeamSnapshot ts;
            ts.color = t.color;
            s.teams.push_back(std::move(ts));
        }
    }
    std::stable_sort(s.teams.begin(), s.teams.end(),
                     [](const auto& a, const auto& b) { return a.color < b.color; });
    // The index is capped at 6, the last of the seven entries, so a higher phase value reads the
    // last entry and not past the array.
    const std::uint64_t next =
        phase_schedule[std::min<std::size_t>(static_cast<std::size_t>(phase), 6)];
    // The values are unsigned, so the comparison prevents a wrap below zero. With `next` 360 and
    // 100 seconds played the result is 260; with 400 played it is 0.
    s.next_phase_in = next > match_seconds ? next - match_seconds : 0;
    s.player_count = players.size();
    s.max_players = static_cast<std::size_t>(config.max_players);
    s.spectator_count = spectators.size();
    s.state = state;
    s.phase = phase;
    return s;
}

std::optional<std::pair<ArenaNpcRole, Location>> ArenaRuntime::npc_info(EntityId entity) const {
    auto it = npcs.find(entity.raw());
    if (it == npcs.end()) return std::nullopt;
    return it->second;
}

std::optional<ArenaNpcRole> ArenaRuntime::npc_role(EntityId entity) const {
    auto info = npc_info(entity);
    if (!info) return std::nullopt;
    return info->first;
}

// Lists only beds still standing whose team is still in the match, ordered by team.
std::vector<dizeraz_api::TeamBed> ArenaRuntime::team_beds() const {
    std::vector<dizeraz_api::TeamBed> beds;
    for (const auto& [color, t] : teams)
        if (!t.eliminated && t.bed_alive) beds.push_back({color, t.bed_foot, t.bed_head});
    std::sort(beds.begin(), beds.end(),
              [](const auto& a, const auto& b) { return a.team < b.team; });
    return beds;
}

// The old state is read before it is overwritten because the event carries both. The event is only
// queued in `pending_effects` here, and it is queued even when `next` equals the current state.
void ArenaRuntime::set_state(ArenaState next) {
    const ArenaState previous = state;
    state = next;
    snapshot_dirty = true;
    pending_effects.emplace_back(
        FireArenaStateChange{dizeraz_api::DizerazArenaStateChangeEvent{config.id, previous, next}});
}

// A player without a team belongs to none. The next two predicates each narrow this one: first to
// those not eliminated, then to those also alive at the moment.
bool is_member(const MatchPlayerState& p, TeamColor team) {
    return p.team.has_value() && *p.team == team;
}
bool is_member_in_game(const MatchPlayerState& p, TeamColor team) {
    return is_member(p, team) && !p.eliminated;
}
bool is_member_in_play(const MatchPlayerState& p, TeamColor team) {
    return is_member_in_game(p, team) && p.alive;
}

std::vector<Uuid> ArenaRuntime::members_of(TeamColor team) const {
    std::vector<Uuid> out;
    for (const auto& [uuid, p] : players)
        if (is_member(p, team)) out.push_back(uuid);
    return sorted(std::move(out));
}

// Supplies the snapshot's `alive_players`, so a player who is dead but not eliminated still counts
// there.
std::vector<Uuid> ArenaRuntime::members_in_game(TeamColor team) const {
    std::vector<Uuid> out;
    for (const auto& [uuid, p] : players)
        if (is_member_in_game(p, team)) out.push_back(uuid);
    return sorted(std::move(out));
}

std::vector<Uuid> ArenaRuntime::members_in_play(TeamColor team) const {
    std::vector<Uuid> out;
    for (const auto& [uuid, p] : players)
        if (is_member_in_play(p, team)) out.push_back(uuid);
    return sorted(std::move(out));
}

// Players without a team are kept, with an empty team. The pairs sort by Uuid first.
std::vector<std::pair<Uuid, std::optional<TeamColor>>> ArenaRuntime::alive_players_with_teams()
    const {
    std::vector<std::pair<Uuid, std::optional<TeamColor>>> out;
    for (const auto& [uuid, p] : players)
        if (!p.eliminated && p.alive) out.emplace_back(uuid, p.team);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Uuid> ArenaRuntime::players_outside(const std::unordered_set<Uuid>& excluded) const {
    std::vector<Uuid> out;
    for (const auto& [uuid, p] : players)
        if (!excluded.contains(uuid)) out.push_back(uuid);
    return sorted(std::move(out));
}

// A team with no runtime record gives an empty list. Mates who are offline or in another world are
// skipped, since coordinates compare only within the arena world.
std::vector<Uuid> ArenaRuntime::team_mates_at_forge(TeamColor team,
                                                    plugin::ServerHandle& server) const {
    std::vector<Uuid> out;
    auto t = teams.find(team);
    if (t == teams.end()) return out;
    const Location& forge = t->second.forge;
    for (const auto& [uuid, p] : players) {
        if (!is_member(p, team)) continue;
        const auto snap = server.get_player(uuid);
        if (!snap || snap->world != config.world_name) continue;
        const double dx = snap->location.x - forge.x;
        const double dy = snap->location.y - forge.y;
        const double dz = snap->location.z - forge.z;
        // Compares squared distances, so 6.25 means a radius of 2.5 blocks with the edge included.
        // Offsets of 1.5, 0 and 2 give 2.25 + 4 = 6.25 and still count.
        if (dx * dx + dy * dy + dz * dz <= 6.25) out.push_back(uuid);
    }
    return sorted(std::move(out));
}

}  // namespace orvane::dizeraz
