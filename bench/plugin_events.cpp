// Firing an event through the bus with 0, 1 and 10 listeners, from the server
// program (fast path) and with listeners registered from another module
// (per-listener matching). The allocs_per_fire counter must stay 0.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"

#include "counted_new.hpp"

using namespace orvane::plugin;

namespace {

// Measures the time and heap allocations of firing a tick event. Both benchmarks fill a bus with
// listeners that add to a shared sum, then pass it to run_fires, which does the timing. They
// differ only in how the listeners are registered.
const char other_module = 0;

void run_fires(benchmark::State& state, EventBus& bus) {
    ServerTickEvent warm{};
    bus.fire(warm);  // first use sizes this thread's held-count list
    // Read after the warm-up fire, so allocations made on first use are left out of the count.
    const std::size_t before = orvane::bench::heap_allocations.load();
    std::uint64_t tick = 0;
    for (auto _ : state) {
        ServerTickEvent event{};
        event.tick = ++tick;
        bus.fire(event);
        benchmark::DoNotOptimize(event);
    }
    state.counters["allocs_per_fire"] =
        benchmark::Counter(static_cast<double>(orvane::bench::heap_allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_FireHostListeners(benchmark::State& state) {
    EventBus bus;
    auto sum = std::make_shared<std::uint64_t>(0);
    for (int i = 0; i < state.range(0); ++i) {
        bus.register_listener<ServerTickEvent>("bench", EventPriority::Normal,
                                               [sum](ServerTickEvent& e) { *sum += e.tick; });
    }
    run_fires(state, bus);
}
BENCHMARK(BM_FireHostListeners)->Arg(0)->Arg(1)->Arg(10);

void BM_FireForeignListeners(benchmark::State& state) {
    EventBus bus;
    auto sum = std::make_shared<std::uint64_t>(0);
    EventTypeDescriptor foreign = event_descriptor<ServerTickEvent>();
    // Only the module identity is changed. The address of other_module serves as the identity and
    // its value is not used, so any object with an address of its own would do.
    foreign.module_id = &other_module;
    for (int i = 0; i < state.range(0); ++i) {
        bus.backend()->register_listener(
            "bench", ServerTickEvent::event_type_name, &foreign, EventPriority::Normal,
            ErasedCallback::make<ServerTickEvent>([sum](ServerTickEvent& e) { *sum += e.tick; }));
    }
    run_fires(state, bus);
}
BENCHMARK(BM_FireForeignListeners)->Arg(1)->Arg(10);

}  // namespace
