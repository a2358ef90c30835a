// ServerApi: the operations whose server side is still to come answer as
// for a player who is not online or do nothing.
#include "orvane/server/server_api.hpp"

namespace orvane::server {
void ServerApi::set_health(const Uuid& /*player*/, float /*health*/, std::int32_t /*food*/) {}
float ServerApi::get_player_absorption(const Uuid& /*player*/) const {
    return 0;
}
std::uint8_t ServerApi::damage_player(const Uuid& /*victim*/, float /*amount*/,
                                      std::optional<Uuid> /*attacker*/, DamageCause /*cause*/) {
    return 0;
}
void ServerApi::apply_velocity(const Uuid& /*player*/, double /*x*/, double /*y*/, double /*z*/) {}
void ServerApi::set_invisible(const Uuid& /*player*/, bool /*invisible*/) {}
bool ServerApi::set_player_hidden(const Uuid& /*viewer*/, const Uuid& /*target*/, bool /*hidden*/) {
    return false;
}
void ServerApi::set_players_hidden_batch(const Uuid& /*viewer*/, std::span<const Uuid> /*targets*/,
                                         bool /*hidden*/) {}
void ServerApi::add_potion_effect(const Uuid& /*player*/, std::int8_t /*effect*/,
                                  std::int8_t /*amplifier*/, std::int32_t /*duration_ticks*/) {}
std::optional<PotionEffectState> ServerApi::get_player_potion_effect(const Uuid& /*player*/,
                                                                     std::int8_t /*effect*/) const {
    return {};
}
bool ServerApi::add_potion_effect_if_stronger(const Uuid& /*player*/, std::int8_t /*effect*/,
                                              std::int8_t /*amplifier*/,
                                              std::int32_t /*duration_ticks*/) {
    return false;
}
void ServerApi::remove_potion_effect(const Uuid& /*player*/, std::int8_t /*effect*/) {}
bool ServerApi::is_player_sneaking(const Uuid& /*player*/) const {
    return false;
}
void ServerApi::set_sidebar_scoreboard(const Uuid& /*player*/, std::string_view /*title*/,
                                       std::span<const std::string> /*lines*/) {}
void ServerApi::clear_sidebar_scoreboard(const Uuid& /*player*/) {}
void ServerApi::set_tablist_team(const Uuid& /*viewer*/, std::string_view /*team*/,
                                 std::string_view /*member*/, std::string_view /*prefix*/,
                                 std::string_view /*suffix*/, std::uint8_t /*color*/) {}
void ServerApi::set_tablist_team_ex(const Uuid& /*viewer*/, std::string_view /*team*/,
                                    std::string_view /*member*/, std::string_view /*prefix*/,
                                    std::string_view /*suffix*/, std::uint8_t /*color*/,
                                    bool /*see_invisible_teammates*/) {}
void ServerApi::remove_tablist_team_entry(const Uuid& /*viewer*/, std::string_view /*team*/,
                                          std::string_view /*member*/) {}
void ServerApi::set_tablist_header_footer(const Uuid& /*player*/,
                                          const types::ChatComponent& /*header*/,
                                          const types::ChatComponent& /*footer*/) {}
bool ServerApi::set_passenger(const Uuid& /*vehicle*/, const Uuid& /*passenger*/) {
    return false;
}
std::optional<Uuid> ServerApi::eject_passenger(const Uuid& /*vehicle*/) {
    return {};
}
std::optional<Uuid> ServerApi::get_passenger(const Uuid& /*vehicle*/) const {
    return {};
}
std::optional<Uuid> ServerApi::get_vehicle(const Uuid& /*passenger*/) const {
    return {};
}
types::EntityId ServerApi::spawn_npc(types::NpcSpec /*npc*/) {
    return {};
}
void ServerApi::despawn_npc(types::EntityId /*npc*/) {}
void ServerApi::update_npc_look(types::EntityId /*npc*/, float /*yaw*/, float /*pitch*/) {}
std::vector<types::EntityId> ServerApi::spawn_hologram(types::HologramSpec /*hologram*/) {
    return {};
}
void ServerApi::update_hologram(std::span<const types::EntityId> /*lines*/,
                                std::span<const std::string> /*texts*/) {}
void ServerApi::despawn_hologram(std::span<const types::EntityId> /*lines*/) {}
types::EntityId ServerApi::spawn_dropped_item(std::string_view /*world*/,
                                              const types::Location& /*location*/,
                                              types::ItemStack /*item*/) {
    return {};
}
std::uint32_t ServerApi::count_dropped_items_near(std::string_view /*world*/,
                                                  const types::Location& /*centre*/,
                                                  double /*radius*/,
                                                  std::int16_t /*item_id*/) const {
    return 0;
}
void ServerApi::despawn_dropped_items_in_world(std::string_view /*world*/) {}
void ServerApi::despawn_world_arrows(std::string_view /*world*/) {}
void ServerApi::despawn_entity(std::string_view /*world*/, types::EntityId /*entity*/) {}
types::EntityId ServerApi::spawn_mob(std::string_view /*world*/, std::uint8_t /*mob_type*/,
                                     const types::Location& /*location*/,
                                     std::optional<std::string> /*custom_name*/) {
    return {};
}
types::EntityId ServerApi::spawn_object(std::string_view /*world*/, std::uint8_t /*object_type*/,
                                        const types::Location& /*location*/, double /*velocity_x*/,
                                        double /*velocity_y*/, double /*velocity_z*/,
                                        std::int32_t /*data*/) {
    return {};
}
void ServerApi::move_entity(std::string_view /*world*/, types::EntityId /*entity*/,
                            const types::Location& /*location*/,
                            std::optional<Velocity> /*velocity*/) {}
void ServerApi::set_entity_velocity(std::string_view /*world*/, types::EntityId /*entity*/,
                                    double /*x*/, double /*y*/, double /*z*/) {}
void ServerApi::update_mob_name(std::string_view /*world*/, types::EntityId /*entity*/,
                                std::string /*name*/) {}
void ServerApi::send_entity_status(std::string_view /*world*/, std::int32_t /*entity_id*/,
                                   std::int8_t /*status*/) {}
std::optional<types::Location> ServerApi::get_entity_location(std::string_view /*world*/,
                                                              types::EntityId /*entity*/) const {
    return {};
}
void ServerApi::anticheat_exempt_ticks(const Uuid& /*player*/, std::uint32_t /*ticks*/) {}
void ServerApi::anticheat_movement_exempt_ticks(const Uuid& /*player*/, std::uint32_t /*ticks*/) {}
void ServerApi::notify_block_placed_for_anticheat(std::string_view /*world*/,
                                                  std::span<const types::BlockPos> /*blocks*/) {}
void ServerApi::anticheat_register_knockback(const Uuid& /*player*/, double /*x*/, double /*y*/,
                                             double /*z*/) {}
void ServerApi::apply_velocity_with_grace(const Uuid& /*player*/, double /*x*/, double /*y*/,
                                          double /*z*/, std::uint32_t /*extra_grace_ticks*/) {}
void ServerApi::clear_potion_effects(const Uuid& /*player*/) {}
bool ServerApi::set_player_skin(const Uuid& /*player*/, std::string_view /*value*/,
                                std::string_view /*signature*/) {
    return false;
}
bool ServerApi::clear_player_skin(const Uuid& /*player*/) {
    return false;
}
std::optional<PlayerSkin> ServerApi::get_player_skin(const Uuid& /*player*/) const {
    return {};
}

}  // namespace orvane::server
