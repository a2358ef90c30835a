// The server program's service registry backend and the per-thread stack of
// lifecycle plug-ins that owns services published without a named owner.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/plugin/lock_ranks.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {

namespace {

// Gone once the thread's storage is destroyed; then no scope is active.
thread_local bool lifecycle_stack_gone = false;

// Ids of the plug-ins whose lifecycle scopes are open on this thread, innermost last. The
// destructor raises a plain flag, which stays readable while other thread-local objects are being
// destroyed.
struct LifecycleStack {
    std::vector<std::string> ids;
    LifecycleStack() = default;
    LifecycleStack(const LifecycleStack&) = delete;
    LifecycleStack& operator=(const LifecycleStack&) = delete;
    ~LifecycleStack() { lifecycle_stack_gone = true; }
};

// The flag is tested before the stack is touched, so a call late in thread exit gets null instead
// of a destroyed vector. Callers treat null as no active scope.
LifecycleStack* lifecycle_stack() noexcept {
    if (lifecycle_stack_gone) return nullptr;
    thread_local LifecycleStack stack;
    return &stack;
}

// Together with the transparent equality this lets the map be searched by string_view without
// building a std::string. Stored keys are hashed through the same view type, so both forms give
// equal hashes.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

struct ServiceEntry {
    EventTypeDescriptor descriptor;
    // Empty for a service published outside any scope without a named owner; only such entries are
    // candidates for remove_unscoped_since.
    std::optional<std::string> owner;  // a plug-in id
    // Shared so that a reader can keep the value alive while the entry is removed or replaced.
    std::shared_ptr<ErasedService> value;
    std::uint64_t sequence = 0;
};

using EntryList = std::vector<ServiceEntry>;

// Two descriptors without a kind id agree, two with one agree when the ids are equal, and a mixed
// pair never does.
bool same_key(const EventTypeDescriptor& a, const EventTypeDescriptor& b) {
    if (a.has_kind_id() != b.has_kind_id()) return false;
    return !a.has_kind_id() || a.kind_id == b.kind_id;
}

// The entry a descriptor designates, or none when nothing or an ambiguous or
// inconsistent set of entries matches.
std::optional<std::size_t> find_service_entry_index(const EntryList& list,
                                                    const EventTypeDescriptor& d) {
    // An exact match on module, type, layout and key wins at once, before any consistency check.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const EventTypeDescriptor& e = list[i].descriptor;
        if (e.module_id == d.module_id && e.type_id == d.type_id && e.size == d.size &&
            e.align == d.align && same_key(e, d))
            return i;
    }
    // Only a kind id can link types across modules, so without one the search ends here.
    if (!d.has_kind_id()) return std::nullopt;

    // One inconsistent entry of the same kind voids the whole lookup, even if another entry would
    // fit: a different layout, or another type id from the asking module.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const EventTypeDescriptor& e = list[i].descriptor;
        if (!d.same_kind(e)) continue;
        if (e.size != d.size || e.align != d.align) return std::nullopt;
        if (e.module_id == d.module_id && e.type_id != d.type_id) return std::nullopt;
        // Also refuses when some module has published this kind under two type ids, by comparing
        // each entry with those before it.
        for (std::size_t j = 0; j < i; ++j) {
            const EventTypeDescriptor& f = list[j].descriptor;
            if (d.same_kind(f) && f.module_id == e.module_id && f.type_id != e.type_id)
                return std::nullopt;
        }
    }

    // Looks for the single entry from another module with equal layout and ABI constant. If
    // modules 1 and 2 both offer one, a request from module 3 finds nothing; with module 1 alone
    // it gets that entry. A different ABI constant only skips the entry.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const EventTypeDescriptor& e = list[i].descriptor;
        if (!d.same_kind(e) || e.module_id == d.module_id || e.size != d.size ||
            e.align != d.align || e.abi_constant != d.abi_constant)
            continue;
        if (found) return std::nullopt;  // two candidates: ambiguous
        found = i;
    }
    return found;
}

// Keeps a list of entries per type name, since several modules may publish under one name. Every
// change moves the outgoing entries out under the lock and lets them be destroyed after it is
// released, because a service's destructor is outside code that may call the registry again.
class HostServiceRegistryBackend final : public ServiceRegistryBackend {
public:
    void insert(std::optional<std::string_view> owner, std::string_view type_name,
                const EventTypeDescriptor* descriptor, ErasedService value) noexcept override {
        ServiceEntry entry;
        // A named owner takes precedence; otherwise the innermost lifecycle scope on this thread
        // owns the service, or nobody does.
        if (owner)
            entry.owner.emplace(*owner);
        else
            entry.owner = active_lifecycle_plugin();
        // Numbers start at 1 and are taken before the lock, so list order need not follow them.
        entry.sequence = sequence_.fetch_add(1) + 1;
        entry.value = std::make_shared<ErasedService>(std::move(value));
        entry.descriptor = *descriptor;

        ServiceEntry replaced;
        {
            common::MutexLock lock(lock_);
            auto it = services_.find(type_name);
            if (it == services_.end())
                it = services_.emplace(std::string(type_name), EntryList{}).first;
            EntryList& list = it->second;
            // Uses the same lookup as reading, so an insert may replace a compatible entry that
            // another module published. Owner and sequence number are replaced along with the
            // value.
            if (auto index = find_service_entry_index(list, *descriptor)) {
                replaced = std::exchange(list[*index], std::move(entry));
            } else {
                list.push_back(std::move(entry));
            }
        }
        // `replaced` and its value go here, outside the lock.
    }

    bool with_service(std::string_view type_name, const EventTypeDescriptor* descriptor,
                      ServiceReader reader) const noexcept override {
        std::shared_ptr<ErasedService> held;
        {
            common::ReaderLock lock(lock_);
            auto it = services_.find(type_name);
            if (it == services_.end()) return false;
            auto index = find_service_entry_index(it->second, *descriptor);
            if (!index) return false;
            held = it->second[*index].value;
        }
        // Called with no lock held, so the reader may use the registry itself.
        reader(held->data);
        return true;  // a value removed meanwhile is destroyed with `held`
    }

    bool remove(std::string_view type_name,
                const EventTypeDescriptor* descriptor) noexcept override {
        ServiceEntry removed;
        {
            common::MutexLock lock(lock_);
            auto it = services_.find(type_name);
            if (it == services_.end()) return false;
            EntryList& list = it->second;
            auto index = find_service_entry_index(list, *descriptor);
            if (!index) return false;
            removed = std::move(list[*index]);
            // The last entry fills the gap, so list order is not kept; the test avoids moving an
            // entry onto itself. Removing index 0 of 3 puts the former index 2 there.
            if (*index + 1 != list.size()) list[*index] = std::move(list.back());
            list.pop_back();
            // Keeps the rule that no list is empty, on which is_empty relies.
            if (list.empty()) services_.erase(it);
        }
        return true;
    }

    std::size_t unregister_plugin(std::string_view plugin_id) noexcept override {
        return sweep([&](const ServiceEntry& e) { return e.owner && *e.owner == plugin_id; });
    }

    std::size_t remove_unscoped_since(std::uint64_t mark) noexcept override {
        // The mark comes from current_seq: with a mark of 7 the next insert gets 8 and qualifies,
        // while owned services stay whatever their number.
        return sweep([&](const ServiceEntry& e) { return !e.owner && e.sequence > mark; });
    }

    std::uint64_t current_seq() const noexcept override { return sequence_.load(); }

    void clear() noexcept override {
        ServiceMap removed;
        {
            common::MutexLock lock(lock_);
            // The sequence counter is not reset, so marks taken earlier remain comparable.
            removed = std::exchange(services_, {});
        }
    }

    bool contains(std::string_view type_name,
                  const EventTypeDescriptor* descriptor) const noexcept override {
        common::ReaderLock lock(lock_);
        auto it = services_.find(type_name);
        // An ambiguous or inconsistent match counts as absent, just as it does for with_service.
        return it != services_.end() && find_service_entry_index(it->second, *descriptor);
    }

    std::size_t len() const noexcept override {
        common::ReaderLock lock(lock_);
        std::size_t total = 0;
        for (const auto& [name, list] : services_) total += list.size();
        return total;
    }

    bool is_empty() const noexcept override {
        common::ReaderLock lock(lock_);
        return services_.empty();
    }

private:
    using ServiceMap = std::unordered_map<std::string, EntryList, StringHash, std::equal_to<>>;

    // The predicate runs under the exclusive lock, so it must not call back into the registry.
    template <class Pred>
    std::size_t sweep(Pred qualifies) {
        std::vector<ServiceEntry> taken;
        {
            common::MutexLock lock(lock_);
            for (auto it = services_.begin(); it != services_.end();) {
                EntryList& list = it->second;
                for (std::size_t i = 0; i < list.size();) {
                    if (!qualifies(list[i])) {
                        ++i;
                        continue;
                    }
                    taken.push_back(std::move(list[i]));
                    if (i + 1 != list.size()) list[i] = std::move(list.back());
                    list.pop_back();  // examine position i again
                }
                // Erasing yields the next position, so the loop goes on without skipping a name.
                it = list.empty() ? services_.erase(it) : std::next(it);
            }
        }
        return taken.size();  // destroyed after the lock is released
    }

    std::atomic<std::uint64_t> sequence_{0};
    mutable common::RankedSharedMutex lock_{ranks::service_registry};
    ServiceMap services_ ORVANE_GUARDED_BY(lock_);  // invariant: no list is empty
};

}  // namespace

LifecyclePluginScope LifecyclePluginScope::enter(std::string_view plugin_id) {
    if (LifecycleStack* stack = lifecycle_stack()) stack->ids.emplace_back(plugin_id);
    // Returned as a prvalue, so no temporary scope is destroyed on the way out, which would pop
    // the id just pushed.
    return LifecyclePluginScope();
}

// Pops the last id without comparing it, so scopes must close in reverse order and on the thread
// that opened them.
LifecyclePluginScope::~LifecyclePluginScope() {
    if (LifecycleStack* stack = lifecycle_stack(); stack != nullptr && !stack->ids.empty())
        stack->ids.pop_back();
}

std::optional<std::string> active_lifecycle_plugin() {
    LifecycleStack* stack = lifecycle_stack();
    if (stack == nullptr || stack->ids.empty()) return std::nullopt;
    // Returns a copy of the innermost id: with "a" and then "b" entered it is "b", and "a" again
    // once the inner scope closes.
    return stack->ids.back();
}

std::shared_ptr<ServiceRegistryBackend> make_host_service_registry_backend() {
    return std::make_shared<HostServiceRegistryBackend>();
}

}  // namespace orvane::plugin
