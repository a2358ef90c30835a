// The built-in command types. Each holds only what it needs, every shared
// object through a weak reference that one run upgrades for its own length;
// the objects are immutable once made, so runs on several threads share them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvane/plugin/command.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/texts.hpp"

namespace orvane::server::commands {

using plugin::CommandContext;
using plugin::CommandDescription;
using Outcome = common::Result<void>;
using WeakServer = std::weak_ptr<ServerInner>;
using Language = types::ServerLanguage;

// The part every built-in command shares: the language its description is written in.
class BuiltinCommand : public plugin::CommandHandler {
protected:
    explicit BuiltinCommand(Language language) : language_(language) {}
    // The description in the stored language.
    CommandDescription make_description(std::string name, std::vector<std::string> aliases,
                                        types::LocalText description, types::LocalText usage,
                                        std::optional<std::string> permission) const;

    Language language_;
};

// --- information ---

class HelpCommand final : public BuiltinCommand {
public:
    HelpCommand(std::weak_ptr<plugin::CommandRegistry> registry, Language language)
        : BuiltinCommand(language), registry_(std::move(registry)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    std::weak_ptr<plugin::CommandRegistry> registry_;
};

class ListCommand final : public BuiltinCommand {
public:
    ListCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

class PluginsCommand final : public BuiltinCommand {
public:
    explicit PluginsCommand(Language language) : BuiltinCommand(language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

class VersionCommand final : public BuiltinCommand {
public:
    VersionCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

class TpsCommand final : public BuiltinCommand {
public:
    explicit TpsCommand(Language language) : BuiltinCommand(language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// --- chat and moderation ---

class SayCommand final : public BuiltinCommand {
public:
    explicit SayCommand(Language language) : BuiltinCommand(language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// The commands whose `server` serves only their player-name completion.
class NameCompletingCommand : public BuiltinCommand {
public:
    std::vector<std::string> tab_complete(const CommandContext& context) override;

protected:
    NameCompletingCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    WeakServer server_;
};

class TellCommand final : public NameCompletingCommand {
public:
    TellCommand(WeakServer server, Language language)
        : NameCompletingCommand(std::move(server), language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

class KickCommand final : public NameCompletingCommand {
public:
    KickCommand(WeakServer server, Language language)
        : NameCompletingCommand(std::move(server), language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// --- players ---

class GamemodeCommand final : public BuiltinCommand {
public:
    GamemodeCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
    std::vector<std::string> tab_complete(const CommandContext& context) override;

private:
    WeakServer server_;
};

class TpCommand final : public BuiltinCommand {
public:
    TpCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
    std::vector<std::string> tab_complete(const CommandContext& context) override;

private:
    WeakServer server_;
};

class GiveCommand final : public NameCompletingCommand {
public:
    GiveCommand(WeakServer server, Language language)
        : NameCompletingCommand(std::move(server), language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// --- worlds and the server ---

class TimeCommand final : public BuiltinCommand {
public:
    TimeCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

class SetblockCommand final : public BuiltinCommand {
public:
    explicit SetblockCommand(Language language) : BuiltinCommand(language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// Holds the server state only for the save gate the auto-save shares.
class SaveAllCommand final : public BuiltinCommand {
public:
    SaveAllCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

class StopCommand final : public BuiltinCommand {
public:
    explicit StopCommand(Language language) : BuiltinCommand(language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

// --- operators and bans ---

class OpCommand final : public NameCompletingCommand {
public:
    OpCommand(std::weak_ptr<plugin::DefaultPermissionManager> permissions, WeakServer server,
              Language language)
        : NameCompletingCommand(std::move(server), language),
          permissions_(std::move(permissions)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    std::weak_ptr<plugin::DefaultPermissionManager> permissions_;
};

class DeopCommand final : public NameCompletingCommand {
public:
    DeopCommand(std::weak_ptr<plugin::DefaultPermissionManager> permissions, WeakServer server,
                Language language)
        : NameCompletingCommand(std::move(server), language),
          permissions_(std::move(permissions)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    std::weak_ptr<plugin::DefaultPermissionManager> permissions_;
};

class BanCommand final : public NameCompletingCommand {
public:
    BanCommand(WeakServer server, Language language)
        : NameCompletingCommand(std::move(server), language) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
};

class UnbanCommand final : public BuiltinCommand {
public:
    UnbanCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
    std::vector<std::string> tab_complete(const CommandContext& context) override;

private:
    WeakServer server_;
};

class BanListCommand final : public BuiltinCommand {
public:
    BanListCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

// --- the proxy and the anticheat ---

class BungeeCommand final : public BuiltinCommand {
public:
    BungeeCommand(WeakServer server, Language language)
        : BuiltinCommand(language), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;

private:
    WeakServer server_;
};

class AnticheatCommand final : public BuiltinCommand {
public:
    AnticheatCommand(std::weak_ptr<anticheat::AnticheatEngine> anticheat, WeakServer server,
                     Language language)
        : BuiltinCommand(language), anticheat_(std::move(anticheat)), server_(std::move(server)) {}
    CommandDescription describe() const override;
    Outcome execute(const CommandContext& context) override;
    std::vector<std::string> tab_complete(const CommandContext& context) override;

private:
    std::weak_ptr<anticheat::AnticheatEngine> anticheat_;
    WeakServer server_;
};

}  // namespace orvane::server::commands
