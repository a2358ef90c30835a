// Command registry: dispatch outcomes, description normalisation, replacement of core
// commands, aliases, completion, failing handlers and removal while handlers run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "command/recording_server.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::plugin {
namespace {

namespace log = common::log;
using Result = CommandDispatchResult;

class TestHandler : public CommandHandler {
public:
    using Execute = std::function<common::Result<void>(const CommandContext&)>;
    using Complete = std::function<std::vector<std::string>(const CommandContext&)>;

    explicit TestHandler(CommandDescription described, Execute execute = {}, Complete complete = {})
        : described_(std::move(described)),
          execute_(std::move(execute)),
          complete_(std::move(complete)) {}

    CommandDescription describe() const override {
        if (describe_throws) throw std::runtime_error("describe boom");
        return described_;
    }
    common::Result<void> execute(const CommandContext& context) override {
        remember(context);
        return execute_ ? execute_(context) : common::Result<void>{};
    }
    std::vector<std::string> tab_complete(const CommandContext& context) override {
        remember(context);
        return complete_ ? complete_(context) : std::vector<std::string>{};
    }

    bool describe_throws = false;
    std::optional<CommandContext> last;

private:
    // Dispatch runs on several threads at once in the concurrency test.
    void remember(const CommandContext& context) {
        std::lock_guard lock(last_mutex_);
        last = context;
    }
    std::mutex last_mutex_;

    CommandDescription described_;
    Execute execute_;
    Complete complete_;
};

CommandDescription command_named(std::string name, std::vector<std::string> aliases = {},
                                 std::optional<std::string> permission = std::nullopt) {
    return CommandDescription{std::move(name), std::move(aliases), "description", "usage",
                              std::move(permission)};
}

std::size_t count_messages(const log::Capture& capture, std::string_view message) {
    std::size_t n = 0;
    for (const auto& r : capture.records()) n += r.message == message ? 1 : 0;
    return n;
}

class CommandTest : public ::testing::Test {
protected:
    std::shared_ptr<TestHandler> add(std::string_view owner, CommandDescription described,
                                     TestHandler::Execute execute = {},
                                     TestHandler::Complete complete = {}) {
        auto handler = std::make_shared<TestHandler>(std::move(described), std::move(execute),
                                                     std::move(complete));
        registry.register_command(owner, handler);
        return handler;
    }
    Result dispatch(std::string_view line, const CommandSender& sender = CommandSender::console()) {
        return registry.dispatch(sender, line, server, permissions, server);
    }
    std::vector<std::string> complete(std::string_view line,
                                      const CommandSender& sender = CommandSender::console()) {
        return registry.tab_complete(sender, line, server, permissions, server);
    }

    std::shared_ptr<ServiceRegistry> services = std::make_shared<ServiceRegistry>();
    CommandRegistry registry = CommandRegistry::with_services(services);
    std::shared_ptr<testing::RecordingServer> server = std::make_shared<testing::RecordingServer>();
    std::shared_ptr<DefaultPermissionManager> manager =
        std::make_shared<DefaultPermissionManager>();
    std::shared_ptr<PermissionProvider> permissions = manager;
    CommandSender steve = CommandSender::player("Steve", common::Uuid::name_based_md5("Steve"));
};

TEST_F(CommandTest, DispatchOutcomes) {
    add("orvane", command_named("help"));
    add("p", command_named("spawn", {"s"}));
    add("p", command_named("secret", {}, "orvane.command.secret"));
    add("p", command_named("fail"), [](const CommandContext&) -> common::Result<void> {
        return std::unexpected(common::Error("inner").context("nope"));
    });
    add("p", command_named("boom"),
        [](const CommandContext&) -> common::Result<void> { throw std::runtime_error("kaboom"); });
    add("p", command_named("/slash"));

    struct Case {
        std::string line;
        CommandSender sender;
        Result expected;
    };
    const CommandSender console = CommandSender::console();
    const std::vector<Case> cases = {
        {"", console, Result::unknown_command("")},
        {"    ", console, Result::unknown_command("")},
        {"/", console, Result::unknown_command("")},
        {" / \t", console, Result::unknown_command("")},
        {"//help", console, Result::unknown_command("/help")},
        {"//slash", console, Result::executed()},
        {"/HeLp a B", console, Result::executed()},
        {"  /  spawn  ", console, Result::executed()},
        {"S", console, Result::executed()},
        {"nosuch x", console, Result::unknown_command("nosuch")},
        {"NoSuch", console, Result::unknown_command("NoSuch")},
        {"secret", steve, Result::no_permission("orvane.command.secret")},
        {"secret", console, Result::executed()},
        {"fail", console, Result::failed("nope")},
        {"boom", console, Result::failed("command panicked: kaboom")},
        {"help", console, Result::executed()},  // a panic leaves the registry working
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch(c.line, c.sender), c.expected) << "line: '" << c.line << "'";
    }
}

TEST_F(CommandTest, ContextCarriesLabelArgsAndHandles) {
    auto help = add("orvane", command_named("help"));
    auto own = std::make_shared<ServiceRegistry>();
    EXPECT_EQ(registry.dispatch_with_services(steve, "/HeLp a\xE3\x80\x80 B", server, permissions,
                                              nullptr, own),
              Result::executed());
    ASSERT_TRUE(help->last);
    EXPECT_EQ(help->last->label, "HeLp");
    EXPECT_EQ(help->last->args, (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(help->last->sender, steve);
    EXPECT_EQ(help->last->server.get(), server.get());
    EXPECT_EQ(help->last->bungee.server(), nullptr);
    EXPECT_EQ(help->last->permissions.get(), permissions.get());
    EXPECT_EQ(help->last->services.get(), own.get());

    EXPECT_EQ(dispatch("help"), Result::executed());
    EXPECT_EQ(help->last->services.get(), services.get());  // the registry's own
    EXPECT_EQ(help->last->bungee.server().get(), server.get());
}

TEST_F(CommandTest, ReplyGoesToTheSender) {
    add("p", command_named("hi"), [](const CommandContext& context) -> common::Result<void> {
        context.reply(types::ChatComponent::text("hello"));
        return {};
    });
    EXPECT_EQ(dispatch("hi"), Result::executed());
    EXPECT_EQ(server->console_messages, std::vector<std::string>{"hello"});
    EXPECT_EQ(dispatch("hi", steve), Result::executed());
    ASSERT_EQ(server->player_messages.size(), 1u);
    EXPECT_EQ(server->player_messages[0].first, steve.uuid);
    server->fail_sends = true;
    EXPECT_EQ(dispatch("hi", steve), Result::executed());  // the send error is dropped
}

TEST_F(CommandTest, SpecIsNormalised) {
    add("p", command_named("  Spawn ", {"S", "s", "spawn", "", " \t", "Home"}));
    const auto listed = registry.list_commands();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "spawn");
    EXPECT_EQ(listed[0].aliases, (std::vector<std::string>{"s", "home"}));
}

TEST_F(CommandTest, InvalidRegistrationsAreDropped) {
    log::Capture capture;
    auto empty = add("p", command_named("   "));
    auto throws = std::make_shared<TestHandler>(command_named("broken"));
    throws->describe_throws = true;
    std::weak_ptr<TestHandler> watch = throws;
    registry.register_command("p", std::move(throws));
    registry.register_command("p", nullptr);
    EXPECT_TRUE(registry.list_commands().empty());
    EXPECT_TRUE(watch.expired());  // released, not kept
    EXPECT_EQ(empty.use_count(), 1);
    const auto records = capture.records();
    ASSERT_EQ(count_messages(capture, "command handler panicked in describe()"), 2u);
    for (const auto& r : records) {
        if (r.message != "command handler panicked in describe()") continue;
        EXPECT_EQ(r.level, log::Level::error);
        EXPECT_EQ(r.target, "orvane_plugin::command");
        EXPECT_EQ(*r.field("plugin_id"), "p");
    }
}

TEST_F(CommandTest, ListIsSortedByName) {
    add("p", command_named("zeta"));
    add("q", command_named("alpha"));
    add("orvane", command_named("mid"));
    std::vector<std::string> names;
    for (const auto& s : registry.list_commands()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "mid", "zeta"}));
}

TEST_F(CommandTest, PluginReplacesCoreCommandWithWarning) {
    log::Capture capture;
    int core_runs = 0;
    int plugin_runs = 0;
    add("orvane", command_named("stop"), [&](const CommandContext&) -> common::Result<void> {
        ++core_runs;
        return {};
    });
    add("orvane", command_named("stop"), [&](const CommandContext&) -> common::Result<void> {
        ++core_runs;
        return {};
    });
    EXPECT_EQ(count_messages(capture, "plugin overwrote existing command registration"), 0u);
    add("my-plugin", command_named("Stop"), [&](const CommandContext&) -> common::Result<void> {
        ++plugin_runs;
        return {};
    });
    const auto records = capture.records();
    ASSERT_EQ(count_messages(capture, "plugin overwrote existing command registration"), 1u);
    for (const auto& r : records) {
        if (r.message != "plugin overwrote existing command registration") continue;
        EXPECT_EQ(r.level, log::Level::warn);
        EXPECT_EQ(*r.field("command"), "stop");
        EXPECT_EQ(*r.field("previous_plugin"), "orvane");
        EXPECT_EQ(*r.field("new_plugin"), "my-plugin");
        EXPECT_EQ(*r.field("is_core_command"), "true");
    }
    EXPECT_EQ(dispatch("stop"), Result::executed());
    EXPECT_EQ(plugin_runs, 1);
    EXPECT_EQ(core_runs, 0);
    EXPECT_EQ(registry.unregister_plugin("my-plugin"), 1u);
    EXPECT_EQ(dispatch("stop"), Result::unknown_command("stop"));
}

TEST_F(CommandTest, LaterAliasWinsAndEarlierComesBack) {
    std::string ran;
    add("a", command_named("one", {"x"}), [&](const CommandContext&) -> common::Result<void> {
        ran = "one";
        return {};
    });
    add("b", command_named("two", {"x"}), [&](const CommandContext&) -> common::Result<void> {
        ran = "two";
        return {};
    });
    EXPECT_EQ(dispatch("x"), Result::executed());
    EXPECT_EQ(ran, "two");
    EXPECT_EQ(registry.unregister_plugin("b"), 1u);
    EXPECT_EQ(dispatch("x"), Result::executed());
    EXPECT_EQ(ran, "one");
}

TEST_F(CommandTest, AliasNamingAnotherCommandResolvesToThatCommand) {
    std::string ran;
    add("a", command_named("first", {"second"}),
        [&](const CommandContext&) -> common::Result<void> {
            ran = "first";
            return {};
        });
    add("b", command_named("second"), [&](const CommandContext&) -> common::Result<void> {
        ran = "second";
        return {};
    });
    EXPECT_EQ(dispatch("second"), Result::executed());
    EXPECT_EQ(ran, "second");
    EXPECT_EQ(complete("sec"), std::vector<std::string>{"second"});
}

TEST_F(CommandTest, LabelCompletion) {
    add("orvane", command_named("help", {"h", "?"}));
    add("p", command_named("home"));
    add("p", command_named("hidden", {"hid"}, "orvane.command.hidden"));
    const std::vector<std::string> all_console = {"?", "h", "help", "hid", "hidden", "home"};
    EXPECT_EQ(complete(""), all_console);
    EXPECT_EQ(complete("/"), all_console);
    EXPECT_EQ(complete("  /H"), (std::vector<std::string>{"h", "help", "hid", "hidden", "home"}));
    EXPECT_EQ(complete("HE"), std::vector<std::string>{"help"});
    EXPECT_EQ(complete("", steve), (std::vector<std::string>{"?", "h", "help", "home"}));
    EXPECT_EQ(complete("zz"), std::vector<std::string>{});
}

TEST_F(CommandTest, ArgumentCompletion) {
    auto tp = add("p", command_named("tp"), {}, [](const CommandContext& context) {
        std::vector<std::string> out{"Zed", "alex"};
        for (const auto& a : context.args) out.push_back("[" + a + "]");
        return out;
    });
    add("p", command_named("locked", {}, "orvane.command.locked"), {},
        [](const CommandContext&) { return std::vector<std::string>{"secret"}; });

    EXPECT_EQ(complete("tp "), (std::vector<std::string>{"Zed", "alex", "[]"}));
    EXPECT_EQ(tp->last->label, "tp");
    EXPECT_EQ(complete("/TP st"), (std::vector<std::string>{"Zed", "alex", "[st]"}));
    EXPECT_EQ(tp->last->label, "TP");
    EXPECT_EQ(complete("tp a b "), (std::vector<std::string>{"Zed", "alex", "[a]", "[b]", "[]"}));
    EXPECT_EQ(complete("nosuch x"), std::vector<std::string>{});
    EXPECT_EQ(complete("locked ", steve), std::vector<std::string>{});
    EXPECT_EQ(complete("locked "), std::vector<std::string>{"secret"});
    EXPECT_EQ(dispatch("locked", steve), Result::no_permission("orvane.command.locked"));
}

TEST_F(CommandTest, TabCompletePanicYieldsNothingAndOneRecord) {
    log::Capture capture;
    add("p", command_named("bad"), {}, [](const CommandContext&) -> std::vector<std::string> {
        throw std::runtime_error("complete boom");
    });
    EXPECT_EQ(complete("bad x"), std::vector<std::string>{});
    const auto records = capture.records();
    ASSERT_EQ(count_messages(capture, "command handler panicked during tab_complete"), 1u);
    for (const auto& r : records) {
        if (r.message != "command handler panicked during tab_complete") continue;
        EXPECT_EQ(*r.field("command"), "bad");
        EXPECT_EQ(*r.field("label"), "bad");
        EXPECT_EQ(*r.field("panic"), "complete boom");
    }
}

TEST_F(CommandTest, ExecutePanicIsLogged) {
    log::Capture capture;
    add("p", command_named("boom"),
        [](const CommandContext&) -> common::Result<void> { throw std::string("string payload"); });
    EXPECT_EQ(dispatch("BOOM now"), Result::failed("command panicked: string payload"));
    const auto records = capture.records();
    ASSERT_EQ(count_messages(capture, "command handler panicked during execute"), 1u);
    for (const auto& r : records) {
        if (r.message != "command handler panicked during execute") continue;
        EXPECT_EQ(r.level, log::Level::error);
        EXPECT_EQ(*r.field("command"), "boom");
        EXPECT_EQ(*r.field("label"), "BOOM");
        EXPECT_EQ(*r.field("panic"), "string payload");
    }
}

TEST_F(CommandTest, UnregisterWithoutCommandsReturnsZero) {
    EXPECT_EQ(registry.unregister_plugin("never"), 0u);
}

TEST_F(CommandTest, HandlersAreFreedWhenRemovedOrReplaced) {
    std::weak_ptr<TestHandler> first = add("p", command_named("a"));
    std::weak_ptr<TestHandler> second = add("p", command_named("b"));
    EXPECT_FALSE(first.expired());
    add("p", command_named("a"));  // replaces the first
    EXPECT_TRUE(first.expired());
    registry.unregister_plugin("p");
    EXPECT_TRUE(second.expired());
    add("q", command_named("c"));
    registry.clear();
    EXPECT_TRUE(registry.list_commands().empty());
}

TEST_F(CommandTest, HandlerDisablingItsOwnPluginDoesNotDeadlock) {
    std::size_t removed = 0;
    std::weak_ptr<TestHandler> watch;
    auto handler =
        add("p", command_named("leave"), [&](const CommandContext&) -> common::Result<void> {
            removed = registry.unregister_plugin("p");
            EXPECT_FALSE(watch.expired());  // alive through this call's guard
            return {};
        });
    add("p", command_named("other"));
    watch = handler;
    handler.reset();
    EXPECT_EQ(dispatch("leave"), Result::executed());
    EXPECT_EQ(removed, 2u);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(dispatch("leave"), Result::unknown_command("leave"));
}

TEST_F(CommandTest, HandlerMayDispatchNestedCommands) {
    add("p", command_named("inner"));
    add("p", command_named("outer"), [&](const CommandContext&) -> common::Result<void> {
        if (dispatch("inner") != Result::executed()) return std::unexpected(common::Error("inner"));
        if (registry.list_commands().size() != 2) return std::unexpected(common::Error("list"));
        return {};
    });
    EXPECT_EQ(dispatch("outer"), Result::executed());
}

TEST_F(CommandTest, RemovalFromAnotherThreadWaitsForTheRunningHandler) {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    add("p", command_named("slow"), [&](const CommandContext&) -> common::Result<void> {
        inside = true;
        while (!release) std::this_thread::yield();
        finished = true;
        return {};
    });
    Result outcome;
    std::thread runner([&] { outcome = dispatch("slow"); });
    while (!inside) std::this_thread::yield();

    std::atomic<bool> removed{false};
    std::size_t count = 0;
    std::thread remover([&] {
        count = registry.unregister_plugin("p");
        removed = true;
    });
    // The command is unknown at once, while the removal still waits.
    for (int i = 0; i < 1000 && !registry.list_commands().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dispatch("slow"), Result::unknown_command("slow"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(removed);
    release = true;
    remover.join();
    runner.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(outcome, Result::executed());
}

TEST_F(CommandTest, ConcurrentDispatchAndRemovalKeepCountsExact) {
    std::atomic<bool> stop{false};
    std::atomic<int> executed{0};
    std::vector<std::thread> dispatchers;
    for (int t = 0; t < 4; ++t) {
        dispatchers.emplace_back([&] {
            while (!stop) {
                if (dispatch("churn x") == Result::executed()) ++executed;
                (void)complete("ch");
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        add("p", command_named("churn", {"c"}),
            [](const CommandContext& context) -> common::Result<void> {
                if (context.args.size() != 1) return std::unexpected(common::Error("args"));
                return {};
            });
        EXPECT_EQ(registry.unregister_plugin("p"), 1u);
    }
    stop = true;
    for (auto& thread : dispatchers) thread.join();
    // Every count was released: a removal now returns at once.
    add("p", command_named("churn"));
    EXPECT_EQ(registry.unregister_plugin("p"), 1u);
    registry.clear();
}

// Records made by hand, as another module might fill them in.
struct DropCount {
    static inline int drops = 0;
    static void drop(void*, TextSink panic) noexcept {
        ++drops;
        panic("destructor boom");
    }
    static bool describe(void*, const CommandDescriptionSink* sink, TextSink) noexcept {
        sink->set_fields(sink->context, "Quiet", 5, "", 0, "", 0, nullptr, 0);
        return true;
    }
    static bool execute_without_text(void*, const CommandContext*, TextSink, TextSink) noexcept {
        return false;
    }
};

TEST(ErasedCommandHandlerTest, ReleasedOnceAndDropPanicLogged) {
    log::Capture capture;
    DropCount::drops = 0;
    static int cell = 0;
    {
        ErasedCommandHandler record;
        record.drop_erased = &DropCount::drop;
        record.data = &cell;
        record.reset();
        record.reset();
        EXPECT_EQ(record.data, nullptr);
    }
    EXPECT_EQ(DropCount::drops, 1);
    const auto records = capture.records();
    ASSERT_EQ(count_messages(capture, "command handler destructor panicked during drop"), 1u);
    for (const auto& r : records) {
        if (r.message != "command handler destructor panicked during drop") continue;
        EXPECT_EQ(r.target, "orvane_plugin::command");
        EXPECT_EQ(*r.field("panic"), "destructor boom");
    }
}

TEST(ErasedCommandHandlerTest, FailureWithoutTextIsCommandFailed) {
    DropCount::drops = 0;
    static int cell = 0;
    ErasedCommandHandler record;
    record.describe_erased = &DropCount::describe;
    record.execute_erased = &DropCount::execute_without_text;
    record.drop_erased = [](void*, TextSink) noexcept { ++DropCount::drops; };
    record.data = &cell;
    CommandRegistry registry;
    registry.backend()->register_command("p", std::move(record));
    auto permissions = std::make_shared<DefaultPermissionManager>();
    EXPECT_EQ(registry.dispatch(CommandSender::console(), "quiet", nullptr, permissions, nullptr),
              Result::failed("command failed"));
    registry.clear();
    EXPECT_EQ(DropCount::drops, 1);
}

TEST(ErasedCommandHandlerTest, NoPermissionReachesTheSinkAsNull) {
    auto handler = std::make_shared<TestHandler>(command_named("x", {"y"}));
    ErasedCommandHandler record = ErasedCommandHandler::make(handler);
    HostCommandDescriptionBuilder builder;
    const CommandDescriptionSink sink = builder.sink();
    LastTextSink panic;
    ASSERT_TRUE(record.describe_erased(record.data, &sink, panic.sink()));
    EXPECT_TRUE(builder.fields_set());
    EXPECT_EQ(builder.describe().permission, std::nullopt);
    EXPECT_EQ(builder.describe().aliases, std::vector<std::string>{"y"});

    auto with_empty = std::make_shared<TestHandler>(command_named("x", {}, ""));
    ErasedCommandHandler second = ErasedCommandHandler::make(with_empty);
    HostCommandDescriptionBuilder builder2;
    const CommandDescriptionSink sink2 = builder2.sink();
    ASSERT_TRUE(second.describe_erased(second.data, &sink2, panic.sink()));
    EXPECT_EQ(builder2.describe().permission, std::optional<std::string>(""));
}

}  // namespace
}  // namespace orvane::plugin
