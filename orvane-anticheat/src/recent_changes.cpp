// The recent-change stores: batched writers, retired shards and the pruner.
#include "orvane/anticheat/recent_changes.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvane::anticheat {

namespace {

// An unsigned difference would wrap to a huge age when the stamp is ahead of the clock. Here it
// becomes 0, so such an entry counts as new.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

}  // namespace

// A store holds either full break records or bare time stamps, and this gives the pruning code one
// way to read the age of both.
template <class V>
std::uint64_t RecentWorldStore<V>::time_of(const V& v) {
    if constexpr (std::is_same_v<V, BreakRecord>)
        return v.at_ms;
    else
        return v;
}

// The bounds are read once per sweep, so that all entries of the sweep are judged by the same
// pair.
template <class V>
typename RecentWorldStore<V>::Keep RecentWorldStore<V>::keep() const {
    return {keep_longer_until_ms_.load(std::memory_order_relaxed),
            keep_unheard_from_ms_.load(std::memory_order_relaxed)};
}

// Entries from unheard_from_ms on have their own reach. Others get the longer life if either the
// clock or their stamp is not past longer_until_ms. An entry whose age equals its limit is still
// kept.
template <class V>
bool RecentWorldStore<V>::expired(const Keep& keep, std::uint64_t now_ms, std::uint64_t at_ms) {
    const std::uint64_t age = since(now_ms, at_ms);
    if (at_ms >= keep.unheard_from_ms) return age > kUnheardReachMs;
    const bool longer = now_ms <= keep.longer_until_ms || at_ms <= keep.longer_until_ms;
    return age > (longer ? kRecentChangeLifeMs + kStallBacklogReachMs : kRecentChangeLifeMs);
}

template <class V>
bool RecentWorldStore<V>::prune_due(std::uint64_t now_ms) const {
    return total_entries_.load() != 0 && since(now_ms, last_prune_ms_.load()) >= kPruneIntervalMs;
}

// The bound only grows. With 500 stored, a call with 400 changes nothing. A failed exchange
// reloads cur, so the loop also ends when another thread has set a later bound.
template <class V>
void RecentWorldStore<V>::keep_longer_until(std::uint64_t until_ms) {
    std::uint64_t cur = keep_longer_until_ms_.load(std::memory_order_relaxed);
    while (cur < until_ms &&
           !keep_longer_until_ms_.compare_exchange_weak(cur, until_ms, std::memory_order_relaxed)) {
    }
}

// A retired shard is never handed out knowingly, but the result can be retired before the caller
// locks it. A writer must therefore test the flag again under the shard's mutex.
template <class V>
std::shared_ptr<WorldShard<V>> RecentWorldStore<V>::get_or_create_shard(std::string_view world) {
    const std::string key(world);
    if (auto found = shards_.get(key); found && !(*found)->retired.load()) return *found;
    auto fresh = std::make_shared<Shard>();
    return shards_.with_value_or_insert(
        key, [&] { return fresh; },
        [&](std::shared_ptr<Shard>& slot) {
            if (slot->retired.load()) slot = fresh;
            return slot;
        });
}

// Readers get null for a world with no live shard. The total serves as a quick gate, so it must
// not fall to zero while entries remain, and the lower limits in adjust_total and maybe_prune
// serve that.
template <class V>
std::shared_ptr<WorldShard<V>> RecentWorldStore<V>::world_shard(std::string_view world) const {
    if (total_entries_.load() == 0) return nullptr;
    auto found = shards_.get(std::string(world));
    if (!found || (*found)->retired.load()) return nullptr;
    return *found;
}

template <class V>
void RecentWorldStore<V>::adjust_total(std::size_t added, std::size_t removed) {
    if (added > removed) {
        total_entries_.fetch_add(added - removed);
        return;
    }
    if (removed == added) return;
    std::uint64_t cur = total_entries_.load();
    for (;;) {
        const std::uint64_t drop = removed - added;
        // Concurrent updates can leave the total below what is to be dropped. With cur 3, added 2
        // and removed 5, the drop of 3 gives 0, and the limit raises it to 2 for the entries just
        // written.
        const std::uint64_t next = std::max<std::uint64_t>(added, cur > drop ? cur - drop : 0);
        if (total_entries_.compare_exchange_weak(cur, next)) return;
    }
}

// A batch goes in under one lock of its world's shard. If four shards in a row turn out retired,
// the batch is not stored, but the prune is still tried.
template <class V>
template <class Fill>
void RecentWorldStore<V>::write(std::string_view world, std::uint64_t now_ms, Fill&& fill) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::shared_ptr<Shard> shard = get_or_create_shard(world);
        std::unique_lock lock(shard->mutex);
        // maybe_prune sets the flag while holding this mutex, so the test is only reliable after
        // locking. Writing to a retired shard would lose the entries, as it is taken out of the
        // map.
        if (shard->retired.load()) continue;
        const std::size_t before = shard->entries.size();
        std::size_t removed = 0;
        std::size_t base = before;
        const std::size_t incoming = fill.count();
        // Positions already present are counted as incoming too, so this may sweep early, which
        // only costs time.
        if (before + incoming > kMaxShardEntries) {
            const Keep k = keep();
            removed = std::erase_if(shard->entries, [&](const auto& kv) {
                return expired(k, now_ms, time_of(kv.second));
            });
            base = shard->entries.size();
        }
        fill.apply([&](const types::BlockPos& pos, V value) {
            // A known position takes the new value even in a full shard, while a new position is
            // dropped once the limit is reached.
            auto it = shard->entries.find(pos);
            if (it != shard->entries.end())
                it->second = std::move(value);
            else if (shard->entries.size() < kMaxShardEntries)
                shard->entries.emplace(pos, std::move(value));
        });
        // Counting from base keeps the sweep out of added. With 100 entries, 30 swept, 10 new and
        // 3 overwritten, added is 10 and removed 30, so the total falls by 20.
        const std::size_t added = shard->entries.size() - base;
        lock.unlock();
        adjust_total(added, removed);
        break;
    }
    maybe_prune(now_ms);
}

template <class V>
void RecentWorldStore<V>::maybe_prune(std::uint64_t now_ms) {
    if (total_entries_.load() == 0) return;
    std::uint64_t last = last_prune_ms_.load();
    if (since(now_ms, last) < kPruneIntervalMs) return;
    // Of several threads that find the prune due, the one whose exchange succeeds does it and the
    // others return.
    if (!last_prune_ms_.compare_exchange_strong(last, now_ms)) return;

    std::size_t removed = 0;
    bool any_left = false;
    std::vector<std::pair<std::string, std::shared_ptr<Shard>>> empty;
    const Keep k = keep();
    for (auto& [name, shard] : shards_.snapshot()) {
        std::unique_lock lock(shard->mutex);
        removed += std::erase_if(
            shard->entries, [&](const auto& kv) { return expired(k, now_ms, time_of(kv.second)); });
        if (shard->entries.empty()) {
            // The flag is set under the lock, so a writer waiting for this mutex sees it and
            // fetches a new shard.
            shard->retired.store(true);
            empty.emplace_back(name, shard);
            continue;
        }
        any_left = true;
        const std::size_t buckets = shard->entries.bucket_count();
        // A large table left less than an eighth full is shrunk. With 4096 buckets this happens
        // below 512 entries.
        if (buckets >= 1025 && shard->entries.size() < buckets / 8) shard->entries.rehash(0);
    }
    // The pointer is compared as well as the name, because a writer may have put a new shard in
    // the slot since the sweep.
    for (const auto& [name, shard] : empty)
        shards_.remove_if([&](const std::string& key, std::shared_ptr<Shard>& v) {
            return key == name && v == shard;
        });
    if (removed == 0) return;
    std::uint64_t cur = total_entries_.load();
    for (;;) {
        // While a shard still had entries the total stays at least 1, or world_shard would hide
        // them from readers.
        const std::uint64_t next =
            std::max<std::uint64_t>(cur > removed ? cur - removed : 0, any_left ? 1 : 0);
        if (total_entries_.compare_exchange_weak(cur, next)) return;
    }
}

// The members are defined in this source file, so both element types are instantiated here. write
// is a template of its own and is instantiated by the calls below.
template class RecentWorldStore<std::uint64_t>;
template class RecentWorldStore<BreakRecord>;

namespace {

struct PlaceFill {
    std::span<const types::BlockPos> positions;
    std::uint64_t now;
    std::size_t count() const { return std::min(positions.size(), kMaxEntriesPerCall); }
    template <class Put>
    void apply(Put&& put) const {
        for (std::size_t i = 0; i < count(); ++i) put(positions[i], now);
    }
};

// The breaker is held by reference, so a fill must not outlive the call that made it. count() is
// an upper limit, since apply skips states up to 15.
struct BreakFill {
    std::span<const std::pair<types::BlockPos, std::uint16_t>> blocks;
    std::uint64_t now;
    const std::optional<common::Uuid>& breaker;
    std::size_t count() const { return std::min(blocks.size(), kMaxEntriesPerCall); }
    template <class Put>
    void apply(Put&& put) const {
        std::size_t taken = 0;
        for (const auto& [pos, state] : blocks) {
            if (state <= 15) continue;
            put(pos, BreakRecord{state, now, breaker});
            if (++taken == kMaxEntriesPerCall) break;
        }
    }
};

}  // namespace

void record_places(RecentWorldPlaces& store, std::string_view world,
                   std::span<const types::BlockPos> positions, std::uint64_t now_ms) {
    if (positions.empty()) return;
    store.write(world, now_ms, PlaceFill{positions, now_ms});
}

void record_breaks(RecentWorldBreaks& store, std::string_view world,
                   std::span<const std::pair<types::BlockPos, std::uint16_t>> blocks,
                   std::uint64_t now_ms, std::optional<common::Uuid> breaker) {
    const std::size_t n = std::min(blocks.size(), kMaxEntriesPerCall);
    const bool any_solid =
        std::any_of(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const auto& b) { return b.second > 15; });
    // With no state above 15 found there is nothing to remember, and returning here avoids
    // creating an empty shard.
    if (!any_solid) return;
    store.write(world, now_ms, BreakFill{blocks, now_ms, breaker});
}

}  // namespace orvane::anticheat
