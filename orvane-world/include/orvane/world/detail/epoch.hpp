// Deferred freeing for memory that readers reach without a lock (the chunk
// table's entries, chunk sections). A reader holds an EpochGuard while it
// follows such pointers; a writer that unlinks an object hands it to retire(),
// which frees it only once every guard that could have seen it has ended.
// Guards are cheap (one store and one fence on the thread's own line) and may
// nest; retire() is for rare events (an unload, a section dropped).
#pragma once

#include <cstddef>

namespace orvane::world::detail {

class EpochGuard {
public:
    EpochGuard();
    ~EpochGuard();
    EpochGuard(const EpochGuard&) = delete;
    EpochGuard& operator=(const EpochGuard&) = delete;
};

// Frees `object` through `deleter` once no guard that began before this call
// is still held. The object must be unreachable for new readers already.
void retire(void* object, void (*deleter)(void*));

template <class T>
void retire(T* object) {
    if (object != nullptr)
        retire(static_cast<void*>(object), [](void* p) { delete static_cast<T*>(p); });
}

// Frees whatever retired objects no guard can still reach; returns how many
// are still waiting.
std::size_t reclaim_retired();

}  // namespace orvane::world::detail
