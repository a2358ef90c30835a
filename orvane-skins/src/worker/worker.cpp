// The fetch threads: merged requests, cache or provider, then delivery to
// every waiter whose request is still the player's newest.
#include "orvane/skins/worker.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat/component.hpp"
#include "texts.hpp"

namespace orvane::skins {

namespace {

constexpr common::log::Logger logger{"orvane_skins::worker"};

// Bundles what one deliver call needs to word and send its messages. It borrows the server and the
// waiter by reference, so it must not outlive that call.
struct Delivery {
    plugin::ServerHandle& server;
    const FetchWaiter& w;
    types::ServerLanguage language;

    types::ChatComponent text(types::LocalText t, std::string_view a = {},
                              std::string_view b = {}) const {
        return types::ChatComponent::from_legacy_str(t.format(language, a, b));
    }
    // A ReplyToNobody waiter matches neither branch, so callers may reply without checking for it
    // first.
    void reply(const types::ChatComponent& c) const {
        if (const auto* p = std::get_if<ReplyToPlayer>(&w.reply_to)) {
            (void)server.send_message(p->uuid, c);
        } else if (std::holds_alternative<ReplyToConsole>(w.reply_to)) {
            server.send_console_message(c);
        }
    }
    void tell_target(const types::ChatComponent& c) const {
        (void)server.send_message(w.player_uuid, c);
    }
    // A console requester or ReplyToNobody has no player UUID to compare and so never counts as
    // the target. Callers use this to avoid telling one player the same thing twice.
    bool requester_is_target() const {
        const auto* p = std::get_if<ReplyToPlayer>(&w.reply_to);
        return p != nullptr && p->uuid == w.player_uuid;
    }
    bool nobody() const { return std::holds_alternative<ReplyToNobody>(w.reply_to); }
};

// Turns one fetch result into its effect on one waiter. There are three outcomes: the fetch
// failed, the provider answered that there is no such skin, or a texture came back. Runs on a
// fetch thread with rt.mutex released, because the default-skin branch calls submit_inner, which
// takes that mutex.
void deliver(WorkerRuntime& rt, const std::string& fetched_name, const FetchWaiter& w,
             const FetchResult& result, std::uint64_t ttl) {
    const std::uint64_t newest = rt.fetch_seq->get(w.player_uuid).value_or(0);
    // A newer request for the same player makes this one stale, and it is dropped without a reply.
    // If a player ran two commands and the second raised the number from 4 to 5, the result for 4
    // must not overwrite the skin chosen by 5.
    if (newest != w.seq) return;
    plugin::ServerHandle& server = *rt.server;
    const Delivery d{server, w, server.language()};
    if (!result) {
        // One line per join while the services are down would flood the log.
        std::uint64_t unlogged = 0;
        if (rt.failure_log.failed(FetchFailureLog::Clock::now(), unlogged)) {
            const std::string_view line = texts::text("log.fetch_failed").in(d.language);
            const std::string error = result.error().full();
            if (unlogged == 0)
                logger.warn(line,
                            {{"skin", w.skin_name}, {"target", w.player_name}, {"error", error}});
            else
                logger.warn(line, {{"skin", w.skin_name},
                                   {"target", w.player_name},
                                   {"error", error},
                                   {"unlogged_failures", unlogged}});
        }
        // The requester is told of each failure, even when the log line was held back.
        d.reply(d.text(texts::text("fetch.failed"), w.skin_name));
        return;
    }
    if (!result->has_value()) {
        // In clear mode, finding no skin is a normal outcome: the player's applied skin is taken
        // off instead.
        if (w.clear_mode) {
            if (!server.get_player(w.player_uuid)) {
                d.reply(d.text(texts::text("fetch.offline_cleared"), w.player_name));
                return;
            }
            const bool cleared = server.clear_player_skin(w.player_uuid);
            // Leaves before the messages below, so a clear that nobody asked for also sends no
            // notice to the target.
            if (d.nobody()) return;
            if (!cleared) {
                d.reply(d.text(texts::text("fetch.offline_cleared"), w.player_name));
                return;
            }
            if (d.requester_is_target()) {
                d.reply(d.text(texts::text("fetch.reset_none_found")));
            } else {
                d.reply(d.text(texts::text("clear.other_reset"), w.player_name));
                d.tell_target(d.text(texts::text("clear.target_reset_notice")));
            }
        } else if (w.fallback_to_default) {
            const std::string def(common::trim_white_space(rt.config->get().default_skin));
            // A default that is blank or not a valid player name means there is nothing to fall
            // back to, and the player's skin stays as it is.
            if (!types::is_valid_player_name(def)) return;
            // Stops a default that itself has no skin from being requested again and again. With
            // the default "DizEraz" and a fetched name of "dizeraz", both fold to the same key and
            // the fallback ends here.
            if (skin_key(def) == skin_key(fetched_name) || w.default_applied) return;
            // A cached default is applied directly, without another trip through the queue.
            if (auto cached = rt.storage->get_valid_cached(def, ttl)) {
                if (server.get_player(w.player_uuid))
                    (void)server.set_player_skin(w.player_uuid, cached->value, cached->signature);
                return;
            }
            FetchWaiter next;
            next.player_name = w.player_name;
            next.skin_name = def;
            next.reply_to = ReplyToNobody{};
            next.player_uuid = w.player_uuid;
            // Keeps the original number, so the fallback is dropped too if the player makes a
            // newer request while it is being fetched.
            next.seq = w.seq;
            (void)submit_inner(rt, def, false, std::move(next));
        } else {
            d.reply(d.text(texts::text("fetch.not_found"), w.skin_name));
        }
        return;
    }
    const SkinTexture& t = **result;
    // Saved before the online check, so the choice is kept for a player who has left. The failed
    // and not-found branches have returned by now, so only a name that has a skin is stored here.
    if (w.save_override) rt.storage->set_override(w.player_uuid, w.skin_name);
    if (!server.get_player(w.player_uuid)) {
        d.reply(d.text(texts::text("fetch.offline_saved"), w.player_name));
        return;
    }
    const bool applied = server.set_player_skin(w.player_uuid, t.value, t.signature);
    if (d.nobody()) return;
    // The player can leave between the lookup above and this call, so a refusal gets the same
    // answer as being offline.
    if (!applied) {
        d.reply(d.text(texts::text("fetch.offline_saved"), w.player_name));
        return;
    }
    // Tested before clear_mode, so a waiter with both flags gets the wording for a set.
    if (w.admin_set) {
        d.reply(d.text(texts::text("set.done"), w.player_name, w.skin_name));
        if (!d.requester_is_target())
            d.tell_target(d.text(texts::text("set.target_notice"), w.skin_name));
    } else if (w.clear_mode) {
        if (d.requester_is_target()) {
            d.reply(d.text(texts::text("clear.restored_own"), w.skin_name));
        } else {
            d.reply(d.text(texts::text("clear.other_restored"), w.player_name));
            d.tell_target(d.text(texts::text("clear.target_custom_notice")));
        }
    } else {
        d.reply(d.text(texts::text("fetch.updated"), w.skin_name));
    }
}

}  // namespace

// Puts a request in the queue or joins it to a group already waiting for the same key. Called by
// SkinFetchWorker::submit and, for the default skin, by deliver on a fetch thread. Closed, Busy
// and a refusal for lack of threads all mean that the waiter was not kept and will get no
// delivery.
SubmitOutcome submit_inner(WorkerRuntime& rt, std::string_view skin_name, bool force_refresh,
                           FetchWaiter waiter) {
    const std::string name(common::trim_white_space(skin_name));
    if (name.empty()) return SubmitOutcome::Closed;
    const std::string key = skin_key(name);
    common::MutexLock lock(rt.mutex);
    QueueState& s = rt.state;
    if (s.shutdown) return SubmitOutcome::Closed;
    if (rt.threads_started.load() == 0) {
        // Nothing would ever take the request: refuse it rather than queue it for good.
        lock.unlock();
        logger.error("no skin fetch thread is running; the request is refused",
                     {{"skin", name}, {"target", waiter.player_name}});
        return SubmitOutcome::Closed;
    }
    if (auto it = s.in_flight.find(key); it != s.in_flight.end()) {
        InFlightGroup& g = it->second;
        // One forced request makes the whole group forced, and a later unforced one does not undo
        // that.
        if (force_refresh) g.force_refresh = true;
        // A player holds at most one place in a group, the latest. Removing the old entry before
        // the size check also means that a player already in a full group can still replace their
        // own request.
        std::erase_if(g.waiters,
                      [&](const FetchWaiter& o) { return o.player_uuid == waiter.player_uuid; });
        if (g.waiters.size() >= max_group_waiters) return SubmitOutcome::Busy;
        g.waiters.push_back(std::move(waiter));
        return SubmitOutcome::Joined;
    }
    // Counts groups being fetched as well as those still queued, since a group stays in the map
    // until its result is in.
    if (s.in_flight.size() >= max_in_flight_groups) return SubmitOutcome::Busy;
    InFlightGroup g{name, {}, force_refresh};
    g.waiters.push_back(std::move(waiter));
    // The group goes in before its key is queued, both under one lock, so a thread that takes a
    // key can find its group.
    s.in_flight.emplace(key, std::move(g));
    s.queue.push_back(key);
    // Unlocked before the wakeup so that the woken thread does not run straight into a held mutex.
    lock.unlock();
    rt.wakeup.notify_one();
    return SubmitOutcome::Queued;
}

// Body of each fetch thread: take a key, look in the cache or ask the provider, then hand the
// result to the group's waiters. The mutex is held only to touch the queue and the map, never
// during the fetch or the delivery, so submitters are not held up by a slow service.
void worker_loop(const std::shared_ptr<WorkerRuntime>& runtime) {
    WorkerRuntime& rt = *runtime;
    for (;;) {
        std::string key;
        std::string name;
        bool force = false;
        {
            common::MutexLock lock(rt.mutex);
            rt.wakeup.wait(lock, [&]() ORVANE_REQUIRES(rt.mutex) {
                return rt.state.shutdown || !rt.state.queue.empty();
            });
            // Shutdown is tested before the queue is touched, because shutdown() empties it and
            // front() would then have no element.
            if (rt.state.shutdown) return;
            key = std::move(rt.state.queue.front());
            rt.state.queue.pop_front();
            auto it = rt.state.in_flight.find(key);
            if (it == rt.state.in_flight.end()) continue;
            // The spelling of whoever opened the group is used for the fetch; those who joined may
            // have typed other capitals.
            name = it->second.skin_name;
            force = it->second.force_refresh;
        }
        const std::uint64_t ttl = rt.config->get().cache_ttl_secs;
        FetchResult result = std::optional<SkinTexture>{};
        std::optional<SkinTexture> cached;
        if (!force) cached = rt.storage->get_valid_cached(name, ttl);
        // Noted before cached is moved from below.
        const bool from_cache = cached.has_value();
        if (from_cache) {
            result = std::move(cached);
        } else {
            try {
                result = rt.provider->fetch_skin(name);
            } catch (const std::exception& e) {
                // An exception becomes an ordinary failed result, so the waiters are still
                // answered and the thread lives on.
                result = common::fail(std::string("skin provider failed: ") + e.what());
            }
        }
        if (result && result->has_value())
            rt.storage->put_cached_with_timestamp(name, **result, unix_now_secs());
        // "No such skin" is also an answer and ends the run of failures. A cache hit says nothing
        // about the services, so it does not count.
        if (result && !from_cache) rt.failure_log.answered();
        std::vector<FetchWaiter> waiters;
        {
            // Taking the waiters and erasing the group is one step under the lock. Anyone who
            // joined during the fetch is included, and a submit that comes later finds no group
            // and opens a new one.
            common::MutexLock lock(rt.mutex);
            if (rt.state.shutdown) return;
            auto it = rt.state.in_flight.find(key);
            if (it != rt.state.in_flight.end()) {
                waiters = std::move(it->second.waiters);
                rt.state.in_flight.erase(it);
            }
        }
        for (const FetchWaiter& w : waiters) {
            // Caught per waiter, so one failed delivery does not cost the others theirs.
            try {
                deliver(rt, name, w, result, ttl);
            } catch (const std::exception& e) {
                logger.warn("skin delivery failed", {{"error", std::string(e.what())}});
            }
        }
    }
}

// Builds the runtime in full before the first thread starts, since the threads read it without
// further setup.
std::shared_ptr<SkinFetchWorker> SkinFetchWorker::start(
    std::shared_ptr<SharedConfig> config, std::shared_ptr<SkinStorage> storage,
    std::shared_ptr<SkinProvider> provider, std::shared_ptr<plugin::ServerHandle> server,
    std::shared_ptr<SeqMap> fetch_seq, std::size_t threads) {
    auto w = std::shared_ptr<SkinFetchWorker>(new SkinFetchWorker());
    w->runtime_ = std::make_shared<WorkerRuntime>();
    w->runtime_->config = std::move(config);
    w->runtime_->storage = std::move(storage);
    w->runtime_->provider = std::move(provider);
    w->runtime_->server = std::move(server);
    w->runtime_->fetch_seq = std::move(fetch_seq);
    common::MutexLock lock(w->threads_mutex_);
    for (std::size_t n = 0; n < threads; ++n) {
        try {
            // Each thread owns a share of the runtime and not of the worker, so the threads do not
            // keep the SkinFetchWorker alive.
            w->threads_.emplace_back([rt = w->runtime_] { worker_loop(rt); });
            ++w->runtime_->threads_started;
            // Linux keeps 15 bytes of a thread name; the logs say "orvane-skins-fetch-<n>".
            const std::string os_name = fmt::format("orvane-skins-f{}", n);
            // The prefix is 14 bytes, so a single digit fills the limit exactly, as in
            // "orvane-skins-f3".
            pthread_setname_np(w->threads_.back().native_handle(), os_name.c_str());
        } catch (const std::exception& e) {
            // The loop goes on with fewer threads. If none starts, threads_started stays 0 and
            // submit_inner refuses requests.
            logger.warn("启动皮肤拉取后台工作线程失败", {{"worker", static_cast<std::uint64_t>(n)},
                                                         {"error", std::string(e.what())}});
        }
    }
    return w;
}

SkinFetchWorker::~SkinFetchWorker() {
    shutdown();
}

SubmitOutcome SkinFetchWorker::submit(std::string_view skin_name, bool force_refresh,
                                      FetchWaiter waiter) {
    return submit_inner(*runtime_, skin_name, force_refresh, std::move(waiter));
}

// Drops queued requests without a reply and waits for the threads to end. A thread inside
// fetch_skin is joined only once that call returns, and its result is then discarded. A second
// call finds no threads left, so the destructor may follow an explicit shutdown.
void SkinFetchWorker::shutdown() {
    if (!runtime_) return;
    {
        common::MutexLock lock(runtime_->mutex);
        runtime_->state.shutdown = true;
        runtime_->state.queue.clear();
        runtime_->state.in_flight.clear();
    }
    runtime_->wakeup.notify_all();
    std::vector<std::thread> threads;
    {
        common::MutexLock lock(threads_mutex_);
        // Swapped out so that the joins run without threads_mutex_ held.
        threads.swap(threads_);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

std::size_t SkinFetchWorker::thread_count() const {
    common::MutexLock lock(threads_mutex_);
    return threads_.size();
}

// Decides whether a failure gets its own log line. The first of a run does; later ones within the
// interval are only counted. If three are held back, the next one after the interval returns true
// with unlogged set to 3. When false is returned, unlogged is left untouched.
bool FetchFailureLog::failed(Clock::time_point now, std::uint64_t& unlogged) {
    common::MutexLock lock(mutex_);
    if (failing_ && now - last_line_ < interval) {
        ++unlogged_;
        return false;
    }
    failing_ = true;
    last_line_ = now;
    unlogged = std::exchange(unlogged_, 0);
    return true;
}

// Ends the run, so the next failure is logged at once however recent the last line was. The
// held-back count is dropped without being logged.
void FetchFailureLog::answered() {
    common::MutexLock lock(mutex_);
    failing_ = false;
    unlogged_ = 0;
}

}  // namespace orvane::skins
