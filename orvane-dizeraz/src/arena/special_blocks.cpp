// TNT lit on placement, chests that build pop-up towers and sponges that
// soak up water; and the item take they share.
#include "orvane/dizeraz/special_items/builders.hpp"
#include "support.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

// Takes one matching item, trying the preferred slot first and then slots 9 to 44 in order. False
// means nothing was taken.
bool consume_slot_or_inventory_if(plugin::ServerHandle& server, const Uuid& player,
                                  std::optional<std::uint32_t> prefer, std::int16_t item_id,
                                  bool check_damage, std::int16_t damage) {
    if (prefer && server.consume_one_from_slot_if(player, *prefer, item_id, check_damage, damage))
        return true;
    for (std::uint32_t slot = 9; slot <= 44; ++slot) {
        // This slot has already been tried above.
        if (prefer && slot == *prefer) continue;
        if (server.consume_one_from_slot_if(player, slot, item_id, check_damage, damage))
            return true;
    }
    return false;
}

// Carries out the effect of a special block. True is returned on refusals as well as after a tower
// or TNT, so the result does not tell whether an item was used.
bool ArenaRuntime::commit_special_block_place(const Uuid& player, BlockPos pos,
                                              dizeraz_api::SpecialItemKind kind,
                                              types::BlockState previous,
                                              plugin::ServerHandle& server) {
    using dizeraz_api::SpecialItemKind;
    if (state != ArenaState::Playing) return true;
    const auto it = players.find(player);
    if (it == players.end() || !it->second.alive || it->second.eliminated) return true;
    const std::optional<TeamColor> team = it->second.team;
    const std::string& world = config.world_name;
    const auto snap = server.get_player(player);
    // Hotbar slots start at 36, so held slot 2 is slot 38. Without a snapshot there is no
    // preference and the whole range is searched.
    const std::optional<std::uint32_t> held =
        snap ? std::optional<std::uint32_t>(36U + snap->held_slot) : std::nullopt;
    switch (kind) {
        case SpecialItemKind::Sponge: {
            const auto absorbed = absorb_water_around_positions(server, world, pos, block_tracker);
            for (const BlockPos& p : absorbed) {
                water_sources.erase(p);
                water_flow.erase(p);
            }
            // The sponge may stand where water was, so its own position is cleared too. Both
            // erases are separate statements, since joining them with || could skip the second.
            const bool own_source = water_sources.erase(pos) == 1;
            const bool own_flow = water_flow.erase(pos) == 1;
            // Runs after the soaked positions have left both collections, and only if some water
            // was actually removed.
            if (!absorbed.empty() || own_source || own_flow) drain_unfed_water(server);
            // Records what was there before the sponge, not the sponge itself.
            block_tracker.record_change(pos, previous, true);
            server.play_sound_world(world, "liquid.splash", pos.x + 0.5, pos.y + 0.5, pos.z + 0.5,
                                    1.0F, 1.0F);
            server.spawn_particle(world, 0, pos.x + 0.5, pos.y + 0.5, pos.z + 0.5, 0.6F, 0.6F, 0.6F,
                                  0.05F, 16);
            sponges.emplace_back(pos, 20);
            return false;
        }
        case SpecialItemKind::PopupTower: {
            const float yaw = snap ? snap->location.yaw : 0.0F;
            const auto zones = protected_zones();
            const auto alive = alive_player_locations(server);
            PlacementGuards guards;
            guards.bounds =
                std::pair{config.bounds_min.to_block_pos(), config.bounds_max.to_block_pos()};
            guards.protected_points = zones.first;
            guards.protected_positions = zones.second;
            guards.players = alive;
            auto plan = plan_popup_tower_blocks(server, world, pos, team.value_or(TeamColor::Red),
                                                yaw, guards);
            // Planning comes before payment, so a spot with no room for any block costs the player
            // nothing.
            if (plan.empty()) return true;
            if (!consume_slot_or_inventory_if(server, player, held, 54, false, 0)) return true;
            ActivePopupTower tower;
            tower.block_queue.assign(plan.begin(), plan.end());
            tower.owner = player;
            tower.base = pos;
            popup_towers.push_back(std::move(tower));
            return true;
        }
        case SpecialItemKind::Tnt: {
            // The item is taken first; without one, no TNT appears.
            if (!consume_slot_or_inventory_if(server, player, held, 46, false, 0)) return true;
            // Centred on the block sideways but resting on its floor: a block at 3, 64, -2 gives
            // 3.5, 64, -1.5.
            const types::Location at{
                pos.x + 0.5, static_cast<double>(pos.y), pos.z + 0.5, 0.0F, 0.0F, false};
            const EntityId id = server.spawn_object(world, 50, at, 0.0, 0.2, 0.0, 0);
            server.play_sound_world(world, "game.tnt.primed", at.x, at.y, at.z, 1.0F, 1.0F);
            // The fuse keeps the entity's id and the owner's team beside the player, with Red
            // standing in for a player without a team.
            ActiveTntFuse fuse;
            fuse.owner = player;
            fuse.location = at;
            fuse.entity_id = id;
            fuse.fuse_ticks = 52;
            fuse.owner_team = team.value_or(TeamColor::Red);
            tnt_fuses.push_back(std::move(fuse));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace orvane::dizeraz
