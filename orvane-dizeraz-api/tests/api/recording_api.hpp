// A DizerazApi that records every call as "operation argument..." and answers
// plainly; the library test checks that a separately built plug-in reaches
// the operations it names.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "orvane/dizeraz_api/api.hpp"

namespace orvane::dizeraz_api::testing {

// Stands in for the game service in tests: an operation writes one line of text through note() and
// then returns a fixed or simply derived answer. Tests read the lines back with calls() and
// compare them as text, so the wording here is part of what they check. No arena or player state
// is kept, so joining an arena does not change what player_arena answers. The mutex covers the
// list alone, which lets calls arrive from several threads.
class RecordingApi final : public DizerazApi {
public:
    // Returns a copy made under the lock, so the caller can walk it while further calls are
    // recorded.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    common::Result<void> join_arena(const Uuid& p, std::string_view id) override {
        // note() returns nothing; the comma runs it first and then yields the result. The same
        // form is used throughout the class.
        return note("join_arena " + p.to_string() + " " + std::string(id)), common::Result<void>{};
    }
    common::Result<std::string> join_mode(const Uuid&, const DizerazMode& m) override {
        note("join_mode " + m.localized_display_name(true));
        // Joining by mode fails whatever the mode is, which gives callers an error to handle.
        return common::fail("No available Solo arenas right now.");
    }
    common::Result<std::string> quick_join(const Uuid&) override {
        note("quick_join");
        return std::string("orvane_1");
    }
    common::Result<void> leave_arena(const Uuid&) override { return note("leave_arena"), ok(); }
    common::Result<std::string> rejoin_arena(const Uuid&) override {
        note("rejoin_arena");
        return std::string("orvane_1");
    }
    common::Result<void> spectate_arena(const Uuid&, std::string_view id) override {
        return note("spectate_arena " + std::string(id)), ok();
    }
    common::Result<void> force_start(std::string_view id) override {
        return note("force_start " + std::string(id)), ok();
    }
    common::Result<void> force_stop(std::string_view id) override {
        return note("force_stop " + std::string(id)), ok();
    }
    // Offers a single arena. The library test expects its id to come back in a shop item, so
    // changing it breaks that comparison.
    std::vector<ArenaSnapshot> arenas() override {
        note("arenas");
        ArenaSnapshot s;
        s.id = "orvane_1";
        s.display_name = "奥尔瓦内 (Orvane)";
        s.max_players = 8;
        return {s};
    }
    // No id is ever found, not even the one that arenas() lists.
    std::optional<ArenaSnapshot> get_arena(std::string_view id) override {
        note("get_arena " + std::string(id));
        return std::nullopt;
    }
    std::size_t online_in_mode(const DizerazMode&) override { return note("online_in_mode"), 3; }
    std::size_t total_playing() override { return note("total_playing"), 5; }
    std::optional<std::string> player_arena(const Uuid&) override {
        return note("player_arena"), std::nullopt;
    }
    // The fixed team reaches the library test as the text "team Pink".
    std::optional<TeamColor> player_team(const Uuid&) override {
        return note("player_team"), TeamColor(TeamColor::Pink);
    }
    std::optional<DizerazPlayerStats> get_stats(const Uuid& p) override {
        note("get_stats " + p.to_string());
        // The record is new on each call: default counters, the given UUID and a fixed name.
        return DizerazPlayerStats::make(p, "Dizeraz");
    }
    // Only the limit is recorded; the metric leaves no trace in the list.
    std::vector<LeaderboardEntry> top_leaderboard(LeaderboardMetric, std::size_t limit) override {
        return note("top_leaderboard " + std::to_string(limit)), std::vector<LeaderboardEntry>{};
    }
    common::Result<void> open_item_shop(const Uuid&) override {
        return note("open_item_shop"), ok();
    }
    common::Result<void> open_upgrades_shop(const Uuid&) override {
        return note("open_upgrades_shop"), ok();
    }
    common::Result<void> open_quick_buy_editor(const Uuid&) override {
        return note("open_quick_buy_editor"), ok();
    }
    // Only the id is kept. The fixture library uses it as a way to report back, packing what it
    // received into the id.
    void register_shop_item(ShopItemDef item) override { note("register_shop_item " + item.id); }
    void register_shop_category(std::shared_ptr<ShopCategoryProvider>) override {
        note("register_shop_category");
    }
    void register_team_upgrade(std::shared_ptr<TeamUpgradeHandler>) override {
        note("register_team_upgrade");
    }
    void register_trap_handler(std::shared_ptr<CustomTrapHandler>) override {
        note("register_trap_handler");
    }
    void register_special_item_handler(std::shared_ptr<SpecialItemHandler>) override {
        note("register_special_item_handler");
    }
    void register_cosmetic_hook(std::shared_ptr<CosmeticHook>) override {
        note("register_cosmetic_hook");
    }
    // A null provider is a call of its own kind and gets a different line, so a test can tell
    // removal from registration.
    void register_scoreboard_provider(std::shared_ptr<ScoreboardProvider> p) override {
        note(p ? "register_scoreboard_provider" : "register_scoreboard_provider none");
    }
    void register_placeholder_provider(std::shared_ptr<PlaceholderProvider>) override {
        note("register_placeholder_provider");
    }
    void set_party_hook(std::shared_ptr<PartyHook>) override { note("set_party_hook"); }
    void set_stats_storage(std::shared_ptr<StatsStorageBackend>) override {
        note("set_stats_storage");
    }
    common::Result<void> register_arena(ArenaConfig c) override {
        return note("register_arena " + c.id), ok();
    }
    common::Result<std::size_t> reload_arenas() override {
        note("reload_arenas");
        return std::size_t{2};
    }
    bool register_placed_block(std::string_view id, BlockPos) override {
        return note("register_placed_block " + std::string(id)), true;
    }
    // Records how many positions arrived, not which ones: three blocks give
    // "register_placed_blocks_batch 3".
    void register_placed_blocks_batch(std::string_view, const std::vector<BlockPos>& p) override {
        note("register_placed_blocks_batch " + std::to_string(p.size()));
    }
    std::vector<TeamBed> arena_team_beds(std::string_view) override {
        return note("arena_team_beds"), std::vector<TeamBed>{};
    }
    bool set_team_forge_rates(std::string_view, TeamColor, const ForgeRatesOverride&) override {
        return note("set_team_forge_rates"), true;
    }
    bool set_team_upgrade_level(std::string_view, TeamColor, std::string_view id,
                                std::uint8_t level) override {
        // to_string widens the 8-bit level to an int, so level 2 is written as the digit 2 and not
        // as a control character.
        return note("set_team_upgrade_level " + std::string(id) + " " + std::to_string(level)),
               true;
    }
    void register_arena_shop_item(std::vector<std::string> ids, ShopItemDef item) override {
        // The number of arenas comes first and then the item id; the arena ids themselves are not
        // recorded.
        note("register_arena_shop_item " + std::to_string(ids.size()) + " " + item.id);
    }
    std::optional<std::string> arena_world(std::string_view) override {
        return note("arena_world"), std::string("dz_orvane");
    }
    std::optional<ArenaBounds> arena_bounds(std::string_view) override {
        return note("arena_bounds"), std::nullopt;
    }
    std::vector<TeamSpawn> arena_team_spawns(std::string_view) override {
        return note("arena_team_spawns"), std::vector<TeamSpawn>{};
    }
    bool is_player_spectator(const Uuid&) override { return note("is_player_spectator"), false; }
    bool is_block_player_placed(std::string_view, BlockPos) override {
        return note("is_block_player_placed"), false;
    }
    // Neither the arena nor the two players appear in the line, so a test can count these calls
    // but not tell them apart.
    void record_combat_credit(std::string_view, const Uuid&, const Uuid&) override {
        note("record_combat_credit");
    }
    bool is_protected_placement(std::string_view, BlockPos pos) override {
        // The answer depends on the height, so a caller can provoke both results: 120 is
        // protected, 100 is not.
        return note("is_protected_placement " + std::to_string(pos.y)), pos.y > 100;
    }
    common::Result<std::string> join_by_prefix(const Uuid&, std::string_view prefix) override {
        note("join_by_prefix " + std::string(prefix));
        // The answer is built from the argument, which shows that the prefix arrived intact:
        // "orvane" gives "orvane_2".
        return std::string(prefix) + "_2";
    }

private:
    // A default-constructed result stands for success.
    static common::Result<void> ok() { return {}; }
    // Takes the text by value and moves it into the list, with the lock held only for that step.
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Mutable because calls() is const and still has to lock.
    mutable std::mutex mutex_;
    // Lines stay in order of arrival and are never cleared, so a test also sees the calls made
    // during its setup.
    std::vector<std::string> calls_;
};

}  // namespace orvane::dizeraz_api::testing
