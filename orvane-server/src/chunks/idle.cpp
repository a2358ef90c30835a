// Planning and running idle-chunk sweeps.
#include "orvane/server/chunks/idle.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "orvane/common/log.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {
namespace {

constexpr common::log::Logger logger{"orvane_server::chunks"};

// A square of chunk columns, measured by the larger of the two axis distances. The edge counts as
// inside, so radius 2 covers 5 by 5 columns.
struct KeepArea {
    types::ChunkPos centre;
    std::int32_t radius = 0;
    bool contains(const types::ChunkPos& p) const {
        // Widened to 64 bits before subtracting, since the distance between two far-apart 32-bit
        // coordinates may not fit in 32 bits.
        const std::int64_t dx = std::abs(static_cast<std::int64_t>(p.x) - centre.x);
        const std::int64_t dz = std::abs(static_cast<std::int64_t>(p.z) - centre.z);
        return std::max(dx, dz) <= radius;
    }
};

// Players standing in the same column share one entry with the largest radius asked for, which
// shortens the list each candidate is tested against.
void add_area(std::vector<KeepArea>& areas, types::ChunkPos centre, std::int32_t radius) {
    for (auto& a : areas) {
        if (a.centre == centre) {
            a.radius = std::max(a.radius, radius);
            return;
        }
    }
    areas.push_back({centre, radius});
}

// Clears the running flag when the sweep job ends, however it ends.
class SweepFlagGuard {
public:
    explicit SweepFlagGuard(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    // Moving leaves the source with a null pointer, so its destructor does nothing. The claim on
    // the flag can then travel from the scheduling function into the job without being cleared on
    // the way.
    SweepFlagGuard(SweepFlagGuard&& o) noexcept : flag_(std::move(o.flag_)) {}
    SweepFlagGuard& operator=(SweepFlagGuard&&) = delete;
    ~SweepFlagGuard() { clear(); }
    // Dropping the pointer after the store makes a second call do nothing. Without that, the
    // destructor could lower a flag that a later sweep had raised since the explicit clear.
    void clear() {
        if (flag_) flag_->store(false, std::memory_order_release);
        flag_.reset();
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

// Stops at 0 while the clock is still below the threshold, because the unsigned subtraction would
// otherwise wrap to a huge cutoff.
std::uint64_t idle_chunk_cutoff(std::uint64_t now_ms) {
    return now_ms < kIdleChunkThresholdMs ? 0 : now_ms - kIdleChunkThresholdMs;
}

// Asks each world for its idle columns, then strikes out those near a player, those a player has
// loaded and those in a player's stream. Nothing is unloaded here: the entries carry the cutoff so
// that the idle test is made again when the plan runs.
std::vector<IdleChunkPlanEntry> collect_idle_chunk_unload_plan(ChunkServices& services,
                                                               std::uint64_t cutoff, bool* more) {
    std::vector<IdleChunkPlanEntry> plan;
    if (more != nullptr) *more = false;
    if (!services.worlds) return plan;
    // An unset callback counts as no login in progress.
    const bool logins = services.login_in_progress && services.login_in_progress();
    for (const auto& name : services.worlds->world_names()) {
        auto world = services.worlds->get_world(name);
        if (!world || world->loaded_chunk_count() == 0) continue;
        auto candidates = world->loaded_chunk_candidates_for_unload(cutoff, false);
        if (candidates.empty()) continue;
        auto players = services.players_in_world ? services.players_in_world(name)
                                                 : std::vector<std::shared_ptr<ConnectedPlayer>>{};
        std::vector<KeepArea> areas;
        for (const auto& p : players) {
            auto g = p->state.read();
            // Two columns of margin beyond the view: where view_radius gives 8, the area reaches
            // 10 columns each way, 21 by 21 in all.
            add_area(areas, chunk_of_position(g->location.x, g->location.z),
                     view_radius(g->view_distance) + 2);
        }
        // While a login is pending, the 5 by 5 columns around the world's spawn are kept as well,
        // whether or not a player stands there.
        if (logins) {
            const auto spawn = world->spawn_location();
            add_area(areas, chunk_of_position(spawn.x, spawn.z), 2);
        }
        std::erase_if(candidates, [&](const types::ChunkPos& c) {
            return std::any_of(areas.begin(), areas.end(),
                               [&](const KeepArea& a) { return a.contains(c); });
        });
        for (const auto& p : players) {
            if (candidates.empty()) break;
            {
                // The inner block ends this read lock before the stream's locks are taken, so the
                // player's state is not held while waiting for them.
                auto g = p->state.read();
                std::erase_if(candidates, [&](const types::ChunkPos& c) {
                    return g->loaded_chunks.contains(c);
                });
            }
            std::shared_ptr<ChunkStreamQueue> stream;
            {
                // The pointer is copied out under its lock, and the copy keeps the queue alive
                // while its own mutex is held below.
                auto g = p->chunk_stream.lock();
                stream = *g;
            }
            if (!stream) continue;
            common::MutexLock g(stream->mutex);
            // Stream positions are bare x and z, so a queue for another world says nothing about
            // this world's columns.
            if (stream->world_name != name) continue;
            std::erase_if(candidates, [&](const types::ChunkPos& c) {
                return stream->queued.contains(c) || stream->in_flight.contains(c) ||
                       stream->ready.contains(c);
            });
        }
        if (candidates.empty()) continue;
        // The cap comes after the filtering, so columns in use don't take up places. A list of
        // exactly kIdleChunksPerWorld is not cut and leaves `more` as it was.
        if (candidates.size() > kIdleChunksPerWorld) {
            candidates.resize(kIdleChunksPerWorld);
            if (more != nullptr) *more = true;
        }
        plan.push_back({name, std::move(candidates), std::move(world), cutoff});
    }
    return plan;
}

// Unloads the planned columns one by one and returns how many went. The cached frames of a world's
// unloaded columns are removed together, after its last position.
std::size_t execute_idle_chunk_unload_plan(const std::vector<IdleChunkPlanEntry>& plan,
                                           ChunkWireCache& cache) {
    std::size_t total = 0;
    for (const auto& entry : plan) {
        if (!entry.world) continue;
        std::unordered_set<types::ChunkPos> unloaded;
        for (const auto& p : entry.positions) {
            // The plan may be out of date by now, so the world is given the cutoff again. A result
            // of false means the column was not unloaded, and it is neither counted nor taken out
            // of the cache.
            auto r = entry.world->unload_chunk_if_idle(p.x, p.z, entry.cutoff, false);
            if (!r) {
                // A failed column is logged and skipped, and the rest of the plan goes on. It
                // stays out of `unloaded`, so its cached frames are kept.
                const std::string text = r.error().message();
                logger.warn("failed to save and unload idle chunk", {{"world", entry.world_name},
                                                                     {"chunk_x", p.x},
                                                                     {"chunk_z", p.z},
                                                                     {"error", text}});
                continue;
            }
            if (*r) unloaded.insert(p);
        }
        total += unloaded.size();
        cache.remove_chunks(entry.world_name, unloaded);
    }
    return total;
}

void schedule_idle_chunk_sweep(ChunkServices& services) {
    if (services.pool.closed() || !services.cache) return;
    auto flag = services.idle_sweep_running;
    bool expected = false;
    // Of several callers at once, one turns the flag from false to true; the others leave without
    // planning.
    if (!flag->compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
    // Made after the flag is won, so a caller that lost the race cannot clear the winner's flag.
    SweepFlagGuard guard(flag);
    bool more = false;
    auto plan = collect_idle_chunk_unload_plan(services,
                                               idle_chunk_cutoff(world::monotonic_now_ms()), &more);
    // Stored before the empty-plan return, so a sweep that finds nothing also resets an earlier
    // backlog mark.
    services.idle_sweep_backlog->store(more, std::memory_order_release);
    if (plan.empty()) return;  // the guard clears the flag
    // The job owns the plan, the guard and a share of the cache, and uses nothing from `services`.
    // If the pool refuses or drops it, destroying the job destroys the guard, which lets the next
    // sweep start; the result of spawn can therefore be ignored.
    auto job = [plan = std::move(plan), guard = std::move(guard),
                cache = services.cache]() mutable {
        const std::size_t count = execute_idle_chunk_unload_plan(plan, *cache);
        if (count > 0) logger.debug("swept idle world chunks", {{"unloaded_chunks", count}});
        // Drops the plan's hold on the worlds and position lists before free memory is handed
        // back.
        plan.clear();
        // The chunks' memory is free now but still the process's until handed back.
        if (count >= kReleaseMemoryAfterChunks) common::platform::release_free_memory();
        // Comes last, so another sweep cannot begin while this one is still unloading or releasing
        // memory.
        guard.clear();
    };
    (void)services.pool.spawn(ChunkJobPool::Job(std::move(job)));
}

}  // namespace orvane::server
