// A server handle for tests: records the messages the plug-in framework
// sends (chat to players, console lines, plug-in messages) and answers every
// other operation with an empty value.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::plugin::testing {

// Lets a test read back what was sent through a ServerHandle without a running server. Player
// chat, console lines and plug-in messages are turned into owned copies and appended, under one
// mutex, to three public vectors in call order. Setting fail_sends makes the two per-player sends
// return an error and record nothing. The remaining overrides keep no state, so a setter has no
// effect on the matching getter. Their empty answer means success for a Result<void>, false for a
// bool, zero for a number and no value for an optional.
class RecordingServer : public ServerHandle {
public:
    // Owns its channel and payload, so a record stays valid after the sender's buffers are gone.
    // send_plugin_message fills it by position, so the field order matters.
    struct PluginMessage {
        common::Uuid player;
        std::string channel;
        std::vector<std::uint8_t> payload;
    };

    // Keeps the plain text of the component, so a test compares strings and does not see colours
    // or other styling. The uuid is not checked against any player list: a send to an unknown
    // player succeeds too.
    common::Result<void> send_message(const Uuid& player,
                                      const types::ChatComponent& text) override {
        // Held across both the flag check and the append, so sends from several threads neither
        // race on the vector nor see fail_sends change halfway.
        std::lock_guard lock(mutex);
        // Leaves before the append, so a failed send adds no entry and the vector holds successful
        // sends alone.
        if (fail_sends) return std::unexpected(common::Error("player is offline"));
        // Builds the pair in place from the uuid and the text. Two equal sends give two entries,
        // as duplicates are not merged.
        player_messages.emplace_back(player, text.to_plain_text());
        return {};
    }
    // Ignores fail_sends: the console has no player who could be offline, and the void return
    // leaves no way to report an error.
    void send_console_message(const types::ChatComponent& text) override {
        std::lock_guard lock(mutex);
        console_messages.push_back(text.to_plain_text());
    }
    // Follows the same steps as send_message, but keeps the raw bytes unchanged. An empty payload
    // is recorded as an empty vector, not skipped.
    common::Result<void> send_plugin_message(const Uuid& player, std::string_view channel,
                                             std::span<const std::uint8_t> payload) override {
        std::lock_guard lock(mutex);
        if (fail_sends) return std::unexpected(common::Error("player is offline"));
        // The channel and payload arrive as views, so both are copied here. The inner braces pick
        // the vector's iterator-pair constructor: a payload of bytes 1, 2, 3 becomes a three-byte
        // vector.
        plugin_messages.push_back(
            PluginMessage{player, std::string(channel), {payload.begin(), payload.end()}});
        return {};
    }

    // Everything else: nothing happens.
    std::string server_version() const override { return {}; }
    // A value-initialized config: code under test sees the type's own defaults, not values read
    // from a file.
    types::config::ServerConfig config() const override { return {}; }
    types::ServerLanguage language() const override { return {}; }
    std::vector<PlayerSnapshot> online_players() const override { return {}; }
    // Zero, which agrees with the empty list from online_players.
    std::size_t online_player_count() const override { return {}; }
    std::vector<PlayerSnapshot> online_players_in_world(std::string_view) const override {
        return {};
    }
    // Each lookup misses, even for a uuid that send_message has just accepted. Code that looks a
    // player up before sending therefore takes its not-found path with this server.
    std::optional<PlayerSnapshot> get_player(const Uuid&) const override { return {}; }
    std::optional<PlayerSnapshot> get_player_by_name(std::string_view) const override { return {}; }
    // Reports success without a record, and does so even while fail_sends is set. The same holds
    // for send_title.
    common::Result<void> send_action_bar(const Uuid&, const types::ChatComponent&) override {
        return {};
    }
    common::Result<void> send_title(const Uuid&, const std::optional<types::ChatComponent>&,
                                    const std::optional<types::ChatComponent>&, std::int32_t,
                                    std::int32_t, std::int32_t) override {
        return {};
    }
    // Leaves no trace in player_messages or console_messages, so a test cannot observe a broadcast
    // through this class.
    void broadcast(const types::ChatComponent&) override {}
    // Success here means no more than that no error is returned; nothing is stored about the
    // player or the reason.
    common::Result<void> kick_player(const Uuid&, const types::ChatComponent&) override {
        return {};
    }
    common::Result<void> teleport_player(const Uuid&, const types::Location&) override {
        return {};
    }
    common::Result<void> set_gamemode(const Uuid&, types::GameMode) override { return {}; }
    // The empty braces make a Result that holds a value-initialized BlockState, not an error, so
    // callers go on as if the block had been read.
    common::Result<types::BlockState> get_block(types::BlockPos) const override { return {}; }
    // Succeeds but stores nothing: a later get_block still gives the value-initialized state.
    common::Result<void> set_block(types::BlockPos, types::BlockState) override { return {}; }
    std::int64_t world_time() const override { return {}; }
    void set_world_time(std::int64_t) override {}
    // Reads as 0.0, so code that divides by the tick rate or compares it with a threshold meets
    // the lowest case.
    double tps() const override { return {}; }
    common::Result<void> save_world() override { return {}; }
    void request_shutdown() override {}
    std::vector<PluginMetadata> loaded_plugins() const override { return {}; }
    std::vector<std::string> world_names() const override { return {}; }
    std::optional<std::string> player_world(const Uuid&) const override { return {}; }
    // Returns success, yet world_names stays empty afterwards and unload_world answers false for
    // the same name.
    common::Result<void> load_world(std::string_view, const std::filesystem::path&,
                                    std::string_view) override {
        return {};
    }
    common::Result<void> load_world_readonly(std::string_view, const std::filesystem::path&,
                                             std::string_view) override {
        return {};
    }
    // For a bool the empty value is false, the opposite of the success that empty braces give in a
    // Result<void>. Check the return type before relying on an operation to seem to work.
    bool unload_world(std::string_view) override { return {}; }
    bool transfer_player_world(const Uuid&, std::string_view, const types::Location&) override {
        return {};
    }
    // Has no Result around it, so an unknown world cannot be told from a known one: both give the
    // value-initialized state.
    types::BlockState get_block_in(std::string_view, types::BlockPos) const override { return {}; }
    bool set_block_in(std::string_view, types::BlockPos, types::BlockState) override { return {}; }
    // Returns 0 whatever the size of the batch; a caller that compares the count with
    // changes.size() sees a mismatch unless the batch is empty.
    std::size_t set_blocks_batch(std::string_view, std::span<const BlockChange>) override {
        return {};
    }
    bool set_player_slot(const Uuid&, std::uint32_t, std::optional<types::ItemStack>) override {
        return {};
    }
    std::optional<types::ItemStack> get_player_slot(const Uuid&, std::uint32_t) const override {
        return {};
    }
    // The vector has no elements at all, rather than a row of empty slots, so a caller must check
    // its size before indexing.
    std::vector<std::optional<types::ItemStack>> get_player_inventory(const Uuid&) const override {
        return {};
    }
    void clear_inventory(const Uuid&) override {}
    bool give_item(const Uuid&, const types::ItemStack&) override { return {}; }
    std::optional<types::ItemStack> get_player_cursor_item(const Uuid&) const override {
        return {};
    }
    // An empty optional for any slot and any criteria, so callers take the path where nothing was
    // taken.
    std::optional<types::ItemStack> take_matching_slot(const Uuid&, std::uint32_t, std::int16_t,
                                                       std::int16_t, std::int8_t) override {
        return {};
    }
    std::optional<types::ItemStack> consume_one_from_slot_if(const Uuid&, std::uint32_t,
                                                             std::int16_t, bool,
                                                             std::int16_t) override {
        return {};
    }
    bool convert_one_item_in_slot(const Uuid&, std::uint32_t, std::int16_t,
                                  types::ItemStack) override {
        return {};
    }
    bool consume_items_atomic(const Uuid&, std::int16_t, std::uint32_t) override { return {}; }
    // The stack comes in by value and is destroyed on return; the empty optional hands nothing
    // back.
    std::optional<types::ItemStack> give_item_preferring_slot(const Uuid&, std::uint32_t,
                                                              types::ItemStack) override {
        return {};
    }
    // Answers false, so code that opens a window and continues on success stops here. The slots
    // span is not read.
    bool open_chest_gui(const Uuid&, std::uint8_t, const types::ChatComponent&, std::uint8_t,
                        std::span<const ChestSlot>) override {
        return {};
    }
    bool update_chest_gui(const Uuid&, std::uint8_t, std::uint8_t,
                          std::span<const ChestSlot>) override {
        return {};
    }
    void close_window(const Uuid&, std::uint8_t) override {}
    void set_health(const Uuid&, float, std::int32_t) override {}
    float get_player_absorption(const Uuid&) const override { return {}; }
    // The empty value is a plain 0 of type uint8_t, whatever the amount or cause.
    std::uint8_t damage_player(const Uuid&, float, std::optional<Uuid>, DamageCause) override {
        return {};
    }
    void apply_velocity(const Uuid&, double, double, double) override {}
    void set_invisible(const Uuid&, bool) override {}
    bool set_player_hidden(const Uuid&, const Uuid&, bool) override { return {}; }
    void set_players_hidden_batch(const Uuid&, std::span<const Uuid>, bool) override {}
    void add_potion_effect(const Uuid&, std::int8_t, std::int8_t, std::int32_t) override {}
    // Stays empty even after add_potion_effect for the same player, because that override stores
    // nothing.
    std::optional<PotionEffectState> get_player_potion_effect(const Uuid&,
                                                              std::int8_t) const override {
        return {};
    }
    bool add_potion_effect_if_stronger(const Uuid&, std::int8_t, std::int8_t,
                                       std::int32_t) override {
        return {};
    }
    void remove_potion_effect(const Uuid&, std::int8_t) override {}
    void play_sound(const Uuid&, std::string_view, double, double, double, float, float) override {}
    void play_sound_world(std::string_view, std::string_view, double, double, double, float,
                          float) override {}
    void spawn_particle(std::string_view, std::int32_t, double, double, double, float, float, float,
                        float, std::int32_t) override {}
    void spawn_explosion(std::string_view, double, double, double, float, bool) override {}
    void spawn_explosion_detailed(std::string_view, double, double, double, float,
                                  std::span<const types::BlockPos>,
                                  std::span<const ExplosionKnockback>) override {}
    void set_compass_target(const Uuid&, types::BlockPos) override {}
    bool is_player_sneaking(const Uuid&) const override { return {}; }
    void set_sidebar_scoreboard(const Uuid&, std::string_view,
                                std::span<const std::string>) override {}
    void clear_sidebar_scoreboard(const Uuid&) override {}
    void set_tablist_team(const Uuid&, std::string_view, std::string_view, std::string_view,
                          std::string_view, std::uint8_t) override {}
    void set_tablist_team_ex(const Uuid&, std::string_view, std::string_view, std::string_view,
                             std::string_view, std::uint8_t, bool) override {}
    void remove_tablist_team_entry(const Uuid&, std::string_view, std::string_view) override {}
    void set_tablist_header_footer(const Uuid&, const types::ChatComponent&,
                                   const types::ChatComponent&) override {}
    bool set_passenger(const Uuid&, const Uuid&) override { return {}; }
    std::optional<Uuid> eject_passenger(const Uuid&) override { return {}; }
    std::optional<Uuid> get_passenger(const Uuid&) const override { return {}; }
    std::optional<Uuid> get_vehicle(const Uuid&) const override { return {}; }
    // Gives back an empty optional and drops the stack, as deposit_to_ender_chest does too.
    std::optional<types::ItemStack> deposit_to_chest(std::string_view, types::BlockPos,
                                                     types::ItemStack) override {
        return {};
    }
    std::optional<types::ItemStack> deposit_to_ender_chest(const Uuid&, types::ItemStack) override {
        return {};
    }
    bool open_world_chest(const Uuid&, std::string_view, types::BlockPos) override { return {}; }
    bool open_ender_chest(const Uuid&) override { return {}; }
    void clear_world_containers(std::string_view) override {}
    void clear_player_ender_chest(const Uuid&) override {}
    // Gives a value-initialized id on each call. The other single-entity spawns do the same, so a
    // test should not use these ids to tell entities apart.
    types::EntityId spawn_npc(types::NpcSpec) override { return {}; }
    void despawn_npc(types::EntityId) override {}
    void update_npc_look(types::EntityId, float, float) override {}
    // Returns no ids, however many lines the spec has; code that takes the first id must allow for
    // an empty vector.
    std::vector<types::EntityId> spawn_hologram(types::HologramSpec) override { return {}; }
    void update_hologram(std::span<const types::EntityId>, std::span<const std::string>) override {}
    void despawn_hologram(std::span<const types::EntityId>) override {}
    types::EntityId spawn_dropped_item(std::string_view, const types::Location&,
                                       types::ItemStack) override {
        return {};
    }
    std::uint32_t count_dropped_items_near(std::string_view, const types::Location&, double,
                                           std::int16_t) const override {
        return {};
    }
    void despawn_dropped_items_in_world(std::string_view) override {}
    void despawn_world_arrows(std::string_view) override {}
    void despawn_entity(std::string_view, types::EntityId) override {}
    types::EntityId spawn_mob(std::string_view, std::uint8_t, const types::Location&,
                              std::optional<std::string>) override {
        return {};
    }
    types::EntityId spawn_object(std::string_view, std::uint8_t, const types::Location&, double,
                                 double, double, std::int32_t) override {
        return {};
    }
    void move_entity(std::string_view, types::EntityId, const types::Location&,
                     std::optional<Velocity>) override {}
    void set_entity_velocity(std::string_view, types::EntityId, double, double, double) override {}
    void update_mob_name(std::string_view, types::EntityId, std::string) override {}
    void send_entity_status(std::string_view, std::int32_t, std::int8_t) override {}
    // Has no location to give even after spawn_mob or move_entity, since neither keeps one.
    std::optional<types::Location> get_entity_location(std::string_view,
                                                       types::EntityId) const override {
        return {};
    }
    std::optional<std::int32_t> player_protocol_version(const Uuid&) const override { return {}; }
    std::optional<std::string> player_version_name(const Uuid&) const override { return {}; }
    void anticheat_exempt_ticks(const Uuid&, std::uint32_t) override {}
    void anticheat_movement_exempt_ticks(const Uuid&, std::uint32_t) override {}
    void notify_block_placed_for_anticheat(std::string_view,
                                           std::span<const types::BlockPos>) override {}
    void anticheat_register_knockback(const Uuid&, double, double, double) override {}
    void apply_velocity_with_grace(const Uuid&, double, double, double, std::uint32_t) override {}
    void clear_potion_effects(const Uuid&) override {}
    // Remains empty after set_world_spawn_location, so a fallback for a missing spawn point is
    // what runs.
    std::optional<types::Location> world_spawn_location(std::string_view) const override {
        return {};
    }
    void set_world_spawn_location(std::string_view, const types::Location&) override {}
    // Reports false, and get_player_skin then still finds no skin.
    bool set_player_skin(const Uuid&, std::string_view, std::string_view) override { return {}; }
    bool clear_player_skin(const Uuid&) override { return {}; }
    std::optional<PlayerSkin> get_player_skin(const Uuid&) const override { return {}; }

    // Guards fail_sends and the three vectors. It is public so that a test can lock it while
    // reading them as other threads send. It is not recursive: do not call a recording method with
    // it held. It also makes the class non-copyable, so share one instance by reference or
    // pointer.
    std::mutex mutex;
    // Set it before the sends it should affect; while other threads are sending, change it under
    // the mutex. Entries recorded earlier stay.
    bool fail_sends = false;
    // Pairs of receiver and plain text, in the order the sends took the lock.
    std::vector<std::pair<common::Uuid, std::string>> player_messages;
    std::vector<std::string> console_messages;
    // Kept apart from the chat vectors, so the relative order of a chat message and a plug-in
    // message is not recorded.
    std::vector<PluginMessage> plugin_messages;
};

}  // namespace orvane::plugin::testing
