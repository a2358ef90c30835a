// Reading the global settings and the arena files, and registering arenas.
// A reload reads and checks every file before it changes anything.
#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "arena/support.hpp"
#include "manager/game_files.hpp"
#include "manager/internal.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using arena_detail::fmt_text;
namespace {

namespace fs = std::filesystem;

// Trims only for the test; the id itself is stored as written, so one with spaces around it keeps
// them.
bool is_blank(std::string_view id) {
    return common::trim_white_space(id).empty();
}

std::string empty_id_text(types::ServerLanguage language) {
    return std::string(texts::text("manager.loading.empty_arena_id").in(language));
}

}  // namespace

// A missing settings file is no error and leaves the current settings in place. One that cannot be
// read ends the load before the settings or any arena change.
common::Result<std::size_t> DizerazManager::load_from_disk() {
    const fs::path path = config_root() / game_files::settings_file;
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        auto parsed = game_files::read_settings(language(), path);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        // The parsed settings go in as a new shared object instead of being edited in place, so
        // code still holding the former object keeps a consistent set of values.
        game_files::warn_settings(language(), path, *parsed);
        *config_.lock() =
            std::make_shared<const dizeraz_api::DizerazGlobalConfig>(std::move(*parsed));
    }
    // Set before the arenas are read, so it stays set even if reload_arenas fails.
    lobby_check_pending_.store(true, std::memory_order_relaxed);
    return reload_arenas();
}

// Adds an arena or replaces the one with the same id. The old arena is retired and its last
// effects are collected under the locks, then carried out once they are released.
common::Result<void> DizerazManager::register_arena(dizeraz_api::ArenaConfig arena_config) {
    if (is_blank(arena_config.id)) return common::fail(empty_id_text(language()));
    const auto config = global_cfg();
    const auto root = config_root();
    const auto schedule = config->phase_schedule.as_array();
    // Copied here because arena_config is moved into the new arena before the id is used as the
    // registry key.
    const std::string id = arena_config.id;
    std::vector<DeferredEffect> old_effects;
    bool replaced = false;
    {
        // Held from retiring the old arena until the new one has published its snapshot, so no
        // join or leave can commit in the middle of the swap.
        common::MutexLock membership(join_leave_lock_);
        if (const SharedArena old = get_arena_arc(id)) {
            replaced = true;
            auto a = old->lock();
            retire_locked(*a, context(root, *config));
            old_effects = sync_caches_and_take_effects(*a, schedule);
        }
        auto fresh = std::make_shared<LockedArena>(kArenaLockRank, std::move(arena_config));
        {
            auto a = fresh->lock();
            // The offsets run from 0 to 19 and start over: a counter of 19 gives 19, 20 gives 0
            // and 41 gives 1. Arenas registered one after another thus get different offsets.
            a->second_tick_offset = tick_offset_counter_.fetch_add(1) % 20;
        }
        // The registry's lock lasts for this statement only and is free again before the arena's
        // lock is taken below.
        arena_registry_.lock()->insert_or_assign(id, fresh);
        auto a = fresh->lock();
        // Publishes the first snapshot; a new arena has nothing to carry out.
        (void)sync_caches_and_take_effects(*a, schedule);
    }
    if (replaced) execute_effects(std::move(old_effects));
    return {};
}

// Returns the number of files read, not the number of playable arenas, which goes to
// playable_arenas_. Any file that fails to parse ends the reload with the running arenas
// untouched.
common::Result<std::size_t> DizerazManager::reload_arenas() {
    const auto config = global_cfg();
    const types::ServerLanguage lang = language();
    fs::path dir = fs::path(config->arenas_dir);
    // A relative arenas_dir counts from the configuration root, not from the process's working
    // directory.
    if (!dir.is_absolute()) dir = config_root() / dir;

    std::vector<fs::path> files;
    std::error_code ec;
    // A missing directory only warns. The list of files then stays empty, so the arenas loaded
    // from files earlier are removed below.
    if (!fs::is_directory(dir, ec)) {
        game_files::warn_missing_arenas_dir(lang, config_root() / game_files::settings_file, dir);
    } else {
        fs::directory_iterator it(dir, ec);
        if (ec) return common::fail(fmt_text("{}: {}", game_files::shown_path(dir), ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->path().extension() == ".toml") files.push_back(it->path());
        }
    }
    // Directory iteration has no defined order, so sorting makes registration the same on each
    // load. The order is that of the characters: "10.toml" comes before "2.toml".
    std::ranges::stable_sort(
        files, [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    // Every file is read and checked before anything changes.
    std::vector<game_files::ArenaFile> read;
    read.reserve(files.size());
    for (const fs::path& file : files) {
        auto parsed = game_files::read_arena(lang, file);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        read.push_back({file, std::move(*parsed)});
    }
    // An empty id would stop the registrations half-way.
    for (const auto& f : read)
        if (is_blank(f.config.id))
            return std::unexpected(game_files::file_error(lang, game_files::FileKind::Arena, f.path,
                                                          "id", empty_id_text(lang)));
    const std::size_t playable = game_files::warn_arenas(lang, read);

    // Only ids that came from files are compared, so arenas registered in another way survive a
    // reload. With a and b known and b and c read, only a has vanished.
    std::set<std::string, std::less<>> read_ids;
    for (const auto& f : read) read_ids.insert(f.config.id);
    std::vector<std::string> vanished;
    for (const std::string& id : *file_arena_ids_.read())
        if (!read_ids.contains(id)) vanished.push_back(id);

    if (!vanished.empty()) {
        const auto root = config_root();
        const auto schedule = config->phase_schedule.as_array();
        std::vector<DeferredEffect> effects;
        {
            common::MutexLock membership(join_leave_lock_);
            for (const std::string& id : vanished) {
                file_arena_ids_.lock()->erase(id);
                SharedArena removed;
                {
                    // The arena is taken out of the registry first, so new lookups miss it, and
                    // the registry's lock is released before the arena's own lock is taken. The
                    // moved pointer keeps the arena alive until it is retired.
                    auto registry = arena_registry_.lock();
                    if (const auto it = registry->find(id); it != registry->end()) {
                        removed = std::move(it->second);
                        registry->erase(it);
                    }
                }
                if (removed) {
                    auto a = removed->lock();
                    retire_locked(*a, context(root, *config));
                    std::ranges::move(sync_caches_and_take_effects(*a, schedule),
                                      std::back_inserter(effects));
                }
                remove_arena_from_caches(id);
            }
        }
        // Runs after the join/leave mutex is released, with the effects of all vanished arenas
        // gathered in one list.
        if (!effects.empty()) execute_effects(std::move(effects));
    }

    const std::size_t count = read.size();
    for (auto& f : read) {
        // Copied because the configuration is moved away in the next step.
        std::string id = f.config.id;
        if (auto registered = register_arena(std::move(f.config)); !registered)
            return std::unexpected(registered.error());
        // Remembered so that a later reload can tell when this arena's file is gone.
        file_arena_ids_.lock()->insert(std::move(id));
    }
    // Reached only when every registration succeeded; after an error the former count stays.
    playable_arenas_.store(playable, std::memory_order_relaxed);
    return count;
}

}  // namespace orvane::dizeraz
