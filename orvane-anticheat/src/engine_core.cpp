// The engine's construction, clock, player registry, settings, alert
// subscriptions and exemptions.
#include <chrono>

#include "orvane/anticheat/check_engine.hpp"

namespace orvane::anticheat {

namespace {

// Milliseconds since this call, from a monotonic clock, so a change of the system time cannot move
// it backwards. Each engine built with it counts from its own zero.
CheckEngine::Clock steady_clock_from_now() {
    const auto started = std::chrono::steady_clock::now();
    return [started] {
        const auto d = std::chrono::steady_clock::now() - started;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
}

// One counter serves all engines in the process, so no two settings ever share a version. The
// first one given out is 1.
std::uint64_t next_settings_version() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// The smoothed transaction round trip wins over the ping, and either is capped: 900 ms counts as
// 600. Neither known gives nullopt, which callers can tell from a latency of zero.
std::optional<std::uint32_t> grace_latency(const PlayerCheckData& p) {
    if (p.transactions.rtt_known)
        return std::min<std::uint32_t>(p.transactions.smoothed_rtt_ms, 600);
    if (p.ping_known) return std::min<std::uint32_t>(p.ping_ms, 600);
    return std::nullopt;
}

// The settings are compiled from raw_config_, since config has been moved from by then. Members
// initialise in the order the class declares them, so raw_config_ must stay declared ahead of
// compiled_. An empty clock is replaced by the steady one.
CheckEngine::CheckEngine(types::config::AnticheatConfig config, std::uint8_t language, Clock clock)
    : raw_config_(std::move(config)),
      compiled_(std::make_shared<const CompiledAnticheatConfig>(
          CompiledAnticheatConfig::compile(raw_config_))),
      clock_(clock ? std::move(clock) : steady_clock_from_now()),
      language_(language) {
    settings_version_.store(next_settings_version(), std::memory_order_relaxed);
    enabled_.store(raw_config_.enabled);
}

std::shared_ptr<CheckEngine> CheckEngine::with_language(types::config::AnticheatConfig config,
                                                        std::uint8_t language) {
    return std::make_shared<CheckEngine>(std::move(config), language);
}

std::uint64_t CheckEngine::elapsed_ms() const {
    return clock_();
}

// The caller gets shared ownership, so the settings it holds stay alive and unchanged while
// update_config swaps in new ones.
std::shared_ptr<const CompiledAnticheatConfig> CheckEngine::compiled() const {
    std::shared_lock lock(compiled_mutex_);
    return compiled_;
}

// A slot already at the current version gets an empty result without touching compiled_mutex_,
// which is the usual case for a move. check_movement_in calls this before it takes the player's
// lock.
CheckEngine::FreshSettings CheckEngine::fresh_settings_for(const Slot& slot) const {
    if (slot.settings_version.load(std::memory_order_acquire) ==
        settings_version_.load(std::memory_order_acquire))
        return {};
    // Writers change the pointer and the version under this same mutex, so the two read here
    // belong together.
    std::shared_lock lock(compiled_mutex_);
    return {compiled_, settings_version_.load(std::memory_order_relaxed)};
}

// An empty fresh leaves the slot as it is, so slot.settings must already be set. The reference
// holds only until the slot's settings are next replaced, so use it under the player's lock.
const CompiledAnticheatConfig& CheckEngine::slot_settings(Slot& slot, FreshSettings& fresh) {
    // Versions only grow: of two racing refreshes the newer one stays.
    if (fresh.settings && fresh.version > slot.settings_version.load(std::memory_order_relaxed)) {
        slot.settings = std::move(fresh.settings);
        // Stored after the pointer, with release, to pair with the acquire load in
        // fresh_settings_for.
        slot.settings_version.store(fresh.version, std::memory_order_release);
    }
    return *slot.settings;
}

// Each thread takes a number at its first call and keeps that block, which spreads the writes of
// busy threads. With more threads than blocks some share one, so the counters must stay atomic.
CheckEngine::MoveCounters& CheckEngine::move_counters_here() const {
    static std::atomic<std::size_t> next_thread{0};
    thread_local const std::size_t block =
        next_thread.fetch_add(1, std::memory_order_relaxed) % move_counter_blocks;
    return move_counters_[block];
}

std::shared_ptr<CheckEngine::Slot> CheckEngine::find(const Uuid& player) const {
    auto slot = players_.get(player);
    return slot ? std::move(*slot) : nullptr;
}

// The flag is tested first to spare the lock. The second test covers the moment in update_config
// when the compiled settings are already off but enabled_ is not yet.
std::shared_ptr<const CompiledAnticheatConfig> CheckEngine::active_settings() const {
    if (!enabled_.load(std::memory_order_relaxed)) return nullptr;
    auto c = compiled();
    return c->enabled ? c : nullptr;
}

// Callers supply event times, which can run ahead of this clock. With the clock at 4000 and the
// last event at 4050 this gives 4050, so an untimed place or break is not dated before that event.
std::uint64_t CheckEngine::now_or_last_event() const {
    return std::max(elapsed_ms(), last_event_ms_.load(std::memory_order_relaxed));
}

void CheckEngine::on_player_join(const Uuid& player, std::string_view name, std::string_view world,
                                 const types::Location& location, std::uint8_t game_mode) {
    const std::uint64_t now = elapsed_ms();
    auto slot = std::make_shared<Slot>(player, name, world, location, game_mode, now);
    slot->data.joined_ms = now;
    slot->data.position_writes = position_writes_;
    alert_set_.erase(player);
    // The map and the slot share one cell: moves write through the slot, and seen_location reads
    // the same value through the map.
    last_locations_.insert_or_assign(player, slot->seen);
    // A PlayerRef can keep the old slot alive after it leaves the map, so the slot itself is
    // marked retired.
    if (auto old = players_.remove(player)) (*old)->retired.store(true, std::memory_order_relaxed);
    players_.insert_or_assign(player, slot);
    std::lock_guard lock(roster_mutex_);
    roster_.push_back(std::move(slot));
}

// The slot is not taken out of roster_ here; its retired flag is what marks it.
void CheckEngine::on_player_quit(const Uuid& player) {
    if (auto old = players_.remove(player)) (*old)->retired.store(true, std::memory_order_relaxed);
    alert_set_.erase(player);
    last_locations_.erase(player);
}

PlayerRef CheckEngine::player_ref(const Uuid& player) const {
    auto slot = find(player);
    return slot ? make_player_ref(std::move(slot)) : PlayerRef{};
}

std::optional<CheckEngine::LastLocation> CheckEngine::seen_location(const Uuid& player) const {
    const auto cell = last_locations_.get(player);
    if (!cell) return std::nullopt;
    // Moves write the cell under this mutex, so the world and the position copied out come from
    // the same write.
    std::lock_guard lock((*cell)->mutex);
    return (*cell)->value;
}

// An existing cell is filled, not replaced: the player's slot writes through that same cell, and a
// new one in the map would no longer see his moves.
void CheckEngine::note_seen(const Uuid& player, LastLocation at) {
    const auto cell = last_locations_.with_value_or_insert(
        player, [&] { return std::make_shared<SeenCell>(at); },
        [](const std::shared_ptr<SeenCell>& c) { return c; });
    std::lock_guard lock(cell->mutex);
    cell->value = std::move(at);
}

// Blocks are read one by one while moves go on, so the sums are not a snapshot of a single
// instant. Packets are counted before a move's path is known and can exceed the three paths
// together.
CheckEngine::MovementCounts CheckEngine::movement_counts() const {
    const auto get = [](const std::atomic<std::uint64_t>& a) {
        return a.load(std::memory_order_relaxed);
    };
    MovementCounts sum;
    for (const MoveCounters& c : move_counters_) {
        sum.packets += get(c.packets);
        sum.tracking_only += get(c.tracking_only);
        sum.unloaded += get(c.unloaded);
        sum.full_check += get(c.full_check);
        sum.unexplained += get(c.unexplained);
        sum.budget_spent += get(c.budget_spent);
        // A peak, not a sum: blocks holding 12 and 30 give 30.
        sum.most_simulations = std::max(sum.most_simulations, get(c.most_simulations));
    }
    return sum;
}

void CheckEngine::count_move(MovePath path, double res, std::uint32_t simulations,
                             bool budget_spent) const {
    MoveCounters& c = move_counters_here();
    switch (path) {
        case MovePath::TrackingOnly:
            c.tracking_only.fetch_add(1, std::memory_order_relaxed);
            return;
        case MovePath::Unloaded:
            c.unloaded.fetch_add(1, std::memory_order_relaxed);
            return;
        case MovePath::FullCheck:
            break;
    }
    c.full_check.fetch_add(1, std::memory_order_relaxed);
    // Only a fully checked move gets here, and a res of exactly 0.015 is not counted.
    if (res > 0.015) c.unexplained.fetch_add(1, std::memory_order_relaxed);
    if (budget_spent) c.budget_spent.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t most = c.most_simulations.load(std::memory_order_relaxed);
    // Raises the peak without a lock. A failed exchange reloads most: with 12 stored and 20 to
    // write, another thread's 25 makes the exchange fail, and the loop ends because 20 is not
    // above 25.
    while (simulations > most && !c.most_simulations.compare_exchange_weak(
                                     most, simulations, std::memory_order_relaxed)) {
    }
}

std::optional<std::pair<std::string, types::Location>> CheckEngine::last_location(
    const Uuid& player) const {
    auto found = seen_location(player);
    if (!found) return std::nullopt;
    return std::pair{*found->world, found->location};
}

void CheckEngine::set_player_protocol(const Uuid& player, std::uint32_t protocol) {
    with_player(player, [&](PlayerCheckData& p) { p.protocol_version = protocol; });
}

void CheckEngine::set_player_exempt(const Uuid& player, bool exempt) {
    with_player(player, [&](PlayerCheckData& p) { p.exempt = exempt; });
}

// A player who is not registered counts as not exempt.
bool CheckEngine::is_player_exempt(const Uuid& player) const {
    return with_player(player, [](PlayerCheckData& p) { return p.exempt; }).value_or(false);
}

// A shorter grant never cuts a longer one: with 40 ticks left, asking for 20 leaves 40.
void CheckEngine::exempt_player_ticks(const Uuid& player, std::uint32_t ticks) {
    with_player(player,
                [&](PlayerCheckData& p) { p.exempt_ticks = std::max(p.exempt_ticks, ticks); });
}

// Raises a counter of its own; exempt_ticks, which quiets findings in MoveEntry::judge, stays as
// it was.
void CheckEngine::grant_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) {
    with_player(player, [&](PlayerCheckData& p) {
        p.movement_exempt_ticks = std::max(p.movement_exempt_ticks, ticks);
    });
}

void CheckEngine::set_alerts(const Uuid& player, bool on) {
    with_player(player, [&](PlayerCheckData& p) {
        p.alerts_enabled = on;
        // The slot may belong to a player who has already left; the contains test keeps his id
        // from going back into the set.
        if (on && players_.contains(player))
            alert_set_.insert(player);
        else
            alert_set_.erase(player);
    });
}

// Reads and flips under one hold of the player's lock, so two toggles at once cancel out. Returns
// the new state, or false for an unknown player.
bool CheckEngine::toggle_alerts(const Uuid& player) {
    return with_player(player,
                       [&](PlayerCheckData& p) {
                           const bool was = p.alerts_enabled;
                           p.alerts_enabled = !was;
                           if (!was && players_.contains(player))
                               alert_set_.insert(player);
                           else
                               alert_set_.erase(player);
                           return !was;
                       })
        .value_or(false);
}

std::vector<Uuid> CheckEngine::alert_subscribers() const {
    return alert_set_.snapshot();
}

types::config::AnticheatConfig CheckEngine::config() const {
    std::shared_lock lock(raw_mutex_);
    return raw_config_;
}

// raw_mutex_ is held to the end, so two updates cannot interleave and leave raw and compiled
// settings from different calls. The lock order is raw_mutex_, then compiled_mutex_, as in
// set_check_enabled.
void CheckEngine::update_config(types::config::AnticheatConfig config) {
    std::unique_lock raw(raw_mutex_);
    // Compiled before config is moved from and before compiled_mutex_ is taken, so readers do not
    // wait for the compile.
    auto fresh =
        std::make_shared<const CompiledAnticheatConfig>(CompiledAnticheatConfig::compile(config));
    raw_config_ = std::move(config);
    {
        std::unique_lock lock(compiled_mutex_);
        compiled_ = std::move(fresh);
        settings_version_.store(next_settings_version(), std::memory_order_release);
    }
    enabled_.store(raw_config_.enabled);
}

// enabled_ is left alone, since one check's switch does not change the engine's own.
void CheckEngine::set_check_enabled(CheckType check, bool enabled) {
    std::unique_lock raw(raw_mutex_);
    const std::string key(check_key(check));
    if (auto it = raw_config_.checks.find(key); it != raw_config_.checks.end()) {
        it->second.enabled = enabled;
    } else {
        // A check with no row starts from the default configuration's row, so its other settings
        // keep their defaults.
        auto row = types::config::AnticheatConfig{}.check_config(key);
        row.enabled = enabled;
        raw_config_.checks.emplace(key, std::move(row));
    }
    auto fresh = std::make_shared<const CompiledAnticheatConfig>(
        CompiledAnticheatConfig::compile(raw_config_));
    std::unique_lock lock(compiled_mutex_);
    compiled_ = std::move(fresh);
    settings_version_.store(next_settings_version(), std::memory_order_release);
}

}  // namespace orvane::anticheat
