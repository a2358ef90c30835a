// Fuzzes every built-in command with arbitrary argument words and senders
// against the recording fake server, with and without a server state and an
// anticheat engine: each run ends in replies or an error value, never in a
// throw or a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/utf8.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/server/ban_list.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/server/operator_list.hpp"
#include "orvane/server/server.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/types/profile.hpp"

namespace {

using namespace orvane;

// Keeps every handler the registration hands over, in order.
class KeepingBackend final : public plugin::CommandRegistryBackend {
public:
    // The order matters: the fuzz input picks a handler by its index, so a changed registration
    // order gives a saved input another command.
    std::vector<plugin::ErasedCommandHandler> handlers;

    void register_command(std::string_view,
                          plugin::ErasedCommandHandler handler) noexcept override {
        handlers.push_back(std::move(handler));
    }
    std::size_t unregister_plugin(std::string_view) noexcept override { return 0; }
    void clear() noexcept override {}
    // The remaining overrides return empty answers. The fuzz target calls the stored handlers
    // directly and never goes through a registry's dispatch.
    plugin::CommandDispatchResult dispatch(
        const plugin::CommandSender&, std::string_view,
        const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::PermissionProvider>&,
        const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::ServiceRegistry>&) override {
        return {};
    }
    std::vector<std::string> tab_complete(
        const plugin::CommandSender&, std::string_view,
        const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::PermissionProvider>&,
        const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::ServiceRegistry>&) override {
        return {};
    }
    std::vector<plugin::CommandDescription> list_commands() const override { return {}; }
};

// Registers the commands twice: into `bare` with only a registry and permissions, and into
// `attached` with the server state and the engine as well. Both sets share one permission manager,
// which the server state and the operator list also hold.
struct Setup {
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    std::shared_ptr<server::ServerInner> inner;
    std::shared_ptr<testkit::ScriptedAnticheat> engine =
        std::make_shared<testkit::ScriptedAnticheat>();
    std::shared_ptr<KeepingBackend> bare = std::make_shared<KeepingBackend>();
    std::shared_ptr<KeepingBackend> attached = std::make_shared<KeepingBackend>();
    std::shared_ptr<plugin::CommandRegistry> registry;

    Setup() {
        inner = std::make_shared<server::ServerInner>(types::config::ServerConfig{});
        inner->permissions = permissions;
        inner->operators = std::make_shared<server::OperatorList>(std::nullopt, false, permissions);
        inner->ban_list = std::make_shared<server::BanList>(std::nullopt, false);
        // A reload finds no settings file and never writes one.
        inner->config_path =
            std::filesystem::temp_directory_path() / "orvane-fuzz-absent" / "server.toml";
        engine->track(types::offline_uuid("Steve"));
        registry = std::make_shared<plugin::CommandRegistry>(bare);
        server::CommandDeps deps;
        deps.registry = registry;
        deps.permissions = permissions;
        // Has to run before deps.server and deps.anticheat are filled in, as their absence is what
        // sets this group apart.
        server::register_with_deps_for_language(*registry, deps, types::ServerLanguage::En);
        deps.server = inner;
        deps.anticheat = engine;
        // The registry is a temporary, but the handlers live on in `attached`. deps.registry still
        // names the registry over `bare`.
        server::register_with_deps_for_language(plugin::CommandRegistry(attached), deps,
                                                types::ServerLanguage::Zh);
    }
};

// Built on the first input and kept for the life of the process. Registration is paid for once,
// but changes that commands make to the permissions, operators or bans carry over to later inputs.
Setup& setup() {
    static Setup s;
    return s;
}

// `context` must point to a std::string. Each call replaces its text, so an empty string
// afterwards means that nothing, or only empty text, was reported.
void sink_text(void* context, const char* text, std::size_t size) noexcept {
    static_cast<std::string*>(context)->assign(text, size);
}

}  // namespace

// Byte 0 picks the handler, byte 1 holds the flags and the rest is the argument text. Flags of
// 0x1A, for example, give the bare handlers, online mode on, BungeeCord off, English, and Steve as
// the sender.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (!common::is_valid_utf8(rest)) return 0;  // the server dispatches UTF-8 only
    Setup& s = setup();
    // The engine is shared between inputs, so its record of calls is emptied to keep it from
    // growing.
    s.engine->clear_calls();
    const std::uint8_t flags = data[1];
    auto& handlers = (flags & 1) != 0 ? s.attached->handlers : s.bare->handlers;
    // Also guards the modulo below against a division by zero.
    if (handlers.empty()) std::abort();
    const auto& handler = handlers[data[0] % handlers.size()];

    // A new fake for each input, so worlds, players and settings changed by one command do not
    // reach the next.
    auto fake = std::make_shared<testkit::FakeServer>();
    types::config::ServerConfig config;
    config.network.online_mode = (flags & 2) != 0;
    config.bungeecord.enabled = (flags & 4) != 0;
    fake->set_config(config);
    fake->set_language((flags & 8) != 0 ? types::ServerLanguage::En : types::ServerLanguage::Zh);
    fake->add_world("arena");
    const common::Uuid steve = fake->add_player("Steve");
    fake->add_player("Alex", "arena");
    // Repeated every time because the permission manager outlives the input and an earlier command
    // may have changed it.
    s.permissions->add_op(steve);

    plugin::CommandContext context;
    switch ((flags >> 4) & 3) {
        case 0:
            context.sender = plugin::CommandSender::console();
            break;
        case 1:
            context.sender = plugin::CommandSender::player("Steve", steve);
            break;
        // Values 2 and 3 both land here. Ghost is never added to the fake server, so the sender
        // cannot be found among its players.
        default:  // a sender who has just left
            context.sender = plugin::CommandSender::player("Ghost", types::offline_uuid("Ghost"));
            break;
    }
    context.label = "fuzz";
    context.server = fake;
    context.bungee = plugin::BungeeApi(fake);
    context.permissions = s.permissions;
    // Words are separated by NUL bytes, so a word may hold spaces or be empty.
    std::size_t start = 0;
    // Runs one step past the end so that the last word is taken without a closing NUL; the size
    // test comes first and keeps rest[i] in range. "a\0\0b" gives "a", "" and "b", and an empty
    // text gives one empty word.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\0') {
            context.args.emplace_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    // The loop yields at least one word, so this flag is the only way to a command with no
    // arguments.
    if ((flags & 64) != 0 && !context.args.empty()) context.args.pop_back();

    std::string error;
    std::string panic;
    (void)handler.execute_erased(handler.data, &context, plugin::TextSink{&error, &sink_text},
                                 plugin::TextSink{&panic, &sink_text});
    if (!panic.empty()) std::abort();  // a throw is a fault, not an answer
    // Completion gets the same context after the command has run, so it works on whatever state
    // that command left. `error` is never checked, since a refusal is a valid outcome.
    handler.tab_complete_erased(handler.data, &context, plugin::TextSink{},
                                plugin::TextSink{&panic, &sink_text});
    if (!panic.empty()) std::abort();
    return 0;
}
