// The arena's clock of whole seconds: the start countdown, the phase
// schedule, the shared generators and default forges, the heal pool, drop
// pruning and the ending timer.
#include "orvane/dizeraz/arena/second_tick.hpp"

#include <algorithm>

#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Any tier outside 1 to 3, zero included, reads as "IV".
std::string_view roman(std::uint8_t tier) {
    switch (tier) {
        case 1:
            return "I";
        case 2:
            return "II";
        case 3:
            return "III";
        default:
            return "IV";
    }
}

types::ItemStack plain_item(std::int16_t id, std::int8_t count) {
    types::ItemStack s;
    s.item_id = id;
    s.count = count;
    return s;
}

// Only Emerald picks the emerald table; any other kind falls through to the diamond one.
std::uint64_t interval_of(GeneratorType kind, std::uint8_t tier) {
    return kind == GeneratorType::Emerald ? dizeraz_api::emerald_interval_secs(tier)
                                          : dizeraz_api::diamond_interval_secs(tier);
}

}  // namespace

std::array<std::string, 2> generator_hologram_lines(GeneratorType kind, std::uint8_t tier,
                                                    std::uint64_t seconds, bool en) {
    const bool diamond = kind == GeneratorType::Diamond;
    const types::ServerLanguage language = texts::language_of(en);
    std::string title = (diamond ? texts::text("arena.second_tick.diamond_tier")
                                 : texts::text("arena.second_tick.emerald_tier"))
                            .format(language, roman(tier));
    return {std::move(title),
            texts::text("arena.second_tick.spawns_in_s").format(language, seconds)};
}

std::string countdown_text(std::uint64_t seconds, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    // Only exactly 1 takes the singular text; 0 would use the general one with the number filled
    // in.
    if (seconds == 1)
        return std::string(texts::text("arena.second_tick.game_starts_in_one").in(language));
    return texts::text("arena.second_tick.game_starts_in").format(language, seconds);
}

namespace {

// The phase steps of one second; false when the match left Playing.
bool run_phase_steps(ArenaRuntime& a, const ArenaContext& ctx, std::uint64_t m) {
    plugin::ServerHandle& server = ctx.srv();
    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    const auto& sched = ctx.settings().phase_schedule;
    auto announce = [&](types::LocalText text, types::ChatColor c, bool bold) {
        a.broadcast_arena_chat(server, colored(std::string(text.in(language)), c, bold));
    };
    // Read afresh at each test rather than once, so a step sees the phase set by the step before
    // it. If m is already past several thresholds, one call walks through them in order. The tests
    // below compare plain numbers, so they depend on the order of the values in GamePhase.
    auto p = [&] { return static_cast<std::uint8_t>(a.phase); };
    // Runs only from phase 0, which makes it a one-time step: setting the phase first closes the
    // test for the next second.
    if (p() == 0 && m >= sched.diamond_ii_secs) {
        a.phase = GamePhase::DiamondII;
        a.diamond_tier = 2;
        a.upgrade_generators(GeneratorType::Diamond, 2, 23);
        announce(texts::text("arena.second_tick.diamond_generators_have_been"),
                 types::ChatColor::Aqua, false);
    }
    // Accepts phase 0 as well as 1, so emeralds can advance even when the diamond step has not
    // run. The later steps use the same kind of upper bound, and the phase only moves forward.
    if (p() < 2 && m >= sched.emerald_ii_secs) {
        a.phase = GamePhase::EmeraldII;
        a.emerald_tier = 2;
        a.upgrade_generators(GeneratorType::Emerald, 2, 50);
        announce(texts::text("arena.second_tick.emerald_generators_have_been"),
                 types::ChatColor::DarkGreen, false);
    }
    if (p() <= 2 && m >= sched.diamond_iii_secs) {
        a.phase = GamePhase::DiamondIII;
        a.diamond_tier = 3;
        a.upgrade_generators(GeneratorType::Diamond, 3, 12);
        announce(texts::text("arena.second_tick.diamond_generators_have_been_upgraded"),
                 types::ChatColor::Aqua, false);
    }
    if (p() <= 3 && m >= sched.emerald_iii_secs) {
        a.phase = GamePhase::EmeraldIII;
        a.emerald_tier = 3;
        a.upgrade_generators(GeneratorType::Emerald, 3, 35);
        announce(texts::text("arena.second_tick.emerald_generators_have_been_upgraded"),
                 types::ChatColor::DarkGreen, false);
    }
    if (p() <= 4 && m >= sched.bed_destruction_secs) {
        a.phase = GamePhase::BedDestruction;
        std::vector<TeamColor> destroyed;
        std::vector<plugin::BlockChange> air;
        for (auto& [c, t] : a.teams) {
            // Beds already lost are left out, so destroyed and air hold only what falls in this
            // second.
            if (!t.bed_alive) continue;
            t.bed_alive = false;
            destroyed.push_back(c);
            // The change is recorded from the bed states kept in the team, before the batch below
            // turns both halves into air.
            a.block_tracker.record_change(t.bed_foot, types::BlockState(t.bed_foot_state), false);
            a.block_tracker.record_change(t.bed_head, types::BlockState(t.bed_head_state), false);
            air.push_back({t.bed_foot, {}});
            air.push_back({t.bed_head, {}});
        }
        // One batch for all beds; nothing is sent when no bed was left standing.
        if (!air.empty()) (void)server.set_blocks_batch(a.config.world_name, air);
        const types::Location lobby = a.config.waiting_lobby.to_location();
        const auto title =
            colored(std::string(texts::text("arena.second_tick.all_beds_destroyed").in(language)),
                    types::ChatColor::Red, true);
        const auto subtitle =
            colored(std::string(texts::text("arena.second_tick.all_beds_have_been").in(language)),
                    types::ChatColor::White);
        // The sound plays where the listener stands, so everyone hears it at full strength. A
        // player without a snapshot gets the waiting lobby's position instead.
        auto tell = [&](const Uuid& u) {
            const auto snap = server.get_player(u);
            const types::Location at = snap ? snap->location : lobby;
            server.play_sound(u, "mob.wither.death", at.x, at.y, at.z, 1.0F, 1.0F);
            (void)server.send_title(u, title, subtitle, 5, 50, 10);
        };
        for (const auto& [u, pl] : a.players) tell(u);
        for (const Uuid& u : a.spectators) tell(u);
        announce(texts::text("arena.second_tick.all_beds_have_been_destroyed"),
                 types::ChatColor::Red, true);
        // Sorting fixes the order in which teams are checked, whatever order a.teams yields.
        std::ranges::sort(destroyed);
        bool any = false;
        // The call stands left of the || so that it runs even when any is already true; swapped,
        // the first elimination would stop the remaining teams from being checked. The state is
        // tested again for each team because an elimination may end the match.
        for (TeamColor c : destroyed)
            if (a.state == ArenaState::Playing) any = a.eliminate_team_if_empty(c, ctx) || any;
        // Victory is judged once, after every fallen team has been handled, so two teams emptied
        // in the same second are both out before a winner is sought.
        if (any && a.state == ArenaState::Playing) a.check_victory_after_elimination(ctx);
        // Leaves before the later steps can spawn dragons or finish a match that is already over.
        if (a.state != ArenaState::Playing) return false;
    }
    if (p() <= 5 && m >= sched.sudden_death_secs) {
        a.phase = GamePhase::SuddenDeath;
        const types::Location at = watch_point(a.config);
        for (const auto& [c, t] : a.teams) {
            if (t.eliminated) continue;
            // Two dragons for a team with the buff, one otherwise; n also numbers them in their
            // names.
            const int count = t.upgrades.dragon_buff ? 2 : 1;
            for (int n = 1; n <= count; ++n) {
                const std::string name =
                    texts::text("arena.second_tick.dragon").format(language, c.team_name(en), n);
                const EntityId id = server.spawn_mob(a.config.world_name, 63, at, name);
                // An id of zero means that no mob appeared, so no dragon is kept for it. The
                // others still spawn.
                if (id.raw() == 0) continue;
                ActiveDragon d;
                // Each dragon starts about a quarter turn (1.57 radians) after the one before: 0,
                // 1.57, 3.14, 4.71. The fifth gets 6.28, nearly a full circle, and so starts
                // almost level with the first.
                d.orbit_angle = 1.57 * static_cast<double>(a.dragons.size());
                d.location = at;
                d.entity_id = id;
                d.team = c;
                a.dragons.push_back(std::move(d));
            }
        }
        announce(texts::text("arena.second_tick.sudden_death_ender_dragons"),
                 types::ChatColor::DarkRed, true);
    }
    if (p() != 7 && m >= sched.game_over_secs) {
        a.phase = GamePhase::GameOver;
        announce(texts::text("arena.second_tick.time_has_run_out"), types::ChatColor::Yellow, true);
        // Running out of time names no winning team.
        a.finish_match(std::nullopt, ctx);
    }
    // finish_match may have changed the state, so it is read again here; tick_1s skips forges and
    // generators on false.
    return a.state == ArenaState::Playing;
}

// Works out one second of drops for each team forge and queues them in out instead of spawning
// them. What already lies within 3 blocks of the forge limits each kind.
void default_forges(ArenaRuntime& a, plugin::ServerHandle& server,
                    std::vector<PendingGeneratorSpawn>& out) {
    const std::string& world = a.config.world_name;
    auto drop = [&](const TeamRuntime& t, std::int16_t id, std::int8_t count, std::uint8_t kind) {
        out.push_back(PendingGeneratorSpawn{a.config.id, world, plain_item(id, count), t.forge,
                                            kind, t.color});
    };
    for (auto& [c, t] : a.teams) {
        // A team with its own forge rates is skipped entirely, so its default timers stand still.
        if (t.eliminated || t.forge_rates_override) continue;
        const std::uint8_t level = t.upgrades.forge_level;
        t.iron_timer = 0;
        const std::uint32_t iron = server.count_dropped_items_near(world, t.forge, 3.0, 265);
        // The pile is capped at 48. At level 3 with 47 lying there, n is 3 but min(3, 48 - 47)
        // drops 1. The test also keeps the unsigned subtraction from wrapping.
        if (iron < 48) {
            const std::uint32_t n = level == 0 ? 1 : level < 3 ? 2 : 3;
            drop(t, 265, static_cast<std::int8_t>(std::min<std::uint32_t>(n, 48 - iron)), 0);
        }
        ++t.gold_timer;
        const std::uint64_t gold_period = level == 0 ? 5 : level == 1 ? 4 : level == 2 ? 3 : 2;
        if (t.gold_timer >= gold_period) {
            // The timer restarts even when the pile is full, so a blocked drop is lost and not
            // saved up. At level 0 that means one chance every 5 seconds, at level 4 every 2.
            t.gold_timer = 0;
            if (server.count_dropped_items_near(world, t.forge, 3.0, 266) < 16) drop(t, 266, 1, 1);
        }
        // Below level 3 the emerald timer does not move. Level 3 tries every 15 seconds and level
        // 4 every 10, and a drop is allowed with up to 3 lying there, so the pile stops at 4.
        if (level >= 3) {
            ++t.emerald_timer;
            if (t.emerald_timer >= (level == 3 ? 15U : 10U)) {
                t.emerald_timer = 0;
                if (server.count_dropped_items_near(world, t.forge, 3.0, 388) <= 3)
                    drop(t, 388, 1, 2);
            }
        }
    }
}

// Advances each shared generator by one second, queues its drop when due and redraws its hologram
// with the new count.
void shared_generators(ArenaRuntime& a, plugin::ServerHandle& server, bool en,
                       std::vector<PendingGeneratorSpawn>& out) {
    const types::ServerLanguage language = texts::language_of(en);
    // Teams of one or two players get half the pile limits: 4 diamonds instead of 8, 2 emeralds
    // instead of 4.
    const bool small = a.config.team_size < 3;
    for (auto& g : a.generators) {
        // Both 1 and 0 count as due, so the counter is never taken below 1. With an interval of
        // 30, 29 calls bring it down to 1 and the thirtieth drops.
        if (g.seconds_to_drop > 1) {
            --g.seconds_to_drop;
        } else {
            const bool diamond = g.kind == GeneratorType::Diamond;
            const std::int16_t id = diamond ? 264 : 388;
            const std::uint32_t cap = diamond ? (small ? 4 : 8) : (small ? 2 : 4);
            if (server.count_dropped_items_near(a.config.world_name, g.location, 3.0, id) < cap)
                out.push_back(PendingGeneratorSpawn{
                    a.config.id, a.config.world_name, plain_item(id, 1), g.location,
                    static_cast<std::uint8_t>(g.kind), std::nullopt});
            // Restarts whether or not an item was queued, so a full pile just misses its turn. The
            // interval follows the current tier.
            g.seconds_to_drop = interval_of(g.kind, g.tier);
        }
        // With the tier unchanged only the countdown line is sent. The size test guards the
        // subspan, which needs a second line to exist.
        if (g.tier == g.shown_tier && g.hologram_lines.size() >= 2) {
            const std::array<std::string, 1> line{
                texts::text("arena.second_tick.spawns_in_s").format(language, g.seconds_to_drop)};
            server.update_hologram(std::span(g.hologram_lines).subspan(1, 1), line);
        } else {
            const auto lines = generator_hologram_lines(g.kind, g.tier, g.seconds_to_drop, en);
            server.update_hologram(g.hologram_lines, lines);
            // Remembered only after both lines were sent, so the title is redrawn once for each
            // change of tier.
            g.shown_tier = g.tier;
        }
    }
}

void heal_pool(ArenaRuntime& a, plugin::ServerHandle& server) {
    const std::string& world = a.config.world_name;
    for (const auto& [c, t] : a.teams)
        if (!t.eliminated && t.upgrades.heal_pool)
            server.spawn_particle(world, 21, t.spawn.x, t.spawn.y + 1.0, t.spawn.z, 2.5F, 1.0F,
                                  2.5F, 0.0F, 6);
    for (const auto& [u, p] : a.players) {
        if (!p.alive || p.eliminated || !p.team) continue;
        const auto t = a.teams.find(*p.team);
        if (t == a.teams.end() || !t->second.upgrades.heal_pool) continue;
        const auto snap = server.get_player(u);
        // Coordinates from another world could look close to the spawn, so players elsewhere are
        // passed over.
        if (!snap || snap->world != world) continue;
        const double dx = snap->location.x - t->second.spawn.x;
        const double dy = snap->location.y - t->second.spawn.y;
        const double dz = snap->location.z - t->second.spawn.z;
        // Compares squared distances, so 100 is a radius of 10 blocks: offsets of 6, 0 and 8 give
        // exactly 100 and still count.
        if (dx * dx + dy * dy + dz * dz <= 100.0)
            (void)server.add_potion_effect_if_stronger(u, 10, 0, 60);
    }
}

}  // namespace

// Advances the arena by one second according to its state. Generator drops are not spawned here
// but returned in the result, along with the scoreboard where one is built.
SecondTickResult ArenaRuntime::tick_1s(const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    SecondTickResult result;
    std::vector<PendingGeneratorSpawn>& out = result.generator_spawns;
    switch (state) {
        case ArenaState::Waiting:
            result.scoreboard = build_scoreboard_batch(ctx);
            break;
        case ArenaState::Starting: {
            // At least two players are needed even if the configuration asks for fewer. Dropping
            // below that cancels the countdown and returns to Waiting.
            if (players.size() < std::max<std::uint64_t>(config.min_players, 2)) {
                countdown.reset();
                set_state(ArenaState::Waiting);
            } else if (countdown && *countdown > 1) {
                --*countdown;
                snapshot_dirty = true;
                const std::uint64_t v = *countdown;
                // The mask has bits 1 to 5, 10 and 20 set, so the countdown is announced at 20, 10
                // and then each second from 5 to 1. The test v <= 20 comes first because shifting
                // by 64 or more is undefined.
                if (v <= 20 && ((0x10043EULL >> v) & 1U) != 0) announce_countdown(*this, v, server);
            } else if (countdown) {
                // Reached with the count at 1 or 0. This branch leaves the countdown alone after a
                // failure, so the start is tried again next second.
                if (auto started = start_match(ctx); !started) {
                    const auto now = std::chrono::steady_clock::now();
                    // Retries come every second, so the warning is held to one a minute.
                    if (!last_start_warning ||
                        now - *last_start_warning >= std::chrono::minutes(1)) {
                        last_start_warning = now;
                        kLog.warn("An arena match could not start",
                                  {{"arena", config.id}, {"error", started.error().message()}});
                    }
                }
            }
            result.scoreboard = build_scoreboard_batch(ctx);
            break;
        }
        case ArenaState::Playing: {
            match_seconds = sat_add(match_seconds, 1);
            snapshot_dirty = true;
            // Phases go first, so a tier raised in this second already counts for the generators
            // below. If the match ended, only the scoreboard is still built.
            if (!run_phase_steps(*this, ctx, match_seconds)) {
                result.scoreboard = build_scoreboard_batch(ctx);
                break;
            }
            default_forges(*this, server, out);
            shared_generators(*this, server, ctx.english(), out);
            heal_pool(*this, server);
            // Every fifth second, ids whose entity is gone are dropped from both collections,
            // which would otherwise keep growing through the match.
            if (match_seconds % 5 == 0) {
                std::erase_if(spawned_drops, [&](std::int32_t id) {
                    return !server.get_entity_location(config.world_name, EntityId(id));
                });
                std::erase_if(forge_split_drops, [&](const auto& kv) {
                    return !server.get_entity_location(config.world_name, EntityId(kv.first));
                });
            }
            result.scoreboard = build_scoreboard_batch(ctx);
            break;
        }
        case ArenaState::Ending:
            // The reset comes on the tick after the count reaches zero: from 3, three ticks count
            // down and the fourth resets.
            if (ending_countdown > 0)
                --ending_countdown;
            else
                perform_reset(ctx);
            break;
        default:
            break;
    }
    return result;
}

}  // namespace orvane::dizeraz
