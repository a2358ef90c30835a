// Service registry: publish, look up, replace, withdraw, ownership by
// lifecycle scope, and matching of keys from other modules.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/plugin/services.hpp"

namespace orvane::plugin {

// These tests publish type-erased values in a service registry under a type name and a descriptor,
// then look them up, replace them and withdraw them. Other modules are imitated by descriptors
// with a different module identity, handed straight to the registry's backend. Ownership comes
// from an explicit plug-in id or, failing that, from the lifecycle scope active on the publishing
// thread, and a sequence number dates each publish. Weak pointers show when a value is really
// freed, and the final test mixes lookups with replacement on several threads.
struct GreeterApi {
    virtual ~GreeterApi() = default;
    virtual std::string greet() const = 0;
};

struct Greeter final : GreeterApi {
    explicit Greeter(std::string w) : word(std::move(w)) {}
    std::string greet() const override { return word; }
    std::string word;
};

using GreeterHandle = std::shared_ptr<GreeterApi>;

template <>
struct ServiceType<GreeterHandle> {
    static constexpr std::string_view type_name = "orvane_plugin::tests::GreeterApi";
    // The key is what lets descriptors from different modules match; LocalConfig below leaves it
    // out and so stays private to its module.
    static constexpr Id128 key{0x739F6C099FBEDEE2ULL, 0x1111222233334444ULL};
};

// A keyless service type: matched only inside its own module.
struct LocalConfig {
    int value = 0;
};
template <>
struct ServiceType<LocalConfig> {
    static constexpr std::string_view type_name = "orvane_plugin::tests::LocalConfig";
};

namespace {

// Only the addresses of these two objects matter: distinct objects have distinct addresses, which
// gives two module identities that differ from each other and from this module's own.
const char other_module = 0;
const char third_module = 0;

// Starts from this module's own descriptor, so name, key, size and ABI constant agree, then
// changes the module and type ids. An exact match is thereby ruled out and a lookup has to go by
// the key.
EventTypeDescriptor from_module(const void* module, std::uint64_t type = 0x77) {
    EventTypeDescriptor d = service_descriptor<GreeterHandle>();
    d.module_id = module;
    d.type_id = Id128{type, 0};
    return d;
}

// Returns the base-class handle, not a pointer to Greeter, because ServiceType is specialised for
// GreeterHandle and that is the type stored and looked up.
GreeterHandle greeter(std::string word) {
    return std::make_shared<Greeter>(std::move(word));
}

TEST(ServiceRegistry, PublishLookupAndWithdraw) {
    ServiceRegistry services;
    EXPECT_EQ(services.current_seq(), 0U);
    EXPECT_TRUE(services.is_empty());
    EXPECT_FALSE(services.get<GreeterHandle>().has_value()) << "before it is published";

    services.insert<GreeterHandle>("orvane-dizeraz", greeter("hello"));
    EXPECT_EQ(services.current_seq(), 1U);
    EXPECT_EQ(services.len(), 1U);
    EXPECT_TRUE(services.contains<GreeterHandle>());
    auto found = services.get<GreeterHandle>();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ((*found)->greet(), "hello");

    EXPECT_TRUE(services.remove<GreeterHandle>());
    // The second removal finds no entry and reports false; it is not an error.
    EXPECT_FALSE(services.remove<GreeterHandle>());
    EXPECT_FALSE(services.get<GreeterHandle>().has_value());
    EXPECT_TRUE(services.is_empty()) << "the emptied type name is gone";
    EXPECT_EQ((*found)->greet(), "hello") << "the caller keeps its own reference";
}

TEST(ServiceRegistry, SecondPublishReplacesFirst) {
    ServiceRegistry services;
    auto first = greeter("one");
    std::weak_ptr<GreeterApi> first_weak = first;
    // Moved, not copied: a reference left in first would keep the old value alive, and the expiry
    // check below would fail.
    services.insert<GreeterHandle>("a", std::move(first));
    // No owner is given and no lifecycle scope is active, so the entry belongs to nobody and owner
    // \"a\" is not carried over from the first insert.
    services.insert<GreeterHandle>(std::nullopt, greeter("two"));
    EXPECT_EQ(services.len(), 1U);
    EXPECT_TRUE(first_weak.expired()) << "the replaced value is destroyed";
    EXPECT_EQ((*services.get<GreeterHandle>())->greet(), "two");
    EXPECT_EQ(services.current_seq(), 2U);
    // The entry now carries the second insert's (absent) owner.
    EXPECT_EQ(services.unregister_plugin("a"), 0U);
    // The replacing insert got sequence 2, which is newer than mark 1, so the sweep for ownerless
    // entries takes it.
    EXPECT_EQ(services.remove_unscoped_since(1), 1U);
    EXPECT_TRUE(services.is_empty());
}

TEST(ServiceRegistry, ReleasingLookupAfterWithdrawalFreesOnlyThen) {
    ServiceRegistry services;
    std::weak_ptr<GreeterApi> weak;
    {
        auto g = greeter("x");
        weak = g;
        // Moving g leaves the registry with the only strong reference, so from here weak tracks
        // the registry's copy and the one held below.
        services.insert<GreeterHandle>("p", std::move(g));
    }
    auto held = services.get<GreeterHandle>();
    services.unregister_plugin("p");
    EXPECT_FALSE(weak.expired());
    held.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(ServiceRegistry, LookupFromAnotherModuleFindsTheOneEntry) {
    ServiceRegistry services;
    auto backend = services.backend();
    const EventTypeDescriptor publisher = from_module(&other_module);
    // Going through the backend lets the test supply the publisher's descriptor itself, standing
    // in for an insert made by another module.
    backend->insert("orvane-dizeraz", ServiceType<GreeterHandle>::type_name, &publisher,
                    ErasedService::make<GreeterHandle>(greeter("shared")));
    auto a = services.get<GreeterHandle>();  // this module's own descriptor
    ASSERT_TRUE(a.has_value());
    auto b = services.get_with_key<GreeterHandle>(from_module(&third_module));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(a->get(), b->get()) << "the same instance";

    // Publishing from this module with the same key replaces the other module's entry.
    services.insert<GreeterHandle>("orvane-dizeraz", greeter("mine"));
    EXPECT_EQ(services.len(), 1U);
}

TEST(ServiceRegistry, SizeOrAbiMismatchFindsNothingAcrossModules) {
    ServiceRegistry services;
    auto backend = services.backend();
    EventTypeDescriptor wrong_size = from_module(&other_module);
    // Only the size differs; name and key still agree. A cross-module lookup must refuse this, as
    // it would otherwise read the value with the wrong layout.
    wrong_size.size += 8;
    backend->insert("p", ServiceType<GreeterHandle>::type_name, &wrong_size,
                    ErasedService::make<GreeterHandle>(greeter("x")));
    EXPECT_FALSE(services.get<GreeterHandle>().has_value());
    // An own-module publish has no exact entry to replace: it is appended, and
    // the own module still finds it exactly.
    services.insert<GreeterHandle>("p", greeter("mine"));
    // Two entries now share one type name, so this module's lookup has to prefer its exact match
    // over the foreign entry.
    EXPECT_EQ(services.len(), 2U);
    EXPECT_EQ((*services.get<GreeterHandle>())->greet(), "mine");
    // A third module sees an inconsistent key.
    EXPECT_FALSE(services.get_with_key<GreeterHandle>(from_module(&third_module)).has_value());

    ServiceRegistry other_abi;
    EventTypeDescriptor old_build = from_module(&other_module);
    // Flipping one bit changes the ABI constant whatever its value is, so the mismatch does not
    // depend on the build.
    old_build.abi_constant.high ^= 1;
    other_abi.backend()->insert("p", ServiceType<GreeterHandle>::type_name, &old_build,
                                ErasedService::make<GreeterHandle>(greeter("old")));
    EXPECT_FALSE(other_abi.get<GreeterHandle>().has_value());
}

TEST(ServiceRegistry, PublishFromAThirdModuleReplacesTheOtherModulesEntry) {
    ServiceRegistry services;
    auto backend = services.backend();
    const EventTypeDescriptor a = from_module(&other_module);
    const EventTypeDescriptor b = from_module(&third_module);
    backend->insert("p", ServiceType<GreeterHandle>::type_name, &a,
                    ErasedService::make<GreeterHandle>(greeter("a")));
    // b's insert finds a's entry by the cross-module rule and replaces it.
    backend->insert("p", ServiceType<GreeterHandle>::type_name, &b,
                    ErasedService::make<GreeterHandle>(greeter("b")));
    EXPECT_EQ(services.len(), 1U);
    // This module is neither publisher, so it reaches b's entry through the key.
    EXPECT_EQ((*services.get<GreeterHandle>())->greet(), "b");
}

TEST(ServiceRegistry, KeylessDescriptorMatchesOnlyItsOwnModule) {
    ServiceRegistry services;
    services.insert<LocalConfig>("p", LocalConfig{7});
    EXPECT_EQ(services.get<LocalConfig>()->value, 7);
    EventTypeDescriptor foreign = service_descriptor<LocalConfig>();
    // Type id and size remain equal, so the module identity alone makes this lookup fail.
    foreign.module_id = &other_module;
    EXPECT_FALSE(services.get_with_key<LocalConfig>(foreign).has_value());
}

TEST(ServiceRegistry, OwnerFromLifecycleScope) {
    ServiceRegistry services;
    {
        auto scope = LifecyclePluginScope::enter("alpha");
        // With no explicit owner the active scope's plug-in is recorded at insert time, which is
        // why unregistering \"alpha\" works after the scope has closed.
        services.insert<GreeterHandle>(std::nullopt, greeter("scoped"));
    }
    EXPECT_EQ(services.unregister_plugin("beta"), 0U);
    EXPECT_EQ(services.unregister_plugin("alpha"), 1U);
    EXPECT_TRUE(services.is_empty());

    // Published from a thread without a scope: no owner, removed only by the mark sweep.
    const auto mark = services.current_seq();
    {
        auto scope = LifecyclePluginScope::enter("alpha");
        // Joined while the scope is still open, so the missing owner shows that a scope counts
        // only on the thread that entered it, not that it had already ended.
        std::thread([&] { services.insert<GreeterHandle>(std::nullopt, greeter("t")); }).join();
    }
    EXPECT_EQ(services.unregister_plugin("alpha"), 0U);
    EXPECT_EQ(services.remove_unscoped_since(mark + 1), 0U) << "not newer than the mark";
    EXPECT_EQ(services.remove_unscoped_since(mark), 1U);
}

TEST(ServiceRegistry, NestedScopesInnermostOwns) {
    EXPECT_FALSE(active_lifecycle_plugin().has_value());
    ServiceRegistry services;
    auto a = LifecyclePluginScope::enter("A");
    {
        // Leaving this block restores \"A\" as the active plug-in instead of clearing it, so the
        // insert after it is owned by A.
        auto b = LifecyclePluginScope::enter("B");
        EXPECT_EQ(active_lifecycle_plugin(), "B");
        services.insert<GreeterHandle>(std::nullopt, greeter("b"));
    }
    EXPECT_EQ(active_lifecycle_plugin(), "A");
    services.insert<LocalConfig>(std::nullopt, LocalConfig{1});
    EXPECT_EQ(services.unregister_plugin("B"), 1U);
    EXPECT_EQ(services.unregister_plugin("A"), 1U);
}

TEST(ServiceRegistry, ClearKeepsSequence) {
    ServiceRegistry services;
    services.insert<GreeterHandle>("p", greeter("x"));
    services.insert<LocalConfig>("p", LocalConfig{});
    EXPECT_EQ(services.len(), 2U);
    services.clear();
    EXPECT_TRUE(services.is_empty());
    // The counter does not go back to 0, so a mark taken before clear() still tells older
    // publishes from newer ones; the next insert gets 3.
    EXPECT_EQ(services.current_seq(), 2U);
    services.insert<LocalConfig>("p", LocalConfig{});
    EXPECT_EQ(services.current_seq(), 3U);
}

struct ThrowingValue {
    // A weak pointer to this member tells whether the members were destroyed, even when the
    // destructor body throws.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    bool armed = true;
    ThrowingValue() = default;
    // Copies share alive but are disarmed, so copying adds no further throw.
    ThrowingValue(const ThrowingValue& o) : alive(o.alive), armed(false) {}
    // armed is not in the initialiser list, so the new object takes its default of true while the
    // source is disarmed: the throw moves along with the value.
    ThrowingValue(ThrowingValue&& o) noexcept : alive(std::move(o.alive)) { o.armed = false; }
    ~ThrowingValue() noexcept(false) {
        if (armed) throw std::runtime_error("value destructor");
    }
};

}  // namespace

// A specialisation has to sit in a namespace enclosing the template, so the unnamed namespace is
// closed before it and reopened after it. It must also come before the first use of the type with
// the registry.
template <>
struct ServiceType<ThrowingValue> {
    static constexpr std::string_view type_name = "orvane_plugin::tests::ThrowingValue";
};

namespace {

TEST(ServiceRegistry, PanicInValueDestructorIsDiscarded) {
    ServiceRegistry services;
    ThrowingValue v;
    std::weak_ptr<int> weak = v.alive;
    // The move disarms v, so only the stored value throws when destroyed and v can leave the test
    // quietly.
    services.insert<ThrowingValue>("p", std::move(v));
    // Reports true although the value's destructor throws: the exception stays inside the registry
    // and the entry still counts as removed.
    EXPECT_TRUE(services.remove<ThrowingValue>());
    EXPECT_TRUE(weak.expired()) << "the cell was freed with its members";
}

TEST(ServiceRegistry, ValueRemovedDuringReaderStaysValid) {
    ServiceRegistry services;
    services.insert<GreeterHandle>("p", greeter("x"));
    auto backend = services.backend();
    // The reader callback is a captureless lambda passed as a plain function, so everything it
    // needs travels through a void pointer to this struct.
    struct Ctx {
        ServiceRegistry* services;
        std::string seen;
    } ctx{&services, {}};
    const EventTypeDescriptor key = service_descriptor<GreeterHandle>();
    const bool found = backend->with_service(
        ServiceType<GreeterHandle>::type_name, &key,
        ServiceReader{&ctx, [](void* c, const void* value) noexcept {
                          auto* context = static_cast<Ctx*>(c);
                          // Withdraws the very entry being read. A registry lock held around the
                          // reader could deadlock here, and the value must outlive its entry,
                          // since the next statement still uses it.
                          context->services->remove<GreeterHandle>();  // may call the registry
                          context->seen = (*static_cast<const GreeterHandle*>(value))->greet();
                      }});
    EXPECT_TRUE(found);
    EXPECT_EQ(ctx.seen, "x");
    EXPECT_TRUE(services.is_empty());
}

}  // namespace
}  // namespace orvane::plugin

namespace orvane::plugin {
namespace {

TEST(ServiceRegistry, ConcurrentLookupsWhilePublishersReplaceAndWithdraw) {
    ServiceRegistry services;
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                if (auto g = services.get<GreeterHandle>()) {
                    // g holds its own reference, so greet() stays valid even if the entry is
                    // replaced or withdrawn in the meantime.
                    if (!(*g)->greet().empty()) ++found;
                }
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        services.insert<GreeterHandle>("p", greeter("v" + std::to_string(i)));
        // Withdraws after i = 0, 5, up to 495, so readers meet both a missing entry and a replaced
        // one.
        if (i % 5 == 0) services.unregister_plugin("p");
    }
    stop = true;
    for (auto& t : readers) t.join();
    // 500 publishes under one type must replace each other; a larger count would mean that a
    // racing insert was appended.
    EXPECT_LE(services.len(), 1U);
}

}  // namespace
}  // namespace orvane::plugin
