// Reading the global settings and the arena files, and registering arenas.
// A reload reads and checks every file before it changes anything.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "arena/support.hpp"
#include "manager/internal.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/dizeraz/manager/manager.hpp"

namespace orvane::dizeraz {

using arena_detail::fmt_text;
namespace {

namespace fs = std::filesystem;

common::Result<std::string> read_text(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return common::fail(fmt_text("{}: Is a directory", path.string()));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code why(errno, std::generic_category());
        return common::fail(fmt_text("{}: {}", path.string(), why.message()));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return common::fail(fmt_text("{}: read failed", path.string()));
    return text;
}

bool is_blank(std::string_view id) {
    return common::trim_white_space(id).empty();
}

}  // namespace

common::Result<std::size_t> DizerazManager::load_from_disk() {
    const fs::path path = config_root() / "config/dizeraz/dizeraz.toml";
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        auto text = read_text(path);
        if (!text) return std::unexpected(text.error());
        auto parsed = dizeraz_api::DizerazGlobalConfig::from_toml(*text);
        if (!parsed) return common::fail(parsed.error().message());
        *config_.lock() =
            std::make_shared<const dizeraz_api::DizerazGlobalConfig>(std::move(*parsed));
    }
    return reload_arenas();
}

common::Result<void> DizerazManager::register_arena(dizeraz_api::ArenaConfig arena_config) {
    if (is_blank(arena_config.id))
        return common::fail(language() == types::ServerLanguage::En ? "Arena ID must not be empty."
                                                                    : "竞技场 ID 不能为空");
    const auto config = global_cfg();
    const auto root = config_root();
    const auto schedule = config->phase_schedule.as_array();
    const std::string id = arena_config.id;
    std::vector<DeferredEffect> old_effects;
    bool replaced = false;
    {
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
            a->second_tick_offset = tick_offset_counter_.fetch_add(1) % 20;
        }
        arena_registry_.lock()->insert_or_assign(id, fresh);
        auto a = fresh->lock();
        // Publishes the first snapshot; a new arena has nothing to carry out.
        (void)sync_caches_and_take_effects(*a, schedule);
    }
    if (replaced) execute_effects(std::move(old_effects));
    return {};
}

common::Result<std::size_t> DizerazManager::reload_arenas() {
    const auto config = global_cfg();
    fs::path dir = fs::path(config->arenas_dir);
    if (!dir.is_absolute()) dir = config_root() / dir;

    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        fs::directory_iterator it(dir, ec);
        if (ec) return common::fail(fmt_text("{}: {}", dir.string(), ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->path().extension() == ".toml") files.push_back(it->path());
        }
    }
    std::ranges::stable_sort(
        files, [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    // Every file is read and checked before anything changes.
    std::vector<dizeraz_api::ArenaConfig> configs;
    configs.reserve(files.size());
    for (const fs::path& file : files) {
        auto text = read_text(file);
        if (!text) return std::unexpected(text.error());
        auto parsed = dizeraz_api::ArenaConfig::deserialize(*text);
        if (!parsed) return common::fail(parsed.error().message());
        configs.push_back(std::move(*parsed));
    }
    // An empty id would stop the registrations half-way.
    for (const auto& c : configs)
        if (is_blank(c.id))
            return common::fail(language() == types::ServerLanguage::En
                                    ? "Arena ID must not be empty."
                                    : "竞技场 ID 不能为空");

    std::set<std::string, std::less<>> read_ids;
    for (const auto& c : configs) read_ids.insert(c.id);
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
        if (!effects.empty()) execute_effects(std::move(effects));
    }

    const std::size_t count = configs.size();
    for (auto& c : configs) {
        std::string id = c.id;
        if (auto registered = register_arena(std::move(c)); !registered)
            return std::unexpected(registered.error());
        file_arena_ids_.lock()->insert(std::move(id));
    }
    return count;
}

}  // namespace orvane::dizeraz
