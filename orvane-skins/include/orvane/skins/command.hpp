// The `skin` command: take a user name's skin, refresh past the cache, drop
// an override; administrators set or reset others and reload the settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/command.hpp"
#include "orvane/skins/shared.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::skins {

// Declares a command handler that owns no state of its own: the settings, store, worker slot,
// request numbers and cooldowns all arrive as shared pointers, so it acts on the same objects as
// the plug-in's listeners. The private handlers for single actions are given the settings as an
// argument, except the reload.
inline constexpr std::string_view admin_permission = "orvane.skins.admin";

class SkinCommand final : public plugin::CommandHandler {
public:
    SkinCommand(std::shared_ptr<SharedConfig> config, std::shared_ptr<ConfigPathSlot> config_path,
                std::shared_ptr<SkinStorage> storage, std::shared_ptr<WorkerSlot> worker,
                std::shared_ptr<SeqMap> fetch_seq, std::shared_ptr<CooldownMap> cooldowns,
                types::ServerLanguage language);

    plugin::CommandDescription describe() const override;
    common::Result<void> execute(const plugin::CommandContext& ctx) override;
    std::vector<std::string> tab_complete(const plugin::CommandContext& ctx) override;

    void send_usage(const plugin::CommandContext& ctx) const;
    // True when the change may go ahead; a refusal has been answered.
    static bool check_and_stamp_cooldown(CooldownMap& cooldowns, const plugin::CommandContext& ctx,
                                         const Uuid& player, std::uint64_t cooldown_secs);
    // The worker slot's lock is held over a submit and has the lowest rank in the plug-in (500),
    // so call this with none of its other locks held.
    void submit_fetch(const plugin::CommandContext& ctx, std::string_view skin_name,
                      bool force_refresh, FetchWaiter waiter,
                      const types::ChatComponent& progress) const;

private:
    void reload(const plugin::CommandContext& ctx) const;
    // `c` comes from the caller; a copy taken with SharedConfig::get() stays the same for the
    // whole action even if another thread replaces the settings meanwhile.
    void set(const plugin::CommandContext& ctx, const SkinsConfig& c) const;
    void clear_own(const plugin::CommandContext& ctx, const SkinsConfig& c) const;
    void clear_other(const plugin::CommandContext& ctx, const SkinsConfig& c) const;
    void update(const plugin::CommandContext& ctx, const SkinsConfig& c) const;
    void take(const plugin::CommandContext& ctx, const SkinsConfig& c,
              const std::string& skin) const;

    std::shared_ptr<SharedConfig> config_;
    std::shared_ptr<ConfigPathSlot> config_path_;
    std::shared_ptr<SkinStorage> storage_;
    // Points to the slot, not to the worker, so a worker put in or taken out later is seen here;
    // read it under the slot's mutex and expect null.
    std::shared_ptr<WorkerSlot> worker_;
    std::shared_ptr<SeqMap> fetch_seq_;
    // Holds steady-clock times, so a change of the system clock neither shortens nor extends a
    // cooldown.
    std::shared_ptr<CooldownMap> cooldowns_;
    types::ServerLanguage language_;
};

}  // namespace orvane::skins
