// The command registry: every command of the server and of its plug-ins, the
// resolution of a typed line, the permission check, the running of a handler
// with its exceptions caught, label and argument completion, and the safe
// removal of a plug-in's commands while some of them may still be running.
//
// `CommandRegistry` is the thin front-end every module compiles for itself; it
// forwards through the `CommandRegistryBackend` interface, whose one
// implementation lives in the server program. Handlers cross module
// boundaries as `ErasedCommandHandler` records: the entry points and the data
// cell belong to the module that made the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/erased.hpp"

namespace orvane::types {
class ChatComponent;
}

namespace orvane::plugin {

class ServerHandle;
class ServiceRegistry;
class PermissionProvider;

// The owner id of the server's own commands.
inline constexpr std::string_view core_command_owner = "orvane";

// Who runs a command: the console, or a player with name and UUID.
struct CommandSender {
    enum class Kind : std::uint8_t { Console, Player };

    Kind kind = Kind::Console;
    std::string name;   // empty for the console
    common::Uuid uuid;  // nil for the console

    static CommandSender console() { return CommandSender{}; }
    static CommandSender player(std::string name, common::Uuid uuid) {
        return CommandSender{Kind::Player, std::move(name), uuid};
    }
    bool is_console() const { return kind == Kind::Console; }
    bool is_player() const { return kind == Kind::Player; }

    friend bool operator==(const CommandSender&, const CommandSender&) = default;
};

// A command as its handler describes it. In the registry: `name` trimmed and
// ASCII-lower-cased; `aliases` likewise, without empties, the name or repeats.
struct CommandDescription {
    std::string name;
    std::vector<std::string> aliases;
    std::string description;
    std::string usage;
    std::optional<std::string> permission;  // none: everyone may run it

    friend bool operator==(const CommandDescription&, const CommandDescription&) = default;
};

// What a handler receives.
struct CommandContext {
    CommandSender sender;
    std::string label;  // the first word as typed, without the leading "/"
    std::vector<std::string> args;
    std::shared_ptr<ServerHandle> server;
    BungeeApi bungee;
    std::shared_ptr<PermissionProvider> permissions;
    std::shared_ptr<ServiceRegistry> services;

    // Sends the text to the sender (console or player); a send error is dropped.
    void reply(const types::ChatComponent& message) const;
};

// The interface a command implements, in the server or in a plug-in library.
// Calls may come concurrently from several threads.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;

    virtual CommandDescription describe() const = 0;
    virtual common::Result<void> execute(const CommandContext& context) = 0;
    virtual std::vector<std::string> tab_complete(const CommandContext& context) {
        (void)context;
        return {};
    }

protected:
    CommandHandler() = default;
    CommandHandler(const CommandHandler&) = default;
    CommandHandler& operator=(const CommandHandler&) = default;
};

// Where a handler reports its command description. `permission` is null for none.
struct CommandDescriptionSink {
    using SetFields = void (*)(void* context, const char* name, std::size_t name_size,
                               const char* description, std::size_t description_size,
                               const char* usage, std::size_t usage_size, const char* permission,
                               std::size_t permission_size) noexcept;
    using PushAlias = void (*)(void* context, const char* alias, std::size_t size) noexcept;

    void* context = nullptr;
    SetFields set_fields = nullptr;
    PushAlias push_alias = nullptr;
};
static_assert(std::is_standard_layout_v<CommandDescriptionSink> &&
              sizeof(CommandDescriptionSink) == 24);
static_assert(offsetof(CommandDescriptionSink, context) == 0 &&
              offsetof(CommandDescriptionSink, set_fields) == 8 &&
              offsetof(CommandDescriptionSink, push_alias) == 16);

// The server's sink: collects the reported fields into a CommandDescription.
class HostCommandDescriptionBuilder {
public:
    HostCommandDescriptionBuilder() = default;
    HostCommandDescriptionBuilder(const HostCommandDescriptionBuilder&) = delete;
    HostCommandDescriptionBuilder& operator=(const HostCommandDescriptionBuilder&) = delete;

    CommandDescriptionSink sink() noexcept;
    bool fields_set() const noexcept { return fields_set_; }
    CommandDescription take() noexcept { return std::move(described_); }
    const CommandDescription& describe() const noexcept { return described_; }

private:
    static void set_fields(void* context, const char* name, std::size_t name_size,
                           const char* description, std::size_t description_size, const char* usage,
                           std::size_t usage_size, const char* permission,
                           std::size_t permission_size) noexcept;
    static void push_alias(void* context, const char* alias, std::size_t size) noexcept;

    CommandDescription described_;
    bool fields_set_ = false;
};

namespace detail {
// Logs "command handler destructor panicked during drop" with the field `panic`.
TextSink command_drop_reporter() noexcept;
}  // namespace detail

// A handler with its type erased, made in the handler's module. `data` is a
// heap cell holding one shared pointer to the handler; null after release.
// Move-only; releasing a record with data empties `data`, then calls `drop_erased`.
struct ErasedCommandHandler {
    using SpecFn = bool (*)(void* data, const CommandDescriptionSink* sink,
                            TextSink panic) noexcept;
    using ExecuteFn = bool (*)(void* data, const CommandContext* context, TextSink error,
                               TextSink panic) noexcept;
    using TabCompleteFn = void (*)(void* data, const CommandContext* context, TextSink suggestion,
                                   TextSink panic) noexcept;
    using DropFn = void (*)(void* data, TextSink panic) noexcept;

    SpecFn describe_erased = nullptr;
    ExecuteFn execute_erased = nullptr;
    TabCompleteFn tab_complete_erased = nullptr;
    DropFn drop_erased = nullptr;
    void* data = nullptr;

    ErasedCommandHandler() = default;
    ErasedCommandHandler(ErasedCommandHandler&& other) noexcept
        : describe_erased(other.describe_erased),
          execute_erased(other.execute_erased),
          tab_complete_erased(other.tab_complete_erased),
          drop_erased(other.drop_erased),
          data(std::exchange(other.data, nullptr)) {}
    ErasedCommandHandler& operator=(ErasedCommandHandler&& other) noexcept {
        if (this != &other) {
            reset();
            describe_erased = other.describe_erased;
            execute_erased = other.execute_erased;
            tab_complete_erased = other.tab_complete_erased;
            drop_erased = other.drop_erased;
            data = std::exchange(other.data, nullptr);
        }
        return *this;
    }
    ErasedCommandHandler(const ErasedCommandHandler&) = delete;
    ErasedCommandHandler& operator=(const ErasedCommandHandler&) = delete;
    ~ErasedCommandHandler() { reset(); }

    // Wraps the handler in this module's entry points.
    static ErasedCommandHandler make(std::shared_ptr<CommandHandler> handler);

    // Releases the handler with the logging reporter; a second release does nothing.
    void reset() noexcept {
        if (data != nullptr) {
            void* cell = std::exchange(data, nullptr);
            drop_erased(cell, detail::command_drop_reporter());
        }
    }

private:
    using Cell = std::shared_ptr<CommandHandler>;

    static bool describe_impl(void* data, const CommandDescriptionSink* sink,
                              TextSink panic) noexcept;
    static bool execute_impl(void* data, const CommandContext* context, TextSink error,
                             TextSink panic) noexcept;
    static void tab_complete_impl(void* data, const CommandContext* context, TextSink suggestion,
                                  TextSink panic) noexcept;
    static void drop_impl(void* data, TextSink panic) noexcept;
};
static_assert(std::is_standard_layout_v<ErasedCommandHandler> &&
              sizeof(ErasedCommandHandler) == 40);
static_assert(offsetof(ErasedCommandHandler, describe_erased) == 0 &&
              offsetof(ErasedCommandHandler, execute_erased) == 8 &&
              offsetof(ErasedCommandHandler, tab_complete_erased) == 16 &&
              offsetof(ErasedCommandHandler, drop_erased) == 24 &&
              offsetof(ErasedCommandHandler, data) == 32);

// The outcome of a dispatch; the caller words the reply.
struct CommandDispatchResult {
    enum class Kind : std::uint8_t { Executed, UnknownCommand, NoPermission, Failed };

    Kind kind = Kind::Executed;
    // UnknownCommand: the label as typed; NoPermission: the node; Failed: the message.
    std::string text;

    static CommandDispatchResult executed() { return {}; }
    static CommandDispatchResult unknown_command(std::string label) {
        return {Kind::UnknownCommand, std::move(label)};
    }
    static CommandDispatchResult no_permission(std::string node) {
        return {Kind::NoPermission, std::move(node)};
    }
    static CommandDispatchResult failed(std::string message) {
        return {Kind::Failed, std::move(message)};
    }

    friend bool operator==(const CommandDispatchResult&, const CommandDispatchResult&) = default;
};

std::string_view to_string(CommandDispatchResult::Kind kind);

// The backend, reached through its table of operations from every module.
// Operations in table order. A null `services` means the backend's own.
class CommandRegistryBackend {
public:
    virtual ~CommandRegistryBackend() = default;

    // Takes the handler; an invalid description drops it without telling the caller.
    virtual void register_command(std::string_view plugin_id,
                                  ErasedCommandHandler handler) noexcept = 0;
    // Removes the owner's commands, waiting for their calls on other threads.
    virtual std::size_t unregister_plugin(std::string_view plugin_id) noexcept = 0;
    virtual void clear() noexcept = 0;
    virtual CommandDispatchResult dispatch(const CommandSender& sender, std::string_view line,
                                           const std::shared_ptr<ServerHandle>& server,
                                           const std::shared_ptr<PermissionProvider>& permissions,
                                           const std::shared_ptr<ServerHandle>& bungee_server,
                                           const std::shared_ptr<ServiceRegistry>& services) = 0;
    virtual std::vector<std::string> tab_complete(
        const CommandSender& sender, std::string_view partial,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server,
        const std::shared_ptr<ServiceRegistry>& services) = 0;
    virtual std::vector<CommandDescription> list_commands() const = 0;

protected:
    CommandRegistryBackend() = default;
    CommandRegistryBackend(const CommandRegistryBackend&) = default;
    CommandRegistryBackend& operator=(const CommandRegistryBackend&) = default;
};

// A new, empty host backend that puts `services` into contexts when a caller gives none.
std::shared_ptr<CommandRegistryBackend> make_host_command_registry_backend(
    std::shared_ptr<ServiceRegistry> services);

// The front-end: a shared handle to the backend. Copies share the backend.
class CommandRegistry {
public:
    // A registry over a new backend with a new, empty service registry.
    CommandRegistry();
    explicit CommandRegistry(std::shared_ptr<CommandRegistryBackend> backend)
        : backend_(std::move(backend)) {}
    static CommandRegistry with_services(std::shared_ptr<ServiceRegistry> services) {
        return CommandRegistry(make_host_command_registry_backend(std::move(services)));
    }

    // Registers the handler under the owner ("orvane" for the server's own commands).
    void register_command(std::string_view plugin_id,
                          std::shared_ptr<CommandHandler> handler) const {
        backend_->register_command(plugin_id, ErasedCommandHandler::make(std::move(handler)));
    }

    CommandDispatchResult dispatch(const CommandSender& sender, std::string_view line,
                                   const std::shared_ptr<ServerHandle>& server,
                                   const std::shared_ptr<PermissionProvider>& permissions,
                                   const std::shared_ptr<ServerHandle>& bungee_server) const {
        return backend_->dispatch(sender, line, server, permissions, bungee_server, nullptr);
    }
    CommandDispatchResult dispatch_with_services(
        const CommandSender& sender, std::string_view line,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server,
        const std::shared_ptr<ServiceRegistry>& services) const {
        return backend_->dispatch(sender, line, server, permissions, bungee_server, services);
    }
    std::vector<std::string> tab_complete(
        const CommandSender& sender, std::string_view partial,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server) const {
        return backend_->tab_complete(sender, partial, server, permissions, bungee_server, nullptr);
    }
    std::vector<std::string> tab_complete_with_services(
        const CommandSender& sender, std::string_view partial,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server,
        const std::shared_ptr<ServiceRegistry>& services) const {
        return backend_->tab_complete(sender, partial, server, permissions, bungee_server,
                                      services);
    }
    std::vector<CommandDescription> list_commands() const { return backend_->list_commands(); }
    std::size_t unregister_plugin(std::string_view plugin_id) const {
        return backend_->unregister_plugin(plugin_id);
    }
    void clear() const { backend_->clear(); }

    const std::shared_ptr<CommandRegistryBackend>& backend() const { return backend_; }

private:
    std::shared_ptr<CommandRegistryBackend> backend_;  // never null
};

}  // namespace orvane::plugin
