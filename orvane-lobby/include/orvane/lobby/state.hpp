// The lobby's shared runtime record: configuration, spawned NPCs, open menus,
// the hiding set, cooldowns and the sidebar cache, with every operation the
// listeners, timers and commands run on it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/lobby/config.hpp"
#include "orvane/lobby/lock_ranks.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz_api {
// Forward declarations are enough here because the header handles these classes only through
// pointers, references and shared_ptr. A source file that calls into the service has to include
// its full header itself, as actions.cpp does with dizeraz_api/api.hpp.
class DizerazApi;
}
namespace orvane::plugin {
class ServiceRegistry;
}

namespace orvane::lobby {

using common::Uuid;
using types::EntityId;
using types::Location;
using types::ServerLanguage;
using Clock = std::chrono::steady_clock;

inline constexpr std::uint8_t SELECTOR_WINDOW_ID = 40;

// A value behind its own reader-writer lock; read() copies or inspects under
// the shared lock, write() changes under the exclusive one.
template <class T>
class Locked {
public:
    // The value starts value-initialised, so containers begin empty. A holder that may be locked
    // together with others can be given a rank of its own; the rest share ranks::value.
    explicit Locked(const common::LockRank& rank = ranks::value) : mutex_(rank) {}
    // Moves a start value in. There is no rank parameter in this form, so a holder with its own
    // rank has to start empty and be filled through write().
    explicit Locked(T value) : mutex_(ranks::value), value_(std::move(value)) {}
    template <class Fn>
    auto read(Fn&& fn) const {
        // The callback runs while the shared lock is held, and the plain auto return type turns a
        // returned reference into a copy made before the lock is released. A pointer or iterator
        // returned from the callback would not be protected that way, so return values instead.
        common::ReaderLock lock(mutex_);
        return std::forward<Fn>(fn)(static_cast<const T&>(value_));
    }
    template <class Fn>
    auto write(Fn&& fn) {
        // A test and the change that depends on it belong in one callback, because the exclusive
        // lock covers the whole call. try_acquire_npc_click_cooldown relies on this: its find,
        // compare and store cannot interleave with a second click. Splitting them into a read()
        // and a later write() would let both clicks through.
        common::MutexLock lock(mutex_);
        return std::forward<Fn>(fn)(value_);
    }
    // The copy is a snapshot: writes made after it returns do not show in it. Use it when several
    // fields must agree or when slow calls follow, as send_to_lobby_spawn does with the
    // configuration.
    T copy() const {
        return read([](const T& v) { return v; });
    }

private:
    mutable common::RankedSharedMutex mutex_;
    T value_ ORVANE_GUARDED_BY(mutex_){};
};

// What the runtime remembers of an NPC in the world. Clicks are resolved against these records and
// not against the configuration, so a changed action in the held settings has no effect on a click
// until the records in npcs are replaced.
struct SpawnedLobbyNpc {
    std::string id;
    std::string name;
    std::string action;
    std::vector<std::string> hologram_templates;
    // Separate from entity_id, which is the one id that resolve_npc_click_target compares. A click
    // reported with a hologram's entity id therefore finds its NPC only when an NPC id comes along
    // with it.
    std::vector<EntityId> hologram_entity_ids;
    std::vector<std::string> rendered_lines;
    Location location;
    EntityId entity_id;
    bool look_at_players = true;
    // Kept in the unit of angle_byte, where 256 steps make a full turn. One step is about 1.4
    // degrees, so turns smaller than that can leave the byte unchanged.
    std::uint8_t last_yaw_byte = 0;
    std::uint8_t last_pitch_byte = 0;
};

// Owned copies of what a click needs, so the caller can run the action after the lock on the NPC
// list is released, even if the list changes meanwhile.
struct NpcClickTarget {
    std::string npc_id;
    std::string action;
    Location location;
};

struct SelectorModeCounts {
    std::size_t rush = 0;
    std::size_t solo = 0;
    std::size_t doubles = 0;
    std::size_t trios = 0;
    std::size_t quads = 0;
    std::size_t four_v_four = 0;
    std::size_t total_playing = 0;
    friend bool operator==(const SelectorModeCounts&, const SelectorModeCounts&) = default;
};

// Three results, since a refused toggle is neither of the two states. Code that needs to tell a
// refusal from a change has to use try_toggle_visibility, as the bool of toggle_visibility has no
// room for it.
enum class VisibilityToggle : std::uint8_t { NowHidden, NowShown, Refused };

using DizerazHandle = std::shared_ptr<dizeraz_api::DizerazApi>;
// The DizEraz service when its plug-in runs; looked up at every use.
DizerazHandle find_dizeraz(const plugin::ServiceRegistry& services);

// The protocol's angle byte of an angle in degrees.
std::uint8_t angle_byte(float degrees);

// ---- NPCs, actions, menu, hotbar and sidebar texts ----
std::optional<std::pair<dizeraz_api::DizerazMode, std::string>> mode_for_join_action_localized(
    std::string_view action, bool english);
std::optional<std::pair<dizeraz_api::DizerazMode, std::string>> mode_for_join_action(
    std::string_view action);
std::vector<std::string> render_npc_hologram_lines(const std::vector<std::string>& templates,
                                                   std::string_view action,
                                                   dizeraz_api::DizerazApi* dizeraz, bool english);
SelectorModeCounts selector_mode_counts(dizeraz_api::DizerazApi* dizeraz);
std::vector<plugin::ChestSlot> build_game_selector_items_from_counts(
    const SelectorModeCounts& counts, bool english);
// The action of a selector slot, none for a slot without one.
std::optional<std::string_view> selector_slot_action(std::int16_t slot);

types::ItemStack lobby_hotbar_game_selector_localized(ServerLanguage language);
types::ItemStack lobby_hotbar_quick_play_localized(ServerLanguage language);
types::ItemStack lobby_hotbar_stats_localized(ServerLanguage language);
types::ItemStack lobby_hotbar_visibility_localized(bool hiding, ServerLanguage language);
// The four forms without a language give the Chinese items. Code that serves a player passes the
// server's language to the localized forms.
types::ItemStack lobby_hotbar_game_selector();
types::ItemStack lobby_hotbar_quick_play();
types::ItemStack lobby_hotbar_stats();
types::ItemStack lobby_hotbar_visibility(bool hiding);

// State shared by the listeners, timers and commands through one shared_ptr. Each Locked field has
// its own lock, so single accesses are consistent but two fields read one after the other may come
// from different moments. Values that must match have to be taken from one field in one read.
class LobbyRuntime {
public:
    LobbyRuntime(LobbyConfig config, std::optional<std::filesystem::path> path);
    static std::shared_ptr<LobbyRuntime> make(LobbyConfig config,
                                              std::optional<std::filesystem::path> path) {
        return std::make_shared<LobbyRuntime>(std::move(config), std::move(path));
    }

    // apply_lobby_state erases a player's entry right before update_player_scoreboard, so an
    // arriving player's sidebar is worked out without an entry from an earlier stay.
    common::ShardedMap<Uuid, std::pair<std::string, std::vector<std::string>>> sidebar_cache;
    // The language is part of the entry, so equal counts in another language still compare as
    // different.
    common::ShardedMap<Uuid, std::pair<SelectorModeCounts, ServerLanguage>> selector_counts;
    Locked<LobbyConfig> config;
    // Empty when the runtime was made from a record without a file, so code that loads or saves
    // has to handle that case.
    Locked<std::optional<std::filesystem::path>> config_path;
    // Read through language(). The action and arrival code asks server.language() at the time of
    // use instead.
    Locked<ServerLanguage> language_value;
    // Ranked apart from the default and also from npc_lock, which has ranks::npcs. Code that holds
    // one while taking the other must follow the order in the common rank list.
    Locked<std::vector<SpawnedLobbyNpc>> npcs{ranks::npc_list};
    Locked<std::unordered_set<Uuid>> players_hiding_others;
    // Times come from the steady clock, so a change of the system time neither shortens nor
    // stretches a cooldown.
    Locked<std::unordered_map<Uuid, Clock::time_point>> visibility_cooldowns;
    // Keyed by player and NPC id together, so a click on one NPC does not hold back a click on the
    // next. An ordered map is used because std::pair has no standard hash. Entries do not vanish
    // when their time is up; clear_npc_click_cooldowns removes them.
    Locked<std::map<std::pair<Uuid, std::string>, Clock::time_point>> npc_click_cooldowns;
    Locked<std::unordered_set<Uuid>> open_selectors;
    // Holds a player while send_to_lobby_spawn is moving them between worlds. Whoever removes the
    // mark decides who applies the lobby state: if it is gone when the transfer returns, that
    // function leaves the state alone.
    Locked<std::unordered_set<Uuid>> pending_lobby_transfers;
    common::RankedMutex npc_lock{ranks::npcs};
    // Set while the held record did not come from the file at config_path
    // because reading it failed; saving over that file is refused then.
    std::atomic<bool> config_unreadable{false};

    // Replaces the held record (and the copies the move listener reads without a lock).
    void set_config(LobbyConfig next);
    // The void threshold and spawn height as last set, read without taking the lock.
    bool below_void(double y) const {
        // The second condition switches the check off when the spawn itself lies below the
        // threshold, since a player sent back there would count as fallen again at once. With a
        // threshold of 40 and a spawn at 65, a height of 39.9 gives true and 40 gives false. With
        // a spawn at 30, every height gives false.
        return y < void_y_fast_.load(std::memory_order_relaxed) &&
               !(spawn_y_fast_.load(std::memory_order_relaxed) <
                 void_y_fast_.load(std::memory_order_relaxed));
    }

    ServerLanguage language() const { return language_value.copy(); }
    std::string world_name() const;
    Location spawn_location() const;
    bool in_lobby(const plugin::ServerHandle& server, const Uuid& player) const;

    // ---- NPCs and holograms ----
    void spawn_all_npcs(plugin::ServerHandle& server, const plugin::ServiceRegistry& services);
    void spawn_all_npcs_locked(plugin::ServerHandle& server,
                               const plugin::ServiceRegistry& services);
    void despawn_all_npcs(plugin::ServerHandle& server);
    void despawn_all_npcs_locked(plugin::ServerHandle& server);
    // The entity ids in the copy can already belong to despawned NPCs by the time the caller uses
    // them.
    std::vector<SpawnedLobbyNpc> active_npcs() const { return npcs.copy(); }
    void update_npc_looks(plugin::ServerHandle& server);
    void refresh_holograms(plugin::ServerHandle& server, const plugin::ServiceRegistry& services);

    // ---- actions ----
    void execute_action(plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                        const plugin::BungeeApi& bungee, const Uuid& player,
                        std::string_view action);
    std::optional<NpcClickTarget> resolve_npc_click_target(
        EntityId entity_id, const std::optional<std::string>& npc_id) const;
    std::optional<std::string> resolve_npc_action(EntityId entity_id,
                                                  const std::optional<std::string>& npc_id) const;
    std::optional<std::pair<std::string, Location>> resolve_npc_action_and_location(
        EntityId entity_id, const std::optional<std::string>& npc_id) const;
    bool try_acquire_npc_click_cooldown(const Uuid& player, const std::string& npc_id);
    void clear_npc_click_cooldowns(const Uuid& player);

    // ---- arrival ----
    void apply_lobby_state(plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                           const Uuid& player);
    bool equip_lobby_hotbar(plugin::ServerHandle& server, const Uuid& player);
    void send_player_to_lobby(plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                              const Uuid& player);
    void send_player_to_lobby_on_join(plugin::ServerHandle& server,
                                      const plugin::ServiceRegistry& services, const Uuid& player);

    // ---- selector menu ----
    void open_game_selector_with_services(plugin::ServerHandle& server,
                                          const plugin::ServiceRegistry& services,
                                          const Uuid& player);
    void open_game_selector(plugin::ServerHandle& server, const Uuid& player);
    void open_game_selector_inner(plugin::ServerHandle& server, dizeraz_api::DizerazApi* dizeraz,
                                  const Uuid& player);
    void refresh_open_selectors(plugin::ServerHandle& server,
                                const plugin::ServiceRegistry& services);

    // ---- visibility ----
    bool is_player_hidden(const Uuid& player) const;
    VisibilityToggle try_toggle_visibility(plugin::ServerHandle& server, const Uuid& player);
    bool toggle_visibility(plugin::ServerHandle& server, const Uuid& player);
    void sync_visibility_on_enter(plugin::ServerHandle& server, const Uuid& player);
    void clear_visibility_pairs(plugin::ServerHandle& server, const Uuid& player);
    void unhide_all_players(plugin::ServerHandle& server);

    // ---- sidebar, statistics and leaderboard ----
    void refresh_all_scoreboards(plugin::ServerHandle& server,
                                 const plugin::ServiceRegistry& services);
    void update_player_scoreboard(plugin::ServerHandle& server,
                                  const plugin::ServiceRegistry& services, const Uuid& player);
    void send_player_scoreboard_with_context(plugin::ServerHandle& server, const Uuid& player,
                                             dizeraz_api::DizerazApi* dizeraz, bool english,
                                             std::string_view title, std::string_view footer,
                                             std::size_t online, std::size_t playing,
                                             std::string_view date);
    void send_stats_and_leaderboard(plugin::ServerHandle& server,
                                    const plugin::ServiceRegistry& services, const Uuid& player);

    // Forgets every per-player entry of a player who quit.
    void forget_player(plugin::ServerHandle& server, const Uuid& player);

private:
    // These two mirror void_y and the spawn height for below_void. Change the configuration
    // through set_config, because a direct write to config leaves them at their old values. They
    // are loaded with relaxed order, so they say nothing about whether other settings have
    // changed.
    std::atomic<double> void_y_fast_{0.0};
    std::atomic<double> spawn_y_fast_{0.0};
};

// The 13 sidebar lines of one player.
std::vector<std::string> build_sidebar_lines(bool english, std::uint32_t level,
                                             std::string_view prestige, std::uint64_t coins,
                                             std::uint64_t wins, std::uint64_t final_kills,
                                             std::uint64_t beds_broken, std::uint64_t winstreak,
                                             std::size_t online, std::size_t playing,
                                             std::string_view footer, std::string_view date);
std::string sidebar_title(std::string_view configured, bool english);
// "%m/%d/%y" of the local date now.
std::string local_date_text();

}  // namespace orvane::lobby
