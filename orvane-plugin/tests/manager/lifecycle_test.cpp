// Registering built-in plug-ins and driving their lifecycle: order, roll-back
// on failure, disabling, releasing, and the checks on new plug-ins.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/manager.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {

// Stays outside the unnamed namespace because the ServiceType specialisation just below, in
// orvane::plugin, has to name it.
struct LifecycleTestService {
    int value = 0;
};
// Specialised for the shared_ptr and not for the bare struct, because the shared_ptr is the type
// named in insert and contains. It must be declared before the first use that would instantiate
// the template for that type.
template <>
struct ServiceType<std::shared_ptr<LifecycleTestService>> {
    static constexpr std::string_view type_name = "orvane_plugin::tests::LifecycleTestService";
};

namespace {

struct LifecycleTestEvent {
    static constexpr std::string_view event_type_name = "orvane_plugin::tests::LifecycleTestEvent";
    int hits = 0;
};

// Does nothing when run; the tests only count commands. The name is passed in so that each plug-in
// can register its own, such as "cmd-a" and "cmd-b".
class EchoCommand : public CommandHandler {
public:
    explicit EchoCommand(std::string name) : name_(std::move(name)) {}
    CommandDescription describe() const override {
        return CommandDescription{name_, {}, "", "", std::nullopt};
    }
    common::Result<void> execute(const CommandContext&) override { return {}; }

private:
    std::string name_;
};

// Selects the one step at which a TestPlugin fails. The plain values make that step return an
// error, and the throw_ values make it throw, so both ways of failing can be tested at the same
// step.
enum class Fail { none, load, enable, disable, throw_enable, throw_metadata, throw_destructor };

// Holds the calls of all plug-ins in a test in one list, so the order between plug-ins can be
// compared as well as the order within one.
struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
};

// Each lifecycle step writes its journal line before it may fail, so a failing step still shows up
// in the expected order. The journal is shared, so the destructor can write to it whenever the
// manager lets go of the instance.
class TestPlugin : public Plugin {
public:
    TestPlugin(std::shared_ptr<Journal> journal, std::string id, std::vector<std::string> deps = {},
               Fail fail = Fail::none, std::uint32_t api = 1)
        : journal_(std::move(journal)),
          id_(std::move(id)),
          deps_(std::move(deps)),
          fail_(fail),
          api_(api) {}
    // Destructors are noexcept by default, and a throw would then end the process through
    // std::terminate. With noexcept(false) the exception can reach the manager. An override may
    // not be looser than its base, so Plugin's destructor has to allow exceptions too.
    ~TestPlugin() noexcept(false) override {
        journal_->add(id_ + " destroyed");
        if (fail_ == Fail::throw_destructor) throw std::runtime_error("destructor blew up");
    }

    PluginMetadata metadata() const override {
        if (fail_ == Fail::throw_metadata) throw std::runtime_error("metadata blew up");
        PluginMetadata m;
        m.id = id_;
        m.version = "0.1.0";
        m.dependencies = deps_;
        m.api_version = api_;
        return m;
    }
    LifecycleResult on_load(const PluginContext& c) override {
        // Only the last part of the folder is written, so the line does not depend on the root
        // directory: plug-in "a" under "plugins" gives "a load a".
        journal_->add(id_ + " load " + c.data_folder.filename().string());
        if (fail_ == Fail::load) return common::fail("load refused");
        return {};
    }
    // Registers a listener, a command, a task and a service before it may fail. A failing enable
    // therefore leaves entries in all four registries, and the tests can check that the manager
    // removes them.
    LifecycleResult on_enable(const PluginContext& c) override {
        journal_->add(id_ + " enable");
        c.events->register_listener<LifecycleTestEvent>(c.plugin_id, static_cast<EventPriority>(2),
                                                        [](LifecycleTestEvent& e) { ++e.hits; });
        c.register_command(std::make_shared<EchoCommand>("cmd-" + id_));
        // No test here advances the scheduler, so the task stays pending until the manager removes
        // it.
        c.scheduler->run_later(c.plugin_id, 5, [](ServerHandle&) {});
        // Every plug-in inserts the same service type, so tests ask whether the type is present
        // and not how many there are.
        c.services->insert<std::shared_ptr<LifecycleTestService>>(
            std::nullopt, std::make_shared<LifecycleTestService>());
        // Context goes in front of the cause, so this prints as "while enabling: root cause".
        if (fail_ == Fail::enable)
            return std::unexpected(common::Error("root cause").context("while enabling"));
        if (fail_ == Fail::throw_enable) throw std::runtime_error("kaboom");
        return {};
    }
    LifecycleResult on_disable(const PluginContext&) override {
        journal_->add(id_ + " disable");
        if (fail_ == Fail::disable) return common::fail("disable refused");
        return {};
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string id_;
    std::vector<std::string> deps_;
    Fail fail_;
    std::uint32_t api_;
};

// The journal is a member of the fixture and is shared with each plug-in, so it can still be read
// after instances, or a whole manager, have been destroyed.
class ManagerTest : public testing::Test {
protected:
    // Ownership passes to the manager, and a refused plug-in is destroyed during the call. The
    // result carries the metadata as registered, or the reason for the refusal.
    common::Result<PluginMetadata> add(std::string id, std::vector<std::string> deps = {},
                                       Fail fail = Fail::none, std::uint32_t api = 1) {
        return manager.register_static(
            std::make_unique<TestPlugin>(journal, std::move(id), std::move(deps), fail, api));
    }
    // The server may be null because TestPlugin never uses it, and "plugins" need not exist
    // because TestPlugin only reads the folder's name.
    common::Result<void> enable(std::vector<std::string> preferred = {}) {
        return manager.enable_all_with_order("plugins", nullptr, preferred);
    }
    // Covers the four registries that TestPlugin::on_enable fills. An entry left in any of them
    // means that roll-back or disabling missed something.
    void expect_no_registrations() {
        EXPECT_EQ(manager.events()->total_listeners(), 0U);
        EXPECT_TRUE(manager.commands()->list_commands().empty());
        EXPECT_EQ(manager.scheduler()->pending_count(), 0U);
        EXPECT_TRUE(manager.services()->is_empty());
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    PluginManager manager;
};

// "a" is registered first but needs "b", so "b" goes first in both phases. Every on_load runs
// before the first on_enable.
TEST_F(ManagerTest, LoadsAllThenEnablesAllInDependencyOrder) {
    ASSERT_TRUE(add("a", {"b"}));
    ASSERT_TRUE(add("b"));
    ASSERT_TRUE(enable());
    EXPECT_EQ(journal->lines,
              (std::vector<std::string>{"b load b", "a load a", "b enable", "a enable"}));
    EXPECT_EQ(manager.enabled_order(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(manager.events()->total_listeners(), 2U);
    EXPECT_EQ(manager.commands()->list_commands().size(), 2U);
    EXPECT_TRUE(manager.services()->contains<std::shared_ptr<LifecycleTestService>>());
}

// The plug-in that failed gets no on_disable, so the journal has no "c disable". What it
// registered before failing still has to be removed, along with the entries of "a" and "b".
TEST_F(ManagerTest, FailingEnableDisablesTheOthersInReverseAndRemovesEverything) {
    ASSERT_TRUE(add("a"));
    ASSERT_TRUE(add("b"));
    ASSERT_TRUE(add("c", {}, Fail::enable));
    auto r = enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "plugin 'c' failed in on_enable: while enabling: root cause");
    EXPECT_EQ(journal->lines,
              (std::vector<std::string>{"a load a", "b load b", "c load c", "a enable", "b enable",
                                        "c enable", "b disable", "a disable"}));
    EXPECT_TRUE(manager.enabled_order().empty());
    expect_no_registrations();
}

// "a" was loaded but never enabled, so no "a disable" follows: on_disable is paired with a
// successful on_enable, not with on_load.
TEST_F(ManagerTest, FailingLoadRunsNoEnableAndNoDisable) {
    ASSERT_TRUE(add("a"));
    ASSERT_TRUE(add("b", {}, Fail::load));
    auto r = enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "plugin 'b' failed in on_load: load refused");
    EXPECT_EQ(journal->lines, (std::vector<std::string>{"a load a", "b load b"}));
}

// The id appears twice because the exception first becomes an error that names the plug-in, and
// that error is then wrapped like one returned from on_enable.
TEST_F(ManagerTest, PanicsInBuiltInPluginsBecomeErrors) {
    ASSERT_TRUE(add("a", {}, Fail::throw_enable));
    auto r = enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(),
              "plugin 'a' failed in on_enable: plugin 'a' panicked in on_enable: kaboom");
    expect_no_registrations();
}

TEST_F(ManagerTest, SecondEnableRunsNothingAndPicksUpNewPlugins) {
    ASSERT_TRUE(add("a"));
    ASSERT_TRUE(enable());
    journal->lines.clear();
    ASSERT_TRUE(enable());
    EXPECT_TRUE(journal->lines.empty());
    // The dependency is met by a plug-in that is already enabled. "a" is not run again, and "b"
    // goes to the end of the order.
    ASSERT_TRUE(add("b", {"a"}));
    ASSERT_TRUE(enable());
    EXPECT_EQ(journal->lines, (std::vector<std::string>{"b load b", "b enable"}));
    EXPECT_EQ(manager.enabled_order(), (std::vector<std::string>{"a", "b"}));
}

// The order is worked out before any on_load runs, so a missing dependency leaves the journal
// empty.
TEST_F(ManagerTest, OrderErrorsTouchNothing) {
    ASSERT_TRUE(add("a", {"zzz"}));
    auto r = enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "plugin 'a' requires missing dependency 'zzz'");
    EXPECT_TRUE(journal->lines.empty());
}

TEST_F(ManagerTest, DisableFailuresAreLoggedAndTheRestGoOn) {
    common::log::Capture capture;
    ASSERT_TRUE(add("a"));
    ASSERT_TRUE(add("b", {}, Fail::disable));
    ASSERT_TRUE(add("c"));
    ASSERT_TRUE(enable());
    journal->lines.clear();
    manager.disable_all();
    EXPECT_EQ(journal->lines, (std::vector<std::string>{"c disable", "b disable", "a disable"}));
    // Includes the entries of "b": its failing on_disable does not keep them in the registries.
    expect_no_registrations();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, common::log::Level::error);
    EXPECT_EQ(records[0].message, "plugin failed during on_disable");
    // This has to be an ASSERT, because field returns a pointer that the next line dereferences.
    ASSERT_NE(records[0].field("plugin_id"), nullptr);
    EXPECT_EQ(*records[0].field("plugin_id"), "b");
    EXPECT_EQ(*records[0].field("error"), "disable refused");
}

// The plug-in was never enabled, and the test registers the listener itself under the id "a".
// Removal goes by owner id and does not depend on on_disable having run.
TEST_F(ManagerTest, DisableWithNothingEnabledStillRemovesRegistrations) {
    ASSERT_TRUE(add("a"));
    manager.events()->register_listener<LifecycleTestEvent>("a", static_cast<EventPriority>(2),
                                                            [](LifecycleTestEvent&) {});
    manager.disable_all();
    EXPECT_EQ(manager.events()->total_listeners(), 0U);
}

// While something is enabled, the release does nothing. After disable_all it destroys the
// instances in reverse order of registration. The entries stay behind as retired, which is why two
// sets of metadata remain.
TEST_F(ManagerTest, ReleaseWaitsUntilNothingIsEnabled) {
    ASSERT_TRUE(add("a"));
    ASSERT_TRUE(add("b"));
    ASSERT_TRUE(enable());
    manager.release_disabled_instances();
    EXPECT_FALSE(manager.plugins()[0].instance.is_retired());
    manager.disable_all();
    journal->lines.clear();
    manager.release_disabled_instances();
    EXPECT_EQ(journal->lines, (std::vector<std::string>{"b destroyed", "a destroyed"}));
    EXPECT_TRUE(manager.plugins()[0].instance.is_retired());
    EXPECT_EQ(manager.loaded_metadata().size(), 2U);
}

// Nothing was enabled, so the release retires "a" at once. Its entry remains registered, so enable
// still tries it and reports the failure at on_load.
TEST_F(ManagerTest, EnablingARetiredInstanceFails) {
    ASSERT_TRUE(add("a"));
    manager.release_disabled_instances();
    auto r = enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "plugin 'a' failed in on_load: plugin instance is retired");
    EXPECT_TRUE(manager.enabled_order().empty());
}

// Both "destroyed" lines appear because the destructor writes before it throws. The exception does
// not leave the release; its text ends up in the record's "panic" field.
TEST_F(ManagerTest, ThrowingDestructorIsLoggedOnRelease) {
    common::log::Capture capture;
    ASSERT_TRUE(add("a", {}, Fail::throw_destructor));
    ASSERT_TRUE(add("b"));
    manager.release_disabled_instances();
    EXPECT_EQ(journal->lines, (std::vector<std::string>{"b destroyed", "a destroyed"}));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].message, "static plugin destructor panicked during retire");
    EXPECT_EQ(*records[0].field("panic"), "destructor blew up");
}

TEST_F(ManagerTest, ContextsHoldTheIdDataFolderAndSharedRegistries) {
    ASSERT_TRUE(add("orvane-dizeraz"));
    ASSERT_TRUE(manager.enable_all("root", nullptr));
    // The second name is the last part of the data folder, so this shows the folder is named after
    // the id.
    EXPECT_EQ(journal->lines[0], "orvane-dizeraz load orvane-dizeraz");
}

// The inner block ends the manager's life before the journal is read. No explicit disable or
// release is made, so the last two lines come from its destructor.
TEST_F(ManagerTest, DestroyingTheManagerDisablesAndReleases) {
    {
        PluginManager scoped;
        ASSERT_TRUE(scoped.register_static(std::make_unique<TestPlugin>(journal, "a")));
        ASSERT_TRUE(scoped.enable_all("plugins", nullptr));
    }
    EXPECT_EQ(journal->lines,
              (std::vector<std::string>{"a load a", "a enable", "a disable", "a destroyed"}));
}

// The name becomes part of the test's name, so it must be unique among the cases and use only
// letters, digits and underscores, as googletest requires.
struct Rejection {
    const char* name;
    std::string id;
    std::uint32_t api;
    Fail fail;
    std::string error;
};

class RejectionTest : public ManagerTest, public testing::WithParamInterface<Rejection> {};

// "taken" is registered first to give the duplicate case something to clash with, and its journal
// lines are cleared. A refused plug-in leaves just its "destroyed" line, and the number of
// registered plug-ins stays at 1.
TEST_P(RejectionTest, IsRefusedAndDestroyed) {
    const Rejection& c = GetParam();
    ASSERT_TRUE(add("taken"));
    journal->lines.clear();
    auto r = add(c.id, {}, c.fail, c.api);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), c.error);
    EXPECT_EQ(journal->lines, (std::vector<std::string>{c.id + " destroyed"}));
    EXPECT_EQ(manager.loaded_metadata().size(), 1U);
}

// An id made only of blanks counts as empty. When metadata() throws there is no id to report, so
// that message names none. A control character is shown in hex: the line break in "a\nb" prints as
// \x0a, giving a\x0ab, while a backslash is printed as it is.
const Rejection rejections[] = {
    {"empty", "", 1, Fail::none, "plugin metadata id must not be empty"},
    {"spaces", "   ", 1, Fail::none, "plugin metadata id must not be empty"},
    {"api_2", "new", 2, Fail::none, "plugin 'new' api_version mismatch: expected 1, got 2"},
    {"duplicate", "taken", 1, Fail::none, "plugin 'taken' is already registered"},
    {"metadata_panics", "m", 1, Fail::throw_metadata,
     "static plugin panicked in metadata(): metadata blew up"},
    {"slash", "a/b", 1, Fail::none,
     "plugin id 'a/b' must not contain a path separator, '..' or a control character"},
    {"backslash", "a\\b", 1, Fail::none,
     "plugin id 'a\\b' must not contain a path separator, '..' or a control character"},
    {"dot_dot", "..", 1, Fail::none,
     "plugin id '..' must not contain a path separator, '..' or a control character"},
    {"control", "a\nb", 1, Fail::none,
     "plugin id 'a\\x0ab' must not contain a path separator, '..' or a control character"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RejectionTest, testing::ValuesIn(rejections),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Blanks matter only for the check that an id is not empty. Otherwise they are part of the id, so
// " x" does not clash with "x".
TEST_F(ManagerTest, IdsAreKeptUntrimmed) {
    ASSERT_TRUE(add("x"));
    auto r = add(" x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, " x");
    EXPECT_TRUE(add("x.y"));  // a single dot is fine
}

}  // namespace
}  // namespace orvane::plugin
