// ServerApi: the server as plug-ins and commands see it, over the shared
// server state. The operations are defined by group in server/api/.
#pragma once

#include <memory>

#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

using common::Uuid;
using plugin::BlockChange;
using plugin::ChestSlot;
using plugin::DamageCause;
using plugin::ExplosionKnockback;
using plugin::PlayerSkin;
using plugin::PlayerSnapshot;
using plugin::PluginMetadata;
using plugin::PotionEffectState;
using plugin::Velocity;

// Gives plug-ins and commands one interface to the running server by overriding the
// plugin::ServerHandle operations. The object's only data member is a weak pointer to the shared
// state, so an operation first has to turn it into a strong one through lock() and must cope with
// getting null. Players are named by UUID, worlds by name and spawned things by entity id, so
// callers keep plain values instead of pointers into the server. Failure shows in the return type:
// a Result carries an error, a bool or optional says only that there is nothing, and void reports
// nothing at all.
class ServerApi final : public plugin::ServerHandle {
public:
    // Accepts an empty or expired pointer without complaint; the difference shows only later, when
    // lock() returns null. The constructor is explicit so that a weak pointer does not silently
    // turn into an API object.
    explicit ServerApi(std::weak_ptr<ServerInner> server) : server_(std::move(server)) {}

    std::string server_version() const override;
    types::config::ServerConfig config() const override;
    types::ServerLanguage language() const override;
    // The list is returned by value, so its membership stays as it was at the time of the call:
    // later joins and leaves do not change it. A count from online_player_count() is a separate
    // call and may differ from this list's size.
    std::vector<PlayerSnapshot> online_players() const override;
    std::size_t online_player_count() const override;
    std::vector<PlayerSnapshot> online_players_in_world(std::string_view world) const override;
    std::optional<PlayerSnapshot> get_player(const Uuid& player) const override;
    std::optional<PlayerSnapshot> get_player_by_name(std::string_view name) const override;
    common::Result<void> send_message(const Uuid& player,
                                      const types::ChatComponent& text) override;
    common::Result<void> send_action_bar(const Uuid& player,
                                         const types::ChatComponent& text) override;
    // Title and subtitle are optional separately, so one can be passed without the other. An
    // absent component is a different value from a present one with empty text.
    common::Result<void> send_title(const Uuid& player,
                                    const std::optional<types::ChatComponent>& title,
                                    const std::optional<types::ChatComponent>& subtitle,
                                    std::int32_t fade_in, std::int32_t stay,
                                    std::int32_t fade_out) override;
    void broadcast(const types::ChatComponent& text) override;
    common::Result<void> kick_player(const Uuid& player,
                                     const types::ChatComponent& reason) override;
    common::Result<void> teleport_player(const Uuid& player,
                                         const types::Location& target) override;
    common::Result<void> set_gamemode(const Uuid& player, types::GameMode mode) override;
    common::Result<void> send_plugin_message(const Uuid& player, std::string_view channel,
                                             std::span<const std::uint8_t> payload) override;
    // This call and set_block() take no world name; get_block_in() and set_block_in() are the
    // forms that choose one.
    common::Result<types::BlockState> get_block(types::BlockPos pos) const override;
    common::Result<void> set_block(types::BlockPos pos, types::BlockState state) override;
    std::int64_t world_time() const override;
    void set_world_time(std::int64_t time_of_day) override;
    double tps() const override;
    common::Result<void> save_world() override;
    void request_shutdown() override;
    std::vector<PluginMetadata> loaded_plugins() const override;
    void send_console_message(const types::ChatComponent& text) override;
    std::vector<std::string> world_names() const override;
    std::optional<std::string> player_world(const Uuid& player) const override;
    common::Result<void> load_world(std::string_view name, const std::filesystem::path& directory,
                                    std::string_view generator) override;
    common::Result<void> load_world_readonly(std::string_view name,
                                             const std::filesystem::path& directory,
                                             std::string_view generator) override;
    bool unload_world(std::string_view name) override;
    bool transfer_player_world(const Uuid& player, std::string_view world,
                               const types::Location& target) override;
    // The bare BlockState leaves no room for an error, unlike the Result of get_block(). A caller
    // who must know whether the world is loaded has to find that out separately, for example from
    // world_names().
    types::BlockState get_block_in(std::string_view world, types::BlockPos pos) const override;
    bool set_block_in(std::string_view world, types::BlockPos pos,
                      types::BlockState state) override;
    // One world applies to the whole batch, and the single number returned cannot tell which
    // entries it stands for. The span does not own the changes, so their storage must stay alive
    // during the call.
    std::size_t set_blocks_batch(std::string_view world,
                                 std::span<const BlockChange> changes) override;
    // An absent item is how the caller expresses an empty slot.
    bool set_player_slot(const Uuid& player, std::uint32_t slot,
                         std::optional<types::ItemStack> item) override;
    // An empty result is ambiguous by type: an empty slot and a player who cannot be found would
    // look the same. Check get_player() first when the difference matters.
    std::optional<types::ItemStack> get_player_slot(const Uuid& player,
                                                    std::uint32_t slot) const override;
    std::vector<std::optional<types::ItemStack>> get_player_inventory(
        const Uuid& player) const override;
    void clear_inventory(const Uuid& player) override;
    bool give_item(const Uuid& player, const types::ItemStack& item) override;
    std::optional<types::ItemStack> get_player_cursor_item(const Uuid& player) const override;
    // Match and removal share one call. Doing the same with get_player_slot() and then
    // set_player_slot() leaves a gap in which the slot can change, and the second call would then
    // overwrite the newer contents.
    std::optional<types::ItemStack> take_matching_slot(const Uuid& player, std::uint32_t slot,
                                                       std::int16_t item_id, std::int16_t damage,
                                                       std::int8_t amount) override;
    // The damage parameter is a plain 16-bit number with no value set aside for "any", so the
    // separate flag carries that choice.
    std::optional<types::ItemStack> consume_one_from_slot_if(const Uuid& player, std::uint32_t slot,
                                                             std::int16_t item_id,
                                                             bool check_damage,
                                                             std::int16_t damage) override;
    bool convert_one_item_in_slot(const Uuid& player, std::uint32_t slot,
                                  std::int16_t expected_item_id,
                                  types::ItemStack new_item) override;
    // The amount is 32 bits wide, while take_matching_slot() works on one slot with an 8-bit
    // amount. The bool cannot express a partial result, so the caller learns only yes or no, not
    // how many items were found.
    bool consume_items_atomic(const Uuid& player, std::int16_t item_id,
                              std::uint32_t amount) override;
    std::optional<types::ItemStack> give_item_preferring_slot(const Uuid& player,
                                                              std::uint32_t preferred_slot,
                                                              types::ItemStack item) override;
    // World chests open as window 50, so a plug-in that picks 50 as well cannot tell the two apart
    // by window id. With nine slots to a row, 3 rows make 27 slots, the size of a stored chest.
    bool open_chest_gui(const Uuid& player, std::uint8_t window_id,
                        const types::ChatComponent& title, std::uint8_t rows,
                        std::span<const ChestSlot> items) override;
    bool update_chest_gui(const Uuid& player, std::uint8_t window_id, std::uint8_t rows,
                          std::span<const ChestSlot> items) override;
    // The window code's close_player_window() uses the plug-in interface's own close when no hook
    // is set, so a change here can also affect closes that no plug-in asked for.
    void close_window(const Uuid& player, std::uint8_t window_id) override;
    // Health and food travel together, so a caller who wants to change one must supply the current
    // value of the other.
    void set_health(const Uuid& player, float health, std::int32_t food) override;
    float get_player_absorption(const Uuid& player) const override;
    // The attacker is absent for damage that nobody dealt. The cause matters to the reductions in
    // combat.hpp: void damage passes apply_defense_reductions() unchanged, while other causes go
    // through blocking, armour, protection and resistance.
    std::uint8_t damage_player(const Uuid& victim, float amount, std::optional<Uuid> attacker,
                               DamageCause cause) override;
    void apply_velocity(const Uuid& player, double x, double y, double z) override;
    void set_invisible(const Uuid& player, bool invisible) override;
    // Hiding has a direction: the pair (viewer, target) says nothing about whether the target sees
    // the viewer. The batch form below takes one viewer with many targets and, unlike this one,
    // returns no result.
    bool set_player_hidden(const Uuid& viewer, const Uuid& target, bool hidden) override;
    void set_players_hidden_batch(const Uuid& viewer, std::span<const Uuid> targets,
                                  bool hidden) override;
    // Amplifiers count from 0. In the blended potion colour the weight is amplifier + 1, so
    // effects with amplifiers 0 and 2 weigh 1 and 3, and the second supplies three quarters of the
    // colour.
    void add_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                           std::int32_t duration_ticks) override;
    std::optional<PotionEffectState> get_player_potion_effect(const Uuid& player,
                                                              std::int8_t effect) const override;
    bool add_potion_effect_if_stronger(const Uuid& player, std::int8_t effect,
                                       std::int8_t amplifier, std::int32_t duration_ticks) override;
    void remove_potion_effect(const Uuid& player, std::int8_t effect) override;
    void play_sound(const Uuid& player, std::string_view sound, double x, double y, double z,
                    float volume, float pitch) override;
    void play_sound_world(std::string_view world, std::string_view sound, double x, double y,
                          double z, float volume, float pitch) override;
    void spawn_particle(std::string_view world, std::int32_t particle, double x, double y, double z,
                        float offset_x, float offset_y, float offset_z, float speed,
                        std::int32_t count) override;
    void spawn_explosion(std::string_view world, double x, double y, double z, float radius,
                         bool knockback) override;
    // Here the caller supplies the affected blocks and the knockbacks, where spawn_explosion()
    // takes only a yes or no for knockback. Both spans must stay valid during the call.
    void spawn_explosion_detailed(std::string_view world, double x, double y, double z,
                                  float radius, std::span<const types::BlockPos> affected_blocks,
                                  std::span<const ExplosionKnockback> knockbacks) override;
    void set_compass_target(const Uuid& player, types::BlockPos target) override;
    bool is_player_sneaking(const Uuid& player) const override;
    void set_sidebar_scoreboard(const Uuid& player, std::string_view title,
                                std::span<const std::string> lines) override;
    void clear_sidebar_scoreboard(const Uuid& player) override;
    void set_tablist_team(const Uuid& viewer, std::string_view team, std::string_view member,
                          std::string_view prefix, std::string_view suffix,
                          std::uint8_t color) override;
    void set_tablist_team_ex(const Uuid& viewer, std::string_view team, std::string_view member,
                             std::string_view prefix, std::string_view suffix, std::uint8_t color,
                             bool see_invisible_teammates) override;
    void remove_tablist_team_entry(const Uuid& viewer, std::string_view team,
                                   std::string_view member) override;
    void set_tablist_header_footer(const Uuid& player, const types::ChatComponent& header,
                                   const types::ChatComponent& footer) override;
    // Both arguments have the same type, so swapping them compiles without a warning; the vehicle
    // comes first. The lookups below return at most one UUID in either direction, so the interface
    // can name only one passenger per vehicle.
    bool set_passenger(const Uuid& vehicle, const Uuid& passenger) override;
    std::optional<Uuid> eject_passenger(const Uuid& vehicle) override;
    std::optional<Uuid> get_passenger(const Uuid& vehicle) const override;
    std::optional<Uuid> get_vehicle(const Uuid& passenger) const override;
    std::optional<types::ItemStack> deposit_to_chest(std::string_view world, types::BlockPos pos,
                                                     types::ItemStack item) override;
    // Ender chests are stored by owner, not by world. When a player disconnects and more than 1024
    // are stored, those of up to 256 owners who are not online are dropped, so items deposited for
    // an absent player may not last.
    std::optional<types::ItemStack> deposit_to_ender_chest(const Uuid& player,
                                                           types::ItemStack item) override;
    bool open_world_chest(const Uuid& player, std::string_view world, types::BlockPos pos) override;
    bool open_ender_chest(const Uuid& player) override;
    // The simulation's function of the same name closes the world's chest windows before it drops
    // the contents. Contents are held by shared pointer, so in the other order an open window
    // could go on using slots that are no longer stored. Ender chests are keyed by owner and have
    // their own call below.
    void clear_world_containers(std::string_view world) override;
    void clear_player_ender_chest(const Uuid& player) override;
    // Keep the returned id: despawn_npc() and update_npc_look() take nothing else to find the NPC
    // by.
    types::EntityId spawn_npc(types::NpcSpec npc) override;
    void despawn_npc(types::EntityId npc) override;
    void update_npc_look(types::EntityId npc, float yaw, float pitch) override;
    // Keep the returned ids together and in order, because update_hologram() takes ids and texts
    // as two separate spans that correspond by position.
    std::vector<types::EntityId> spawn_hologram(types::HologramSpec hologram) override;
    void update_hologram(std::span<const types::EntityId> lines,
                         std::span<const std::string> texts) override;
    void despawn_hologram(std::span<const types::EntityId> lines) override;
    types::EntityId spawn_dropped_item(std::string_view world, const types::Location& location,
                                       types::ItemStack item) override;
    std::uint32_t count_dropped_items_near(std::string_view world, const types::Location& centre,
                                           double radius, std::int16_t item_id) const override;
    void despawn_dropped_items_in_world(std::string_view world) override;
    // Arrows also expire by themselves, above an age of 1199 ticks or above 199 ticks stuck in a
    // block. At 20 ticks per second that is about 60 and 10 seconds.
    void despawn_world_arrows(std::string_view world) override;
    void despawn_entity(std::string_view world, types::EntityId entity) override;
    types::EntityId spawn_mob(std::string_view world, std::uint8_t mob_type,
                              const types::Location& location,
                              std::optional<std::string> custom_name) override;
    types::EntityId spawn_object(std::string_view world, std::uint8_t object_type,
                                 const types::Location& location, double velocity_x,
                                 double velocity_y, double velocity_z, std::int32_t data) override;
    // An absent velocity differs from a velocity of zero: the first gives none, the second is a
    // real value.
    void move_entity(std::string_view world, types::EntityId entity,
                     const types::Location& location, std::optional<Velocity> velocity) override;
    void set_entity_velocity(std::string_view world, types::EntityId entity, double x, double y,
                             double z) override;
    void update_mob_name(std::string_view world, types::EntityId entity, std::string name) override;
    // Takes a raw 32-bit number, not the EntityId of the neighbouring calls, so the compiler will
    // not catch an unrelated integer passed here.
    void send_entity_status(std::string_view world, std::int32_t entity_id,
                            std::int8_t status) override;
    std::optional<types::Location> get_entity_location(std::string_view world,
                                                       types::EntityId entity) const override;
    std::optional<std::int32_t> player_protocol_version(const Uuid& player) const override;
    std::optional<std::string> player_version_name(const Uuid& player) const override;
    void anticheat_exempt_ticks(const Uuid& player, std::uint32_t ticks) override;
    void anticheat_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) override;
    void notify_block_placed_for_anticheat(std::string_view world,
                                           std::span<const types::BlockPos> blocks) override;
    void anticheat_register_knockback(const Uuid& player, double x, double y, double z) override;
    void apply_velocity_with_grace(const Uuid& player, double x, double y, double z,
                                   std::uint32_t extra_grace_ticks) override;
    void clear_potion_effects(const Uuid& player) override;
    std::optional<types::Location> world_spawn_location(std::string_view world) const override;
    void set_world_spawn_location(std::string_view world, const types::Location& location) override;
    // The signature belongs to one exact value, so the two must come from the same skin record and
    // be replaced together.
    bool set_player_skin(const Uuid& player, std::string_view value,
                         std::string_view signature) override;
    bool clear_player_skin(const Uuid& player) override;
    std::optional<PlayerSkin> get_player_skin(const Uuid& player) const override;

private:
    // Returns null once the state is gone, so test the result before use. Take it once per
    // operation and hold it until the end: that keeps the state alive throughout, whereas a second
    // call could return null halfway. Don't store it in anything the state owns.
    std::shared_ptr<ServerInner> lock() const { return server_.lock(); }
    common::Result<void> not_online(const Uuid& player) const;

    // A shared_ptr here would close an ownership cycle, and the state would then keep itself
    // alive.
    std::weak_ptr<ServerInner> server_;  // the state owns this object
};

}  // namespace orvane::server
