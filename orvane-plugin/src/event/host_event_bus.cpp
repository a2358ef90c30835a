// The server program's event bus backend: listeners grouped by type name,
// prepared dispatch snapshots rebuilt on every change, and removals that wait
// at the drain gate for calls still running on other threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/lock_ranks.hpp"

namespace orvane::plugin {

namespace {

// Logs dispatch panics; the drain gate builds its own logger from `event_target`, so both names
// carry the same text and their messages share one target.
constexpr common::log::Logger event_log{"orvane_plugin::event"};
constexpr std::string_view event_target = "orvane_plugin::event";

// `is_transparent`, paired with `std::equal_to<>`, lets `find` take a `string_view` directly, so a
// lookup during a fire builds no temporary `std::string`. Inserting still needs an owned string
// key.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};
struct Id128Hash {
    std::size_t operator()(const Id128& id) const noexcept {
        // The multiplication binds tighter than the XOR and spreads `low` first. With a plain XOR,
        // every id whose halves are equal, such as {1, 1} and {2, 2}, would hash to 0.
        return static_cast<std::size_t>(id.low * 0x9E3779B97F4A7C15ULL ^ id.high);
    }
};

template <class V>
using ByName = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

using SharedCallback = std::shared_ptr<ErasedCallback>;

// The owning record of one registration. Removal moves it out of `listeners_` and keeps it until
// the drain wait ends, so the callback is not destroyed while the bus lock is held.
struct ListenerEntry {
    EventTypeDescriptor descriptor;
    std::shared_ptr<const std::string> plugin_id;
    // Raised by one for each dispatch that will call this listener; `unregister` waits on it
    // alone, so other listeners still running do not delay it.
    SharedInFlightCounter listener_counter;
    SharedInFlightCounter plugin_counter;  // shared by the plug-in's listeners
    SharedCallback callback;
    std::uint64_t id = 0;
    // Breaks ties between equal priorities: the earlier number is called first.
    std::uint64_t sequence = 0;
    EventPriority priority{};
};

// What a dispatch needs to choose and count a listener. The callback sits in the separate
// `CallbackList` at the same index, so a dispatch can drop its callbacks and still reach the
// counters.
struct PreparedListenerMeta {
    EventTypeDescriptor descriptor;
    SharedInFlightCounter listener_counter;
    SharedInFlightCounter plugin_counter;
    bool local_only = false;  // matched by type id from its own module only
};

// Lets the fast path raise a plug-in's counter once. A plug-in with three listeners in the bucket
// gets one `fetch_add(3)` instead of three additions of 1.
struct PluginPair {
    SharedInFlightCounter counter;
    std::size_t listeners;
};

// Immutable once built; dispatches share it.
struct PreparedBucket {
    bool uniform = true;  // every listener from one module with one type id
    // Taken from the first listener, this and `type_id` speak for the whole bucket only while
    // `uniform` is true.
    const void* module_id = nullptr;
    Id128 type_id{};
    std::vector<PreparedListenerMeta> metas;
    std::vector<PluginPair> plugin_pairs;  // one per distinct plug-in counter
};

using CallbackList = std::vector<SharedCallback>;

// A value of the prepared maps. A rebuild puts new objects in the map instead of changing these,
// so a dispatch that copied both pointers goes on with a consistent pair.
struct PreparedSnapshot {
    std::shared_ptr<const PreparedBucket> bucket;
    std::shared_ptr<const CallbackList> callbacks;  // same order as the metas
};

// The per-listener rule for a dispatch that cannot take the fast path.
bool takes(const PreparedListenerMeta& meta, const EventTypeDescriptor& d, bool conflict) {
    const EventTypeDescriptor& m = meta.descriptor;
    // Checked even within one module: a listener never receives an event whose size or alignment
    // differs from the type it registered with.
    if (m.size != d.size || m.align != d.align) return false;
    // Within one module the type id decides alone, so `conflict` and `local_only` matter only
    // between modules.
    if (m.module_id == d.module_id) return m.type_id == d.type_id;
    // Across modules type ids are not compared; the kind and the ABI constant must both match, and
    // neither the firer nor the listeners may have made the kind ambiguous.
    return !conflict && !meta.local_only && d.same_kind(m) && m.abi_constant == d.abi_constant;
}

// A listener of the firer's kind that disagrees with the firer about the type
// makes the kind ambiguous for this dispatch.
bool conflict_for(const PreparedBucket& bucket, const EventTypeDescriptor& d) {
    if (!d.has_kind_id()) return false;
    for (const PreparedListenerMeta& meta : bucket.metas) {
        const EventTypeDescriptor& m = meta.descriptor;
        if (!d.same_kind(m)) continue;
        // Example: the firer's type has size 16 and a listener of the same kind has size 24. The
        // result is true, and `takes` then admits only listeners from the firer's own module with
        // its type id.
        if ((m.module_id == d.module_id && m.type_id != d.type_id) || m.size != d.size ||
            m.align != d.align)
            return true;
    }
    return false;
}

// True when `takes` need not be asked: every listener shares the firer's module and type id, so
// the whole bucket is called and counted in bulk.
bool fast_path(const PreparedBucket& bucket, const EventTypeDescriptor& d) {
    return bucket.uniform && bucket.module_id == d.module_id && bucket.type_id == d.type_id;
}

// `context` must point to the `string_view` that `fire` received as its type name; it stays valid
// because `call_all` finishes before `fire` returns. An exception escaping this `noexcept`
// function would end the program, hence the catch-all.
void log_dispatch_panic(void* context, const char* data, std::size_t size) noexcept {
    try {
        event_log.error("event listener panicked during dispatch",
                        {{"event", *static_cast<const std::string_view*>(context)},
                         {"panic", std::string_view(data, size)}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}

class HostEventBusBackend final : public EventBusBackend {
public:
    explicit HostEventBusBackend(std::chrono::milliseconds warn_every)
        : host_module_(current_dso_id()), warn_every_(warn_every) {}

    std::uint64_t register_listener(std::string_view plugin_id, std::string_view type_name,
                                    const EventTypeDescriptor* descriptor, EventPriority priority,
                                    ErasedCallback callback) noexcept override;
    bool unregister(std::uint64_t listener_id) noexcept override;
    std::size_t unregister_plugin(std::string_view plugin_id) noexcept override;
    void clear() noexcept override;
    void fire(std::string_view type_name, const EventTypeDescriptor* descriptor,
              void* event) noexcept override;
    std::size_t listener_count(std::string_view type_name,
                               const EventTypeDescriptor* descriptor) const noexcept override;
    std::size_t total_listeners() const noexcept override;

private:
    friend class PreparedBucketGuard;

    // The snapshot fire would use, or null. Under the read lock.
    const PreparedSnapshot* choose(std::string_view type_name, const EventTypeDescriptor& d,
                                   bool& from_type_map) const ORVANE_REQUIRES_SHARED(lock_);
    // Must follow each change to this name's list within the same exclusive lock hold; otherwise a
    // fire could still find a removed listener in the old snapshot after the remover began to
    // wait.
    void rebuild(const std::string& type_name) ORVANE_REQUIRES(lock_);
    void forget_foreign(const ListenerEntry& entry) ORVANE_REQUIRES(lock_);

    mutable common::RankedSharedMutex lock_{ranks::event_bus};
    // Each list sorted by (priority, sequence).
    ByName<std::vector<ListenerEntry>> listeners_ ORVANE_GUARDED_BY(lock_);
    // Holds one snapshot for each name with listeners, whatever their modules; firers from other
    // modules use it, and so do host firers that miss in the type map.
    ByName<PreparedSnapshot> prepared_by_name_ ORVANE_GUARDED_BY(lock_);
    // Only for type names whose listeners all come from the host module.
    std::unordered_map<Id128, PreparedSnapshot, Id128Hash> prepared_by_type_
        ORVANE_GUARDED_BY(lock_);
    // Remembers which `prepared_by_type_` entries a name put there, so the next rebuild of that
    // name can take out exactly those.
    ByName<std::vector<Id128>> type_ids_by_name_ ORVANE_GUARDED_BY(lock_);
    // An entry can outlast the plug-in's listeners: `unregister_plugin` leaves it in place, so a
    // later registration shares the counter with calls that are still running.
    ByName<SharedInFlightCounter> plugin_counters_ ORVANE_GUARDED_BY(lock_);
    // Counts listeners from modules other than the host, over all type names. Zero lets `choose`
    // end a host firer's lookup after a miss in the type map.
    std::size_t foreign_listeners_ ORVANE_GUARDED_BY(lock_) = 0;
    // Written under `lock_` whenever the listeners change; lets a fire with
    // nobody listening return without touching the lock every thread shares.
    std::atomic<bool> has_listeners_{false};

    const void* const host_module_;
    const std::chrono::milliseconds warn_every_;
    std::atomic<std::uint64_t> next_listener_id_{0};
    std::atomic<std::uint64_t> next_sequence_{0};
    // Sum of the listener counts of all running dispatches; `clear` waits on it instead of on each
    // listener. Two dispatches of three listeners each make it 6.
    InFlightCounter bus_counter_{0};
    DrainGate gate_;
};

// One dispatch's counts: taken under the read lock, released when the dispatch
// ends (also by unwinding).
class PreparedBucketGuard {
public:
    // Expects the counters to be raised already and the read lock to be held: `snapshot` refers
    // into a map that a writer may change once the lock is gone, so both shared pointers are
    // copied here. A null `kept` means the whole bucket was taken.
    PreparedBucketGuard(HostEventBusBackend& backend, const PreparedSnapshot& snapshot,
                        const EventTypeDescriptor* kept, bool conflict, std::size_t count)
        : backend_(backend),
          bucket_(snapshot.bucket),
          callbacks_(snapshot.callbacks),
          kept_(kept != nullptr),
          conflict_(conflict),
          count_(count) {
        if (kept != nullptr) descriptor_ = *kept;
    }
    PreparedBucketGuard(const PreparedBucketGuard&) = delete;
    PreparedBucketGuard& operator=(const PreparedBucketGuard&) = delete;

    // Records this thread's holds; after the read lock is gone, before any call.
    void record_holds() noexcept {
        // Without these records, a listener that unregisters itself would wait for its own call.
        // With them the wait ends at this thread's share: if two threads run the listener, the
        // counter is 2, this thread holds 1, and the wait lasts until the other returns.
        for_each_count([](InFlightCounter& c, std::size_t n) { track_held_counter(&c, n); });
        track_held_counter(&backend_.bus_counter_, count_);
        holds_recorded_ = true;
    }

    void call_all(void* event, TextSink reporter) const noexcept {
        const auto& metas = bucket_->metas;
        for (std::size_t i = 0; i < metas.size(); ++i) {
            // Repeats the choice `fire` made when it counted. Bucket, descriptor and conflict flag
            // are unchanged, so exactly the counted listeners are called.
            if (kept_ && !takes(metas[i], descriptor_, conflict_)) continue;
            (*callbacks_)[i]->call(event, reporter);
        }
    }

    ~PreparedBucketGuard() {
        // Dropped before the counters fall, so a remover that stops waiting because of this
        // dispatch no longer shares the callbacks with it.
        callbacks_.reset();
        for_each_count([](InFlightCounter& c, std::size_t n) { c.fetch_sub(n); });
        backend_.bus_counter_.fetch_sub(count_);
        // Untracking holds that were never recorded would take away those of an outer dispatch on
        // the same thread, when a listener fires the same event again.
        if (holds_recorded_) {
            for_each_count([](InFlightCounter& c, std::size_t n) { untrack_held_counter(&c, n); });
            untrack_held_counter(&backend_.bus_counter_, count_);
        }
        // Must come after the subtractions, because a woken waiter reads its counter again and
        // goes back to sleep if the value has not dropped.
        backend_.gate_.notify_released();
    }

private:
    // Visits every counter of the dispatch with what the dispatch added to it.
    template <class Fn>
    void for_each_count(Fn fn) const {
        // Both branches must mirror the additions in `fire`, or counters would never return to
        // zero or would drop too far. A plug-in with two listeners gets one visit with 2 here, or
        // two visits with 1 in the filtered branch.
        if (!kept_) {
            for (const PreparedListenerMeta& meta : bucket_->metas) fn(*meta.listener_counter, 1);
            for (const PluginPair& pair : bucket_->plugin_pairs) fn(*pair.counter, pair.listeners);
            return;
        }
        for (const PreparedListenerMeta& meta : bucket_->metas) {
            if (!takes(meta, descriptor_, conflict_)) continue;
            fn(*meta.listener_counter, 1);
            fn(*meta.plugin_counter, 1);
        }
    }

    HostEventBusBackend& backend_;
    std::shared_ptr<const PreparedBucket> bucket_;
    std::shared_ptr<const CallbackList> callbacks_;
    EventTypeDescriptor descriptor_{};  // the firer's, when kept
    bool kept_;
    bool conflict_;
    std::size_t count_;
    bool holds_recorded_ = false;
};

std::uint64_t HostEventBusBackend::register_listener(std::string_view plugin_id,
                                                     std::string_view type_name,
                                                     const EventTypeDescriptor* descriptor,
                                                     EventPriority priority,
                                                     ErasedCallback callback) noexcept {
    // The first id is 1, so 0 is not handed out by the first registration or those after it.
    const std::uint64_t id = next_listener_id_.fetch_add(1) + 1;
    // Drawn before the lock, so threads may insert out of order. If sequence 8 goes in before 7 at
    // the same priority, the sorted insert still puts 7 in front.
    const std::uint64_t sequence = next_sequence_.fetch_add(1);
    ListenerEntry entry;
    entry.descriptor = *descriptor;
    entry.plugin_id = std::make_shared<const std::string>(plugin_id);
    entry.listener_counter = make_in_flight_counter();
    entry.callback = std::make_shared<ErasedCallback>(std::move(callback));
    entry.id = id;
    entry.sequence = sequence;
    entry.priority = priority;
    std::string name(type_name);

    common::MutexLock lock(lock_);
    auto counter = plugin_counters_.find(plugin_id);
    if (counter == plugin_counters_.end())
        counter = plugin_counters_.emplace(std::string(plugin_id), make_in_flight_counter()).first;
    entry.plugin_counter = counter->second;
    if (descriptor->module_id != host_module_) ++foreign_listeners_;
    // Kept sorted by (priority, sequence); sequences are unique, so the order is total.
    auto& list = listeners_[name];
    // Example with (priority value, sequence): adding (0, 5) to a list of (0, 3), (1, 1) places it
    // between them, after its equals in priority and before the higher value.
    auto at = std::upper_bound(list.begin(), list.end(), entry,
                               [](const ListenerEntry& a, const ListenerEntry& b) {
                                   if (a.priority != b.priority) return a.priority < b.priority;
                                   return a.sequence < b.sequence;
                               });
    list.insert(at, std::move(entry));
    rebuild(name);
    return id;
}

// Rebuilds everything derived from one name's list. An emptied list must be erased from
// `listeners_` first: `has_listeners_` tests the map itself, and the code below reads
// `list.front()`.
void HostEventBusBackend::rebuild(const std::string& type_name) {
    has_listeners_.store(!listeners_.empty(), std::memory_order_release);
    if (auto ids = type_ids_by_name_.find(type_name); ids != type_ids_by_name_.end()) {
        // Old type entries go first, whatever follows: the name may have lost its last listener of
        // a type, or gained a foreign one and no longer qualify for the type map.
        for (const Id128& type_id : ids->second) prepared_by_type_.erase(type_id);
        type_ids_by_name_.erase(ids);
    }
    auto found = listeners_.find(type_name);
    if (found == listeners_.end()) {
        prepared_by_name_.erase(type_name);
        return;
    }
    const std::vector<ListenerEntry>& list = found->second;

    auto bucket = std::make_shared<PreparedBucket>();
    auto callbacks = std::make_shared<CallbackList>();
    bucket->module_id = list.front().descriptor.module_id;
    bucket->type_id = list.front().descriptor.type_id;
    bool all_host = true;
    std::vector<Id128> type_ids;  // distinct, in order of first appearance
    for (const ListenerEntry& entry : list) {
        const EventTypeDescriptor& d = entry.descriptor;
        if (d.module_id != bucket->module_id || d.type_id != bucket->type_id)
            bucket->uniform = false;
        if (d.module_id != host_module_) all_host = false;
        if (std::find(type_ids.begin(), type_ids.end(), d.type_id) == type_ids.end())
            type_ids.push_back(d.type_id);

        bool local_only = !d.has_kind_id();
        if (!local_only) {
            // Ambiguous kind: the listeners of this kind disagree about size or
            // alignment, or one module shows two type ids for it.
            for (const ListenerEntry& other : list) {
                const EventTypeDescriptor& o = other.descriptor;
                if (!d.same_kind(o)) continue;
                // Example: two modules register the same kind with sizes 16 and 24. Both listeners
                // become `local_only`, and each then hears only events of its own type id fired
                // from its own module.
                if (o.size != d.size || o.align != d.align) local_only = true;
                for (const ListenerEntry& third : list) {
                    const EventTypeDescriptor& t = third.descriptor;
                    if (d.same_kind(t) && t.module_id == o.module_id && t.type_id != o.type_id)
                        local_only = true;
                }
                if (local_only) break;
            }
        }
        bucket->metas.push_back(
            PreparedListenerMeta{d, entry.listener_counter, entry.plugin_counter, local_only});
        callbacks->push_back(entry.callback);

        auto pair =
            std::find_if(bucket->plugin_pairs.begin(), bucket->plugin_pairs.end(),
                         [&](const PluginPair& p) { return p.counter == entry.plugin_counter; });
        if (pair == bucket->plugin_pairs.end())
            bucket->plugin_pairs.push_back(PluginPair{entry.plugin_counter, 1});
        else
            ++pair->listeners;
    }

    PreparedSnapshot full{bucket, callbacks};
    // A single foreign listener keeps the name out of the type map. Host firers then miss there,
    // find `foreign_listeners_` above zero and reach this name's full bucket through the name map.
    if (all_host) {
        std::vector<Id128>& recorded = type_ids_by_name_[type_name];
        if (bucket->uniform) {
            prepared_by_type_[bucket->type_id] = full;
            recorded.push_back(bucket->type_id);
        } else {
            for (const Id128& type_id : type_ids) {
                // Each part leaves `uniform` at true and holds one host type id, so a host fire
                // that finds it takes the fast path. Walking `list` in order keeps the call order
                // of the full bucket.
                auto part = std::make_shared<PreparedBucket>();
                auto part_callbacks = std::make_shared<CallbackList>();
                part->module_id = host_module_;
                part->type_id = type_id;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (list[i].descriptor.type_id != type_id) continue;
                    PreparedListenerMeta meta = bucket->metas[i];
                    meta.local_only = true;
                    part->metas.push_back(std::move(meta));
                    part_callbacks->push_back((*callbacks)[i]);
                    auto pair = std::find_if(
                        part->plugin_pairs.begin(), part->plugin_pairs.end(),
                        [&](const PluginPair& p) { return p.counter == list[i].plugin_counter; });
                    if (pair == part->plugin_pairs.end())
                        part->plugin_pairs.push_back(PluginPair{list[i].plugin_counter, 1});
                    else
                        ++pair->listeners;
                }
                prepared_by_type_[type_id] = PreparedSnapshot{part, part_callbacks};
                recorded.push_back(type_id);
            }
        }
    }
    prepared_by_name_[type_name] = std::move(full);
}

const PreparedSnapshot* HostEventBusBackend::choose(std::string_view type_name,
                                                    const EventTypeDescriptor& d,
                                                    bool& from_type_map) const {
    from_type_map = false;
    if (d.module_id == host_module_) {
        if (auto it = prepared_by_type_.find(d.type_id); it != prepared_by_type_.end()) {
            from_type_map = true;
            return &it->second;
        }
        // With no foreign listeners anywhere, each name's types are all in the type map, so a miss
        // there means nobody listens for this type.
        if (foreign_listeners_ == 0) return nullptr;
    }
    auto it = prepared_by_name_.find(type_name);
    return it == prepared_by_name_.end() ? nullptr : &it->second;
}

void HostEventBusBackend::fire(std::string_view type_name, const EventTypeDescriptor* descriptor,
                               void* event) noexcept {
    // Only a shortcut: if the flag is true, the lookup under the lock still decides.
    if (!has_listeners_.load(std::memory_order_acquire)) return;
    const EventTypeDescriptor& d = *descriptor;
    // Held until the counters are raised. A remover unlinks under the exclusive lock, so a
    // dispatch has either counted itself before the remover starts to wait, or it looks later and
    // no longer finds the listener.
    common::ReaderLock lock(lock_);
    bool from_type_map = false;
    const PreparedSnapshot* snapshot = choose(type_name, d, from_type_map);
    if (snapshot == nullptr) return;
    const PreparedBucket& bucket = *snapshot->bucket;

    std::size_t count = 0;
    bool kept = false;
    bool conflict = false;
    if (fast_path(bucket, d)) {
        for (const PreparedListenerMeta& meta : bucket.metas) meta.listener_counter->fetch_add(1);
        for (const PluginPair& pair : bucket.plugin_pairs) pair.counter->fetch_add(pair.listeners);
        count = bucket.metas.size();
    } else {
        kept = true;
        conflict = conflict_for(bucket, d);
        for (const PreparedListenerMeta& meta : bucket.metas) {
            if (!takes(meta, d, conflict)) continue;
            meta.listener_counter->fetch_add(1);
            meta.plugin_counter->fetch_add(1);
            ++count;
        }
        // Nothing was added, so no guard is needed, and the lock releases itself on return.
        if (count == 0) return;
    }
    bus_counter_.fetch_add(count);
    PreparedBucketGuard guard(*this, *snapshot, kept ? &d : nullptr, conflict, count);
    // Listeners run without the lock, so they may register, unregister or fire themselves. Asking
    // for the exclusive lock while this thread still held the shared one would block forever.
    lock.unlock();

    guard.record_holds();
    guard.call_all(event, TextSink{&type_name, &log_dispatch_panic});
}

void HostEventBusBackend::forget_foreign(const ListenerEntry& entry) {
    if (entry.descriptor.module_id != host_module_ && foreign_listeners_ > 0) --foreign_listeners_;
}

bool HostEventBusBackend::unregister(std::uint64_t listener_id) noexcept {
    common::MutexLock lock(lock_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        auto& list = it->second;
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const ListenerEntry& e) { return e.id == listener_id; });
        if (found == list.end()) continue;
        // Keeps the callback and its counter alive through the wait, after the list and the
        // snapshots have let go of them.
        ListenerEntry removed = std::move(*found);
        list.erase(found);
        forget_foreign(removed);
        // A copy, because erasing the map node destroys the key while `rebuild` still needs the
        // name.
        const std::string name = it->first;
        if (list.empty()) listeners_.erase(it);
        rebuild(name);
        // The wait must not hold the lock: a running listener may need it to fire or register, and
        // could then never return.
        lock.unlock();
        gate_.wait_until_zero(
            *removed.listener_counter,
            DrainWaitNotice{event_target, *removed.plugin_id, "event listener", warn_every_});
        return true;  // `removed` goes here, outside the lock
    }
    // Reached for an unknown id and for one already removed; neither case waits, even if another
    // thread's removal of that listener is still draining.
    return false;
}

std::size_t HostEventBusBackend::unregister_plugin(std::string_view plugin_id) noexcept {
    std::vector<ListenerEntry> removed;
    SharedInFlightCounter counter;
    {
        common::MutexLock lock(lock_);
        std::vector<std::string> touched;
        for (auto& [name, list] : listeners_) {
            if (std::none_of(list.begin(), list.end(),
                             [&](const ListenerEntry& e) { return *e.plugin_id == plugin_id; }))
                continue;
            std::vector<ListenerEntry> kept;
            for (ListenerEntry& e : list) {
                if (*e.plugin_id == plugin_id)
                    removed.push_back(std::move(e));
                else
                    kept.push_back(std::move(e));
            }
            list = std::move(kept);  // the rest keep their order
            touched.push_back(name);
        }
        // Adjusted before the rebuilds; entries that were kept do not change the foreign count.
        for (const ListenerEntry& entry : removed) forget_foreign(entry);
        for (const std::string& name : touched) {
            if (auto it = listeners_.find(name); it != listeners_.end() && it->second.empty())
                listeners_.erase(it);
            rebuild(name);
        }
        // Looked up even if no listener was removed, so calls left over from earlier single
        // removals are waited for as well, and 0 is then returned.
        if (auto it = plugin_counters_.find(plugin_id); it != plugin_counters_.end())
            counter = it->second;
    }
    if (counter != nullptr)
        gate_.wait_until_zero(
            *counter, DrainWaitNotice{event_target, plugin_id, "event listeners", warn_every_});
    return removed.size();
}

void HostEventBusBackend::clear() noexcept {
    ByName<std::vector<ListenerEntry>> removed;
    {
        common::MutexLock lock(lock_);
        removed = std::exchange(listeners_, {});
        prepared_by_name_.clear();
        prepared_by_type_.clear();
        type_ids_by_name_.clear();
        foreign_listeners_ = 0;
        has_listeners_.store(false, std::memory_order_release);
        // Counters still in use stay, so a plug-in that registers again during the wait shares the
        // one its running calls hold.
        std::erase_if(plugin_counters_, [](const auto& kv) { return kv.second->load() == 0; });
    }
    gate_.wait_until_zero(bus_counter_,
                          DrainWaitNotice{event_target, {}, "event listeners", warn_every_});
    // The callbacks are destroyed here, after the drain and before the lock is taken again, so
    // their destructors do not run under it.
    removed.clear();
    common::MutexLock lock(lock_);
    std::erase_if(plugin_counters_, [](const auto& kv) { return kv.second->load() == 0; });
}

std::size_t HostEventBusBackend::listener_count(
    std::string_view type_name, const EventTypeDescriptor* descriptor) const noexcept {
    const EventTypeDescriptor& d = *descriptor;
    common::ReaderLock lock(lock_);
    bool from_type_map = false;
    const PreparedSnapshot* snapshot = choose(type_name, d, from_type_map);
    if (snapshot == nullptr) return 0;
    const PreparedBucket& bucket = *snapshot->bucket;
    // Follows the same choice as `fire`, so the result is the number of listeners an event with
    // this descriptor would reach at this moment, not all those registered under the name.
    if (from_type_map || fast_path(bucket, d)) return bucket.metas.size();
    const bool conflict = conflict_for(bucket, d);
    return static_cast<std::size_t>(
        std::count_if(bucket.metas.begin(), bucket.metas.end(),
                      [&](const PreparedListenerMeta& meta) { return takes(meta, d, conflict); }));
}

std::size_t HostEventBusBackend::total_listeners() const noexcept {
    common::ReaderLock lock(lock_);
    std::size_t total = 0;
    for (const auto& [name, list] : listeners_) total += list.size();
    return total;
}

}  // namespace

// The interval is the gap between warnings while a removal waits, not a time limit; the gate
// raises values below 1 ms to 1 ms.
std::shared_ptr<EventBusBackend> make_host_event_bus_backend(
    std::chrono::milliseconds drain_warning_interval) {
    return std::make_shared<HostEventBusBackend>(drain_warning_interval);
}

}  // namespace orvane::plugin
