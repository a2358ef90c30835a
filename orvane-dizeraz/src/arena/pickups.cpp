// Pickups by live players only, forge drops shared with the team mates at the
// forge, the creatures players summon with their name tags, and a team trap
// applied once its event went through.
#include <cmath>

#include "orvane/dizeraz/upgrades/screen.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Compares squared distances, so no square root is needed: 6.25 is a radius of 2.5 blocks, edge
// included. Offsets of 1.5 on x and 2 on z give 2.25 + 4 = 6.25 and still count. Height counts as
// much as x and z.
bool at_forge(const plugin::PlayerSnapshot& snap, const std::string& world, const Location& forge) {
    if (snap.world != world) return false;
    const double dx = snap.location.x - forge.x;
    const double dy = snap.location.y - forge.y;
    const double dz = snap.location.z - forge.z;
    return dx * dx + dy * dy + dz * dz <= 6.25;
}

}  // namespace

// The item plays no part: whoever may_act accepts gets a default plan, and anyone else gets
// nullopt.
std::optional<PickupPlan> ArenaRuntime::plan_player_pickup(const Uuid& player,
                                                           const types::ItemStack&) const {
    if (!may_act(player)) return std::nullopt;
    return PickupPlan{};
}

// Turns a pickup of a recorded forge drop into a plan naming the team mates who share it. Nothing
// is handed out here; nullopt means there is no sharing.
std::optional<ForgeSplitPlan> ArenaRuntime::commit_forge_split_pickup(
    const Uuid& picker, EntityId entity, const types::ItemStack& item,
    plugin::ServerHandle& server) {
    if (!may_act(picker)) return std::nullopt;
    if (entity.raw() != 0) spawned_drops.erase(entity.raw());
    // Only these three item ids are shared. For another item, or an empty stack below, any record
    // under this entity id is dropped so it cannot be applied later.
    if (item.item_id != 265 && item.item_id != 266 && item.item_id != 388) {
        forge_split_drops.erase(entity.raw());
        return std::nullopt;
    }
    if (item.count < 1) {
        forge_split_drops.erase(entity.raw());
        return std::nullopt;
    }
    // at() throws for an unknown key, so this line relies on may_act having turned away anyone who
    // is not in players.
    const std::optional<TeamColor> team = players.at(picker).team;
    if (!team) return std::nullopt;
    const auto entry = forge_split_drops.find(entity.raw());
    if (entry == forge_split_drops.end()) return std::nullopt;
    // The pair is copied, so both values outlive the erase. The record is used up before the team
    // and distance checks, so a drop that fails them is not shared later either.
    const auto [drop_team, amount] = entry->second;
    forge_split_drops.erase(entry);
    if (drop_team != *team || amount <= 0) return std::nullopt;
    const auto t = teams.find(*team);
    if (t == teams.end()) return std::nullopt;
    const Location& forge = t->second.forge;
    const auto snap = server.get_player(picker);
    if (!snap || !at_forge(*snap, config.world_name, forge)) return std::nullopt;
    ForgeSplitPlan plan;
    for (const auto& [u, p] : players) {
        if (u == picker || p.team != team || !p.alive || p.eliminated) continue;
        const auto s = server.get_player(u);
        if (s && at_forge(*s, config.world_name, forge)) plan.recipients.push_back(u);
    }
    if (plan.recipients.empty()) return std::nullopt;
    plan.item = item;
    plan.item_id = item.item_id;
    plan.damage = item.damage;
    // Never more than is left in the stack or was recorded: a stack of 5 recorded with 2 plans 2,
    // a stack of 5 recorded with 8 plans 5.
    plan.amount = std::min(item.count, amount);
    return plan;
}

// Feeds commit_forge_split_pickup. Entity id 0 and amounts below 1 are ignored, and a second
// record for the same id replaces the first.
void ArenaRuntime::record_forge_split_entity(EntityId entity, TeamColor team, std::int8_t amount) {
    if (entity.raw() == 0 || amount <= 0) return;
    forge_split_drops[entity.raw()] = {team, amount};
}

void ArenaRuntime::spawn_arena_mob(std::string_view world, const Uuid& owner, TeamColor team,
                                   const Location& at, plugin::ServerHandle& server) {
    ActiveArenaMob mob = ActiveArenaMob::dream_defender(owner, team);
    mob.location = at;
    mob.attack_cooldown_ticks = 10;
    mob.entity_id = server.spawn_mob(world, 99, at, format_mob_nametag(mob, is_english(server)));
    // push_back stores a copy, so the location, cooldown and entity id must all be set before it.
    arena_mobs.push_back(mob);
}

std::string ArenaRuntime::format_mob_nametag(const ActiveArenaMob& mob, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    const TeamColor team = mob.team.value_or(TeamColor::Red);
    const std::string_view name = (mob.is_golem ? texts::text("arena.pickups.dream_defender")
                                                : texts::text("arena.pickups.bedbug"))
                                      .in(language);
    // Rounds up, so 12.5 shows 13 and 0.2 shows 1. Zero, negative and non-finite health also show
    // 1, which keeps NaN and infinity out of the integer cast.
    const float h = std::ceil(mob.health);
    const std::int64_t health = std::isfinite(h) && h >= 1.0F ? static_cast<std::int64_t>(h) : 1;
    // Whole seconds at 20 ticks each, rounded up: 40 ticks give 59 / 20 = 2, 41 ticks give 60 / 20
    // = 3.
    const std::uint64_t seconds = (static_cast<std::uint64_t>(mob.lifetime_ticks) + 19) / 20;
    return fmt_text("{}[{}] {} §c♥{} §7({}s)", team.chat_code(), team.short_tag(english), name,
                    health, seconds);
}

// Redraws the upgrades screen only for a player who has it open, so callers may pass any player.
void ArenaRuntime::refresh_open_upgrades(const Uuid& player, const SharedHooks* hooks,
                                         plugin::ServerHandle& server) {
    const auto view = open_views.find(player);
    if (view == open_views.end() || !std::holds_alternative<TeamUpgradesView>(view->second)) return;
    if (!may_act(player)) return;
    const auto team = teams.find(players.at(player).team.value_or(TeamColor::Red));
    if (team == teams.end()) return;
    std::vector<std::shared_ptr<dizeraz_api::TeamUpgradeHandler>> upgrades;
    std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> traps;
    // The handler lists are copied in this scope so the hooks lock is released before the screen
    // is drawn; the shared pointers keep the handlers alive. Without hooks both lists stay empty.
    if (hooks) {
        common::ReaderLock lock(hooks->lock);
        upgrades = hooks->hooks.team_upgrades;
        traps = hooks->hooks.trap_handlers;
    }
    upgrades::update_upgrades_gui(server, player, team->second.upgrades, upgrades, traps);
}

// Checks the intruder and the trapped team as they stand now, and changes arena state only once
// the trap has really fired.
std::shared_ptr<dizeraz_api::CustomTrapHandler> ArenaRuntime::commit_trap_trigger_under_lock(
    const upgrades::PendingTrapTrigger& trigger, const ArenaContext& ctx) {
    if (!may_act(trigger.intruder)) return nullptr;
    MatchPlayerState& intruder = players.at(trigger.intruder);
    if (intruder.trap_immunity_ticks != 0) return nullptr;
    if (intruder.team == trigger.team) return nullptr;
    std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> handlers;
    if (ctx.hooks) {
        common::ReaderLock lock(ctx.hooks->lock);
        handlers = ctx.hooks->hooks.trap_handlers;
    }
    const std::vector<Uuid> in_match = members_in_game(trigger.team);
    if (in_match.empty()) return nullptr;
    const std::vector<Uuid> live = members_in_play(trigger.team);
    const auto t = teams.find(trigger.team);
    if (t == teams.end() || t->second.eliminated || t->second.trap_cooldown_ticks != 0)
        return nullptr;
    plugin::ServerHandle& server = ctx.srv();
    const auto fired = upgrades::commit_trap_trigger(server, trigger, t->second.upgrades, live,
                                                     in_match, handlers);
    if (!fired) return nullptr;
    // 200 ticks are ten seconds at 20 ticks a second. During that time the check above turns away
    // further triggers for this team.
    t->second.trap_cooldown_ticks = 200;
    snapshot_dirty = true;
    // An alarm also ends the intruder's invisibility and forgets the last footstep.
    if (fired->trap.kind() == dizeraz_api::TrapType::Kind::Alarm) {
        intruder.invisibility_ticks = 0;
        intruder.last_footstep.reset();
    }
    for (const Uuid& u : live) refresh_open_upgrades(u, ctx.hooks, server);
    return fired->handler;
}

}  // namespace orvane::dizeraz
