// The skins plug-in: enable and disable, the login listeners and the timer.
#include "orvane/skins/plugin.hpp"

#include <atomic>
#include <system_error>

#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::skins {

namespace {

namespace fs = std::filesystem;
using Kind = PreLoginDecision::Kind;

// One counter serves every player, so a number is not given out twice while the process runs. It
// starts at 1, so 0 is never the first number handed out.
std::atomic<std::uint64_t> next_request_seq{1};

// The error_code overload makes a missing or unreadable path come back as false, where the plain
// overload would throw out of on_enable.
bool regular_file_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The state that the listeners and the timer work on. It holds the same objects as the plugin
// through shared pointers, so a callback that still runs after the plugin object is gone has valid
// data.
struct Shared {
    std::shared_ptr<SharedConfig> config;
    std::shared_ptr<SkinStorage> storage;
    std::shared_ptr<WorkerSlot> worker;
    std::shared_ptr<DecisionMap> decisions;
    std::shared_ptr<SeqMap> fetch_seq;
    std::shared_ptr<CooldownMap> cooldowns;
    std::shared_ptr<plugin::ServerHandle> server;

    void request_fetch(const std::string& player_name, const Uuid& player,
                       const std::string& skin_name, bool fallback, bool default_applied) const {
        // The number is taken before the worker is looked at, so this call replaces the player's
        // earlier number even when nothing can be submitted.
        const std::uint64_t seq = bump_seq(*fetch_seq, player);
        // The reader lock is held through submit. on_disable and on_enable change the slot under
        // the exclusive lock, so the worker cannot be taken away in the middle of a call. After
        // on_disable the slot is empty and the request is dropped.
        common::ReaderLock lock(worker->mutex);
        if (!worker->worker) return;
        FetchWaiter w;
        w.player_name = player_name;
        w.skin_name = skin_name;
        w.reply_to = ReplyToNobody{};
        w.player_uuid = player;
        w.seq = seq;
        w.fallback_to_default = fallback;
        w.default_applied = default_applied;
        (void)worker->worker->submit(skin_name, false, std::move(w));
    }

    // Settles the skin while the profile can still be edited and uses only cached textures, so
    // login never waits for the network. The outcome is recorded under the player's UUID, and
    // on_join picks it up to start a fetch where one is needed.
    void on_pre_login(plugin::PlayerPreLoginEvent& e) const {
        if (e.cancelled) return;
        const SkinsConfig c = config->get();
        if (!c.enabled) return;
        // A textures property with an empty value counts as no skin.
        const bool has_textures = std::any_of(e.properties.begin(), e.properties.end(),
                                              [](const types::ProfileProperty& p) {
                                                  return p.name == "textures" && !p.value.empty();
                                              });
        const auto chosen = storage->get_override(e.uuid);
        auto record = [&](PreLoginDecision d) {
            record_pre_login_decision(*decisions, e.uuid, std::move(d));
        };
        // A chosen skin goes before the textures the profile brought along. Without a choice those
        // textures stay, unless the configuration asks for overwriting.
        if (!chosen && has_textures && !c.overwrite_existing_textures) {
            record({Kind::KeepExisting, {}, false, false});
            return;
        }
        if (chosen) {
            if (auto t = storage->get_valid_cached(*chosen, c.cache_ttl_secs)) {
                inject_textures_property(e.properties, *t);
                record({Kind::Applied, {}, false, false});
            } else if (types::is_valid_player_name(*chosen)) {
                // Nothing is fetched yet. The name travels in the decision, and on_join submits it
                // once the player is there.
                record({Kind::FetchAtJoin, *chosen, false, false});
            } else {
                record({Kind::NoSkin, {}, false, false});
            }
            // A chosen skin ends the search even when it cannot be supplied, so neither the
            // player's own name nor the default skin is tried in its place.
            return;
        }
        if (!c.restore_on_join) {
            record({Kind::NoSkin, {}, false, false});
            return;
        }
        if (auto t = storage->get_valid_cached(e.name, c.cache_ttl_secs)) {
            inject_textures_property(e.properties, *t);
            record({Kind::Applied, {}, false, false});
            return;
        }
        const auto def = c.valid_default_skin();
        bool default_applied = false;
        if (def) {
            // The cached default is only a stopgap here: the player's own skin may still be
            // fetched below, and the flag tells the fetch that the default is already on.
            if (auto t = storage->get_valid_cached(*def, c.cache_ttl_secs)) {
                inject_textures_property(e.properties, *t);
                default_applied = true;
            }
        }
        if (types::is_valid_player_name(e.name)) {
            // Example: the own skin is not cached but the default is. The profile leaves with the
            // default textures, the decision is {FetchAtJoin, e.name, true, true}, and on_join
            // fetches the own skin afterwards.
            record({Kind::FetchAtJoin, e.name, true, default_applied});
        } else if (default_applied) {
            record({Kind::Applied, {}, false, false});
        } else if (def) {
            // The player's name cannot be looked up, so the default itself is fetched. Falling
            // back is off because the requested skin is already the default.
            record({Kind::FetchAtJoin, *def, false, false});
        } else {
            record({Kind::NoSkin, {}, false, false});
        }
    }

    void on_join(const plugin::PlayerJoinEvent& e) const {
        // Taken out before the enabled check, so a decision is used at most once and does not
        // linger when the plug-in has been switched off between login and join.
        const auto decided = decisions->remove(e.uuid);
        const SkinsConfig c = config->get();
        if (!c.enabled) return;
        if (decided) {
            const PreLoginDecision& d = decided->decision;
            // The other kinds need no work here: the textures are already in the profile, or there
            // is nothing to apply.
            if (d.kind == Kind::FetchAtJoin)
                request_fetch(e.name, e.uuid, d.skin_name, d.fallback_to_default,
                              d.default_applied);
            return;
        }
        // No decision was left, for instance because the plug-in was switched on after the login
        // step or the entry was pruned. The choice is made again from the live skin, and cached
        // textures now go through the server because the profile step is over.
        const auto current = server->get_player_skin(e.uuid);
        const auto chosen = storage->get_override(e.uuid);
        const bool has_textures = current && !current->value.empty();
        if (!chosen && has_textures && !c.overwrite_existing_textures) return;
        if (chosen) {
            if (auto t = storage->get_valid_cached(*chosen, c.cache_ttl_secs)) {
                (void)server->set_player_skin(e.uuid, t->value, t->signature);
            } else if (types::is_valid_player_name(*chosen)) {
                request_fetch(e.name, e.uuid, *chosen, false, false);
            }
            return;
        }
        if (c.restore_on_join && types::is_valid_player_name(e.name)) {
            if (auto t = storage->get_valid_cached(e.name, c.cache_ttl_secs)) {
                (void)server->set_player_skin(e.uuid, t->value, t->signature);
            } else {
                // A default skin is not put on first in this path, hence default_applied is false;
                // only the fallback flag is passed on.
                request_fetch(e.name, e.uuid, e.name, true, false);
            }
        }
    }

    void on_quit(const plugin::PlayerQuitEvent& e) const {
        decisions->erase(e.uuid);
        fetch_seq->erase(e.uuid);
        const std::uint64_t cooldown = config->get().command_cooldown_secs;
        if (auto stamp = cooldowns->get(e.uuid)) {
            // A running cooldown outlives the quit, so leaving and rejoining does not reset it.
            // With a cooldown of 30 and a stamp 10 seconds old the entry stays, and maintain
            // removes it once 30 seconds have passed.
            if (cooldown == 0 || whole_secs_since(*stamp) >= cooldown) cooldowns->erase(e.uuid);
        }
    }

    void maintain() const {
        const auto now = Clock::now();
        // Catches decisions of players who passed the login step but never joined or quit, since
        // those two events are what otherwise remove them.
        decisions->remove_if([&](const Uuid&, const RecordedDecision& d) {
            return now - d.at >= decision_lifetime;
        });
        const std::uint64_t cooldown = config->get().command_cooldown_secs;
        if (cooldown == 0) {
            cooldowns->clear();
        } else {
            cooldowns->remove_if([&](const Uuid&, const Clock::time_point& at) {
                return whole_secs_since(at, now) >= cooldown;
            });
        }
        // Pruning does not mark the store dirty, so the dropped entries leave the data file with
        // the next write that has another cause.
        storage->inner()->prune_expired();
    }
};

}  // namespace

std::uint64_t whole_secs_since(Clock::time_point at, Clock::time_point now) {
    // A negative difference cast to an unsigned type would become a huge age and end a cooldown at
    // once. Part seconds are cut off: 2.9 seconds count as 2.
    if (now <= at) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - at).count());
}

std::uint64_t bump_seq(SeqMap& fetch_seq, const Uuid& player) {
    const std::uint64_t seq = next_request_seq.fetch_add(1);
    // The map keeps just the newest number per player, so an older request can be told apart by
    // comparing its number with the stored one.
    fetch_seq.insert_or_assign(player, seq);
    return seq;
}

void inject_textures_property(std::vector<types::ProfileProperty>& properties,
                              const SkinTexture& texture) {
    // Every old textures entry is removed first, so the profile ends up with exactly one.
    std::erase_if(properties, [](const types::ProfileProperty& p) { return p.name == "textures"; });
    types::ProfileProperty p;
    p.name = "textures";
    p.value = texture.value;
    if (!texture.signature.empty()) p.signature = texture.signature;
    properties.push_back(std::move(p));
}

void record_pre_login_decision(DecisionMap& decisions, const Uuid& player,
                               PreLoginDecision decision) {
    const auto now = Clock::now();
    // The scan runs only once the map has reached the threshold, which keeps ordinary logins
    // cheap. The threshold is no hard cap: if all entries are still fresh, the map goes on
    // growing.
    if (decisions.size() >= decision_prune_threshold) {
        decisions.remove_if([&](const Uuid&, const RecordedDecision& d) {
            return now - d.at >= decision_lifetime;
        });
    }
    decisions.insert_or_assign(player, RecordedDecision{std::move(decision), now});
}

SkinsPlugin::SkinsPlugin()
    : storage_(SkinStorage::with_max_override_entries(fs::path(default_data_path),
                                                      default_max_override_entries)) {
    config_path_->set(fs::path(default_config_path));
}

// Builds a plug-in bound to the given paths. Clearing use_data_folder_ matters, as on_enable would
// otherwise switch to the files in the data folder.
std::unique_ptr<SkinsPlugin> SkinsPlugin::with_paths(fs::path config_path, fs::path data_path) {
    auto p = std::make_unique<SkinsPlugin>();
    p->config_->set(SkinsConfig::load_or_default(config_path));
    p->config_path_->set(std::move(config_path));
    p->storage_ = std::make_shared<SkinStorage>(std::move(data_path));
    p->use_data_folder_ = false;
    return p;
}

// Has to be called before on_enable, which reads the provider once when it starts the worker.
void SkinsPlugin::set_provider_override(std::shared_ptr<SkinProvider> provider) {
    provider_override_ = std::move(provider);
}

plugin::PluginMetadata SkinsPlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "orvane-skins";
    m.name = "皮肤修复与换肤";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "零阻塞的正版皮肤修复与实时换肤插件，用法沿用常见的皮肤插件";
    m.api_version = plugin::plugin_api_version;
    return m;
}

plugin::LifecycleResult SkinsPlugin::on_load(const plugin::PluginContext&) {
    return {};
}

plugin::LifecycleResult SkinsPlugin::on_enable(const plugin::PluginContext& ctx) {
    if (use_data_folder_) {
        const fs::path config_file = ctx.data_folder / "skins.toml";
        const fs::path data_file = ctx.data_folder / "skins_cache.json";
        // With a configuration in the data folder, both files are taken from there, even if the
        // data file does not exist yet. Without one, the default configuration path is tried, and
        // the data file is used from the folder only if it is already there.
        if (regular_file_at(config_file)) {
            config_path_->set(config_file);
            config_->set(SkinsConfig::load_or_default(config_file));
            storage_->set_data_path(data_file);
        } else {
            const fs::path fallback(default_config_path);
            if (regular_file_at(fallback)) {
                config_path_->set(fallback);
                config_->set(SkinsConfig::load_or_default(fallback));
            }
            if (regular_file_at(data_file)) storage_->set_data_path(data_file);
        }
    } else if (auto path = config_path_->get(); path && regular_file_at(*path)) {
        config_->set(SkinsConfig::load_or_default(*path));
    }
    // The lifetime has to be set before loading, because load_from_disk prunes expired cache
    // entries with it. The flusher starts last, so it cannot write before the maps and the write
    // guard reflect the file.
    storage_->set_cache_ttl_secs(config_->get().cache_ttl_secs);
    storage_->load_from_disk();
    storage_->start_background_flusher();

    std::shared_ptr<SkinProvider> provider = provider_override_;
    if (!provider) {
        auto mojang = std::make_shared<MojangSkinProvider>(config_);
        mojang->set_language(ctx.server->language());
        provider = std::move(mojang);
    }
    auto started = SkinFetchWorker::start(config_, storage_, provider, ctx.server, fetch_seq_);
    {
        common::MutexLock lock(worker_->mutex);
        // The new worker is started outside the lock and only swapped in under it. Afterwards
        // `started` holds the previous worker, if there was one, and its shutdown does not keep
        // joining players waiting for the lock.
        std::swap(worker_->worker, started);
    }
    if (started) started->shutdown();  // a worker left from before

    auto shared = std::make_shared<Shared>(
        Shared{config_, storage_, worker_, decisions_, fetch_seq_, cooldowns_, ctx.server});
    const auto& bus = *ctx.events;
    bus.register_listener<plugin::PlayerPreLoginEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal,
        [shared](plugin::PlayerPreLoginEvent& e) { shared->on_pre_login(e); });
    bus.register_listener<plugin::PlayerJoinEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal,
        [shared](plugin::PlayerJoinEvent& e) { shared->on_join(e); });
    bus.register_listener<plugin::PlayerQuitEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal,
        [shared](plugin::PlayerQuitEvent& e) { shared->on_quit(e); });
    if (ctx.scheduler) {
        ctx.scheduler->run_timer(ctx.plugin_id, maintenance_period_ticks, maintenance_period_ticks,
                                 [shared](plugin::ServerHandle&) { shared->maintain(); });
    }
    // The command gets the same sequence and cooldown maps as the listeners, so on_quit and
    // maintain also clean up after it.
    ctx.register_command(std::make_shared<SkinCommand>(
        config_, config_path_, storage_, worker_, fetch_seq_, cooldowns_, ctx.server->language()));
    return {};
}

plugin::LifecycleResult SkinsPlugin::on_disable(const plugin::PluginContext&) {
    {
        // Shutdown happens under the exclusive lock, so no submit is under way, and later calls
        // find an empty slot. The worker shares the store, so it is stopped before the final
        // flush.
        common::MutexLock lock(worker_->mutex);
        if (worker_->worker) {
            worker_->worker->shutdown();
            worker_->worker.reset();
        }
    }
    storage_->stop_and_flush();
    decisions_->clear();
    fetch_seq_->clear();
    cooldowns_->clear();
    return {};
}

}  // namespace orvane::skins
