// Counts the binary's heap allocations, for the benchmarks' allocations-per-item
// figures. It replaces the global operator new and delete: include it in one
// file of a benchmark binary only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace orvane::bench {
inline std::atomic<std::uint64_t> heap_allocations{0};
}  // namespace orvane::bench

void* operator new(std::size_t size) {
    orvane::bench::heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
