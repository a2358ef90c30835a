// A recording ServerHandle for plug-in tests: players with inventories,
// cursors and open chest windows, worlds of blocks, entities with ids, and a
// log of every call. Inventory and window operations follow the server's
// rules (insertion order, all-or-nothing gives, test-then-take); everything
// else is recorded and answered plainly. One mutex guards it all, so it may be
// shared between threads. Subclass it to route an operation elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvane/plugin/server_api.hpp"

namespace orvane::testkit {

using common::Uuid;
using plugin::BlockChange;
using plugin::ChestSlot;
using plugin::PlayerSnapshot;
using types::BlockPos;
using types::BlockState;
using types::ChatComponent;
using types::EntityId;
using types::ItemStack;
using types::Location;

class FakeServer : public plugin::ServerHandle {
public:
    using Slot = std::optional<ItemStack>;
    using Inventory = std::array<Slot, 45>;

    struct Window {
        std::uint8_t id = 0;
        std::optional<ChatComponent> title;  // kept from the opening
        std::uint8_t rows = 0;
        std::vector<Slot> slots;  // rows x 9
    };
    struct Message {
        Uuid player;
        ChatComponent text;
        std::string plain;
        bool action_bar = false;
    };
    struct Title {
        Uuid player;
        std::optional<ChatComponent> title;
        std::optional<ChatComponent> subtitle;
        std::int32_t fade_in = 0, stay = 0, fade_out = 0;
    };
    struct Sound {
        std::optional<Uuid> player;  // none: to a whole world
        std::string world;
        std::string name;
        double x = 0, y = 0, z = 0;
        float volume = 0, pitch = 0;
    };
    struct Batch {
        std::string world;
        std::vector<BlockChange> changes;
    };
    struct Explosion {
        std::string world;
        double x = 0, y = 0, z = 0;
        float radius = 0;
        std::vector<BlockPos> blocks;
        std::vector<plugin::ExplosionKnockback> knockbacks;
    };
    struct PotionCall {
        Uuid player;
        std::string op;  // "add", "add_if_stronger", "remove", "clear"
        std::int8_t effect = 0;
        std::int8_t amplifier = 0;
        std::int32_t duration = 0;
    };
    struct Entity {
        std::string world;
        std::string kind;  // "npc", "hologram", "mob", "object", "item"
        std::uint8_t type = 0;
        Location location;
        std::optional<std::string> name;
        std::optional<ItemStack> item;
    };
    struct Call {
        std::string op;
        std::string detail;
    };
    struct Kick {
        Uuid player;
        ChatComponent reason;
    };
    struct PluginMessage {
        Uuid player;
        std::string channel;
        std::vector<std::uint8_t> payload;
    };

    FakeServer();

    // ---- set-up ----
    // A player online in `world` (registered when new), named and placed.
    Uuid add_player(std::string name, std::string world = "world", Location at = {});
    void remove_player(const Uuid& player);
    void add_world(std::string name);
    void set_language(types::ServerLanguage language);
    void set_sneaking(const Uuid& player, bool sneaking);
    void move_player(const Uuid& player, const Location& to, std::string world = {});
    void put_block(std::string_view world, BlockPos pos, BlockState state);
    void set_slot_direct(const Uuid& player, std::uint32_t slot, Slot item);
    void set_cursor(const Uuid& player, Slot item);
    void clear_records();
    // Whether calls go into the call log (on by default; benchmarks turn it off).
    void set_call_log(bool on);
    // What config(), tps(), loaded_plugins() and save_world() answer (by default
    // the default settings, 20, none and success).
    void set_config(types::config::ServerConfig config);
    void set_tps(double tps);
    void set_plugins(std::vector<plugin::PluginMetadata> plugins);
    void set_save_result(common::Result<void> result);
    // The client a player joined with (1.8.9, protocol 47 by default); a
    // version name of none makes player_version_name answer none.
    void set_client_version(const Uuid& player, std::int32_t protocol,
                            std::optional<std::string> name);

    // ---- what happened ----
    Inventory inventory(const Uuid& player) const;
    Slot cursor(const Uuid& player) const;
    std::optional<Window> open_window(const Uuid& player) const;
    BlockState block(std::string_view world, BlockPos pos) const;
    std::optional<Entity> entity(EntityId id) const;
    std::size_t entity_count() const;
    std::vector<Message> messages() const;
    std::vector<std::string> plain_messages(const Uuid& player) const;
    std::vector<Title> titles() const;
    std::vector<Sound> sounds() const;
    std::vector<Batch> batches() const;
    std::vector<Explosion> explosions() const;
    std::vector<PotionCall> potion_calls() const;
    std::vector<Call> calls() const;
    std::size_t call_count(std::string_view op) const;
    std::size_t block_reads() const;
    std::vector<std::pair<Uuid, std::uint32_t>> movement_exemptions() const;
    std::vector<Kick> kicks() const;
    std::vector<PluginMessage> plugin_messages() const;
    // Every text given to send_console_message and to broadcast, in order.
    std::vector<ChatComponent> console_messages() const;
    std::vector<ChatComponent> broadcasts() const;

    // ---- ServerHandle ----
    std::string server_version() const override;
    types::config::ServerConfig config() const override;
    types::ServerLanguage language() const override;
    std::vector<PlayerSnapshot> online_players() const override;
    std::size_t online_player_count() const override;
    std::vector<PlayerSnapshot> online_players_in_world(std::string_view world) const override;
    std::optional<PlayerSnapshot> get_player(const Uuid& player) const override;
    std::optional<PlayerSnapshot> get_player_by_name(std::string_view name) const override;
    common::Result<void> send_message(const Uuid& player, const ChatComponent& text) override;
    common::Result<void> send_action_bar(const Uuid& player, const ChatComponent& text) override;
    common::Result<void> send_title(const Uuid& player, const std::optional<ChatComponent>& title,
                                    const std::optional<ChatComponent>& subtitle,
                                    std::int32_t fade_in, std::int32_t stay,
                                    std::int32_t fade_out) override;
    void broadcast(const ChatComponent& text) override;
    common::Result<void> kick_player(const Uuid& player, const ChatComponent& reason) override;
    common::Result<void> teleport_player(const Uuid& player, const Location& target) override;
    common::Result<void> set_gamemode(const Uuid& player, types::GameMode mode) override;
    common::Result<void> send_plugin_message(const Uuid& player, std::string_view channel,
                                             std::span<const std::uint8_t> payload) override;
    common::Result<BlockState> get_block(BlockPos pos) const override;
    common::Result<void> set_block(BlockPos pos, BlockState state) override;
    std::int64_t world_time() const override;
    void set_world_time(std::int64_t time_of_day) override;
    double tps() const override;
    common::Result<void> save_world() override;
    void request_shutdown() override;
    std::vector<plugin::PluginMetadata> loaded_plugins() const override;
    void send_console_message(const ChatComponent& text) override;
    std::vector<std::string> world_names() const override;
    std::optional<std::string> player_world(const Uuid& player) const override;
    common::Result<void> load_world(std::string_view name, const std::filesystem::path& directory,
                                    std::string_view generator) override;
    common::Result<void> load_world_readonly(std::string_view name,
                                             const std::filesystem::path& directory,
                                             std::string_view generator) override;
    bool unload_world(std::string_view name) override;
    bool transfer_player_world(const Uuid& player, std::string_view world,
                               const Location& target) override;
    BlockState get_block_in(std::string_view world, BlockPos pos) const override;
    bool set_block_in(std::string_view world, BlockPos pos, BlockState state) override;
    std::size_t set_blocks_batch(std::string_view world,
                                 std::span<const BlockChange> changes) override;
    bool set_player_slot(const Uuid& player, std::uint32_t slot, Slot item) override;
    Slot get_player_slot(const Uuid& player, std::uint32_t slot) const override;
    std::vector<Slot> get_player_inventory(const Uuid& player) const override;
    void clear_inventory(const Uuid& player) override;
    bool give_item(const Uuid& player, const ItemStack& item) override;
    Slot get_player_cursor_item(const Uuid& player) const override;
    Slot take_matching_slot(const Uuid& player, std::uint32_t slot, std::int16_t item_id,
                            std::int16_t damage, std::int8_t amount) override;
    Slot consume_one_from_slot_if(const Uuid& player, std::uint32_t slot, std::int16_t item_id,
                                  bool check_damage, std::int16_t damage) override;
    bool convert_one_item_in_slot(const Uuid& player, std::uint32_t slot,
                                  std::int16_t expected_item_id, ItemStack new_item) override;
    bool consume_items_atomic(const Uuid& player, std::int16_t item_id,
                              std::uint32_t amount) override;
    Slot give_item_preferring_slot(const Uuid& player, std::uint32_t preferred_slot,
                                   ItemStack item) override;
    bool open_chest_gui(const Uuid& player, std::uint8_t window_id, const ChatComponent& title,
                        std::uint8_t rows, std::span<const ChestSlot> items) override;
    bool update_chest_gui(const Uuid& player, std::uint8_t window_id, std::uint8_t rows,
                          std::span<const ChestSlot> items) override;
    void close_window(const Uuid& player, std::uint8_t window_id) override;
    void set_health(const Uuid& player, float health, std::int32_t food) override;
    float get_player_absorption(const Uuid& player) const override;
    std::uint8_t damage_player(const Uuid& victim, float amount, std::optional<Uuid> attacker,
                               plugin::DamageCause cause) override;
    void apply_velocity(const Uuid& player, double x, double y, double z) override;
    void set_invisible(const Uuid& player, bool invisible) override;
    bool set_player_hidden(const Uuid& viewer, const Uuid& target, bool hidden) override;
    void set_players_hidden_batch(const Uuid& viewer, std::span<const Uuid> targets,
                                  bool hidden) override;
    void add_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                           std::int32_t duration_ticks) override;
    std::optional<plugin::PotionEffectState> get_player_potion_effect(
        const Uuid& player, std::int8_t effect) const override;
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
    void spawn_explosion_detailed(std::string_view world, double x, double y, double z,
                                  float radius, std::span<const BlockPos> affected_blocks,
                                  std::span<const plugin::ExplosionKnockback> knockbacks) override;
    void set_compass_target(const Uuid& player, BlockPos target) override;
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
    void set_tablist_header_footer(const Uuid& player, const ChatComponent& header,
                                   const ChatComponent& footer) override;
    bool set_passenger(const Uuid& vehicle, const Uuid& passenger) override;
    std::optional<Uuid> eject_passenger(const Uuid& vehicle) override;
    std::optional<Uuid> get_passenger(const Uuid& vehicle) const override;
    std::optional<Uuid> get_vehicle(const Uuid& passenger) const override;
    Slot deposit_to_chest(std::string_view world, BlockPos pos, ItemStack item) override;
    Slot deposit_to_ender_chest(const Uuid& player, ItemStack item) override;
    bool open_world_chest(const Uuid& player, std::string_view world, BlockPos pos) override;
    bool open_ender_chest(const Uuid& player) override;
    void clear_world_containers(std::string_view world) override;
    void clear_player_ender_chest(const Uuid& player) override;
    EntityId spawn_npc(types::NpcSpec npc) override;
    void despawn_npc(EntityId npc) override;
    void update_npc_look(EntityId npc, float yaw, float pitch) override;
    std::vector<EntityId> spawn_hologram(types::HologramSpec hologram) override;
    void update_hologram(std::span<const EntityId> lines,
                         std::span<const std::string> texts) override;
    void despawn_hologram(std::span<const EntityId> lines) override;
    EntityId spawn_dropped_item(std::string_view world, const Location& location,
                                ItemStack item) override;
    std::uint32_t count_dropped_items_near(std::string_view world, const Location& centre,
                                           double radius, std::int16_t item_id) const override;
    void despawn_dropped_items_in_world(std::string_view world) override;
    void despawn_world_arrows(std::string_view world) override;
    void despawn_entity(std::string_view world, EntityId entity) override;
    EntityId spawn_mob(std::string_view world, std::uint8_t mob_type, const Location& location,
                       std::optional<std::string> custom_name) override;
    EntityId spawn_object(std::string_view world, std::uint8_t object_type,
                          const Location& location, double velocity_x, double velocity_y,
                          double velocity_z, std::int32_t data) override;
    void move_entity(std::string_view world, EntityId entity, const Location& location,
                     std::optional<plugin::Velocity> velocity) override;
    void set_entity_velocity(std::string_view world, EntityId entity, double x, double y,
                             double z) override;
    void update_mob_name(std::string_view world, EntityId entity, std::string name) override;
    void send_entity_status(std::string_view world, std::int32_t entity_id,
                            std::int8_t status) override;
    std::optional<Location> get_entity_location(std::string_view world,
                                                EntityId entity) const override;
    std::optional<std::int32_t> player_protocol_version(const Uuid& player) const override;
    std::optional<std::string> player_version_name(const Uuid& player) const override;
    void anticheat_exempt_ticks(const Uuid& player, std::uint32_t ticks) override;
    void anticheat_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) override;
    void notify_block_placed_for_anticheat(std::string_view world,
                                           std::span<const BlockPos> blocks) override;
    void anticheat_register_knockback(const Uuid& player, double x, double y, double z) override;
    void apply_velocity_with_grace(const Uuid& player, double x, double y, double z,
                                   std::uint32_t extra_grace_ticks) override;
    void clear_potion_effects(const Uuid& player) override;
    std::optional<Location> world_spawn_location(std::string_view world) const override;
    void set_world_spawn_location(std::string_view world, const Location& location) override;
    bool set_player_skin(const Uuid& player, std::string_view value,
                         std::string_view signature) override;
    bool clear_player_skin(const Uuid& player) override;
    std::optional<plugin::PlayerSkin> get_player_skin(const Uuid& player) const override;

protected:
    struct Player {
        PlayerSnapshot snapshot;
        Inventory inventory;
        Slot cursor;
        std::optional<Window> window;
        bool sneaking = false;
        std::map<std::int8_t, plugin::PotionEffectState> effects;
    };
    struct World {
        std::unordered_map<BlockPos, BlockState> blocks;
        std::optional<Location> spawn;
    };

    // Callers hold mutex_.
    void log(std::string op, std::string detail = {}) const;
    Player* find(const Uuid& player);
    const Player* find(const Uuid& player) const;
    EntityId next_entity();
    // The server's insertion order over a copy; true and committed when all fits.
    static bool give_all_or_nothing(Inventory& inventory, const ItemStack& item);
    static std::vector<Slot> window_slots(std::uint8_t rows, std::span<const ChestSlot> items);

    mutable std::mutex mutex_;
    types::ServerLanguage language_ = types::ServerLanguage::Zh;
    std::map<Uuid, Player> players_;
    std::map<std::string, World, std::less<>> worlds_;
    std::map<std::int32_t, Entity> entities_;
    std::int32_t next_entity_id_ = 1;
    mutable std::size_t block_reads_ = 0;
    mutable std::vector<Call> calls_;
    bool call_log_ = true;
    std::vector<Message> messages_;
    std::vector<Title> titles_;
    std::vector<Sound> sounds_;
    std::vector<Batch> batches_;
    std::vector<Explosion> explosions_;
    std::vector<PotionCall> potions_;
    std::vector<std::pair<Uuid, std::uint32_t>> movement_exemptions_;
    types::config::ServerConfig config_;
    double tps_ = 20.0;
    std::vector<plugin::PluginMetadata> plugins_;
    common::Result<void> save_result_;
    std::int64_t world_time_ = 0;
    std::map<Uuid, bool> versionless_;  // players whose version name is withheld
    std::vector<Kick> kicks_;
    std::vector<PluginMessage> plugin_messages_;
    std::vector<ChatComponent> console_messages_;
    std::vector<ChatComponent> broadcasts_;
};

}  // namespace orvane::testkit
