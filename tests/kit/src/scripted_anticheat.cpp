// The scripted engine: every call recorded, queued findings handed out in order.
#include "orvane/testkit/scripted_anticheat.hpp"

#include <algorithm>

namespace orvane::testkit {

using anticheat::Findings;
using common::Uuid;

ScriptedAnticheat::ScriptedAnticheat() = default;

void ScriptedAnticheat::queue_findings(std::string op, Findings findings) {
    std::lock_guard g(mutex_);
    queued_[std::move(op)].push_back(std::move(findings));
}

void ScriptedAnticheat::set_clock(std::optional<std::uint64_t> ms) {
    std::lock_guard g(mutex_);
    clock_ = ms;
}

std::vector<ScriptedAnticheat::Call> ScriptedAnticheat::calls() const {
    std::lock_guard g(mutex_);
    return calls_;
}

std::vector<ScriptedAnticheat::Call> ScriptedAnticheat::calls(std::string_view op) const {
    std::lock_guard g(mutex_);
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

std::size_t ScriptedAnticheat::count(std::string_view op) const {
    std::lock_guard g(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}

void ScriptedAnticheat::clear_calls() {
    std::lock_guard g(mutex_);
    calls_.clear();
}

bool ScriptedAnticheat::wait_for(std::string_view op, std::size_t n,
                                 std::chrono::milliseconds limit) const {
    std::unique_lock g(mutex_);
    return changed_.wait_for(g, limit, [&] {
        return static_cast<std::size_t>(std::count_if(
                   calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; })) >= n;
    });
}

void ScriptedAnticheat::record(Call call) const {
    if (observer_) observer_(call);
    {
        std::lock_guard g(mutex_);
        calls_.push_back(std::move(call));
    }
    changed_.notify_all();
}

Findings ScriptedAnticheat::take(std::string_view op) {
    std::lock_guard g(mutex_);
    auto it = queued_.find(op);
    if (it == queued_.end() || it->second.empty()) return {};
    Findings f = std::move(it->second.front());
    it->second.pop_front();
    return f;
}

std::vector<double> ScriptedAnticheat::location_values(const types::Location& l) {
    return {l.x, l.y, l.z, l.yaw, l.pitch, l.on_ground ? 1.0 : 0.0};
}

namespace {
double flag(bool b) {
    return b ? 1.0 : 0.0;
}
double num(std::uint64_t v) {
    return static_cast<double>(v);
}
}  // namespace

std::uint64_t ScriptedAnticheat::elapsed_ms() const {
    {
        std::lock_guard g(mutex_);
        if (clock_) return *clock_;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started_)
                                          .count());
}

std::vector<Uuid> ScriptedAnticheat::alert_subscribers() const {
    std::lock_guard g(mutex_);
    return alerts_;
}

void ScriptedAnticheat::set_alerts(const Uuid& player, bool on) {
    {
        std::lock_guard g(mutex_);
        std::erase(alerts_, player);
        if (on) alerts_.push_back(player);
    }
    record({"set_alerts", player, {}, {flag(on)}, {}});
}

void ScriptedAnticheat::set_player_exempt(const Uuid& player, bool exempt) {
    {
        std::lock_guard g(mutex_);
        exempt_[player] = exempt;
    }
    record({"set_player_exempt", player, {}, {flag(exempt)}, {}});
}

void ScriptedAnticheat::refund_violation_vl(const Uuid& player, anticheat::CheckType check,
                                            double amount) {
    record(
        {"refund_violation_vl", player, {}, {num(static_cast<std::uint8_t>(check)), amount}, {}});
}

void ScriptedAnticheat::exempt_player_ticks(const Uuid& player, std::uint32_t ticks) {
    record({"exempt_player_ticks", player, {}, {num(ticks)}, {}});
}

void ScriptedAnticheat::grant_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) {
    record({"grant_movement_exempt_ticks", player, {}, {num(ticks)}, {}});
}

void ScriptedAnticheat::on_player_setback(const Uuid& player, std::string_view world,
                                          const types::Location& location) {
    record({"on_player_setback", player, std::string(world), location_values(location), {}});
}

void ScriptedAnticheat::revert_cancelled_setback(const Uuid& player,
                                                 const types::Location& location) {
    record({"revert_cancelled_setback", player, {}, location_values(location), {}});
}

void ScriptedAnticheat::on_player_teleport(const Uuid& player, std::string_view world,
                                           const types::Location& target) {
    record({"on_player_teleport", player, std::string(world), location_values(target), {}});
}

bool ScriptedAnticheat::has_pending_teleport(const Uuid& player) const {
    record({"has_pending_teleport", player, {}, {}, {}});
    return pending_teleport_.load();
}

anticheat::MovementCheckResult ScriptedAnticheat::check_movement_detailed(
    const Uuid& player, std::string_view world, const types::Location& sample,
    const world::BlockLookup& /*lookup*/, std::uint64_t now_ms, std::uint64_t tick,
    bool has_position) {
    auto values = location_values(sample);
    values.insert(values.end(), {num(now_ms), num(tick), flag(has_position)});
    record({"check_movement_detailed", player, std::string(world), std::move(values), {}});
    return {take("check_movement_detailed"), pending_teleport_.load()};
}

void ScriptedAnticheat::update_player_look(const Uuid& player, float yaw, float pitch) {
    record({"update_player_look", player, {}, {yaw, pitch}, {}});
}

void ScriptedAnticheat::note_entity_push_nearby(const Uuid& player) {
    record({"note_entity_push_nearby", player, {}, {}, {}});
}

void ScriptedAnticheat::note_written_through(const Uuid& player, std::uint64_t at_ms) {
    record({"note_written_through", player, {}, {num(at_ms)}, {}});
}

void ScriptedAnticheat::note_write_wait(const Uuid& player, std::uint64_t from_ms,
                                        std::uint64_t to_ms) {
    record({"note_write_wait", player, {}, {num(from_ms), num(to_ms)}, {}});
}

Findings ScriptedAnticheat::check_dig_with_tool_ext(const Uuid& player, std::string_view world,
                                                    const types::BlockPos& pos,
                                                    const world::BlockLookup& /*lookup*/,
                                                    std::uint8_t status, std::uint8_t face,
                                                    std::optional<std::int16_t> tool_id,
                                                    std::uint8_t efficiency, bool aqua_affinity,
                                                    std::uint64_t now_ms, std::uint64_t tick) {
    record({"check_dig_with_tool_ext",
            player,
            std::string(world),
            {num(status), num(face), tool_id ? static_cast<double>(*tool_id) : -1.0,
             num(efficiency), flag(aqua_affinity), num(now_ms), num(tick)},
            {pos}});
    return take("check_dig_with_tool_ext");
}

void ScriptedAnticheat::on_ignored_dig_start(const Uuid& player, const types::BlockPos& pos,
                                             std::uint64_t now_ms) {
    record({"on_ignored_dig_start", player, {}, {num(now_ms)}, {pos}});
}

void ScriptedAnticheat::record_recent_block_breaks_by(std::string_view world,
                                                      std::span<const anticheat::BlockBreak> breaks,
                                                      const Uuid& player) {
    Call c{"record_recent_block_breaks_by", player, std::string(world), {}, {}};
    for (const auto& [pos, state] : breaks) {
        c.blocks.push_back(pos);
        c.values.push_back(state);
    }
    record(std::move(c));
}

void ScriptedAnticheat::record_recent_block_breaks(std::string_view world,
                                                   std::span<const anticheat::BlockBreak> breaks) {
    Call c{"record_recent_block_breaks", {}, std::string(world), {}, {}};
    for (const auto& [pos, state] : breaks) {
        c.blocks.push_back(pos);
        c.values.push_back(state);
    }
    record(std::move(c));
}

void ScriptedAnticheat::record_recent_block_places(std::string_view world,
                                                   std::span<const types::BlockPos> positions) {
    record({"record_recent_block_places",
            {},
            std::string(world),
            {},
            {positions.begin(), positions.end()}});
}

void ScriptedAnticheat::on_cancelled_block_place(const Uuid& player, const types::BlockPos& pos,
                                                 std::uint64_t now_ms) {
    record({"on_cancelled_block_place", player, {}, {num(now_ms)}, {pos}});
}

void ScriptedAnticheat::on_refused_unjudged_place(const Uuid& player, std::string_view world,
                                                  const types::BlockPos& pos, std::uint8_t face,
                                                  const world::BlockLookup& /*lookup*/,
                                                  std::uint64_t now_ms) {
    record(
        {"on_refused_unjudged_place", player, std::string(world), {num(face), num(now_ms)}, {pos}});
}

void ScriptedAnticheat::on_refused_block_break(const Uuid& player, const types::BlockPos& pos,
                                               std::uint64_t now_ms) {
    record({"on_refused_block_break", player, {}, {num(now_ms)}, {pos}});
}

Findings ScriptedAnticheat::check_block_place_with_cursor_no_record(
    const Uuid& player, std::string_view world, const types::BlockPos& pos, std::uint8_t face,
    bool replace, std::optional<anticheat::PlaceCursor> cursor,
    const world::BlockLookup& /*lookup*/, std::uint64_t now_ms) {
    std::vector<double> values{num(face), flag(replace)};
    if (cursor) values.insert(values.end(), cursor->begin(), cursor->end());
    values.push_back(num(now_ms));
    record({"check_block_place_with_cursor_no_record",
            player,
            std::string(world),
            std::move(values),
            {pos}});
    return take("check_block_place_with_cursor_no_record");
}

void ScriptedAnticheat::record_right_click(const Uuid& player) {
    record({"record_right_click", player, {}, {}, {}});
}

Findings ScriptedAnticheat::set_using_item_ext(const Uuid& player, bool using_item,
                                               std::uint8_t code, std::uint64_t now_ms) {
    record({"set_using_item_ext", player, {}, {flag(using_item), num(code), num(now_ms)}, {}});
    return take("set_using_item_ext");
}

void ScriptedAnticheat::on_player_ping(const Uuid& player, std::uint32_t smoothed_ms) {
    record({"on_player_ping", player, {}, {num(smoothed_ms)}, {}});
}

Findings ScriptedAnticheat::on_raw_keepalive_rtt(const Uuid& player, std::uint64_t rtt_ms,
                                                 std::uint64_t now_ms) {
    record({"on_raw_keepalive_rtt", player, {}, {num(rtt_ms), num(now_ms)}, {}});
    return take("on_raw_keepalive_rtt");
}

Findings ScriptedAnticheat::on_transaction_response(const Uuid& player, std::int16_t action,
                                                    std::uint64_t now_ms) {
    record({"on_transaction_response", player, {}, {static_cast<double>(action), num(now_ms)}, {}});
    return take("on_transaction_response");
}

Findings ScriptedAnticheat::check_held_slot(const Uuid& player, std::int16_t slot) {
    record({"check_held_slot", player, {}, {static_cast<double>(slot)}, {}});
    return take("check_held_slot");
}

Findings ScriptedAnticheat::on_arm_swing(const Uuid& player, std::uint64_t now_ms) {
    record({"on_arm_swing", player, {}, {num(now_ms)}, {}});
    return take("on_arm_swing");
}

void ScriptedAnticheat::on_arm_swing_digging(const Uuid& player, std::uint64_t now_ms) {
    record({"on_arm_swing_digging", player, {}, {num(now_ms)}, {}});
}

void ScriptedAnticheat::set_player_sneaking(const Uuid& player, bool sneaking) {
    record({"set_player_sneaking", player, {}, {flag(sneaking)}, {}});
}

void ScriptedAnticheat::set_player_sprinting(const Uuid& player, bool sprinting) {
    record({"set_player_sprinting", player, {}, {flag(sprinting)}, {}});
}

void ScriptedAnticheat::on_window_close(const Uuid& player) {
    record({"on_window_close", player, {}, {}, {}});
}

Findings ScriptedAnticheat::check_window_click(const Uuid& player, std::uint8_t window_id,
                                               std::int16_t slot, std::uint8_t button,
                                               std::uint8_t mode, std::uint64_t now_ms) {
    record({"check_window_click",
            player,
            {},
            {num(window_id), static_cast<double>(slot), num(button), num(mode), num(now_ms)},
            {}});
    return take("check_window_click");
}

void ScriptedAnticheat::set_player_flight(const Uuid& player, bool allowed, bool flying) {
    record({"set_player_flight", player, {}, {flag(allowed), flag(flying)}, {}});
}

Findings ScriptedAnticheat::check_flight_ability(const Uuid& player, bool claimed_flying) {
    record({"check_flight_ability", player, {}, {flag(claimed_flying)}, {}});
    return take("check_flight_ability");
}

void ScriptedAnticheat::on_player_gamemode_change(const Uuid& player, types::GameMode mode) {
    record({"on_player_gamemode_change", player, {}, {num(mode.to_u8())}, {}});
}

void ScriptedAnticheat::on_player_respawn(const Uuid& player) {
    record({"on_player_respawn", player, {}, {}, {}});
}

Findings ScriptedAnticheat::check_attack(const Uuid& attacker, const Uuid& target,
                                         std::int32_t target_entity_id,
                                         const world::BlockLookup& /*lookup*/,
                                         const types::Location& target_location,
                                         std::uint64_t now_ms, std::uint64_t tick) {
    auto values = location_values(target_location);
    values.insert(values.begin(), static_cast<double>(target_entity_id));
    values.insert(values.end(), {num(now_ms), num(tick)});
    Call c{"check_attack", attacker, target.to_string(), std::move(values), {}};
    record(std::move(c));
    return take("check_attack");
}

Findings ScriptedAnticheat::check_attack_with_aabb(const Uuid& attacker, const anticheat::Aabb& box,
                                                   std::int32_t target_entity_id,
                                                   const world::BlockLookup& /*lookup*/,
                                                   std::uint64_t now_ms, std::uint64_t tick) {
    record({"check_attack_with_aabb",
            attacker,
            {},
            {static_cast<double>(target_entity_id), box.min_x, box.min_y, box.min_z, box.max_x,
             box.max_y, box.max_z, num(now_ms), num(tick)},
            {}});
    return take("check_attack_with_aabb");
}

bool ScriptedAnticheat::is_attack_suppressed(const Uuid& player, std::uint64_t now_ms) const {
    record({"is_attack_suppressed", player, {}, {num(now_ms)}, {}});
    return attack_suppressed_.load();
}

void ScriptedAnticheat::apply_potion_effect(const Uuid& player, std::int8_t effect,
                                            std::int8_t amplifier, std::int32_t duration_ticks) {
    record({"apply_potion_effect",
            player,
            {},
            {static_cast<double>(effect), static_cast<double>(amplifier),
             static_cast<double>(duration_ticks)},
            {}});
}

void ScriptedAnticheat::remove_potion_effect(const Uuid& player, std::int8_t effect) {
    record({"remove_potion_effect", player, {}, {static_cast<double>(effect)}, {}});
}

void ScriptedAnticheat::register_knockback_with_grace(const Uuid& player, double x, double y,
                                                      double z, std::uint32_t extra_grace_ticks) {
    record({"register_knockback_with_grace", player, {}, {x, y, z, num(extra_grace_ticks)}, {}});
}

void ScriptedAnticheat::register_explosion_knockback(const Uuid& player, double x, double y,
                                                     double z, std::uint32_t extra_grace_ticks) {
    record({"register_explosion_knockback", player, {}, {x, y, z, num(extra_grace_ticks)}, {}});
}

void ScriptedAnticheat::sync_passenger_position(const Uuid& player, std::string_view world,
                                                const types::Location& location,
                                                std::uint64_t now_ms) {
    auto values = location_values(location);
    values.push_back(num(now_ms));
    record({"sync_passenger_position", player, std::string(world), std::move(values), {}});
}

void ScriptedAnticheat::on_passenger_eject(const Uuid& player, std::string_view world,
                                           const types::Location& location, std::uint64_t now_ms) {
    auto values = location_values(location);
    values.push_back(num(now_ms));
    record({"on_passenger_eject", player, std::string(world), std::move(values), {}});
}

// --- settings, levels and alerts ---

void ScriptedAnticheat::track(const Uuid& player) {
    std::lock_guard g(mutex_);
    levels_.try_emplace(player);
}

void ScriptedAnticheat::set_violations(const Uuid& player,
                                       std::map<anticheat::CheckType, double> levels) {
    std::lock_guard g(mutex_);
    levels_[player] = std::move(levels);
}

types::config::AnticheatConfig ScriptedAnticheat::config() const {
    std::lock_guard g(mutex_);
    return config_;
}

void ScriptedAnticheat::update_config(types::config::AnticheatConfig config) {
    {
        std::lock_guard g(mutex_);
        config_ = std::move(config);
    }
    record({"update_config", {}, {}, {}, {}});
}

std::map<anticheat::CheckType, double> ScriptedAnticheat::get_violations(const Uuid& player) const {
    std::lock_guard g(mutex_);
    std::map<anticheat::CheckType, double> out;
    if (auto it = levels_.find(player); it != levels_.end()) {
        for (const auto& [check, level] : it->second)
            if (level > 0.0) out.emplace(check, level);
    }
    return out;
}

void ScriptedAnticheat::reset_violations(const Uuid& player) {
    {
        std::lock_guard g(mutex_);
        if (auto it = levels_.find(player); it != levels_.end()) it->second.clear();
    }
    record({"reset_violations", player, {}, {}, {}});
}

bool ScriptedAnticheat::is_player_exempt(const Uuid& player) const {
    std::lock_guard g(mutex_);
    auto it = exempt_.find(player);
    return it != exempt_.end() && it->second;
}

bool ScriptedAnticheat::toggle_alerts(const Uuid& player) {
    bool on = false;
    {
        std::lock_guard g(mutex_);
        if (levels_.contains(player)) {
            on = std::find(alerts_.begin(), alerts_.end(), player) == alerts_.end();
            std::erase(alerts_, player);
            if (on) alerts_.push_back(player);
        }
    }
    record({"toggle_alerts", player, {}, {flag(on)}, {}});
    return on;
}

void ScriptedAnticheat::set_check_enabled(anticheat::CheckType check, bool enabled) {
    {
        std::lock_guard g(mutex_);
        const std::string key(anticheat::check_key(check));
        auto row = config_.check_config(key);
        row.enabled = enabled;
        config_.checks[key] = row;
    }
    record(
        {"set_check_enabled", {}, {}, {num(static_cast<std::uint8_t>(check)), flag(enabled)}, {}});
}

}  // namespace orvane::testkit
