// The fetch workers: four threads that do every lookup that may touch the
// network, with requests for one skin name merged into one fetch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/skins/config.hpp"
#include "orvane/skins/lock_ranks.hpp"
#include "orvane/skins/provider.hpp"
#include "orvane/skins/storage.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::skins {

using SeqMap = common::ShardedMap<Uuid, std::uint64_t>;

inline constexpr std::size_t fetch_thread_count = 4;
inline constexpr std::size_t max_in_flight_groups = 256;
inline constexpr std::size_t max_group_waiters = 256;

struct ReplyToNobody {};
struct ReplyToConsole {};
struct ReplyToPlayer {
    std::string name;
    Uuid uuid;
};
using ReplyTo = std::variant<ReplyToNobody, ReplyToConsole, ReplyToPlayer>;

struct FetchWaiter {
    std::string player_name;
    std::string skin_name;
    ReplyTo reply_to;
    Uuid player_uuid;
    std::uint64_t seq = 0;
    bool save_override = false;
    bool fallback_to_default = false;
    bool default_applied = false;
    bool clear_mode = false;
    bool admin_set = false;
};

enum class SubmitOutcome : std::uint8_t { Queued, Joined, Busy, Closed };

struct InFlightGroup {
    std::string skin_name;
    std::vector<FetchWaiter> waiters;
    bool force_refresh = false;
};

struct QueueState {
    std::deque<std::string> queue;
    std::unordered_map<std::string, InFlightGroup> in_flight;
    bool shutdown = false;
};

// How a run of failed fetches is logged while the services cannot be reached:
// its first failure at once, then at most one line a minute until a fetch
// gets an answer again.
class FetchFailureLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration interval = std::chrono::minutes(1);

    // Whether the failure at `now` gets a line; `unlogged` is then how many
    // failures since the last line went without one.
    bool failed(Clock::time_point now, std::uint64_t& unlogged);
    // A fetch was answered: the next failure is logged at once.
    void answered();

private:
    common::RankedMutex mutex_{ranks::failure_log};
    bool failing_ ORVANE_GUARDED_BY(mutex_) = false;
    Clock::time_point last_line_ ORVANE_GUARDED_BY(mutex_){};
    std::uint64_t unlogged_ ORVANE_GUARDED_BY(mutex_) = 0;
};

struct WorkerRuntime {
    std::shared_ptr<SharedConfig> config;
    std::shared_ptr<SkinStorage> storage;
    std::shared_ptr<SkinProvider> provider;
    std::shared_ptr<plugin::ServerHandle> server;
    std::shared_ptr<SeqMap> fetch_seq;
    std::atomic<std::size_t> threads_started{0};
    common::RankedMutex mutex{ranks::fetch_queue};
    QueueState state ORVANE_GUARDED_BY(mutex);
    std::condition_variable_any wakeup;
    FetchFailureLog failure_log;
};

SubmitOutcome submit_inner(WorkerRuntime& runtime, std::string_view skin_name, bool force_refresh,
                           FetchWaiter waiter);
void worker_loop(const std::shared_ptr<WorkerRuntime>& runtime);

class SkinFetchWorker {
public:
    // `threads` is the number of fetch threads; 4 in the plug-in.
    static std::shared_ptr<SkinFetchWorker> start(std::shared_ptr<SharedConfig> config,
                                                  std::shared_ptr<SkinStorage> storage,
                                                  std::shared_ptr<SkinProvider> provider,
                                                  std::shared_ptr<plugin::ServerHandle> server,
                                                  std::shared_ptr<SeqMap> fetch_seq,
                                                  std::size_t threads = fetch_thread_count);
    ~SkinFetchWorker();
    SubmitOutcome submit(std::string_view skin_name, bool force_refresh, FetchWaiter waiter);
    void shutdown();
    std::size_t thread_count() const;
    const std::shared_ptr<WorkerRuntime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<WorkerRuntime> runtime_;
    mutable common::RankedMutex threads_mutex_{ranks::fetch_threads};
    std::vector<std::thread> threads_ ORVANE_GUARDED_BY(threads_mutex_);
};

}  // namespace orvane::skins
