// The DizEraz plug-in's lifecycle: settings, statistics store, manager,
// arenas, then the registrations; a disable resets every arena.
#include "orvane/dizeraz/plugin/plugin.hpp"

#include <system_error>

#include "manager/game_files.hpp"
#include "orvane/common/log.hpp"
#include "orvane/dizeraz/commands/dz_command.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/services.hpp"
#include "plugin/registrations.hpp"

namespace orvane::dizeraz {

namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_dizeraz"};
using ApiHandle = std::shared_ptr<dizeraz_api::DizerazApi>;

// Missing (or not a file): the defaults, nothing written.
common::Result<dizeraz_api::DizerazGlobalConfig> read_settings(types::ServerLanguage language,
                                                               const fs::path& path) {
    // With an error code the check returns false instead of throwing, so a path that can't be
    // examined also yields the defaults. A file that is there but fails to read is different: its
    // error goes back to the caller.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return dizeraz_api::DizerazGlobalConfig{};
    return game_files::read_settings(language, path);
}

// Lets register_all confirm that the command really arrived, since it takes no result from
// register_command.
bool has_command(const plugin::CommandRegistry& commands, std::string_view name) {
    for (const auto& command : commands.list_commands())
        if (command.name == name) return true;
    return false;
}

}  // namespace

// Undoes just what this record marks as done, so it also works halfway through register_all. Each
// handle is checked because register_all calls this even when one is missing, and ids of 0 are
// skipped because they stand for a refused registration.
void Registrations::withdraw(const plugin::PluginContext& ctx) const {
    if (ctx.events)
        for (std::uint64_t id : listener_ids)
            if (id != 0) ctx.events->unregister(id);
    if (timer && *timer != 0 && ctx.scheduler) ctx.scheduler->cancel(*timer);
    if (command && ctx.commands) ctx.commands->unregister_plugin(ctx.plugin_id);
    if (service && ctx.services) ctx.services->remove<ApiHandle>();
}

// All or nothing: each step is marked in the record and then checked, and the first refusal
// withdraws the steps before it and returns an error.
common::Result<Registrations> register_all(const plugin::PluginContext& ctx,
                                           const std::shared_ptr<DizerazManager>& manager) {
    Registrations done;
    auto refused = [&](std::string_view what) -> common::Result<Registrations> {
        done.withdraw(ctx);
        return common::fail("the plug-in framework refused the DizEraz " + std::string(what));
    };
    if (!ctx.services || !ctx.commands || !ctx.events || !ctx.scheduler)
        return refused("registrations: a framework handle is missing");

    ctx.services->insert<ApiHandle>(ctx.plugin_id, ApiHandle(manager));
    // Marked before the check, so a refusal on the next line still removes whatever was inserted.
    done.service = true;
    if (!ctx.services->contains<ApiHandle>()) return refused("service");

    ctx.register_command(std::make_shared<DizerazCommand>(manager));
    done.command = true;
    if (!has_command(*ctx.commands, "dz")) return refused("command");

    register_listeners(ctx, manager, done);
    // One refused listener fails the whole set. With ids 7, 0 and 9 the withdrawal unregisters 7
    // and 9 and skips the 0.
    for (std::uint64_t id : done.listener_ids)
        if (id == 0) return refused("listeners");

    const auto& m = manager;  // the timer holds its own copy
    done.timer =
        ctx.scheduler->run_timer(ctx.plugin_id, 1, 1, [m](plugin::ServerHandle&) { m->tick(); });
    if (*done.timer == 0) return refused("tick timer");
    return done;
}

// The plug-in is not shared yet: its field is set without its lock.
std::unique_ptr<DizerazPlugin> DizerazPlugin::with_config_root(fs::path root)
    ORVANE_NO_THREAD_SAFETY_ANALYSIS {
    auto p = std::make_unique<DizerazPlugin>();
    p->config_root_ = std::move(root);
    return p;
}

// Returns a shared copy, so the manager stays alive for the caller even if a disable follows. Null
// means the plug-in isn't enabled.
std::shared_ptr<DizerazManager> DizerazPlugin::manager() const {
    common::MutexLock lock(manager_mutex_);
    return manager_;
}

plugin::PluginMetadata DizerazPlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "orvane-dizeraz";
    m.name = "Orvane DizEraz 引擎";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description =
        "商用级多地图DizEraz 引擎，支持八类商店、团队升级、队列陷阱、特殊道具、快速回滚与战绩统计";
    m.api_version = plugin::plugin_api_version;
    return m;
}

plugin::LifecycleResult DizerazPlugin::on_load(const plugin::PluginContext&) {
    return {};
}

// Everything that can fail comes before the manager is published, so a failed enable leaves
// manager_ null and can be tried again.
plugin::LifecycleResult DizerazPlugin::on_enable(const plugin::PluginContext& ctx) {
    // Held for the whole call, here and in on_disable, so the two can't overlap. The
    // manager_mutex_ is taken just around the pointer, which keeps manager() from waiting while
    // files load.
    common::MutexLock serial(lifecycle_mutex_);
    if (manager()) return common::fail("orvane-dizeraz is already enabled; disable it first");
    fs::path root;
    {
        common::MutexLock lock(root_mutex_);
        root = config_root_.value_or(fs::path("."));
    }
    auto settings = read_settings(ctx.server->language(), root / game_files::settings_file);
    if (!settings) return std::unexpected(std::move(settings.error()));

    // A relative statistics file lies in the plug-in's data folder.
    fs::path stats_path(settings->stats_file);
    // A relative path such as "a/b" becomes data_folder/a/b; an absolute one is used as it stands.
    if (stats_path.is_relative()) stats_path = ctx.data_folder / stats_path;
    auto store =
        stats::FileStatsStorage::open_with_max_entries(stats_path, dizeraz_stats_max_entries);
    if (!store) return std::unexpected(std::move(store.error()));

    auto manager = std::make_shared<DizerazManager>(std::move(*settings), std::move(*store),
                                                    ctx.events, ctx.server);
    manager->set_config_root(root);
    if (auto read = manager->load_from_disk(); !read)
        return std::unexpected(std::move(read.error()));
    // Counted are the arenas that can play, not the files read.
    const auto arenas = static_cast<std::uint64_t>(manager->playable_arenas());

    auto registered = register_all(ctx, manager);
    if (!registered) {
        // register_all has already withdrawn its own registrations; the arenas loaded above still
        // have to be reset here.
        manager->shutdown_reset_all();
        return std::unexpected(std::move(registered.error()));
    }
    {
        common::MutexLock lock(manager_mutex_);
        // Published last: whoever gets a manager from manager() gets one that is loaded and
        // registered.
        manager_ = std::move(manager);
    }
    logger.info("orvane-dizeraz enabled", {{"arenas", arenas}});
    return {};
}

plugin::LifecycleResult DizerazPlugin::on_disable(const plugin::PluginContext& ctx) {
    common::MutexLock serial(lifecycle_mutex_);
    std::shared_ptr<DizerazManager> manager;
    {
        common::MutexLock lock(manager_mutex_);
        // The pointer is taken out before the reset starts, so manager() returns null from here on
        // and the slow reset runs without manager_mutex_.
        manager = std::move(manager_);
        manager_.reset();
    }
    if (manager) {
        manager->shutdown_reset_all();
        manager.reset();
    }
    // Runs even when there was no manager, so a disable without a prior enable still succeeds.
    // Removing the service drops the registry's reference to the manager.
    if (ctx.services) ctx.services->remove<ApiHandle>();
    logger.info("orvane-dizeraz disabled");
    return {};
}

}  // namespace orvane::dizeraz
