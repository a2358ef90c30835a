// ServerApi: the operations that work before the session code exists, and
// the answers of those that wait for it.
#include "orvane/server/server_api.hpp"

#include <fmt/format.h>

#include "orvane/common/log.hpp"

namespace orvane::server {

namespace {
constexpr common::log::Logger logger{"orvane_server"};
}

common::Result<void> ServerApi::not_online(const Uuid& player) const {
    auto s = lock();
    const bool en = s && s->english();
    return std::unexpected(
        common::Error(en ? fmt::format("Player {} is not online", player.to_string())
                         : fmt::format("玩家 {} 当前不在线", player.to_string())));
}

std::unexpected<common::Error> ServerApi::unavailable() {
    return std::unexpected(common::Error("operation not available on this server yet"));
}

std::string ServerApi::server_version() const {
    return "0.1.0";
}

types::config::ServerConfig ServerApi::config() const {
    auto s = lock();
    if (!s) return {};
    std::shared_lock guard(s->live_config_mutex);
    return s->live_config;
}

types::ServerLanguage ServerApi::language() const {
    auto s = lock();
    if (!s) return types::ServerLanguage{};
    return s->config.language;
}

std::vector<PlayerSnapshot> ServerApi::online_players() const {
    return {};
}
std::size_t ServerApi::online_player_count() const {
    auto s = lock();
    return s ? s->online_player_count() : 0;
}
std::vector<PlayerSnapshot> ServerApi::online_players_in_world(std::string_view /*world*/) const {
    return {};
}
std::optional<PlayerSnapshot> ServerApi::get_player(const Uuid& /*player*/) const {
    return std::nullopt;
}
std::optional<PlayerSnapshot> ServerApi::get_player_by_name(std::string_view /*name*/) const {
    return std::nullopt;
}

void ServerApi::broadcast(const types::ChatComponent& text) {
    auto s = lock();
    if (!s) return;
    logger.info(fmt::format("[{}] {}", s->english() ? "Chat" : "聊天", text.to_plain_text()));
}

common::Result<void> ServerApi::kick_player(const Uuid& player,
                                            const types::ChatComponent& reason) {
    auto s = lock();
    if (!s) return not_online(player);
    auto p = s->players.get(player);
    if (!p) return not_online(player);
    (*p)->kick(reason);
    return {};
}

std::int64_t ServerApi::world_time() const {
    auto s = lock();
    if (!s) return 0;
    auto w = s->worlds->get_world(s->default_world_name);
    return w ? w->time_of_day() : 0;
}

void ServerApi::set_world_time(std::int64_t time_of_day) {
    auto s = lock();
    if (!s) return;
    if (auto w = s->worlds->get_world(s->default_world_name)) w->set_time_of_day(time_of_day);
}

double ServerApi::tps() const {
    auto s = lock();
    return s ? s->current_tps() : 20.0;
}

common::Result<void> ServerApi::save_world() {
    auto s = lock();
    if (!s || !s->save_enabled) return {};
    auto saved = s->worlds->save_all();
    if (!saved) return std::unexpected(common::Error(saved.error().message()));
    return {};
}

void ServerApi::request_shutdown() {
    if (auto s = lock()) s->request_shutdown_signal();
}

std::vector<PluginMetadata> ServerApi::loaded_plugins() const {
    auto s = lock();
    return s ? s->plugin_metadata : std::vector<PluginMetadata>{};
}

void ServerApi::send_console_message(const types::ChatComponent& text) {
    auto s = lock();
    const bool en = s && s->english();
    if (!logger.enabled(common::log::Level::info)) return;
    logger.info(fmt::format("[{}] {}", en ? "Console" : "控制台", text.to_plain_text()));
}

std::vector<std::string> ServerApi::world_names() const {
    auto s = lock();
    return s ? s->worlds->world_names() : std::vector<std::string>{};
}

std::optional<types::Location> ServerApi::world_spawn_location(std::string_view world) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto w = s->worlds->get_world(world);
    if (!w) return std::nullopt;
    return w->spawn_location();
}

common::Result<void> ServerApi::send_message(const Uuid& player,
                                             const types::ChatComponent& /*text*/) {
    return not_online(player);
}
common::Result<void> ServerApi::send_action_bar(const Uuid& player,
                                                const types::ChatComponent& /*text*/) {
    return not_online(player);
}
common::Result<void> ServerApi::send_title(const Uuid& player,
                                           const std::optional<types::ChatComponent>& /*title*/,
                                           const std::optional<types::ChatComponent>& /*subtitle*/,
                                           std::int32_t /*fade_in*/, std::int32_t /*stay*/,
                                           std::int32_t /*fade_out*/) {
    return not_online(player);
}
common::Result<void> ServerApi::teleport_player(const Uuid& player,
                                                const types::Location& /*target*/) {
    return not_online(player);
}
common::Result<void> ServerApi::set_gamemode(const Uuid& player, types::GameMode /*mode*/) {
    return not_online(player);
}
common::Result<void> ServerApi::send_plugin_message(const Uuid& player,
                                                    std::string_view /*channel*/,
                                                    std::span<const std::uint8_t> /*payload*/) {
    return not_online(player);
}
common::Result<types::BlockState> ServerApi::get_block(types::BlockPos /*pos*/) const {
    return unavailable();
}
common::Result<void> ServerApi::set_block(types::BlockPos /*pos*/, types::BlockState /*state*/) {
    return unavailable();
}
std::optional<std::string> ServerApi::player_world(const Uuid& /*player*/) const {
    return {};
}
common::Result<void> ServerApi::load_world(std::string_view /*name*/,
                                           const std::filesystem::path& /*directory*/,
                                           std::string_view /*generator*/) {
    return unavailable();
}
common::Result<void> ServerApi::load_world_readonly(std::string_view /*name*/,
                                                    const std::filesystem::path& /*directory*/,
                                                    std::string_view /*generator*/) {
    return unavailable();
}
bool ServerApi::unload_world(std::string_view /*name*/) {
    return false;
}
bool ServerApi::transfer_player_world(const Uuid& /*player*/, std::string_view /*world*/,
                                      const types::Location& /*target*/) {
    return false;
}
types::BlockState ServerApi::get_block_in(std::string_view /*world*/,
                                          types::BlockPos /*pos*/) const {
    return {};
}
bool ServerApi::set_block_in(std::string_view /*world*/, types::BlockPos /*pos*/,
                             types::BlockState /*state*/) {
    return false;
}
std::size_t ServerApi::set_blocks_batch(std::string_view /*world*/,
                                        std::span<const BlockChange> /*changes*/) {
    return 0;
}
bool ServerApi::set_player_slot(const Uuid& /*player*/, std::uint32_t /*slot*/,
                                std::optional<types::ItemStack> /*item*/) {
    return false;
}
std::optional<types::ItemStack> ServerApi::get_player_slot(const Uuid& /*player*/,
                                                           std::uint32_t /*slot*/) const {
    return {};
}
std::vector<std::optional<types::ItemStack>> ServerApi::get_player_inventory(
    const Uuid& /*player*/) const {
    return {};
}
void ServerApi::clear_inventory(const Uuid& /*player*/) {}
bool ServerApi::give_item(const Uuid& /*player*/, const types::ItemStack& /*item*/) {
    return false;
}
std::optional<types::ItemStack> ServerApi::get_player_cursor_item(const Uuid& /*player*/) const {
    return {};
}
std::optional<types::ItemStack> ServerApi::take_matching_slot(const Uuid& /*player*/,
                                                              std::uint32_t /*slot*/,
                                                              std::int16_t /*item_id*/,
                                                              std::int16_t /*damage*/,
                                                              std::int8_t /*amount*/) {
    return {};
}
std::optional<types::ItemStack> ServerApi::consume_one_from_slot_if(const Uuid& /*player*/,
                                                                    std::uint32_t /*slot*/,
                                                                    std::int16_t /*item_id*/,
                                                                    bool /*check_damage*/,
                                                                    std::int16_t /*damage*/) {
    return {};
}
bool ServerApi::convert_one_item_in_slot(const Uuid& /*player*/, std::uint32_t /*slot*/,
                                         std::int16_t /*expected_item_id*/,
                                         types::ItemStack /*new_item*/) {
    return false;
}
bool ServerApi::consume_items_atomic(const Uuid& /*player*/, std::int16_t /*item_id*/,
                                     std::uint32_t /*amount*/) {
    return false;
}
std::optional<types::ItemStack> ServerApi::give_item_preferring_slot(
    const Uuid& /*player*/, std::uint32_t /*preferred_slot*/, types::ItemStack /*item*/) {
    return {};
}
bool ServerApi::open_chest_gui(const Uuid& /*player*/, std::uint8_t /*window_id*/,
                               const types::ChatComponent& /*title*/, std::uint8_t /*rows*/,
                               std::span<const ChestSlot> /*items*/) {
    return false;
}
bool ServerApi::update_chest_gui(const Uuid& /*player*/, std::uint8_t /*window_id*/,
                                 std::uint8_t /*rows*/, std::span<const ChestSlot> /*items*/) {
    return false;
}
void ServerApi::close_window(const Uuid& /*player*/, std::uint8_t /*window_id*/) {}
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
void ServerApi::play_sound(const Uuid& /*player*/, std::string_view /*sound*/, double /*x*/,
                           double /*y*/, double /*z*/, float /*volume*/, float /*pitch*/) {}
void ServerApi::play_sound_world(std::string_view /*world*/, std::string_view /*sound*/,
                                 double /*x*/, double /*y*/, double /*z*/, float /*volume*/,
                                 float /*pitch*/) {}
void ServerApi::spawn_particle(std::string_view /*world*/, std::int32_t /*particle*/, double /*x*/,
                               double /*y*/, double /*z*/, float /*offset_x*/, float /*offset_y*/,
                               float /*offset_z*/, float /*speed*/, std::int32_t /*count*/) {}
void ServerApi::spawn_explosion(std::string_view /*world*/, double /*x*/, double /*y*/,
                                double /*z*/, float /*radius*/, bool /*knockback*/) {}
void ServerApi::spawn_explosion_detailed(std::string_view /*world*/, double /*x*/, double /*y*/,
                                         double /*z*/, float /*radius*/,
                                         std::span<const types::BlockPos> /*affected_blocks*/,
                                         std::span<const ExplosionKnockback> /*knockbacks*/) {}
void ServerApi::set_compass_target(const Uuid& /*player*/, types::BlockPos /*target*/) {}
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
std::optional<types::ItemStack> ServerApi::deposit_to_chest(std::string_view /*world*/,
                                                            types::BlockPos /*pos*/,
                                                            types::ItemStack /*item*/) {
    return {};
}
std::optional<types::ItemStack> ServerApi::deposit_to_ender_chest(const Uuid& /*player*/,
                                                                  types::ItemStack /*item*/) {
    return {};
}
bool ServerApi::open_world_chest(const Uuid& /*player*/, std::string_view /*world*/,
                                 types::BlockPos /*pos*/) {
    return false;
}
bool ServerApi::open_ender_chest(const Uuid& /*player*/) {
    return false;
}
void ServerApi::clear_world_containers(std::string_view /*world*/) {}
void ServerApi::clear_player_ender_chest(const Uuid& /*player*/) {}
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
std::optional<std::int32_t> ServerApi::player_protocol_version(const Uuid& /*player*/) const {
    return {};
}
std::optional<std::string> ServerApi::player_version_name(const Uuid& /*player*/) const {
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
void ServerApi::set_world_spawn_location(std::string_view /*world*/,
                                         const types::Location& /*location*/) {}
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
