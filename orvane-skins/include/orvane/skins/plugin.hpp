// The skins plug-in: skins restored at login from the cache without waiting
// on the network, fetched in the background, changed live with `/skin`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/plugin/plugin.hpp"
#include "orvane/skins/command.hpp"
#include "orvane/skins/shared.hpp"

namespace orvane::skins {

// Builds the state that the listeners, the command and the workers share, and keeps it alive
// through shared pointers. The slots and maps exist as soon as the object is constructed, so they
// can be handed out before there is a worker or a settings path to put in them. The accessors
// expose those same live objects, not copies.
inline constexpr std::string_view default_config_path = "config/skins.toml";
inline constexpr std::string_view default_data_path = "data/skins_cache.json";
// At 20 ticks a second this is 1200 / 20 = 60 seconds, the same length as decision_lifetime.
inline constexpr std::uint64_t maintenance_period_ticks = 1200;

class SkinsPlugin final : public plugin::Plugin {
public:
    SkinsPlugin();
    static std::unique_ptr<SkinsPlugin> with_paths(std::filesystem::path config_path,
                                                   std::filesystem::path data_path);

    // Returns a copy made under the settings lock; it doesn't follow a later reload, so call again
    // for fresh values.
    SkinsConfig config() const { return config_->get(); }
    // A provider used instead of the built-in one from the next enable on.
    void set_provider_override(std::shared_ptr<SkinProvider> provider);

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_load(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

    const std::shared_ptr<SkinStorage>& storage() const { return storage_; }
    // The slot itself is not null, but the worker inside starts out null; lock the slot's mutex
    // before reading it.
    const std::shared_ptr<WorkerSlot>& worker() const { return worker_; }
    const std::shared_ptr<DecisionMap>& pre_login_decisions() const { return decisions_; }
    const std::shared_ptr<SeqMap>& fetch_seq() const { return fetch_seq_; }
    const std::shared_ptr<CooldownMap>& command_cooldowns() const { return cooldowns_; }

private:
    std::shared_ptr<ConfigPathSlot> config_path_ = std::make_shared<ConfigPathSlot>();
    std::shared_ptr<SharedConfig> config_ = std::make_shared<SharedConfig>();
    std::shared_ptr<SkinStorage> storage_;
    std::shared_ptr<WorkerSlot> worker_ = std::make_shared<WorkerSlot>();
    std::shared_ptr<DecisionMap> decisions_ = std::make_shared<DecisionMap>();
    std::shared_ptr<SeqMap> fetch_seq_ = std::make_shared<SeqMap>();
    std::shared_ptr<CooldownMap> cooldowns_ = std::make_shared<CooldownMap>();
    // Null means the built-in provider is used.
    std::shared_ptr<SkinProvider> provider_override_;
    bool use_data_folder_ = true;
};

}  // namespace orvane::skins
