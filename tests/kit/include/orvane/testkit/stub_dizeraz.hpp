// A DizerazApi for plug-in tests: arenas, memberships, beds, spawns and
// bounds set by the test; the operations that change DizEraz are recorded
// as "operation argument..." and succeed. Header only: link orvane_dizeraz_api.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"

namespace orvane::testkit {

class StubDizeraz : public dizeraz_api::DizerazApi {
public:
    using Uuid = common::Uuid;
    using ArenaSnapshot = dizeraz_api::ArenaSnapshot;
    using TeamColor = dizeraz_api::TeamColor;

    void put_arena(ArenaSnapshot arena) {
        std::lock_guard lock(mutex_);
        arenas_[arena.id] = std::move(arena);
    }
    void set_state(const std::string& id, dizeraz_api::ArenaState state) {
        std::lock_guard lock(mutex_);
        arenas_[id].id = id;
        arenas_[id].state = state;
    }
    void put_player(const Uuid& player, std::string arena, std::optional<TeamColor> team = {}) {
        std::lock_guard lock(mutex_);
        membership_[player] = std::move(arena);
        if (team) teams_[player] = *team;
    }
    void remove_player(const Uuid& player) {
        std::lock_guard lock(mutex_);
        membership_.erase(player);
        teams_.erase(player);
    }
    void set_spectator(const Uuid& player, bool spectator) {
        std::lock_guard lock(mutex_);
        spectators_[player] = spectator;
    }
    std::map<std::string, std::vector<dizeraz_api::TeamBed>> beds;
    std::map<std::string, std::string> worlds;
    std::map<std::string, dizeraz_api::ArenaBounds> bounds;
    std::map<std::string, std::vector<dizeraz_api::TeamSpawn>> spawns;
    std::vector<BlockPos> protected_positions;

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t player_arena_calls() const {
        std::lock_guard lock(mutex_);
        return player_arena_calls_;
    }

    common::Result<void> join_arena(const Uuid&, std::string_view) override { return {}; }
    common::Result<std::string> join_mode(const Uuid&, const dizeraz_api::DizerazMode&) override {
        return common::fail("no arena");
    }
    common::Result<std::string> quick_join(const Uuid&) override { return common::fail("no"); }
    common::Result<void> leave_arena(const Uuid&) override { return {}; }
    common::Result<std::string> rejoin_arena(const Uuid&) override { return common::fail("no"); }
    common::Result<void> spectate_arena(const Uuid&, std::string_view) override { return {}; }
    common::Result<void> force_start(std::string_view) override { return {}; }
    common::Result<void> force_stop(std::string_view) override { return {}; }
    std::vector<ArenaSnapshot> arenas() override {
        std::lock_guard lock(mutex_);
        std::vector<ArenaSnapshot> out;
        for (const auto& [id, a] : arenas_) out.push_back(a);
        return out;
    }
    std::optional<ArenaSnapshot> get_arena(std::string_view id) override {
        std::lock_guard lock(mutex_);
        auto it = arenas_.find(std::string(id));
        if (it == arenas_.end()) return std::nullopt;
        return it->second;
    }
    std::size_t online_in_mode(const dizeraz_api::DizerazMode&) override { return 0; }
    std::size_t total_playing() override { return 0; }
    std::optional<std::string> player_arena(const Uuid& p) override {
        std::lock_guard lock(mutex_);
        ++player_arena_calls_;
        auto it = membership_.find(p);
        if (it == membership_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<TeamColor> player_team(const Uuid& p) override {
        std::lock_guard lock(mutex_);
        auto it = teams_.find(p);
        if (it == teams_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<dizeraz_api::DizerazPlayerStats> get_stats(const Uuid&) override { return {}; }
    std::vector<dizeraz_api::LeaderboardEntry> top_leaderboard(dizeraz_api::LeaderboardMetric,
                                                               std::size_t) override {
        return {};
    }
    common::Result<void> open_item_shop(const Uuid&) override { return {}; }
    common::Result<void> open_upgrades_shop(const Uuid&) override { return {}; }
    common::Result<void> open_quick_buy_editor(const Uuid&) override { return {}; }
    void register_shop_item(dizeraz_api::ShopItemDef) override {}
    void register_shop_category(std::shared_ptr<dizeraz_api::ShopCategoryProvider>) override {}
    void register_team_upgrade(std::shared_ptr<dizeraz_api::TeamUpgradeHandler>) override {}
    void register_trap_handler(std::shared_ptr<dizeraz_api::CustomTrapHandler>) override {}
    void register_special_item_handler(std::shared_ptr<dizeraz_api::SpecialItemHandler>) override {}
    void register_cosmetic_hook(std::shared_ptr<dizeraz_api::CosmeticHook>) override {}
    void register_scoreboard_provider(std::shared_ptr<dizeraz_api::ScoreboardProvider>) override {}
    void register_placeholder_provider(std::shared_ptr<dizeraz_api::PlaceholderProvider>) override {
    }
    void set_party_hook(std::shared_ptr<dizeraz_api::PartyHook>) override {}
    void set_stats_storage(std::shared_ptr<dizeraz_api::StatsStorageBackend>) override {}
    common::Result<void> register_arena(dizeraz_api::ArenaConfig) override { return {}; }
    common::Result<std::size_t> reload_arenas() override { return std::size_t{0}; }
    bool register_placed_block(std::string_view id, BlockPos pos) override {
        note(fmt::format("register_placed_block {} {} {} {}", id, pos.x, pos.y, pos.z));
        return true;
    }
    void register_placed_blocks_batch(std::string_view id,
                                      const std::vector<BlockPos>& positions) override {
        note(fmt::format("register_placed_blocks_batch {} {}", id, positions.size()));
    }
    std::vector<dizeraz_api::TeamBed> arena_team_beds(std::string_view id) override {
        auto it = beds.find(std::string(id));
        return it == beds.end() ? std::vector<dizeraz_api::TeamBed>{} : it->second;
    }
    bool set_team_forge_rates(std::string_view id, TeamColor team,
                              const dizeraz_api::ForgeRatesOverride& rates) override {
        note(fmt::format("set_team_forge_rates {} {} {} {}", id, static_cast<int>(team),
                         rates.iron_period_ticks, rates.gold_period_ticks));
        return true;
    }
    bool set_team_upgrade_level(std::string_view id, TeamColor team, std::string_view upgrade,
                                std::uint8_t level) override {
        note(fmt::format("set_team_upgrade_level {} {} {} {}", id, static_cast<int>(team), upgrade,
                         level));
        return true;
    }
    void register_arena_shop_item(std::vector<std::string>, dizeraz_api::ShopItemDef) override {}
    std::optional<std::string> arena_world(std::string_view id) override {
        auto it = worlds.find(std::string(id));
        if (it == worlds.end()) return std::nullopt;
        return it->second;
    }
    std::optional<dizeraz_api::ArenaBounds> arena_bounds(std::string_view id) override {
        auto it = bounds.find(std::string(id));
        if (it == bounds.end()) return std::nullopt;
        return it->second;
    }
    std::vector<dizeraz_api::TeamSpawn> arena_team_spawns(std::string_view id) override {
        auto it = spawns.find(std::string(id));
        return it == spawns.end() ? std::vector<dizeraz_api::TeamSpawn>{} : it->second;
    }
    bool is_player_spectator(const Uuid& p) override {
        std::lock_guard lock(mutex_);
        auto it = spectators_.find(p);
        return it != spectators_.end() && it->second;
    }
    bool is_block_player_placed(std::string_view, BlockPos) override { return false; }
    void record_combat_credit(std::string_view, const Uuid&, const Uuid&) override {}
    bool is_protected_placement(std::string_view, BlockPos pos) override {
        for (const BlockPos& p : protected_positions)
            if (p == pos) return true;
        return false;
    }
    common::Result<std::string> join_by_prefix(const Uuid&, std::string_view) override {
        return common::fail("no");
    }

private:
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::map<std::string, ArenaSnapshot> arenas_;
    std::map<Uuid, std::string> membership_;
    std::map<Uuid, TeamColor> teams_;
    std::map<Uuid, bool> spectators_;
    std::vector<std::string> calls_;
    mutable std::size_t player_arena_calls_ = 0;
};

}  // namespace orvane::testkit
