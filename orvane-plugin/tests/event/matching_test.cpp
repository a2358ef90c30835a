// Which listeners a descriptor reaches when registrations and dispatches come
// from different modules. Another module is imitated by descriptors carrying
// another module id, as a plug-in library's front-end would build them.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/plugin/event.hpp"

namespace orvane::plugin {
namespace {

// Listeners report by appending a mark to the event, so the final vector shows both which of them
// ran and in what order.
struct KindEvent {
    static constexpr std::string_view event_type_name = "orvane_plugin::tests::KindEvent";
    static constexpr Id128 event_kind_id = core_event_kind_id(0x4F10);
    std::vector<int> seen;
};

// Without an event_kind_id member the descriptor is built with kind_present 0, leaving no identity
// that holds across modules.
struct NoKindEvent {
    static constexpr std::string_view event_type_name = "orvane_plugin::tests::NoKindEvent";
    std::vector<int> seen;
};

// Another host type under KindEvent's name, without a kind id.
struct Twin {
    static constexpr std::string_view event_type_name = KindEvent::event_type_name;
    std::vector<int> seen;
};

// Only the addresses matter: a module id is a pointer, and two distinct objects give two ids that
// also differ from the host's.
const char other_module_a = 0;
const char other_module_b = 0;

// A descriptor as module `module` would build it; `type` 0 keeps the type id.
EventTypeDescriptor as_module(EventTypeDescriptor d, const void* module, std::uint64_t type = 0) {
    // The descriptor is taken by value, so the caller's copy keeps its own module id and one host
    // descriptor can serve as the base for several modules.
    d.module_id = module;
    if (type != 0) d.type_id = Id128{type, 0};
    return d;
}

class Matching : public ::testing::Test {
protected:
    // The callback is made for KindEvent whatever the descriptor claims. That stays valid with
    // altered ids or sizes because fire_as passes a real KindEvent. The returned id is what
    // unregister takes.
    std::uint64_t add(const EventTypeDescriptor& d, int mark,
                      std::string_view name = KindEvent::event_type_name) {
        return backend->register_listener(
            "p", name, &d, EventPriority::Normal,
            ErasedCallback::make<KindEvent>([mark](KindEvent& e) { e.seen.push_back(mark); }));
    }
    // Uses a fresh event for each call, so marks from an earlier dispatch can't leak into the next
    // result. An empty vector means that no listener was reached.
    std::vector<int> fire_as(const EventTypeDescriptor& d) {
        KindEvent e;
        backend->fire(KindEvent::event_type_name, &d, &e);
        return e.seen;
    }

    EventBus bus;
    // Initialised from bus, so bus has to stay declared above it; members are initialised in
    // declaration order.
    EventBusBackend* backend = bus.backend().get();
    EventTypeDescriptor host = event_descriptor<KindEvent>();
};

TEST(Descriptor, LayoutAndKindIdBits) {
    const EventTypeDescriptor d = event_descriptor<KindEvent>();
    // The copy below takes sizeof d bytes, so the descriptor must not outgrow these 96.
    unsigned char bytes[96];
    std::memcpy(bytes, &d, sizeof d);
    std::uint64_t presence_low = 0;
    std::uint64_t presence_high = 0;
    // Reads the first 16 bytes raw instead of through the field, because separately built modules
    // have to agree on the bytes. The flag must fill both words: 1 in the first, and 0 in the
    // second with no stray bits.
    std::memcpy(&presence_low, bytes, 8);
    std::memcpy(&presence_high, bytes + 8, 8);
    EXPECT_EQ(presence_low, 1U);
    EXPECT_EQ(presence_high, 0U);
    EXPECT_EQ(d.size, sizeof(KindEvent));
    EXPECT_EQ(d.align, alignof(KindEvent));
    EXPECT_EQ(d.module_id, current_dso_id());

    constexpr Id128 damage = core_event_kind_id(0x4010);
    // Checked at compile time, with the code 0x4010 showing up as 4010 at the end of the high half
    // and 0010 at the end of the low half. The second family below uses other prefixes, so equal
    // codes in the two families give different ids.
    static_assert(damage.high == 0x5651434500014010ULL && damage.low == 0x8a117f309c210010ULL);
    constexpr Id128 dz = dizeraz_event_kind_id(0x4011);
    static_assert(dz.high == 0x5651445A00014011ULL && dz.low == 0x9b226e41ad320011ULL);

    const EventTypeDescriptor none = event_descriptor<NoKindEvent>();
    EXPECT_FALSE(none.has_kind_id());
    EXPECT_EQ(none.kind_present, 0U);
    EXPECT_NE(none.type_id, d.type_id);
}

TEST(Descriptor, DependsOnlyOnTypeAndModule) {
    const EventTypeDescriptor a = event_descriptor<KindEvent>();
    const EventTypeDescriptor b = event_descriptor<KindEvent>();
    // Comparing raw memory covers any padding as well, so this holds only if every byte of a
    // descriptor is given a definite value.
    EXPECT_EQ(std::memcmp(&a, &b, 96), 0);
    const EventTypeDescriptor foreign = as_module(a, &other_module_a);
    EXPECT_NE(std::memcmp(&a, &foreign, 96), 0);
    // Putting the original module id back has to restore equality, which proves that as_module
    // changed nothing else.
    EventTypeDescriptor back = foreign;
    back.module_id = a.module_id;
    EXPECT_EQ(std::memcmp(&a, &back, 96), 0) << "only the module id differs";
}

// Both descriptors share kind id, type id, size and ABI constant, so the kind links the modules in
// either direction. With equal priorities, listeners run in registration order.
TEST_F(Matching, LibraryFiresEventThatHostAndLibraryListenTo) {
    const EventTypeDescriptor lib = as_module(host, &other_module_a);
    add(host, 1);
    add(lib, 2);
    EXPECT_EQ(fire_as(lib), (std::vector<int>{1, 2}));
    EXPECT_EQ(fire_as(host), (std::vector<int>{1, 2}));
    EXPECT_EQ(backend->listener_count(KindEvent::event_type_name, &lib), 2U);
}

TEST_F(Matching, ForeignListenerNeedsSameAbiConstant) {
    EventTypeDescriptor lib = as_module(host, &other_module_a);
    // Flipping one bit gives a different constant whatever the original value was, while kind,
    // type id and size still match.
    lib.abi_constant.low ^= 1;
    add(lib, 2);
    add(host, 1);
    // The mismatched listener was registered first and is skipped, yet the host's own listener
    // still runs.
    EXPECT_EQ(fire_as(host), (std::vector<int>{1})) << "built from other definitions";
}

TEST_F(Matching, SizeMismatchMakesKindAmbiguous) {
    EventTypeDescriptor wrong = as_module(host, &other_module_a);
    // The same kind is now claimed with two object sizes, so handing an event across modules could
    // make a listener read past its end.
    wrong.size += 8;
    add(host, 1);
    add(wrong, 2);
    // Both are local-only now: a third module reaches neither.
    EXPECT_TRUE(fire_as(as_module(host, &other_module_b)).empty());
    // Each still gets events from its own module and type.
    EXPECT_EQ(fire_as(host), (std::vector<int>{1}));
    EXPECT_EQ(fire_as(wrong), (std::vector<int>{2}));
}

// Type ids 1 and 2 come from one module under one kind, so the kind no longer names a single type
// there. The host's event reaches neither listener, while a firer with module and type id 1 still
// finds its exact match.
TEST_F(Matching, TwoTypeIdsFromOneModuleMakeKindAmbiguous) {
    add(as_module(host, &other_module_a, 1), 1);
    add(as_module(host, &other_module_a, 2), 2);
    EXPECT_TRUE(fire_as(host).empty());
    EXPECT_EQ(fire_as(as_module(host, &other_module_a, 1)), (std::vector<int>{1}));
}

TEST_F(Matching, FirerConflictingWithBucketReachesOnlyExactListeners) {
    add(host, 1);
    add(as_module(host, &other_module_a), 2);
    // The firer's module shows another type id for the kind in the bucket.
    EventTypeDescriptor firer = as_module(host, &other_module_a, 77);
    // The bucket already links other_module_a to the host's type id, and the firer brings 77 for
    // that same module. It gets no kind matching, and neither listener has its exact module and
    // type, so the result is empty.
    EXPECT_TRUE(fire_as(firer).empty());
}

TEST_F(Matching, NoKindIdMatchesOnlyWithinItsModule) {
    const EventTypeDescriptor local = event_descriptor<NoKindEvent>();
    // Type id and name stay equal and only the module differs, so the module id alone must keep
    // the two listeners apart.
    EventTypeDescriptor foreign = as_module(local, &other_module_a);
    // Registered directly because add would build a callback for KindEvent, which doesn't fit the
    // event fired here.
    backend->register_listener(
        "p", NoKindEvent::event_type_name, &local, EventPriority::Normal,
        ErasedCallback::make<NoKindEvent>([](NoKindEvent& e) { e.seen.push_back(1); }));
    backend->register_listener(
        "p", NoKindEvent::event_type_name, &foreign, EventPriority::Normal,
        ErasedCallback::make<NoKindEvent>([](NoKindEvent& e) { e.seen.push_back(2); }));
    NoKindEvent from_host;
    backend->fire(NoKindEvent::event_type_name, &local, &from_host);
    EXPECT_EQ(from_host.seen, (std::vector<int>{1}));
    NoKindEvent from_lib;
    backend->fire(NoKindEvent::event_type_name, &foreign, &from_lib);
    EXPECT_EQ(from_lib.seen, (std::vector<int>{2}));
}

TEST_F(Matching, HostListenersWithTwoTypeIdsUnderOneName) {
    // Two host types under one name (one of them without a kind): each host
    // firer reaches only its own type.
    add(host, 1);
    // Twin shares the name and the module with KindEvent, so only the type id can separate them. A
    // dispatch by name alone would hand a callback an object of the wrong type.
    const EventTypeDescriptor twin = event_descriptor<Twin>();
    backend->register_listener("p", Twin::event_type_name, &twin, EventPriority::Normal,
                               ErasedCallback::make<Twin>([](Twin& e) { e.seen.push_back(2); }));
    EXPECT_EQ(fire_as(host), (std::vector<int>{1}));
    Twin t;
    backend->fire(Twin::event_type_name, &twin, &t);
    EXPECT_EQ(t.seen, (std::vector<int>{2}));
    // The count follows the same matching as a dispatch: two listeners are registered under this
    // name, but one fits this descriptor.
    EXPECT_EQ(backend->listener_count(Twin::event_type_name, &twin), 1U);
}

TEST_F(Matching, RemovingForeignListenerRestoresHostFastPath) {
    const auto id = add(as_module(host, &other_module_a), 2);
    add(host, 1);
    // The foreign listener was registered first and runs first; the host's own listeners get no
    // precedence.
    EXPECT_EQ(fire_as(host), (std::vector<int>{2, 1}));
    EXPECT_TRUE(backend->unregister(id));
    EXPECT_EQ(fire_as(host), (std::vector<int>{1}));
    // Type id 5 differs from the host's, but other_module_b has no entry in the bucket to
    // contradict it, so the kind id still leads to the host listener. This also shows that the
    // listener stays reachable from other modules after the removal.
    EXPECT_TRUE(fire_as(as_module(host, &other_module_b, 5)).size() == 1);
}

}  // namespace
}  // namespace orvane::plugin
