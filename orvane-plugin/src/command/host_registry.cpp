// The server's command registry backend: registration rules, resolution of a
// typed line, permission check, running handlers with their exceptions caught,
// completion, and removal that waits for calls still running elsewhere.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>

#include "orvane/common/log.hpp"
#include "orvane/common/mutf8.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/drain.hpp"
#include "orvane/plugin/lock_ranks.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {
namespace {

constexpr common::log::Logger logger{"orvane_plugin::command"};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Splits on runs of Unicode white space, dropping empty words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = common::mutf8::next_utf8_char(text, pos);
        if (common::is_white_space(c)) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

struct RegisteredCommand {
    std::string plugin_id;
    CommandDescription description;
    SharedInFlightCounter in_flight;  // the owner's, shared by all its commands
    std::shared_ptr<ErasedCommandHandler> handler;
    std::uint64_t seq = 0;
};

// Everything the registry's reader-writer lock protects. `aliases` is derived
// from `commands` and rebuilt after every change.
struct RegistryState {
    std::unordered_map<std::string, RegisteredCommand> commands;
    std::unordered_map<std::string, std::string> aliases;
    std::unordered_map<std::string, SharedInFlightCounter> plugin_in_flight;

    // Later registrations win an alias; removing them gives it back.
    void rebuild_aliases() {
        aliases.clear();
        std::vector<const std::pair<const std::string, RegisteredCommand>*> entries;
        entries.reserve(commands.size());
        for (const auto& entry : commands) entries.push_back(&entry);
        // Sequence numbers are unique, so the order is total.
        std::sort(entries.begin(), entries.end(),
                  [](const auto* a, const auto* b) { return a->second.seq < b->second.seq; });
        for (const auto* entry : entries) {
            for (const std::string& alias : entry->second.description.aliases) {
                aliases.insert_or_assign(alias, entry->first);
            }
        }
    }

    void drop_idle_counters() {
        std::erase_if(plugin_in_flight,
                      [](const auto& entry) { return entry.second->load() == 0; });
    }
};

// Held while one handler call runs. Release order: the handler reference
// first, then the owner's and the registry's counts, so a remover that sees
// the counter fall holds the last references to removed handlers.
class CommandInFlightGuard {
public:
    explicit CommandInFlightGuard(DrainGate& gate) noexcept : calls_(gate) {}
    CommandInFlightGuard(const CommandInFlightGuard&) = delete;
    CommandInFlightGuard& operator=(const CommandInFlightGuard&) = delete;
    ~CommandInFlightGuard() { release(); }

    void hold(SharedInFlightCounter owner, const SharedInFlightCounter& registry,
              std::shared_ptr<ErasedCommandHandler> handler) noexcept {
        handler_ = std::move(handler);
        calls_.add(std::move(owner));
        calls_.add(registry);
    }
    const ErasedCommandHandler& handler() const noexcept { return *handler_; }
    void release() noexcept {
        handler_.reset();
        calls_.release();
    }

private:
    std::shared_ptr<ErasedCommandHandler> handler_;
    InFlightCalls calls_;
};

class HostCommandRegistryBackend final : public CommandRegistryBackend {
public:
    explicit HostCommandRegistryBackend(std::shared_ptr<ServiceRegistry> services)
        : services_(std::move(services)) {}

    void register_command(std::string_view plugin_id,
                          ErasedCommandHandler handler) noexcept override {
        try {
            register_impl(plugin_id, std::move(handler));
        } catch (...) {
            // Out of memory: the registration is dropped; the plug-in author learns it here.
            try {
                logger.error("command registration dropped",
                             {{"plugin_id", plugin_id},
                              {"error", panic_payload_to_string(std::current_exception())}});
            } catch (...) {  // logging ran out of memory too: nothing more to do
            }
        }
    }

    std::size_t unregister_plugin(std::string_view plugin_id) noexcept override {
        std::vector<RegisteredCommand> removed;
        SharedInFlightCounter counter;
        {
            common::MutexLock lock(mutex_);
            for (auto it = state_.commands.begin(); it != state_.commands.end();) {
                if (it->second.plugin_id == plugin_id) {
                    removed.push_back(std::move(it->second));
                    it = state_.commands.erase(it);
                } else {
                    ++it;
                }
            }
            if (!removed.empty()) state_.rebuild_aliases();
            if (auto it = state_.plugin_in_flight.find(std::string(plugin_id));
                it != state_.plugin_in_flight.end()) {
                counter = it->second;
            }
        }
        if (counter != nullptr) {
            drain_gate_.wait_until_zero(
                *counter, DrainWaitNotice{logger.target(), plugin_id, "command handler"});
        }
        const std::size_t count = removed.size();
        removed.clear();
        return count;
    }

    void clear() noexcept override {
        std::unordered_map<std::string, RegisteredCommand> old;
        {
            common::MutexLock lock(mutex_);
            old.swap(state_.commands);
            state_.aliases.clear();
            state_.drop_idle_counters();
        }
        drain_gate_.wait_until_zero(*in_flight_,
                                    DrainWaitNotice{logger.target(), {}, "command handler"});
        old.clear();
        common::MutexLock lock(mutex_);
        state_.drop_idle_counters();
    }

    CommandDispatchResult dispatch(const CommandSender& sender, std::string_view line,
                                   const std::shared_ptr<ServerHandle>& server,
                                   const std::shared_ptr<PermissionProvider>& permissions,
                                   const std::shared_ptr<ServerHandle>& bungee_server,
                                   const std::shared_ptr<ServiceRegistry>& services) override {
        std::string_view text = common::trim_white_space(line);
        if (text.starts_with('/')) text = common::trim_white_space_start(text.substr(1));
        if (text.empty()) return CommandDispatchResult::unknown_command({});

        const std::vector<std::string_view> words = split_words(text);
        const std::string_view label = words.front();

        CommandInFlightGuard guard(drain_gate_);
        std::optional<CommandDescription> command = resolve(label, guard);
        if (!command) return CommandDispatchResult::unknown_command(std::string(label));
        if (command->permission && !permitted(permissions, sender, *command->permission)) {
            return CommandDispatchResult::no_permission(*command->permission);
        }

        LastTextSink error;
        LastTextSink panic;
        bool ok = false;
        {
            const CommandContext context =
                make_context(sender, label, {words.begin() + 1, words.end()}, server, permissions,
                             bungee_server, services);
            const ErasedCommandHandler& handler = guard.handler();
            ok = handler.execute_erased(handler.data, &context, error.sink(), panic.sink());
        }
        guard.release();

        if (ok) return CommandDispatchResult::executed();
        if (panic.text()) {
            logger.error("command handler panicked during execute",
                         {{"command", command->name}, {"label", label}, {"panic", *panic.text()}});
            return CommandDispatchResult::failed("command panicked: " + *panic.text());
        }
        if (error.text()) return CommandDispatchResult::failed(*error.take());
        return CommandDispatchResult::failed("command failed");
    }

    std::vector<std::string> tab_complete(
        const CommandSender& sender, std::string_view partial,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server,
        const std::shared_ptr<ServiceRegistry>& services) override {
        std::string_view text = common::trim_white_space_start(partial);
        if (text.starts_with('/')) text.remove_prefix(1);
        const bool new_word =
            !text.empty() && common::trim_white_space_end(text).size() != text.size();
        const std::vector<std::string_view> words = split_words(text);

        if (words.size() >= 2 || (words.size() == 1 && new_word)) {
            return complete_arguments(sender, words, new_word, server, permissions, bungee_server,
                                      services);
        }
        return complete_labels(sender, words.empty() ? std::string_view{} : words.front(),
                               permissions);
    }

    std::vector<CommandDescription> list_commands() const override {
        std::vector<CommandDescription> descriptions;
        {
            common::ReaderLock lock(mutex_);
            descriptions.reserve(state_.commands.size());
            for (const auto& [key, entry] : state_.commands)
                descriptions.push_back(entry.description);
        }
        // Names are the map's keys, so no two compare equal.
        std::sort(descriptions.begin(), descriptions.end(),
                  [](const CommandDescription& a, const CommandDescription& b) {
                      return a.name < b.name;
                  });
        return descriptions;
    }

private:
    void register_impl(std::string_view plugin_id, ErasedCommandHandler handler) {
        HostCommandDescriptionBuilder builder;
        LastTextSink panic;
        const CommandDescriptionSink sink = builder.sink();
        const bool ok = handler.describe_erased(handler.data, &sink, panic.sink());
        if (!ok) {
            if (panic.text()) {
                logger.error("command handler panicked in describe()",
                             {{"plugin_id", plugin_id}, {"panic", *panic.text()}});
            }
            return;
        }
        if (!builder.fields_set()) return;

        CommandDescription command = builder.take();
        const std::string_view trimmed = common::trim_white_space(command.name);
        if (trimmed.empty()) return;
        command.name = ascii_lower(trimmed);

        std::vector<std::string> aliases;
        for (const std::string& given : command.aliases) {
            const std::string_view alias_trimmed = common::trim_white_space(given);
            if (alias_trimmed.empty()) continue;
            std::string alias = ascii_lower(alias_trimmed);
            if (alias == command.name || std::ranges::find(aliases, alias) != aliases.end())
                continue;
            aliases.push_back(std::move(alias));
        }
        command.aliases = std::move(aliases);

        RegisteredCommand entry;
        entry.plugin_id = std::string(plugin_id);
        entry.seq = next_seq_.fetch_add(1) + 1;
        entry.handler = std::make_shared<ErasedCommandHandler>(std::move(handler));
        std::string key = command.name;
        entry.description = std::move(command);

        std::optional<RegisteredCommand> replaced;
        {
            common::MutexLock lock(mutex_);
            auto existing = state_.commands.find(key);
            if (existing != state_.commands.end() && existing->second.plugin_id != plugin_id) {
                logger.warn(
                    "plugin overwrote existing command registration",
                    {{"command", key},
                     {"previous_plugin", existing->second.plugin_id},
                     {"new_plugin", plugin_id},
                     {"is_core_command", existing->second.plugin_id == core_command_owner}});
            }
            SharedInFlightCounter& counter = state_.plugin_in_flight[entry.plugin_id];
            if (counter == nullptr) counter = make_in_flight_counter();
            entry.in_flight = counter;
            if (existing != state_.commands.end()) {
                replaced.emplace(std::move(existing->second));
                existing->second = std::move(entry);
            } else {
                state_.commands.emplace(std::move(key), std::move(entry));
            }
            state_.rebuild_aliases();
        }
        replaced.reset();
    }

    // Finds the command for the typed label and, while the lock is still held,
    // raises its counts through the guard.
    std::optional<CommandDescription> resolve(std::string_view label, CommandInFlightGuard& guard) {
        const std::string key = ascii_lower(label);
        common::ReaderLock lock(mutex_);
        auto it = state_.commands.find(key);
        if (it == state_.commands.end()) {
            auto alias = state_.aliases.find(key);
            if (alias == state_.aliases.end()) return std::nullopt;
            it = state_.commands.find(alias->second);
            if (it == state_.commands.end()) return std::nullopt;
        }
        guard.hold(it->second.in_flight, in_flight_, it->second.handler);
        return it->second.description;
    }

    static bool permitted(const std::shared_ptr<PermissionProvider>& permissions,
                          const CommandSender& sender, std::string_view node) {
        // Without a provider nobody holds a node.
        return permissions != nullptr && permissions->has_permission(sender, node);
    }

    CommandContext make_context(const CommandSender& sender, std::string_view label,
                                std::vector<std::string_view> args,
                                const std::shared_ptr<ServerHandle>& server,
                                const std::shared_ptr<PermissionProvider>& permissions,
                                const std::shared_ptr<ServerHandle>& bungee_server,
                                const std::shared_ptr<ServiceRegistry>& services) const {
        CommandContext context{sender,
                               std::string(label),
                               {},
                               server,
                               BungeeApi(bungee_server),
                               permissions,
                               services != nullptr ? services : services_};
        context.args.reserve(args.size());
        for (std::string_view arg : args) context.args.emplace_back(arg);
        return context;
    }

    std::vector<std::string> complete_arguments(
        const CommandSender& sender, const std::vector<std::string_view>& words, bool new_word,
        const std::shared_ptr<ServerHandle>& server,
        const std::shared_ptr<PermissionProvider>& permissions,
        const std::shared_ptr<ServerHandle>& bungee_server,
        const std::shared_ptr<ServiceRegistry>& services) {
        const std::string_view label = words.front();
        std::vector<std::string_view> args(words.begin() + 1, words.end());
        if (new_word) args.emplace_back();

        CommandInFlightGuard guard(drain_gate_);
        std::optional<CommandDescription> command = resolve(label, guard);
        if (!command) return {};
        if (command->permission && !permitted(permissions, sender, *command->permission)) return {};

        struct Collector {
            std::vector<std::string> items;
            static void receive(void* context, const char* data, std::size_t size) noexcept {
                try {
                    static_cast<Collector*>(context)->items.emplace_back(data, size);
                } catch (...) {  // out of memory: the suggestion is lost
                }
            }
        } collector;
        LastTextSink panic;
        {
            const CommandContext context = make_context(sender, label, std::move(args), server,
                                                        permissions, bungee_server, services);
            const ErasedCommandHandler& handler = guard.handler();
            handler.tab_complete_erased(handler.data, &context,
                                        TextSink{&collector, &Collector::receive}, panic.sink());
        }
        guard.release();
        if (panic.text()) {
            logger.error("command handler panicked during tab_complete",
                         {{"command", command->name}, {"label", label}, {"panic", *panic.text()}});
        }
        return std::move(collector.items);
    }

    std::vector<std::string> complete_labels(
        const CommandSender& sender, std::string_view word,
        const std::shared_ptr<PermissionProvider>& permissions) {
        const std::string prefix = ascii_lower(word);
        std::vector<std::pair<std::string, std::optional<std::string>>> candidates;
        {
            common::ReaderLock lock(mutex_);
            for (const auto& [key, entry] : state_.commands) {
                if (key.starts_with(prefix))
                    candidates.emplace_back(key, entry.description.permission);
            }
            for (const auto& [alias, target] : state_.aliases) {
                if (state_.commands.contains(alias) || !alias.starts_with(prefix)) continue;
                auto it = state_.commands.find(target);
                if (it != state_.commands.end()) {
                    candidates.emplace_back(alias, it->second.description.permission);
                }
            }
        }
        std::set<std::string> labels;
        for (auto& [label, permission] : candidates) {
            if (permission && !permitted(permissions, sender, *permission)) continue;
            labels.insert(std::move(label));
        }
        return {std::make_move_iterator(labels.begin()), std::make_move_iterator(labels.end())};
    }

    std::shared_ptr<ServiceRegistry> services_;
    std::atomic<std::uint64_t> next_seq_{0};
    mutable common::RankedSharedMutex mutex_{ranks::command_registry};
    RegistryState state_ ORVANE_GUARDED_BY(mutex_);
    SharedInFlightCounter in_flight_ = make_in_flight_counter();  // every call, all owners
    DrainGate drain_gate_;
};

}  // namespace

std::shared_ptr<CommandRegistryBackend> make_host_command_registry_backend(
    std::shared_ptr<ServiceRegistry> services) {
    return std::make_shared<HostCommandRegistryBackend>(std::move(services));
}

CommandRegistry::CommandRegistry()
    : backend_(make_host_command_registry_backend(std::make_shared<ServiceRegistry>())) {}

}  // namespace orvane::plugin
