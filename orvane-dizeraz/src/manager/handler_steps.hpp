// What the event handlers share: an arena operation run under the arena's
// lock only while the arena still holds the player, with the caches synced
// before unlocking and the queued effects run after.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvane/dizeraz/manager/manager.hpp"

namespace orvane::dizeraz::steps {

// None when the arena no longer holds the player; the settings are taken
// before the lock.
template <class Fn>
auto in_arena(DizerazManager& manager, const SharedArena& arena, const Uuid& player, Fn&& fn)
    -> std::optional<std::invoke_result_t<Fn&, ArenaRuntime&, const ArenaContext&>> {
    const auto config = manager.global_cfg();
    const std::filesystem::path root = manager.config_root();
    std::optional<std::invoke_result_t<Fn&, ArenaRuntime&, const ArenaContext&>> answer;
    std::vector<DeferredEffect> effects;
    {
        auto a = arena->lock();
        if (!a->contains_player(player)) return std::nullopt;
        const ArenaContext ctx = manager.context(root, *config);
        answer.emplace(fn(*a, ctx));
        effects = manager.sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    manager.execute_effects(std::move(effects));
    return answer;
}

// The same without synchronising: the arena's next synchronisation takes
// whatever the operation queued.
template <class Fn>
auto in_arena_unsynced(const SharedArena& arena, const Uuid& player, Fn&& fn)
    -> std::optional<std::invoke_result_t<Fn&, ArenaRuntime&>> {
    auto a = arena->lock();
    if (!a->contains_player(player)) return std::nullopt;
    return fn(*a);
}

}  // namespace orvane::dizeraz::steps
