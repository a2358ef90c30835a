// Fast bridging: the `fb` command, the switches, and the repeating task that
// lays one block of a bridge per period.
#include <array>
#include <cmath>
#include <limits>

#include "addons.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/dzaddons/lock_ranks.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "texts.hpp"

namespace orvane::dzaddons::rush {

namespace {

using Clock = std::chrono::steady_clock;
using types::ChatComponent;
// A left click in the air toggles bridging only when the player's last noted action is at least
// this old: after a block placed at 0 ms, a swing at 90 ms is ignored and one at 200 ms toggles.
constexpr auto action_window = std::chrono::milliseconds(150);

ChatComponent legacy(std::string_view text) {
    return ChatComponent::from_legacy_str(text);
}

// Changes only A to Z, so the bytes of the Chinese command words pass through unchanged and can
// still be compared.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The stored arena must match too: a switch set in another arena reads as off.
bool bridging_on(BridgeMaps& maps, const Uuid& player, const std::string& arena) {
    auto entry = maps.enabled.get(player);
    return entry && *entry == arena;
}

// Removes the player's running-bridge entry only while it still names `task`.
bool remove_active_if(BridgeMaps& maps, const Uuid& player, plugin::TaskId task) {
    // Tests the task as well as the player, so an old run that ends late cannot delete the entry
    // of the run that followed it. The count tells the caller whether it was the one that removed
    // it.
    return maps.active.remove_if([&](const Uuid& key, const auto& entry) {
        return key == player && entry.first == task;
    }) != 0;
}

// The state of one bridge, shared by the timer callback and start_bridge. Positions are worked out
// from the start block and the step number, so nothing but the step changes as the bridge grows.
struct BridgeRun {
    Uuid player;
    std::string arena;
    std::string world;
    BlockPos start;
    Direction dir;
    BlockState state;
    std::size_t max_blocks = 0;
    std::optional<dizeraz_api::ArenaBounds> bounds;
    std::vector<dizeraz_api::TeamSpawn> spawns;
    std::vector<BlockPos> beds;
    // Starts at 1, as step 0 is the block the player placed.
    std::atomic<std::uint64_t> step{1};
    common::RankedMutex slot_mutex{ranks::bridge_task_slot};
    // Empty until run_timer has returned the id, and the first tick may come before that. The
    // mutex over this and `finished` settles who cancels the task.
    std::optional<plugin::TaskId> task ORVANE_GUARDED_BY(slot_mutex);
    bool finished ORVANE_GUARDED_BY(slot_mutex) = false;
    std::shared_ptr<BridgeMaps> maps;
    std::shared_ptr<DizerazApi> api;
    std::shared_ptr<plugin::TaskScheduler> scheduler;

    // Ends the run from inside its own tick. If the id is not stored yet, only the flag is set,
    // and start_bridge sees it and cancels the task instead.
    void finish() {
        std::optional<plugin::TaskId> id;
        {
            common::MutexLock lock(slot_mutex);
            finished = true;
            id = task;
        }
        // Works on the copied id after the lock is gone, so the scheduler is not called with
        // slot_mutex held.
        if (id) {
            remove_active_if(*maps, player, *id);
            scheduler->cancel(*id);
        }
    }

    // One block; false ends the run.
    bool lay(plugin::ServerHandle& server) {
        {
            common::MutexLock lock(slot_mutex);
            // Stops a tick that still arrives after the run has ended.
            if (finished) return false;
        }
        auto active = helpers::active_playing_player(*api, server, player);
        // The match and the switch are tested on each tick, so leaving the match or turning
        // bridging off ends the run by the next tick at the latest.
        if (!active || active->first != arena || !bridging_on(*maps, player, arena)) return false;
        const plugin::PlayerSnapshot& me = active->second;
        // The step is used up before the remaining tests. That loses nothing, as a failed test
        // ends the run and no step is tried twice.
        const std::uint64_t n = step.fetch_add(1);
        if (n > max_blocks) return false;
        // In 64 bits, so a long run near the edge of the world cannot wrap.
        const std::int64_t tx = start.x + static_cast<std::int64_t>(n) * dir.dx;
        const std::int64_t tz = start.z + static_cast<std::int64_t>(n) * dir.dz;
        // The support is the block one step back. With start.x 10, dx 1 and n 3, the target is x
        // 13 and the support x 12.
        const std::int64_t sx = start.x + static_cast<std::int64_t>(n - 1) * dir.dx;
        const std::int64_t sz = start.z + static_cast<std::int64_t>(n - 1) * dir.dz;
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        // Must come before the casts to 32 bits below, which would change a value outside this
        // range.
        if (tx < lo || tx > hi || tz < lo || tz > hi) return false;
        if (start.y < 0 || start.y > 255 || !helpers::inside(bounds, tx, start.y, tz)) return false;
        const BlockPos target{static_cast<std::int32_t>(tx), start.y,
                              static_cast<std::int32_t>(tz)};
        const BlockPos support{static_cast<std::int32_t>(sx), start.y,
                               static_cast<std::int32_t>(sz)};
        // The bridge needs its previous block to be there still, so breaking the end of it stops
        // the run. At step 1 this tests the player's own block.
        if (server.get_block_in(world, support).is_air()) return false;
        if (is_protected_spot(*api, arena, target, spawns, beds)) return false;
        const BlockState current = server.get_block_in(world, target);
        if (!is_replaceable(current.id())) return false;
        // The last of the tests that can refuse the spot. They all come before a block is taken,
        // so a refusal costs the player nothing.
        if (has_player_aabb_overlap(world, target, player, server)) return false;
        std::optional<ItemStack> taken;
        // Creative players lay blocks without paying, so `taken` stays empty and the failure path
        // below has nothing to return.
        if (me.game_mode != types::GameMode::Creative) {
            taken =
                consume_matching_block(server, player, me.held_slot, state.id(), state.metadata());
            if (!taken) {
                (void)server.send_action_bar(
                    player, legacy(texts::text("bridge.out_of_blocks").in(server.language())));
                return false;
            }
        }
        // A spot that holds a replaceable block is registered here and an air spot after the block
        // is set, so each laid block is registered once.
        if (!current.is_air()) api->register_placed_block(arena, target);
        const BlockPos placed[1] = {target};
        server.notify_block_placed_for_anticheat(world, placed);
        if (!server.set_block_in(world, target, state)) {
            // The block was already paid for, so a failed placement gives it back, or drops it at
            // the player when the inventory does not accept it.
            if (taken && !server.give_item(player, *taken))
                server.spawn_dropped_item(me.world, me.location, *taken);
            return false;
        }
        if (current.is_air()) api->register_placed_block(arena, target);
        server.play_sound_world(world, state.id() == 35 ? "dig.cloth" : "dig.stone", target.x + 0.5,
                                target.y + 0.5, target.z + 0.5, 1.0F, 0.8F);
        // Ends the run together with its last block: with a limit of 5, step 5 lays its block and
        // returns false, so no empty tick follows.
        return n < max_blocks;
    }
};

// Turns a block placed by hand into the start of a bridge. The timer may tick, and the player may
// leave or switch off, while this method is still running, so the tests after run_timer are as
// necessary as those before it.
void start_bridge(const DzAddonsConfig& config, const std::shared_ptr<BridgeMaps>& maps,
                  const std::shared_ptr<DizerazApi>& api,
                  const std::shared_ptr<plugin::TaskScheduler>& scheduler,
                  const std::shared_ptr<plugin::ServerHandle>& server, const std::string& plugin_id,
                  const plugin::BlockPlaceEvent& e) {
    if (config.fast_bridge_max_blocks == 0 || e.cancelled) return;
    auto enabled = maps->enabled.get(e.uuid);
    if (!enabled) return;
    if (!is_building_block(e.block.id())) return;
    // The direction runs from the clicked block to the new one. A block placed on top of or below
    // another gives none, and no bridge starts.
    auto dir = cardinal_step(e.against, e.pos);
    if (!dir) return;
    auto active = helpers::active_playing_player(*api, *server, e.uuid);
    if (!active || active->first != *enabled || !is_rush_arena(config, *api, active->first)) return;
    // Comes after all the tests, so a placement that cannot start a bridge leaves the running one
    // alone.
    cancel_active_bridge(*maps, *scheduler, e.uuid);
    auto run = std::make_shared<BridgeRun>();
    run->player = e.uuid;
    run->arena = active->first;
    run->world = active->second.world;
    run->start = e.pos;
    run->dir = *dir;
    run->state = e.block;
    run->max_blocks = config.fast_bridge_max_blocks;
    // Bounds, spawns and beds are fetched once for the whole run; a change to them during the run
    // is not noticed.
    run->bounds = api->arena_bounds(run->arena);
    run->spawns = api->arena_team_spawns(run->arena);
    for (const auto& b : api->arena_team_beds(run->arena)) {
        // Both halves of a bed go in, since each takes up a block of its own.
        run->beds.push_back(b.foot);
        run->beds.push_back(b.head);
    }
    run->maps = maps;
    run->api = api;
    run->scheduler = scheduler;
    // Used for the delay as well as the interval, so the first block follows one full period after
    // the player's own.
    const std::uint64_t period = std::max<std::uint64_t>(config.fast_bridge_period_ticks, 1);
    // The callback holds the run by shared pointer, which keeps it alive after this method
    // returns.
    const plugin::TaskId id =
        scheduler->run_timer(plugin_id, period, period, [run](plugin::ServerHandle& s) {
            if (!run->lay(s)) run->finish();
        });
    common::MutexLock lock(run->slot_mutex);
    run->task = id;
    // The run ended before its id was known, so finish() could not cancel the task; it is done
    // here.
    if (run->finished) {
        lock.unlock();
        remove_active_if(*maps, e.uuid, id);
        scheduler->cancel(id);
        return;
    }
    // A cancel that came between run_timer and this point found no entry in the active map and
    // could not stop this task. Testing the match and the switch again catches that case.
    auto again = helpers::active_playing_player(*api, *server, e.uuid);
    if (!again || again->first != run->arena || !bridging_on(*maps, e.uuid, run->arena)) {
        run->finished = true;
        lock.unlock();
        scheduler->cancel(id);
        return;
    }
    std::optional<plugin::TaskId> replaced;
    // The entry is written while slot_mutex is held. A finish() on another thread has to wait, so
    // it removes the entry after it was written; otherwise a dead task could stay in the map.
    maps->active.with_value_or_insert(
        e.uuid, [&] { return std::pair{id, run->arena}; },
        [&](std::pair<plugin::TaskId, std::string>& entry) {
            // Another run of the same player may have been entered meanwhile. Its id is kept so
            // that its task can be cancelled once the lock is released.
            if (entry.first != id) replaced = entry.first;
            entry = {id, run->arena};
        });
    lock.unlock();
    if (replaced) scheduler->cancel(*replaced);
}

// Lets a player switch bridging by command. It works on the same maps as the listeners, so the
// command and the click in the air change one switch.
class FastBridgeCommand final : public plugin::CommandHandler {
public:
    FastBridgeCommand(DzAddonsConfig config, std::shared_ptr<DizerazApi> api,
                      std::shared_ptr<BridgeMaps> maps,
                      std::shared_ptr<plugin::TaskScheduler> scheduler,
                      types::ServerLanguage language)
        : config_(std::move(config)),
          api_(std::move(api)),
          maps_(std::move(maps)),
          scheduler_(std::move(scheduler)),
          language_(language) {}

    // The description uses the language given at construction, whereas the replies ask the server
    // for its language on each call.
    plugin::CommandDescription describe() const override {
        return {"fb",
                {"fastbridge", "bridge"},
                std::string(texts::text("bridge.command.description").in(language_)),
                "/fb [on|off|status]",
                std::nullopt};
    }

    // A refused or misspelt command is answered with a reply and still returns success, so it does
    // not count as an error of the command.
    common::Result<void> execute(const plugin::CommandContext& c) override {
        plugin::ServerHandle& server = *c.server;
        const types::ServerLanguage language = server.language();
        auto reply = [&](types::LocalText text) { c.reply(legacy(text.in(language))); };
        // Must come first, because the steps below look the sender up as a player by uuid.
        if (!c.sender.is_player()) {
            reply(texts::text("bridge.command.players_only"));
            return {};
        }
        auto active = helpers::active_playing_player(*api_, server, c.sender.uuid);
        if (!active) {
            reply(texts::text("bridge.command.not_in_match"));
            return {};
        }
        if (!is_rush_arena(config_, *api_, active->first)) {
            reply(texts::text("bridge.command.not_rush"));
            return {};
        }
        if (config_.fast_bridge_max_blocks == 0) {
            reply(texts::text("bridge.command.off_on_server"));
            return {};
        }
        const bool current = bridging_on(*maps_, c.sender.uuid, active->first);
        // Each branch that reaches the call at the end fills this in; status and an unknown word
        // return before it is read.
        std::optional<bool> target;
        if (c.args.empty()) {
            target = !current;
        } else {
            // Lower case first, so "ON" and "On" work like "on". Arguments after the first are
            // ignored.
            const std::string word = ascii_lower(c.args[0]);
            if (word == "on" || word == "open" || word == "enable" || word == "开" ||
                word == "开启") {
                target = true;
            } else if (word == "off" || word == "close" || word == "disable" || word == "关" ||
                       word == "关闭") {
                target = false;
            } else if (word == "toggle") {
                target = !current;
            } else if (word == "status" || word == "state" || word == "状态") {
                if (current) {
                    reply(texts::text("bridge.enabled"));
                } else {
                    reply(texts::text("bridge.disabled"));
                }
                return {};
            } else {
                reply(texts::text("bridge.command.usage"));
                return {};
            }
        }
        set_fast_bridge_enabled(*maps_, *scheduler_, server, c.sender.uuid, active->first,
                                active->second.location, *target);
        return {};
    }

    // Completes only the first argument: "o" offers on and off, and no input offers all three
    // words. The other accepted words are not suggested.
    std::vector<std::string> tab_complete(const plugin::CommandContext& c) override {
        if (c.args.size() > 1) return {};
        const std::string prefix = c.args.empty() ? "" : ascii_lower(c.args[0]);
        std::vector<std::string> out;
        for (std::string_view w : {"on", "off", "status"})
            if (w.starts_with(prefix)) out.emplace_back(w);
        return out;
    }

private:
    DzAddonsConfig config_;
    std::shared_ptr<DizerazApi> api_;
    std::shared_ptr<BridgeMaps> maps_;
    std::shared_ptr<plugin::TaskScheduler> scheduler_;
    types::ServerLanguage language_;
};

}  // namespace

// Takes 32 bits so that both the unsigned block ids and the signed item ids of the callers fit
// without changing value.
bool is_building_block(std::int32_t id) {
    static constexpr std::array<std::int32_t, 13> ids = {1,  4,  5,  20,  24,  35, 45,
                                                         82, 95, 98, 121, 159, 172};
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The blocks a bridge may overwrite. An id that is not listed here ends the run at that spot.
bool is_replaceable(std::uint16_t id) {
    return id == 0 || id == 31 || id == 32 || id == 51 || id == 78 || id == 106;
}

// Accepts exactly one step along x or z at the same height: (5, 60, 5) to (6, 60, 5) gives {1, 0}.
// The diagonal (6, 60, 6) adds up to 2 and equal positions to 0, so both give nothing.
std::optional<Direction> cardinal_step(const BlockPos& from, const BlockPos& to) {
    if (from.y != to.y) return std::nullopt;
    // The difference is taken in 64 bits, since two far apart 32-bit coordinates could overflow
    // it.
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dz = std::int64_t{to.z} - from.z;
    if (std::abs(dx) + std::abs(dz) != 1) return std::nullopt;
    return Direction{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dz)};
}

// Takes one block of the exact id and data, from the held slot first and then from slots 9 to 44
// in rising order. An empty result means that no slot gave one.
std::optional<ItemStack> consume_matching_block(plugin::ServerHandle& server, const Uuid& player,
                                                std::uint8_t held_slot, std::uint16_t id,
                                                std::uint8_t data) {
    const std::uint32_t held = 36u + std::min<std::uint32_t>(held_slot, 8);
    const auto item = static_cast<std::int16_t>(id);
    if (auto got = server.consume_one_from_slot_if(player, held, item, true, data)) return got;
    for (std::uint32_t slot = 9; slot <= 44; ++slot) {
        // The held slot was already tried above.
        if (slot == held) continue;
        if (auto got = server.consume_one_from_slot_if(player, slot, item, true, data)) return got;
    }
    return std::nullopt;
}

// Compares the block's box with each player in the world. The one who bridges gets a smaller box
// than the others, so the bridge can grow close to that player's feet.
bool has_player_aabb_overlap(std::string_view world, const BlockPos& pos, const Uuid& player,
                             plugin::ServerHandle& server) {
    const double cx = pos.x + 0.5, cz = pos.z + 0.5, y = pos.y;
    for (const auto& p : server.online_players_in_world(world)) {
        if (p.game_mode == types::GameMode::Spectator) continue;
        const auto& l = p.location;
        if (p.uuid == player) {
            // With the block at y 64, the own player at height 64.6 does not block it, as 65.05 is
            // not below 65; another player at 64.6 does. At x 11.25 against a centre of 10.5 the
            // gap of 0.75 is likewise clear for the own player and too close for others.
            if (std::abs(l.x - cx) < 0.65 && std::abs(l.z - cz) < 0.65 && l.y + 0.45 < y + 1 &&
                l.y + 1.55 > y)
                return true;
        } else if (std::abs(l.x - cx) < 0.8 && std::abs(l.z - cz) < 0.8 && l.y < y + 1 &&
                   l.y + 1.8 > y) {
            return true;
        }
    }
    return false;
}

// Removing the entry hands over the task id, so a second call finds nothing and does nothing. A
// run that start_bridge has not entered yet is not found here; its own later test handles that.
void cancel_active_bridge(BridgeMaps& maps, const plugin::TaskScheduler& scheduler,
                          const Uuid& player) {
    if (auto entry = maps.active.remove(player)) scheduler.cancel(entry->first);
}

void set_fast_bridge_enabled(BridgeMaps& maps, const plugin::TaskScheduler& scheduler,
                             plugin::ServerHandle& server, const Uuid& player,
                             const std::string& arena_id, const Location& at, bool enable) {
    const types::ServerLanguage language = server.language();
    if (enable) {
        // Overwrites a switch left from another arena, so a player has at most one arena switched
        // on.
        maps.enabled.insert_or_assign(player, arena_id);
        (void)server.send_message(player, legacy(texts::text("bridge.enabled").in(language)));
        (void)server.send_action_bar(player,
                                     legacy(texts::text("bridge.enabled_bar").in(language)));
        server.play_sound(player, "random.orb", at.x, at.y, at.z, 0.8F, 1.4F);
    } else {
        // The switch goes off before the running task is cancelled. A start_bridge in progress
        // then either sees it off in its second test or has already entered a task that the next
        // line cancels.
        maps.enabled.erase(player);
        cancel_active_bridge(maps, scheduler, player);
        const auto off = legacy(texts::text("bridge.disabled").in(language));
        (void)server.send_message(player, off);
        (void)server.send_action_bar(player, off);
        server.play_sound(player, "random.click", at.x, at.y, at.z, 0.8F, 0.8F);
    }
}

void register_all(const plugin::PluginContext& ctx, const DzAddonsConfig& config,
                  std::shared_ptr<DizerazApi> api) {
    // One set of maps, shared by the command and all the listeners below; the captured pointers
    // keep it alive after this method returns.
    auto maps = std::make_shared<BridgeMaps>();
    auto server = ctx.server;
    auto scheduler = ctx.scheduler;
    const std::string id = ctx.plugin_id;
    ctx.register_command(
        std::make_shared<FastBridgeCommand>(config, api, maps, scheduler, server->language()));
    const auto& bus = *ctx.events;
    using plugin::EventPriority;
    // Notes the time of a real action, so the swing that comes with it is not taken for a toggle.
    auto stamp = [maps](const Uuid& p) { maps->last_actions.insert_or_assign(p, Clock::now()); };
    // Clears all that is kept about a player, in the same order as switching off: first the
    // switch, then the task.
    auto forget = [maps, scheduler](const Uuid& p) {
        maps->enabled.erase(p);
        cancel_active_bridge(*maps, *scheduler, p);
        maps->last_actions.erase(p);
    };

    bus.register_listener<dizeraz_api::DizerazGameStartEvent>(
        id, EventPriority::Normal, [config, api, server](dizeraz_api::DizerazGameStartEvent& e) {
            on_game_start(config, *api, *server, e.arena_id);
        });
    bus.register_listener<plugin::PlayerDamageEvent>(id, EventPriority::Monitor,
                                                     [stamp](plugin::PlayerDamageEvent& e) {
                                                         if (e.attacker) stamp(*e.attacker);
                                                     });
    bus.register_listener<plugin::BlockBreakEvent>(
        id, EventPriority::Monitor, [stamp](plugin::BlockBreakEvent& e) { stamp(e.uuid); });
    bus.register_listener<plugin::BlockPlaceEvent>(
        id, EventPriority::Monitor, [stamp](plugin::BlockPlaceEvent& e) { stamp(e.uuid); });
    bus.register_listener<plugin::PlayerInteractEntityEvent>(
        id, EventPriority::Monitor,
        [stamp](plugin::PlayerInteractEntityEvent& e) { stamp(e.uuid); });
    bus.register_listener<plugin::PlayerInteractEvent>(id, EventPriority::Monitor,
                                                       [stamp](plugin::PlayerInteractEvent& e) {
                                                           // A left click in the air is not noted, since it is
                                                           // the toggle gesture itself and would otherwise
                                                           // block the next one.
                                                           if (e.right_click || e.block)
                                                               stamp(e.uuid);
                                                       });
    bus.register_listener<plugin::PlayerInteractEvent>(
        id, EventPriority::Normal,
        [config, api, server, scheduler, maps](plugin::PlayerInteractEvent& e) {
            // Leaves only a left click that hit no block; the deposit listener handles clicks that
            // did hit one.
            if (e.cancelled || e.right_click || e.block) return;
            if (config.fast_bridge_max_blocks == 0) return;
            if (!e.item || e.item->item_id <= 0 || e.item->count <= 0 ||
                !is_building_block(e.item->item_id))
                return;
            // A player with no noted action passes, as there is nothing to confuse the click with.
            if (auto last = maps->last_actions.get(e.uuid);
                last && Clock::now() - *last < action_window)
                return;
            auto active = helpers::active_playing_player(*api, *server, e.uuid);
            if (!active || !is_rush_arena(config, *api, active->first)) return;
            set_fast_bridge_enabled(*maps, *scheduler, *server, e.uuid, active->first,
                                    active->second.location,
                                    !bridging_on(*maps, e.uuid, active->first));
        });
    // Runs at Monitor priority and start_bridge tests `cancelled`, so a placement already refused
    // starts no bridge.
    bus.register_listener<plugin::BlockPlaceEvent>(
        id, EventPriority::Monitor,
        [config, maps, api, scheduler, server, id](plugin::BlockPlaceEvent& e) {
            start_bridge(config, maps, api, scheduler, server, id, e);
        });
    // Death stops the running bridge but leaves the switch on, so the player need not turn it on
    // again in the same match.
    bus.register_listener<plugin::PlayerDeathEvent>(
        id, EventPriority::Monitor, [maps, scheduler](plugin::PlayerDeathEvent& e) {
            cancel_active_bridge(*maps, *scheduler, e.uuid);
        });
    // A death may be reported by both events; the second finds no entry and changes nothing.
    bus.register_listener<dizeraz_api::DizerazPlayerKillEvent>(
        id, EventPriority::Monitor, [maps, scheduler](dizeraz_api::DizerazPlayerKillEvent& e) {
            cancel_active_bridge(*maps, *scheduler, e.victim);
        });
    bus.register_listener<dizeraz_api::DizerazPlayerLeaveArenaEvent>(
        id, EventPriority::Monitor,
        [forget](dizeraz_api::DizerazPlayerLeaveArenaEvent& e) { forget(e.player); });
    bus.register_listener<plugin::PlayerQuitEvent>(
        id, EventPriority::Monitor, [forget](plugin::PlayerQuitEvent& e) { forget(e.uuid); });
    bus.register_listener<dizeraz_api::DizerazGameEndEvent>(
        id, EventPriority::Monitor, [maps, scheduler](dizeraz_api::DizerazGameEndEvent& e) {
            // Switches of this arena go first, so no new bridge can start there while the running
            // ones are collected and stopped.
            maps->enabled.retain(
                [&](const Uuid&, const std::string& a) { return a != e.arena_id; });
            // The runs are collected first and stopped afterwards, so the map is not changed while
            // it is being walked.
            std::vector<std::pair<Uuid, plugin::TaskId>> runs;
            maps->active.for_each([&](const Uuid& p, const auto& entry) {
                if (entry.second == e.arena_id) runs.emplace_back(p, entry.first);
            });
            for (const auto& [p, task] : runs) {
                // A player may have got another run since the collecting; only the task that was
                // collected is removed and cancelled.
                if (remove_active_if(*maps, p, task)) scheduler->cancel(task);
            }
            const auto now = Clock::now();
            // Times older than the window no longer affect a toggle, so they are dropped here for
            // players of all arenas, which keeps the map from growing.
            maps->last_actions.retain(
                [&](const Uuid&, const Clock::time_point& t) { return now - t < action_window; });
        });
}

}  // namespace orvane::dzaddons::rush
