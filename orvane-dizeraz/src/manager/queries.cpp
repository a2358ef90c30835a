// Questions about arenas, players and statistics, small direct changes to one
// arena, the shop windows, and the extension registrations. Listings read the
// caches; only questions about one arena lock it.
#include <algorithm>
#include <utility>

#include "arena/support.hpp"
#include "manager/internal.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/quick_buy.hpp"
#include "orvane/plugin/server_api.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using arena_detail::fmt_text;

// Copies each cached snapshot under the read guard and sorts after the inner block has released
// it, so writers to the cache don't wait for the sort. Sorting by id gives callers the same order
// whatever order the cache iterates in.
std::vector<dizeraz_api::ArenaSnapshot> DizerazManager::arenas() {
    std::vector<dizeraz_api::ArenaSnapshot> out;
    {
        auto cache = snapshot_cache_.read();
        out.reserve(cache->size());
        for (const auto& [id, snapshot] : *cache) out.push_back(snapshot);
    }
    std::ranges::stable_sort(out, {}, &dizeraz_api::ArenaSnapshot::id);
    return out;
}

// Answers from the cache with a copy made while the read guard is still held, since the iterator
// means nothing once a writer can change the map. The copy is as fresh as the last cache update
// and doesn't follow later changes in the arena.
std::optional<dizeraz_api::ArenaSnapshot> DizerazManager::get_arena(std::string_view arena_id) {
    auto cache = snapshot_cache_.read();
    const auto it = cache->find(arena_id);
    if (it == cache->end()) return std::nullopt;
    return it->second;
}

// Adds up the cached player counts without locking an arena. With two arenas of the wanted mode
// holding 3 and 5 players and one of another mode holding 4, the result is 8. No match gives 0.
std::size_t DizerazManager::online_in_mode(const dizeraz_api::DizerazMode& mode) {
    std::size_t total = 0;
    auto cache = snapshot_cache_.read();
    for (const auto& [id, snapshot] : *cache)
        if (snapshot.mode == mode) total += snapshot.player_count;
    return total;
}

std::size_t DizerazManager::total_playing() {
    std::size_t total = 0;
    auto cache = snapshot_cache_.read();
    for (const auto& [id, snapshot] : *cache) total += snapshot.player_count;
    return total;
}

std::optional<std::string> DizerazManager::player_arena(const Uuid& player) {
    auto entry = player_entry(player);
    if (!entry) return std::nullopt;
    return std::move(entry->arena_id);
}

// An empty result has two meanings: the player has no entry, or has an entry without a team yet.
// Ask player_arena to tell them apart.
std::optional<TeamColor> DizerazManager::player_team(const Uuid& player) {
    const auto entry = player_entry(player);
    return entry ? entry->team : std::nullopt;
}

// Loads the record from whichever backend is registered at this moment. No backend and a failed
// load both end as an empty result, which resolve_placeholder then passes on as "no value".
std::optional<dizeraz_api::DizerazPlayerStats> DizerazManager::get_stats(const Uuid& player) {
    const auto snapshot = server_->get_player(player);
    // A player the server doesn't know, such as one who is offline, is looked up with an empty
    // name; the uuid still goes along as the key.
    const std::string name = snapshot ? snapshot->name : std::string();
    std::shared_ptr<dizeraz_api::StatsStorageBackend> backend;
    {
        // Only the pointer is copied under the lock. The load itself runs without it, so slow
        // storage doesn't hold up registrations, and the copy keeps the backend alive if
        // set_stats_storage swaps it meanwhile.
        common::ReaderLock read(hooks_->lock);
        backend = hooks_->hooks.stats_storage;
    }
    if (!backend) return std::nullopt;
    auto stats = backend->load_stats(player, name);
    if (!stats) return std::nullopt;
    return std::move(*stats);
}

// Takes the backend the same way as get_stats. An empty list can mean no backend, a failed query
// or simply no rows; the error isn't passed on.
std::vector<dizeraz_api::LeaderboardEntry> DizerazManager::top_leaderboard(
    dizeraz_api::LeaderboardMetric metric, std::size_t limit) {
    std::shared_ptr<dizeraz_api::StatsStorageBackend> backend;
    {
        common::ReaderLock read(hooks_->lock);
        backend = hooks_->hooks.stats_storage;
    }
    if (!backend) return {};
    auto rows = backend->top_leaderboard(metric, limit);
    if (!rows) return {};
    return std::move(*rows);
}

std::optional<std::string> DizerazManager::arena_world(std::string_view arena_id) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return std::nullopt;
    // The temporary guard lives until the end of the full return expression, so the name is copied
    // into the result while the arena is still locked.
    return arena->lock()->config.world_name;
}

std::optional<dizeraz_api::ArenaBounds> DizerazManager::arena_bounds(std::string_view arena_id) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return std::nullopt;
    // One guard covers both corners, so the pair can't mix values from before and after a change
    // to the bounds.
    auto a = arena->lock();
    return dizeraz_api::ArenaBounds{a->config.bounds_min.to_block_pos(),
                                    a->config.bounds_max.to_block_pos()};
}

// An unknown arena gives an empty list, just like an arena without team spawns; a caller that must
// know the difference has to check the arena id separately.
std::vector<dizeraz_api::TeamSpawn> DizerazManager::arena_team_spawns(std::string_view arena_id) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return {};
    std::vector<dizeraz_api::TeamSpawn> out;
    for (const auto& [team, spawn, forge] : arena->lock()->team_spawns_and_forges())
        out.push_back({team, spawn, forge});
    return out;
}

std::vector<dizeraz_api::TeamBed> DizerazManager::arena_team_beds(std::string_view arena_id) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return {};
    return arena->lock()->team_beds();
}

// The arena is found through the player, not through an id. A player in no arena counts as no
// spectator.
bool DizerazManager::is_player_spectator(const Uuid& player) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    return arena->lock()->is_spectator(player);
}

bool DizerazManager::is_block_player_placed(std::string_view arena_id, BlockPos pos) {
    return is_player_placed_block(arena_id, pos);
}

// False also covers an unknown arena, so the answer means "no known protection here" and not "this
// arena exists and allows it".
bool DizerazManager::is_protected_placement(std::string_view arena_id, BlockPos pos) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    return arena->lock()->is_protected_placement(pos);
}

// Credit for an arena that can't be found is dropped without a report to the caller.
void DizerazManager::record_combat_credit(std::string_view arena_id, const Uuid& victim,
                                          const Uuid& attacker) {
    if (const SharedArena arena = get_arena_arc(arena_id))
        arena->lock()->record_combat_credit(victim, attacker);
}

// False means either that the arena is unknown or that the arena itself turned the change down.
bool DizerazManager::set_team_forge_rates(std::string_view arena_id, TeamColor team,
                                          const dizeraz_api::ForgeRatesOverride& rates) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    return arena->lock()->set_team_forge_rates(team, rates);
}

// Changes the level in the live arena and renews its cached snapshot in the same step, so listings
// show the new state without waiting for another sync. False covers an unknown arena and a refused
// change.
bool DizerazManager::set_team_upgrade_level(std::string_view arena_id, TeamColor team,
                                            std::string_view upgrade_id, std::uint8_t level) {
    // The schedule is fetched before the arena is locked, so the arena lock isn't held while the
    // settings are read.
    const auto schedule = global_cfg()->phase_schedule.as_array();
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    auto a = arena->lock();
    // A refused change returns before the snapshot is built and leaves the cache as it was.
    if (!a->set_team_upgrade_level(team, upgrade_id, level, *server_)) return false;
    auto snapshot = a->snapshot(schedule);
    // The arena stays locked while its snapshot is stored. Otherwise a second change could store a
    // newer snapshot first and this older one would overwrite it. The lock order here is arena,
    // then cache; code that holds the cache must not wait for an arena.
    snapshot_cache_.lock()->insert_or_assign(a->config.id, std::move(snapshot));
    return true;
}

// True says that the arena was found and the position handed to it, nothing more.
bool DizerazManager::register_placed_block(std::string_view arena_id, BlockPos pos) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    arena->lock()->register_placed_block_in_world(pos, *server_);
    return true;
}

// The whole batch goes in under one arena lock, so no other holder of that lock sees it half
// registered. An empty batch returns before the arena lookup, and an unknown arena drops the batch
// silently.
void DizerazManager::register_placed_blocks_batch(std::string_view arena_id,
                                                  const std::vector<BlockPos>& positions) {
    if (positions.empty()) return;
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return;
    auto a = arena->lock();
    for (const BlockPos& pos : positions) a->register_placed_block_in_world(pos, *server_);
}

// Opens the window under the arena lock, then syncs the caches, unlocks and runs the effects, in
// that order. The effects run even when opening failed, because the arena may have queued some
// before it gave up.
common::Result<void> DizerazManager::open_item_shop(const Uuid& player) {
    const types::ServerLanguage language = this->language();
    const SharedArena arena = arena_arc_for_player(player);
    const auto config = global_cfg();
    common::Result<void> outcome;
    std::vector<DeferredEffect> effects;
    if (arena) {
        auto a = arena->lock();
        // The arena was looked up before it was locked, and the player may have left in between,
        // so membership is checked again under the lock. A player who has gone falls through to
        // the same error as one who was in no arena.
        if (a->contains_player(player)) {
            outcome = a->open_shop_category(player, "quick_buy", hooks_.get(), *server_);
            effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
            // The effects were moved out of the arena above, so they no longer need its lock.
            // Running them while it is held would block other users of the arena and any effect
            // that needs the lock itself.
            a.unlock();
            execute_effects(std::move(effects));
            return outcome;
        }
    }
    return common::fail(std::string(texts::text("manager.queries.you_must_be_in").in(language)));
}

// Follows the same steps as open_item_shop: recheck the player under the lock, open, sync, unlock,
// run the effects. Keep the unlock ahead of execute_effects here too.
common::Result<void> DizerazManager::open_upgrades_shop(const Uuid& player) {
    const types::ServerLanguage language = this->language();
    const SharedArena arena = arena_arc_for_player(player);
    const auto config = global_cfg();
    if (arena) {
        auto a = arena->lock();
        if (a->contains_player(player)) {
            common::Result<void> outcome = a->open_upgrades(player, hooks_.get(), *server_);
            auto effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
            a.unlock();
            execute_effects(std::move(effects));
            return outcome;
        }
    }
    return common::fail(std::string(texts::text("manager.queries.you_must_be_in_a").in(language)));
}

// Serves two situations. A player inside an arena gets the editor through that arena, with its
// effects; anyone else, including one who left before the lock was taken, gets the lobby version
// built below from the stored record and the registered shop items.
common::Result<void> DizerazManager::open_quick_buy_editor(const Uuid& player) {
    const SharedArena arena = arena_arc_for_player(player);
    const auto config = global_cfg();
    if (arena) {
        auto a = arena->lock();
        if (a->contains_player(player)) {
            common::Result<void> outcome = a->open_quick_buy_editor_with_selection(
                player, std::nullopt, hooks_.get(), *server_);
            auto effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
            a.unlock();
            execute_effects(std::move(effects));
            return outcome;
        }
    }
    // In the lobby: the editor opens outside any arena.
    const std::string name = resolve_player_name(*server_, player);
    dizeraz_api::DizerazPlayerStats record;
    std::vector<dizeraz_api::ShopItemDef> items;
    std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers;
    {
        // One read lock spans the load and both copies, so the record, items and providers come
        // from the same set of hooks. Registrations wait until the load is done.
        common::ReaderLock read(hooks_->lock);
        std::optional<dizeraz_api::DizerazPlayerStats> loaded;
        if (hooks_->hooks.stats_storage) {
            if (auto r = hooks_->hooks.stats_storage->load_stats(player, name))
                loaded = std::move(*r);
        }
        // With no backend or a failed load the editor still opens, on a fresh record made from the
        // uuid and name.
        record = loaded ? std::move(*loaded) : dizeraz_api::DizerazPlayerStats::make(player, name);
        items = hooks_->hooks.shop_items;
        providers = hooks_->hooks.shop_categories;
    }
    // A lobby player has no team or gear, so Red and an empty PermanentGear fill those arguments.
    // The catalogue is built from the copies, after the hooks lock is released.
    const auto catalogue = shop::build_shop_categories_localized(
        player, TeamColor::Red, PermanentGear{}, record, items, providers, language());
    shop::open_quick_buy_editor_gui_state(*server_, player, record, catalogue, std::nullopt, 0);
    // The stored view must carry the same selection and number as the window just opened, or later
    // handling would start from a state the player doesn't see. An earlier view of the same player
    // is replaced.
    lobby_open_views_.lock()->insert_or_assign(player, QuickBuyEditorView{std::nullopt, 0});
    return {};
}

// ---- extension registrations: one change under the hooks' write lock ----

void DizerazManager::register_shop_item(dizeraz_api::ShopItemDef item) {
    // Items are appended without a check for duplicates, so registering the same item twice stores
    // it twice.
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.shop_items.push_back(std::move(item));
}

// The item is stored together with its list of arena ids, apart from the items that
// register_shop_item adds. The ids aren't checked against existing arenas.
void DizerazManager::register_arena_shop_item(std::vector<std::string> arena_ids,
                                              dizeraz_api::ShopItemDef item) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.arena_shop_items.emplace_back(std::move(arena_ids), std::move(item));
}

void DizerazManager::register_shop_category(
    std::shared_ptr<dizeraz_api::ShopCategoryProvider> provider) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.shop_categories.push_back(std::move(provider));
}

void DizerazManager::register_team_upgrade(
    std::shared_ptr<dizeraz_api::TeamUpgradeHandler> handler) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.team_upgrades.push_back(std::move(handler));
}

void DizerazManager::register_trap_handler(
    std::shared_ptr<dizeraz_api::CustomTrapHandler> handler) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.trap_handlers.push_back(std::move(handler));
}

void DizerazManager::register_special_item_handler(
    std::shared_ptr<dizeraz_api::SpecialItemHandler> handler) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.special_item_handlers.push_back(std::move(handler));
}

void DizerazManager::register_cosmetic_hook(std::shared_ptr<dizeraz_api::CosmeticHook> hook) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.cosmetic_hooks.push_back(std::move(hook));
}

// There is a single slot: a new provider replaces the old one instead of joining a list.
void DizerazManager::register_scoreboard_provider(
    std::shared_ptr<dizeraz_api::ScoreboardProvider> provider) {
    // Declared before the lock so that it is destroyed after it. If this was the last reference,
    // the old provider's destructor then runs with the hooks unlocked and may use them itself.
    std::shared_ptr<dizeraz_api::ScoreboardProvider> previous;
    common::MutexLock write(hooks_->lock);
    previous = std::exchange(hooks_->hooks.scoreboard_provider, std::move(provider));
}

// Registration order is priority: resolve_placeholder asks the providers from first to last and
// stops at the first answer. It works on a copy of the list, so a provider added during a lookup
// counts from the next one.
void DizerazManager::register_placeholder_provider(
    std::shared_ptr<dizeraz_api::PlaceholderProvider> provider) {
    common::MutexLock write(hooks_->lock);
    hooks_->hooks.placeholder_providers.push_back(std::move(provider));
}

// Replaces the one party hook; a null pointer empties the slot. The old hook is released after the
// unlock, as in register_scoreboard_provider.
void DizerazManager::set_party_hook(std::shared_ptr<dizeraz_api::PartyHook> hook) {
    std::shared_ptr<dizeraz_api::PartyHook> previous;
    common::MutexLock write(hooks_->lock);
    previous = std::exchange(hooks_->hooks.party_hook, std::move(hook));
}

// Takes effect from the next lookup; a get_stats call already under way finishes on the backend it
// copied. After a null pointer, get_stats and top_leaderboard return empty results.
void DizerazManager::set_stats_storage(std::shared_ptr<dizeraz_api::StatsStorageBackend> backend) {
    std::shared_ptr<dizeraz_api::StatsStorageBackend> previous;
    common::MutexLock write(hooks_->lock);
    previous = std::exchange(hooks_->hooks.stats_storage, std::move(backend));
}

}  // namespace orvane::dizeraz
