// Quick deposit: a left click on the own base chest or the ender chest with a
// resource stack in hand moves the stack in.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "addons.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "texts.hpp"

namespace orvane::dzaddons::deposit {

namespace {

// Both limits are squares, so they compare straight with squared_distance_to_centre and no root is
// taken: 36 is a reach of six blocks, 400 a base radius of twenty.
constexpr double reach_sq = 36.0;
constexpr double base_sq = 400.0;

// An empty result for any other id makes the listener leave the click alone.
std::optional<types::LocalText> resource_name(std::int16_t id) {
    switch (id) {
        case 265:
            return texts::text("deposit.iron");
        case 266:
            return texts::text("deposit.gold");
        case 264:
            return texts::text("deposit.diamond");
        case 388:
            return texts::text("deposit.emerald");
        default:
            return std::nullopt;
    }
}

// The nearer of a team's two base locations, NaN distances left out.
std::optional<double> base_distance(const dizeraz_api::TeamSpawn& s, const BlockPos& pos) {
    // Stays empty when neither location gives a usable distance, so callers must test it before
    // reading.
    std::optional<double> best;
    for (const Location* at : {&s.spawn, &s.forge}) {
        const double d = helpers::squared_distance_to_centre(pos, *at);
        // Without this skip a NaN from the first location would be kept as the best, and since
        // every comparison with NaN is false, a good second distance could never replace it.
        if (std::isnan(d)) continue;
        if (!best || d < *best) best = d;
    }
    return best;
}

types::ChatComponent legacy(std::string_view text) {
    return types::ChatComponent::from_legacy_str(text);
}

}  // namespace

// Decides from positions alone whether a chest belongs to the team: it must lie in the arena
// bounds, within twenty blocks of the team's own base, and strictly nearer to that base than to
// the base of each rival still in the match.
bool is_allowed_team_chest(DizerazApi& api, std::string_view arena_id, dizeraz_api::TeamColor team,
                           const BlockPos& pos) {
    if (!helpers::inside(api.arena_bounds(arena_id), pos.x, pos.y, pos.z)) return false;
    const auto spawns = api.arena_team_spawns(arena_id);
    // With no team spawns listed there is nothing to measure against, so the bounds test alone
    // decides.
    if (spawns.empty()) return true;
    const dizeraz_api::TeamSpawn* mine = nullptr;
    for (const auto& s : spawns) {
        if (s.team == team) {
            mine = &s;
            break;
        }
    }
    // Spawns exist but none is for this team, which refuses the chest, unlike the empty list
    // above.
    if (!mine) return false;
    const auto own = base_distance(*mine, pos);
    if (!own || *own > base_sq) return false;
    // The arena can be missing here; then no team counts as eliminated and each rival base is
    // compared.
    const auto arena = api.get_arena(arena_id);
    for (const auto& s : spawns) {
        if (s.team == team) continue;
        if (arena) {
            bool eliminated = false;
            for (const auto& t : arena->teams) {
                if (t.color == s.team) {
                    eliminated = t.eliminated;
                    break;
                }
            }
            // The base of an eliminated team no longer claims chests. A team that is not in the
            // arena's list is still treated as a rival.
            if (eliminated) continue;
        }
        // A tie refuses: with own 100 and theirs 100 the chest is not allowed, with theirs 121
        // this rival does not object. A rival without a usable distance cannot object either.
        if (auto theirs = base_distance(s, pos); theirs && *own >= *theirs) return false;
    }
    return true;
}

// Used after is_allowed_team_chest has refused, to tell a chest at another team's base from one in
// the open. Elimination is not looked at here, so the base of an eliminated team counts too.
bool is_near_enemy_base(DizerazApi& api, std::string_view arena_id, dizeraz_api::TeamColor team,
                        const BlockPos& pos) {
    for (const auto& s : api.arena_team_spawns(arena_id)) {
        if (s.team == team) continue;
        if (auto d = base_distance(s, pos); d && *d <= base_sq) return true;
    }
    return false;
}

// Gives a stack back in two stages: the player's inventory first, starting with the given slot,
// then whatever comes back from that is dropped at the location. An empty remainder does nothing.
void refund_remainder(plugin::ServerHandle& server, const Uuid& player, std::uint32_t slot,
                      std::string_view world, const Location& at, const ItemStack& remainder) {
    if (remainder.item_id < 1 || remainder.count < 1) return;
    if (auto rest = server.give_item_preferring_slot(player, slot, remainder))
        if (rest->item_id > 0 && rest->count > 0) server.spawn_dropped_item(world, at, *rest);
}

// The listener holds its own shared pointers to the api and the server, so both live as long as it
// does. The settings go unused because on_enable tests the quick deposit switch before calling
// this.
void register_listener(const plugin::PluginContext& ctx, const DzAddonsConfig&,
                       std::shared_ptr<DizerazApi> api) {
    auto server = ctx.server;
    ctx.events->register_listener<plugin::PlayerInteractEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal,
        [api, server](plugin::PlayerInteractEvent& e) {
            // Goes on only for a left click that hit a block and that no earlier listener
            // cancelled.
            if (e.cancelled || e.right_click || !e.block) return;
            if (!e.item || e.item->item_id <= 0 || e.item->count <= 0) return;
            const auto resource = resource_name(e.item->item_id);
            if (!resource) return;
            auto active = helpers::active_playing_player(*api, *server, e.uuid);
            if (!active) return;
            const auto& [arena, me] = *active;
            const BlockPos pos = *e.block;
            // Measured from the player's location to the block centre: from (5.5, 64, 0.5) to the
            // block (0, 64, 0) it is 25 + 0.25 = 25.25, within the limit.
            if (helpers::squared_distance_to_centre(pos, me.location) > reach_sq) return;
            // The id is read from the world at the time of the click, and only 54, 146 and 130 go
            // on.
            const std::uint16_t block = server->get_block_in(me.world, pos).id();
            const bool ender = block == 130;
            if (block != 54 && block != 146 && !ender) return;
            const types::ServerLanguage language = server->language();
            // An ender chest skips the team and base tests, so it can be used anywhere in the
            // match.
            if (!ender) {
                const auto team = api->player_team(e.uuid);
                if (!team) return;
                if (!is_allowed_team_chest(*api, arena, *team, pos)) {
                    // Only a chest near an enemy base earns the message and the cancel. Any other
                    // refused chest leaves the event as it was.
                    if (is_near_enemy_base(*api, arena, *team, pos)) {
                        (void)server->send_message(
                            e.uuid, legacy(texts::text("deposit.not_own_chest").in(language)));
                        e.cancelled = true;
                    }
                    return;
                }
            }
            // Hotbar places 0 to 8 map to slots 36 to 44: held slot 2 gives 38, and a value above
            // 8 is held at 44.
            const std::uint32_t slot = 36u + std::min<std::uint32_t>(me.held_slot, 8);
            // The stack leaves the inventory before it enters the chest, so it never exists in
            // both. From here on each path must deposit it or refund it, or the items are lost.
            auto taken = server->take_matching_slot(e.uuid, slot, e.item->item_id, e.item->damage,
                                                    e.item->count);
            if (!taken) return;
            // The player is looked up again after the take, since the first snapshot may be out of
            // date; a changed arena or world also counts as no longer depositable.
            auto still = helpers::active_playing_player(*api, *server, e.uuid);
            if (!still || still->first != arena || still->second.world != me.world) {
                // Taken but no longer depositable: the stack goes back.
                refund_remainder(*server, e.uuid, slot, me.world, me.location, *taken);
                return;
            }
            auto rest = ender ? server->deposit_to_ender_chest(e.uuid, *taken)
                              : server->deposit_to_chest(me.world, pos, *taken);
            const std::string_view container =
                (ender ? texts::text("deposit.ender_chest") : texts::text("deposit.chest"))
                    .in(language);
            const std::string_view name = resource->in(language);
            auto deposited_message = [&](int count) {
                return legacy(
                    texts::text("deposit.deposited").format(language, count, name, container));
            };
            const Location at = me.location;
            // No remainder, or one with a count of zero, means the whole stack went in.
            if (!rest || rest->count <= 0) {
                (void)server->send_message(e.uuid, deposited_message(taken->count));
                server->play_sound(e.uuid, "random.chestclosed", at.x, at.y, at.z, 1.0F, 1.0F);
                e.cancelled = true;
                return;
            }
            // With 64 taken and 20 left over, 44 are reported. The lower limit of 0 keeps a
            // negative number out of the message.
            const int deposited = std::max(0, static_cast<int>(taken->count) - rest->count);
            // What did not fit always goes back, to the held slot first.
            const auto again = helpers::active_playing_player(*api, *server, e.uuid);
            // The refund goes by the player's newest world and location, so a drop lands where the
            // player now is. The older snapshot serves when the player is no longer in the match.
            const std::string world = again ? again->second.world : me.world;
            const Location drop = again ? again->second.location : me.location;
            refund_remainder(*server, e.uuid, slot, world, drop, *rest);
            // A chest that took nothing sends only the message that it is full; one that took a
            // part sends both.
            if (deposited > 0) {
                (void)server->send_message(e.uuid, deposited_message(deposited));
                server->play_sound(e.uuid, "random.chestclosed", at.x, at.y, at.z, 1.0F, 1.0F);
            }
            (void)server->send_message(e.uuid,
                                       legacy((ender ? texts::text("deposit.ender_chest_full")
                                                     : texts::text("deposit.chest_full"))
                                                  .in(language)));
            e.cancelled = true;
        });
}

}  // namespace orvane::dzaddons::deposit
