// Joining by id, mode or prefix, leaving, rejoining, spectating, and the
// forced start and stop. Checks run first without the join/leave mutex, the
// cancellable events fire with no lock held, then everything is checked again
// and committed under the mutex and the arena's lock.
#include <algorithm>
#include <utility>

#include "arena/support.hpp"
#include "manager/internal.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using arena_detail::fmt_text;
namespace {

// Changes only the letters A to Z, whatever the locale. Bytes of other UTF-8 characters pass
// through, so accented letters must match exactly.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// Judges by a published snapshot, which may already be out of date, so the arena still has the
// last word in join_arena. With room for 8 players, 7 is joinable and 8 is not.
bool joinable(const dizeraz_api::ArenaSnapshot& s) {
    return (s.state == ArenaState::Waiting || s.state == ArenaState::Starting) &&
           s.player_count < s.max_players;
}

// The most players first; among equals the smallest id.
bool better(const dizeraz_api::ArenaSnapshot& a, const dizeraz_api::ArenaSnapshot* best) {
    if (best == nullptr) return true;
    // Fuller arenas win, so matches fill up sooner: 5 players beat 3. With 5 in both, "a_1" beats
    // "b_1", which keeps the choice independent of the cache's order.
    if (a.player_count != best->player_count) return a.player_count > best->player_count;
    return a.id < best->id;
}

// Moves the effects over in their order and adds them after those already there.
void append(std::vector<DeferredEffect>& to, std::vector<DeferredEffect> from) {
    std::ranges::move(from, std::back_inserter(to));
}

}  // namespace

// Without a mode, every joinable arena is a candidate. An empty result means none was found.
std::optional<std::string> DizerazManager::pick_best_arena(
    const std::optional<dizeraz_api::DizerazMode>& mode) const {
    // The guard must live until the return, because best points into the cache and the id is
    // copied out of it at the end.
    auto cache = snapshot_cache_.read();
    const dizeraz_api::ArenaSnapshot* best = nullptr;
    for (const auto& [id, snapshot] : *cache) {
        if (!joinable(snapshot)) continue;
        if (mode && !(snapshot.mode == *mode)) continue;
        if (better(snapshot, best)) best = &snapshot;
    }
    if (best == nullptr) return std::nullopt;
    return best->id;
}

// Compares without regard to ASCII case. " Solo " becomes "solo" and matches "solo" and "Solo_1",
// but neither "solo1" nor "solos_1". A blank prefix becomes empty, and of the non-empty ids it
// matches only those that start with an underscore.
std::optional<std::string> DizerazManager::pick_best_arena_by_prefix(
    std::string_view prefix) const {
    const std::string wanted = ascii_lower(common::trim_white_space(prefix));
    auto cache = snapshot_cache_.read();
    const dizeraz_api::ArenaSnapshot* best = nullptr;
    for (const auto& [id, snapshot] : *cache) {
        if (!joinable(snapshot)) continue;
        const std::string lower = ascii_lower(snapshot.id);
        // The id must be longer than the prefix before the character after the prefix is looked
        // at; that character has to be the underscore that ends the group's name.
        const bool matches =
            lower == wanted || (lower.size() > wanted.size() && lower.starts_with(wanted) &&
                                lower[wanted.size()] == '_');
        if (!matches) continue;
        if (better(snapshot, best)) best = &snapshot;
    }
    if (best == nullptr) return std::nullopt;
    return best->id;
}

// The common end of joining, rejoining and spectating, called once the locks are released. The
// effects are carried out even when the outcome is an error, since the player may already have
// left the former arena by then.
common::Result<void> DizerazManager::finish_membership(std::vector<DeferredEffect> leave_effects,
                                                       std::vector<DeferredEffect> arena_effects,
                                                       common::Result<void> outcome) {
    // Leaving comes before entering, so the effects of the new arena are carried out last and are
    // not undone by those of the old one.
    append(leave_effects, std::move(arena_effects));
    execute_effects(std::move(leave_effects));
    return outcome;
}

// Moves the player from any current arena into the named one. Refusals up to the second in_target
// check leave the player's arena membership as it was; if commit_join refuses after that, the
// former arena has already been left and its leave effects still run.
common::Result<void> DizerazManager::join_arena(const Uuid& player, std::string_view arena_id) {
    const types::ServerLanguage language = this->language();
    const auto offline = [&] {
        return common::fail(texts::text("arena.offline_cannot_join").format(language, arena_id));
    };
    const auto already_in = [&] {
        return common::fail(
            std::string(texts::text("manager.membership.you_are_already_in").in(language)));
    };
    // Looks the entry up anew on each call. It is asked before the event and again under the
    // mutex, so the answer must not be stored.
    const auto in_target = [&] {
        const auto entry = player_entry(player);
        return entry && entry->arena_id == arena_id;
    };
    if (!server_->get_player(player)) return offline();
    if (in_target()) return already_in();
    const std::string name = resolve_player_name(*server_, player);
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, arena_id));
    const auto root = config_root();
    {
        const auto config = global_cfg();
        auto a = arena->lock();
        // A first check that spares listeners an event for a join that is bound to fail. It
        // reserves nothing, as the lock is released at the end of the block.
        if (auto ready = a->prepare_join(context(root, *config)); !ready) return ready;
    }
    dizeraz_api::DizerazPlayerJoinArenaEvent event{std::string(arena_id), name, player, false};
    // Without an event bus the request simply counts as not cancelled.
    if (events_) events_->fire(event);
    if (event.cancelled)
        return common::fail(
            std::string(texts::text("manager.membership.join_request_was_cancelled").in(language)));

    // Fetched again, because the settings may have been reloaded while the listeners ran.
    const auto config = global_cfg();
    std::vector<DeferredEffect> leave_effects;
    std::vector<DeferredEffect> arena_effects;
    common::Result<void> outcome;
    {
        common::MutexLock membership(join_leave_lock_);
        remove_lobby_view(player);
        // The player may have gone offline or entered this arena during the event.
        if (!server_->get_player(player)) return offline();
        if (in_target()) return already_in();
        // An empty optional means the player was in no arena, which is fine here. The step comes
        // before the target's lock is taken, so leaving never runs with that lock held.
        if (auto left = leave_current_arena_locked(player, false, *config))
            leave_effects = std::move(*left);
        auto a = arena->lock();
        outcome = a->commit_join(player, name, context(root, *config));
        // Done whether or not commit_join succeeded, and still under the arena's lock, so the
        // published snapshot matches the state and no effect stays behind in the arena.
        arena_effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    return finish_membership(std::move(leave_effects), std::move(arena_effects),
                             std::move(outcome));
}

// The pick and the join are separate steps. If the chosen arena fills up in between, the error of
// join_arena is returned and no second arena is tried.
common::Result<std::string> DizerazManager::quick_join(const Uuid& player) {
    const types::ServerLanguage language = this->language();
    const auto id = pick_best_arena(std::nullopt);
    if (!id)
        return common::fail(
            std::string(texts::text("manager.membership.no_joinable_dizeraz_arenas").in(language)));
    if (auto joined = join_arena(player, *id); !joined) return std::unexpected(joined.error());
    return *id;
}

// Works like quick_join, limited to one mode. The language flag serves only to name the mode in
// the message.
common::Result<std::string> DizerazManager::join_mode(const Uuid& player,
                                                      const dizeraz_api::DizerazMode& mode) {
    const bool en = language() == types::ServerLanguage::En;
    const types::ServerLanguage language = this->language();
    const auto id = pick_best_arena(mode);
    if (!id)
        return common::fail(texts::text("manager.membership.no_available_arenas")
                                .format(language, mode.localized_display_name(en)));
    if (auto joined = join_arena(player, *id); !joined) return std::unexpected(joined.error());
    return *id;
}

// The message shows the prefix as it was typed, while the search uses a trimmed, lower-case copy.
common::Result<std::string> DizerazManager::join_by_prefix(const Uuid& player,
                                                           std::string_view prefix) {
    const types::ServerLanguage language = this->language();
    const auto id = pick_best_arena_by_prefix(prefix);
    if (!id)
        return common::fail(
            texts::text("manager.membership.no_available_dizeraz_arena").format(language, prefix));
    if (auto joined = join_arena(player, *id); !joined) return std::unexpected(joined.error());
    return *id;
}

common::Result<void> DizerazManager::leave_arena(const Uuid& player) {
    const types::ServerLanguage language = this->language();
    const auto config = global_cfg();
    std::optional<std::vector<DeferredEffect>> effects;
    {
        common::MutexLock membership(join_leave_lock_);
        effects = leave_current_arena_locked(player, false, *config);
    }
    // Only a missing list means that the player was in no arena. An empty list is a successful
    // leave with nothing to carry out.
    if (!effects)
        return common::fail(std::string(texts::text("arena.not_in_an_arena").in(language)));
    execute_effects(std::move(*effects));
    return {};
}

// Takes the arena from rejoin_index_ and not from the caller, and returns its id on success. Like
// join_arena, it checks, fires the event, then checks and commits under the mutex.
common::Result<std::string> DizerazManager::rejoin_arena(const Uuid& player) {
    const bool en = language() == types::ServerLanguage::En;
    const types::ServerLanguage language = this->language();
    if (!server_->get_player(player))
        return common::fail(std::string(
            texts::text("manager.membership.player_is_offline_and_cannot").in(language)));
    std::string id;
    {
        // The index is locked only long enough to copy the id, so its lock is not held when the
        // arena's is taken.
        auto rejoin = rejoin_index_.read();
        const auto it = rejoin->find(player);
        if (it == rejoin->end())
            return common::fail(
                std::string(texts::text("manager.membership.no_match_available_to").in(language)));
        id = it->second;
    }
    const SharedArena arena = get_arena_arc(id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, id));
    const std::string name = resolve_player_name(*server_, player);
    TeamColor team;
    {
        // The temporary guard frees the arena at the end of this statement, so the event below
        // fires without its lock. The team found here is used for the event only; commit_rejoin
        // does not receive it.
        auto prepared = arena->lock()->prepare_rejoin(player, en);
        if (!prepared) return std::unexpected(prepared.error());
        team = *prepared;
    }
    dizeraz_api::DizerazReconnectEvent event{id, player, false, team};
    if (events_) events_->fire(event);
    if (event.cancelled)
        return common::fail(std::string(
            texts::text("manager.membership.rejoin_request_was_cancelled").in(language)));

    const auto config = global_cfg();
    const auto root = config_root();
    std::vector<DeferredEffect> leave_effects;
    std::vector<DeferredEffect> arena_effects;
    common::Result<void> outcome;
    {
        common::MutexLock membership(join_leave_lock_);
        remove_lobby_view(player);
        if (!server_->get_player(player))
            return common::fail(texts::text("arena.offline_cannot_rejoin").format(language, id));
        if (auto left = leave_current_arena_locked(player, false, *config))
            leave_effects = std::move(*left);
        auto a = arena->lock();
        // The state may have changed since prepare_rejoin, so this result decides. It is passed on
        // only after the effects of leaving and entering have been carried out.
        outcome = a->commit_rejoin(player, name, context(root, *config));
        arena_effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    if (auto done = finish_membership(std::move(leave_effects), std::move(arena_effects),
                                      std::move(outcome));
        !done)
        return std::unexpected(done.error());
    return id;
}

// Fires no cancellable event of its own, but still checks twice: once before the mutex, to refuse
// early, and once under it.
common::Result<void> DizerazManager::spectate_arena(const Uuid& player, std::string_view arena_id) {
    const types::ServerLanguage language = this->language();
    if (!server_->get_player(player))
        return common::fail(
            texts::text("arena.offline_cannot_spectate").format(language, arena_id));
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, arena_id));
    const auto root = config_root();
    const auto config = global_cfg();
    {
        auto a = arena->lock();
        if (auto ready = a->prepare_spectator(player, context(root, *config)); !ready) return ready;
    }
    std::vector<DeferredEffect> leave_effects;
    std::vector<DeferredEffect> arena_effects;
    common::Result<void> outcome;
    {
        common::MutexLock membership(join_leave_lock_);
        remove_lobby_view(player);
        {
            // Asked again before the current arena is left, so a refusal at this point does not
            // cost the player their place. The block ends here to release the arena's lock before
            // the leave step runs.
            auto a = arena->lock();
            if (auto ready = a->prepare_spectator(player, context(root, *config)); !ready)
                return ready;
        }
        if (auto left = leave_current_arena_locked(player, false, *config))
            leave_effects = std::move(*left);
        auto a = arena->lock();
        // The arena's lock was free during the leave step, so this call has its own outcome, which
        // finish_membership returns.
        outcome = a->join_spectator(player, context(root, *config));
        arena_effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    return finish_membership(std::move(leave_effects), std::move(arena_effects),
                             std::move(outcome));
}

// Takes only the arena's lock and not the join/leave mutex. A refused start returns at once,
// without publishing a snapshot or carrying out effects.
common::Result<void> DizerazManager::force_start(std::string_view arena_id) {
    const types::ServerLanguage language = this->language();
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, arena_id));
    const auto root = config_root();
    const auto config = global_cfg();
    std::vector<DeferredEffect> effects;
    {
        auto a = arena->lock();
        if (auto started = a->force_start(context(root, *config)); !started) return started;
        effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    execute_effects(std::move(effects));
    return {};
}

// Once the arena is found this always reports success, as the stop itself gives no result that is
// looked at here.
common::Result<void> DizerazManager::force_stop(std::string_view arena_id) {
    const types::ServerLanguage language = this->language();
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, arena_id));
    const auto root = config_root();
    const auto config = global_cfg();
    std::vector<DeferredEffect> effects;
    {
        auto a = arena->lock();
        a->force_stop(context(root, *config));
        // The effects are collected under the arena's lock but carried out after the block, when
        // it is free again.
        effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    execute_effects(std::move(effects));
    return {};
}

}  // namespace orvane::dizeraz
