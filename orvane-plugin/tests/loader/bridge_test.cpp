// The bridge between host and plug-in object, driven in-process: metadata
// through the sink, lifecycle results, errors and panics turned into texts.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "orvane/common/log.hpp"
#include "orvane/plugin/loader.hpp"

namespace orvane::plugin {
namespace {

// The two throw values affect metadata and lifecycle calls alike; the fail values change lifecycle
// calls only, and metadata is then still returned normally.
enum class Mode { ok, fail, fail_plain, throw_text, throw_other };

// Behaviour is chosen per test through this global; the trampoline builds the
// plug-in with its default constructor.
Mode g_mode = Mode::ok;
int g_destroyed = 0;
// Keeps the address and not a copy, so a test can tell whether the very same context object came
// through.
const PluginContext* g_seen_context = nullptr;

class BridgePlugin : public Plugin {
public:
    ~BridgePlugin() override { ++g_destroyed; }
    PluginMetadata metadata() const override {
        if (g_mode == Mode::throw_text) throw std::runtime_error("no metadata today");
        // An int has no what() text, which forces the bridge onto its fallback wording.
        if (g_mode == Mode::throw_other) throw 7;
        PluginMetadata m;
        m.id = "bridge";
        m.name = "Bridge";
        m.version = "0.1.0";
        m.authors = {"one", "two"};
        m.description = "desc";
        // The repeated entry is deliberate input: the list must arrive with its order and
        // duplicates intact.
        m.dependencies = {"dep-a", "dep-b", "dep-a"};
        m.api_version = 1;
        return m;
    }
    LifecycleResult on_load(const PluginContext& c) override { return act(c); }
    LifecycleResult on_enable(const PluginContext& c) override { return act(c); }
    LifecycleResult on_disable(const PluginContext& c) override { return act(c); }

private:
    // Shared by the three lifecycle methods, so a difference between phases in a test comes from
    // the bridge and not from the plug-in.
    static LifecycleResult act(const PluginContext& c) {
        // Recorded before the switch, so the context is noted even when the call then fails or
        // throws.
        g_seen_context = &c;
        switch (g_mode) {
            case Mode::ok:
                return {};
            case Mode::fail:
                // The added context stands in front of the cause, so the full text reads "saving
                // state: disk full".
                return std::unexpected(common::Error("disk full").context("saving state"));
            case Mode::fail_plain:
                return common::fail("nope");
            case Mode::throw_text:
                throw std::runtime_error("boom");
            case Mode::throw_other:
                throw 42;
        }
        // Each enumerator returns or throws above; this covers a value outside the enum, so the
        // function can't run off its end.
        return {};
    }
};

// The cell has to be released through destroy_bridge_cell, which also destroys the plug-in object;
// a plain delete would bypass that. A unique_ptr doesn't call its deleter when empty.
struct CellDeleter {
    void operator()(PluginBridgeCell* c) const noexcept { destroy_bridge_cell(c); }
};
using Cell = std::unique_ptr<PluginBridgeCell, CellDeleter>;

class BridgeTest : public testing::Test {
protected:
    void SetUp() override {
        // The globals outlive each fixture, so they are reset before the plug-in is created.
        // Otherwise a throwing mode or a destructor count from an earlier test would carry over.
        g_mode = Mode::ok;
        g_destroyed = 0;
        g_seen_context = nullptr;
        cell.reset(DynamicPluginTrampoline<BridgePlugin>::create());
        ASSERT_NE(cell, nullptr);
    }
    Cell cell;
    // Held by the fixture so that its address stays the same through a whole test, which the
    // identity check on the context relies on.
    PluginContext context = [] {
        PluginContext c;
        c.plugin_id = "bridge";
        return c;
    }();
};

TEST_F(BridgeTest, MetadataArrivesFieldByFieldUnchanged) {
    auto m = call_dynamic_metadata(*cell);
    ASSERT_TRUE(m.has_value()) << m.error().full();
    EXPECT_EQ(m->id, "bridge");
    EXPECT_EQ(m->name, "Bridge");
    EXPECT_EQ(m->version, "0.1.0");
    EXPECT_EQ(m->description, "desc");
    EXPECT_EQ(m->authors, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(m->dependencies, (std::vector<std::string>{"dep-a", "dep-b", "dep-a"}));
    EXPECT_EQ(m->api_version, 1U);
}

TEST_F(BridgeTest, MetadataPanicsBecomeTexts) {
    g_mode = Mode::throw_text;
    // The text is the phase in a fixed prefix followed by the exception's what(). The call returns
    // an error here, so the exception doesn't leave the bridge.
    EXPECT_EQ(call_dynamic_metadata(*cell).error().full(),
              "dynamic plugin panicked in metadata(): no metadata today");
    g_mode = Mode::throw_other;
    EXPECT_EQ(call_dynamic_metadata(*cell).error().full(),
              "dynamic plugin panicked in metadata(): non-string panic payload");
}

TEST_F(BridgeTest, MetadataWithoutFieldsIsAFailure) {
    // Works on a copy, so replacing one entry leaves the real table intact for the cell's later
    // destruction.
    DynamicPluginBridgeTable table = *cell->table;
    // Reports success without calling either sink, so the failure must come from the host noticing
    // that no field arrived.
    table.metadata_erased = [](void*, PluginMetadataSink, TextSink) noexcept { return true; };
    // Borrows the object and the local table. It is not passed to destroy_bridge_cell, so the
    // object is still freed once, by cell.
    const PluginBridgeCell fake{cell->object, &table};
    EXPECT_EQ(call_dynamic_metadata(fake).error().full(),
              "dynamic plugin failed to populate metadata()");
}

TEST_F(BridgeTest, LifecycleSuccessPassesTheHostContext) {
    for (const char* phase : {"on_load", "on_enable", "on_disable"}) {
        // Cleared for each phase, since the address left by the previous one would satisfy the
        // check even if the plug-in were not called.
        g_seen_context = nullptr;
        EXPECT_TRUE(call_dynamic_lifecycle(*cell, phase, context).has_value()) << phase;
        EXPECT_EQ(g_seen_context, &context) << phase;
    }
}

TEST_F(BridgeTest, LifecycleErrorsCarryTheFullChainAsOneText) {
    g_mode = Mode::fail;
    auto r = call_dynamic_lifecycle(*cell, "on_enable", context);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().full(), "saving state: disk full");
    // The plug-in's error has two levels, but it crosses the bridge as text, so the host sees one
    // entry holding the joined chain.
    EXPECT_EQ(r.error().chain().size(), 1U);
}

TEST_F(BridgeTest, LifecyclePanicsNameThePhase) {
    g_mode = Mode::throw_other;
    EXPECT_EQ(call_dynamic_lifecycle(*cell, "on_enable", context).error().full(),
              "dynamic plugin panicked in on_enable: non-string panic payload");
    g_mode = Mode::throw_text;
    EXPECT_EQ(call_dynamic_lifecycle(*cell, "on_load", context).error().full(),
              "dynamic plugin panicked in on_load: boom");
}

TEST_F(BridgeTest, FalseWithoutTextNamesThePhase) {
    DynamicPluginBridgeTable table = *cell->table;
    // Returns false and leaves both text sinks unused, so neither an error nor a panic text is
    // available and the host has to word the failure from the phase name.
    table.on_disable_erased = [](void*, const PluginContext*, TextSink, TextSink) noexcept {
        return false;
    };
    const PluginBridgeCell fake{cell->object, &table};
    EXPECT_EQ(call_dynamic_lifecycle(fake, "on_disable", context).error().full(),
              "dynamic plugin failed in on_disable");
}

TEST_F(BridgeTest, DestroyRunsThePluginDestructorOnce) {
    // Leaves the pointer empty, so the fixture's own teardown doesn't destroy the plug-in a second
    // time.
    cell.reset();
    EXPECT_EQ(g_destroyed, 1);
    destroy_bridge_cell(nullptr);  // no effect
    EXPECT_EQ(g_destroyed, 1);
}

// A plug-in whose destructor throws; the destroy export must survive it and say so.
class ThrowingDestructorPlugin : public Plugin {
public:
    // Destructors are noexcept by default, and a throw would then end the process. The override
    // compiles only while the destructor of Plugin permits throwing too.
    ~ThrowingDestructorPlugin() noexcept(false) override {
        throw std::runtime_error("teardown exploded");
    }
    PluginMetadata metadata() const override { return {}; }
    LifecycleResult on_load(const PluginContext&) override { return {}; }
    LifecycleResult on_enable(const PluginContext&) override { return {}; }
    LifecycleResult on_disable(const PluginContext&) override { return {}; }
};

TEST(BridgeDestroy, AThrowingPluginDestructorIsLoggedAndTheCellFreed) {
    // Must exist before the cell is destroyed, because the log record is the only report of the
    // failure: destroy_bridge_cell returns nothing here.
    common::log::Capture capture("error");
    PluginBridgeCell* cell = DynamicPluginTrampoline<ThrowingDestructorPlugin>::create();
    ASSERT_NE(cell, nullptr);
    destroy_bridge_cell(cell);  // ASan reports a leak if the object or cell stay allocated
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, common::log::Level::error);
    EXPECT_EQ(records[0].message, "plugin destructor panicked during destroy");
    // Asserted, not just expected, because the next check dereferences the pointer.
    ASSERT_NE(records[0].field("panic"), nullptr);
    EXPECT_EQ(*records[0].field("panic"), "teardown exploded");
}

TEST(BuildFingerprint, IsNonEmptyBoundedUtf8Text) {
    const std::string_view fp = build_abi_fingerprint();
    EXPECT_FALSE(fp.empty());
    EXPECT_LE(fp.size(), max_abi_fingerprint_size);
    EXPECT_NE(fp.find("abi="), std::string_view::npos);
    // Stricter than UTF-8: only printable ASCII from 0x20 to 0x7E passes, so control characters
    // and multi-byte sequences are ruled out.
    for (unsigned char c : fp) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
}

}  // namespace
}  // namespace orvane::plugin
