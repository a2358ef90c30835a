// The built-in commands as the registry holds them: their order, owner,
// aliases, descriptions in both languages, and a plug-in replacing one.
#include <string>
#include <vector>

#include "fixture.hpp"

namespace orvane::server::test {
namespace {

using plugin::CommandDescription;

// Records what is registered, in order, and keeps the descriptions.
class RecordingBackend final : public plugin::CommandRegistryBackend {
public:
    // One registration as the backend saw it. The owner is a std::string because register_command
    // gets only a string_view, which need not outlive the call.
    struct Entry {
        std::string owner;
        CommandDescription description;
    };
    std::vector<Entry> entries;

    // Turns the type-erased handler back into a plain description, so that tests can compare
    // fields. The function is noexcept, so an exception from the string or vector work here ends
    // the test program instead of failing one test.
    void register_command(std::string_view owner,
                          plugin::ErasedCommandHandler handler) noexcept override {
        // The sink is how describe_erased hands its fields over: the handler writes into the sink,
        // the builder gathers them, and take() yields the finished CommandDescription.
        plugin::HostCommandDescriptionBuilder builder;
        const plugin::CommandDescriptionSink sink = builder.sink();
        plugin::TextSink panic{};
        // A handler that reports failure leaves no entry. The gap shows up later as a size
        // mismatch, which is why the tests compare sizes before they index.
        if (handler.describe_erased(handler.data, &sink, panic))
            entries.push_back({std::string(owner), builder.take()});
    }
    std::size_t unregister_plugin(std::string_view) noexcept override { return 0; }
    void clear() noexcept override {}
    // Dispatch and completion are stubs that return empty results. This backend can show what was
    // registered, but it cannot show that a command runs; the AliasTest cases below do that
    // through the fixture.
    CommandDispatchResult dispatch(const CommandSender&, std::string_view,
                                   const std::shared_ptr<plugin::ServerHandle>&,
                                   const std::shared_ptr<plugin::PermissionProvider>&,
                                   const std::shared_ptr<plugin::ServerHandle>&,
                                   const std::shared_ptr<plugin::ServiceRegistry>&) override {
        return {};
    }
    std::vector<std::string> tab_complete(
        const CommandSender&, std::string_view, const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::PermissionProvider>&,
        const std::shared_ptr<plugin::ServerHandle>&,
        const std::shared_ptr<plugin::ServiceRegistry>&) override {
        return {};
    }
    // Empty as well, so a test has to read `entries`, not ask the registry for its list.
    std::vector<CommandDescription> list_commands() const override { return {}; }
};

// Registers the built-ins into a fresh backend and returns a copy of what arrived. The backend is
// held by a shared_ptr because the CommandRegistry is a temporary: it is gone after the call,
// while the entries must still be readable. Default CommandDeps are enough, since describing a
// command does not execute it.
std::vector<RecordingBackend::Entry> registered(types::ServerLanguage language) {
    auto backend = std::make_shared<RecordingBackend>();
    register_with_deps_for_language(plugin::CommandRegistry(backend), CommandDeps{}, language);
    return backend->entries;
}

struct Expected {
    std::string name;
    std::vector<std::string> aliases;
    // nullopt means the command asks for no permission node.
    std::optional<std::string> node;
};

// Row order is part of the expectation, as rows are matched to registrations by index. The
// language test also relies on it with bare numbers: 0 is help, 3 version, 6 gamemode and 10 give.
// A command inserted in the middle shifts those. The node cannot be derived from the name:
// save-all uses orvane.command.save and ac uses orvane.anticheat.admin.
const std::vector<Expected> kTable = {
    {"help", {"?"}, std::nullopt},
    {"list", {"who", "online"}, std::nullopt},
    {"plugins", {"pl"}, std::nullopt},
    {"version", {"ver", "about"}, std::nullopt},
    {"say", {}, "orvane.command.say"},
    {"tell", {"msg", "w"}, std::nullopt},
    {"gamemode", {"gm"}, "orvane.command.gamemode"},
    {"tp", {"teleport"}, "orvane.command.tp"},
    {"time", {}, "orvane.command.time"},
    {"setblock", {}, "orvane.command.setblock"},
    {"give", {}, "orvane.command.give"},
    {"kick", {}, "orvane.command.kick"},
    {"ban", {}, "orvane.command.ban"},
    {"unban", {"pardon"}, "orvane.command.unban"},
    {"banlist", {"bans"}, "orvane.command.banlist"},
    {"op", {}, "orvane.command.op"},
    {"deop", {}, "orvane.command.deop"},
    {"stop", {"shutdown"}, "orvane.command.stop"},
    {"tps", {}, std::nullopt},
    {"save-all", {"save"}, "orvane.command.save"},
    {"bungee", {}, "orvane.command.bungee"},
    {"ac", {"anticheat"}, "orvane.anticheat.admin"},
};

TEST(BuiltinRegistration, EveryCommandInTableOrderUnderTheCoreOwner) {
    const auto entries = registered(types::ServerLanguage::En);
    // This has to be an ASSERT: the loop indexes both vectors with the same i, and a shorter
    // `entries` would be read past its end.
    ASSERT_EQ(entries.size(), kTable.size());
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        SCOPED_TRACE(kTable[i].name);
        EXPECT_EQ(entries[i].owner, "orvane");
        EXPECT_EQ(entries[i].description.name, kTable[i].name);
        EXPECT_EQ(entries[i].description.aliases, kTable[i].aliases);
        // Both sides are optionals, so a nullopt row also fails if the command gains a permission.
        EXPECT_EQ(entries[i].description.permission, kTable[i].node);
    }
}

// Registers the set once per language and pairs the two by index. Names, aliases and nodes must
// match, because typed commands and granted permissions may not depend on the language; only the
// texts for people differ.
TEST(BuiltinRegistration, SpecsFollowTheStoredLanguageNamesDoNot) {
    const auto en = registered(types::ServerLanguage::En);
    const auto zh = registered(types::ServerLanguage::Zh);
    ASSERT_EQ(en.size(), zh.size());
    for (std::size_t i = 0; i < en.size(); ++i) {
        EXPECT_EQ(en[i].description.name, zh[i].description.name);
        EXPECT_EQ(en[i].description.aliases, zh[i].description.aliases);
        EXPECT_EQ(en[i].description.permission, zh[i].description.permission);
        EXPECT_FALSE(en[i].description.description.empty());
        EXPECT_FALSE(zh[i].description.description.empty());
    }
    // The command word stays as typed and just the placeholders are translated. The numbers are
    // row positions in kTable.
    EXPECT_EQ(en[6].description.usage, "/gamemode <mode> [player]");
    EXPECT_EQ(zh[6].description.usage, "/gamemode <模式> [玩家名]");
    EXPECT_EQ(en[0].description.description, "List available server commands");
    EXPECT_EQ(zh[0].description.description, "查看服务器可用指令列表");
    EXPECT_EQ(en[10].description.usage, "/give <player> <item> [amount] [data]");
    EXPECT_EQ(zh[10].description.usage, "/give <玩家名> <物品ID或名称> [数量] [耐久/数据值]");
    EXPECT_EQ(zh[3].description.description, "查看 Orvane 服务器核心与协议版本信息");
    // The default is Chinese.
    auto backend = std::make_shared<RecordingBackend>();
    register_with_deps(plugin::CommandRegistry(backend), CommandDeps{});
    // Comparing one entry settles it, because help's description differs between the two
    // languages, as checked above.
    EXPECT_EQ(backend->entries.front().description.description, zh.front().description.description);
}

class AliasTest : public CommandsTest {};

TEST_F(AliasTest, AliasesReachTheirCommands) {
    struct Case {
        std::string line;
        std::string reply_start;
    };
    // The replies name the real command, not the alias: "gm" without arguments gets the usage of
    // /gamemode, and "pardon a b" that of /unban. That is what proves where the alias led.
    const std::vector<Case> cases = {
        {"? nosuch", "§cCommand 'nosuch' not found."},
        {"pl", "§eLoaded plugins (0): None"},
        {"gm", "§cUsage: /gamemode"},
        {"pardon a b", "§cUsage: /unban"},
        {"save", "§aSaved all world chunks."},
        {"shutdown", "§eShutting down the server safely..."},
        {"who", "§aOnline players (0/100): None"},
        {"ver", "§bOrvane v0.1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Dispatched run = console(c.line);
        // A usage line or a "not found" answer still counts as an executed command. Such mistakes
        // are told to the sender as a reply, not returned as a dispatch failure.
        EXPECT_TRUE(run.ok());
        // Only the start is compared, since a usage line goes on after the command name.
        EXPECT_TRUE(run.reply().starts_with(legacy(c.reply_start))) << run.reply();
    }
}

// A plug-in's command of the same name, registered later, takes the built-in's place.
class PluginList final : public plugin::CommandHandler {
public:
    // The name "list" is what collides with the built-in. It brings no aliases of its own.
    CommandDescription describe() const override {
        return {"list", {}, "plug-in list", "/list", std::nullopt};
    }
    common::Result<void> execute(const plugin::CommandContext& context) override {
        context.reply(types::ChatComponent::text("DizEraz lobby list"));
        return {};
    }
};

TEST_F(AliasTest, APluginsListReplacesTheBuiltIn) {
    registry->register_command("orvane-lobby", std::make_shared<PluginList>());
    EXPECT_EQ(console("list").reply(), "DizEraz lobby list");
    // The same count as kTable has rows. A result of 23 would mean that the plug-in's command was
    // added beside the built-in.
    EXPECT_EQ(registry->list_commands().size(), 22u);
}

}  // namespace
}  // namespace orvane::server::test
