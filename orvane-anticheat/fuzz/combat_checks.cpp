// One check state through random looks and their aim analysis, attacks with random boxes and target
// histories, swings, digs and placements, with NaN, infinities, 1e300 and
// clocks going back: lists stay within their caps, buffers finite and at least
// 0, every finding has both texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/checks_world.hpp"
#include "orvane/anticheat/mouse_step.hpp"

using namespace orvane::anticheat;
using orvane::types::BlockPos;
using orvane::types::Location;

namespace {

// A floor of stone and a few pillars.
class SmallWorld final : public orvane::world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const BlockPos& p) const override {
        if (p.y == 63) return 1 << 4;
        if (p.y == 64 && (p.x & 3) == 0 && (p.z & 3) == 0) return 3 << 4;
        if (p.y == 65 && p.x == 2) return 9 << 4;
        return 0;
    }
    bool is_chunk_loaded(std::string_view, const BlockPos&) const override { return true; }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

double number(const std::uint8_t* d) {
    switch (d[0] & 7) {
        case 0:
            return std::nan("");
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        case 3:
            return (d[1] & 1) ? 1e300 : -1e300;
        default: {
            std::int16_t v = 0;
            std::memcpy(&v, d + 1, 2);
            return v / 256.0;
        }
    }
}

// Looks arrive as floats: a double beyond float range arrives as infinity.
float as_float(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (std::abs(v) > 3e38)
        return v > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

void check_buffer(double b, double cap) {
    if (!std::isfinite(b) || b < 0.0 || b > cap) std::abort();
}

void check_findings(const std::vector<WorldFinding>& fs) {
    for (const auto& f : fs)
        if (f.english_detail.empty() || f.chinese_detail.empty() || !std::isfinite(f.vl_amount))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlayerCheckData p(orvane::common::Uuid{}, "Fuzz", "dz_arena",
                      Location{0.5, 64, 0.5, 0, 0, true}, 0);
    PlayerCheckData target(orvane::common::Uuid{}, "Mark", "dz_arena",
                           Location{2.5, 64, 0.5, 0, 0, true}, 0);
    const SmallWorld world;
    std::uint64_t now = 1000;
    std::uint64_t tick = 0;
    for (std::size_t i = 0; i + 5 <= size; i += 5) {
        const std::uint8_t op = data[i];
        const double v = number(data + i + 1);
        const double w = number(data + i + 2);
        if ((op & 0x80) != 0) now -= std::min<std::uint64_t>(now, data[i + 3] * 7U);
        now += data[i + 4];
        p.protocol_version = (data[i + 3] & 3) == 0 ? 47 : (data[i + 3] & 3) == 1 ? 393 : 477;
        switch (op & 0x0F) {
            case 0:  // a move
                p.last_safe_location = p.location;
                p.location.x += std::isfinite(v) ? std::fmod(v, 4.0) : v;
                p.location.z += std::isfinite(w) ? std::fmod(w, 4.0) : w;
                p.location.on_ground = (data[i + 3] & 4) != 0;
                ++p.client_tick_count;
                p.has_moved = true;
                tick_active_dig_progress(p, p.location.on_ground, (data[i + 3] & 8) != 0);
                (void)verify_pending_scaffold_place(p, p.location, "dz_arena", world, now);
                break;
            case 1: {  // a look, judged against the target when the op says so
                const float yaw = as_float(v), pitch = as_float(w);
                p.duplicate_pose_packet = (op & 0x40) != 0;
                std::optional<AimTarget> aim;
                if (op & 0x10) aim = AimTarget{target.location, player_box(target.location)};
                check_findings(analyze_rotation_packet_with_target(
                    p, p.location.yaw, p.location.pitch, yaw, pitch, now, aim));
                if (p.combat.pending_attack_look)
                    check_findings(
                        resolve_pending_attack_look(p, p.location, "dz_arena", world, now));
                p.last_look_change = std::pair{std::pair{p.location.yaw, p.location.pitch}, now};
                p.location.yaw = yaw;
                p.location.pitch = pitch;
                if (op & 0x20) p.last_clean_move_ms = now;
                break;
            }
            case 2: {  // the target moves
                Location at = target.location;
                at.x += std::isfinite(v) ? std::fmod(v, 9.0) : v;
                at.y += std::isfinite(w) ? std::fmod(w, 2.0) : w;
                target.push_position_sample("dz_arena", at, now);
                target.location = at;
                break;
            }
            case 3:
            case 4: {  // an attack
                const Aabb box = player_box(target.location);
                const auto boxes = collect_lag_comp_aabbs(target, "dz_arena", now, data[i + 3] * 4U,
                                                          data[i + 4] * 4U, box);
                if (boxes.empty()) std::abort();
                check_findings(record_click_and_check(p, now, 250));
                check_findings(check_reach_and_hitbox(p, boxes, box, world, "dz_arena", now));
                check_findings(check_killaura_attack(p, data[i + 3] & 3, boxes, box, world,
                                                     "dz_arena", std::nullopt, now, tick));
                break;
            }
            case 5:  // a swing
                check_findings(record_swing_and_check(p, now, 250));
                break;
            case 6:
            case 7: {  // a dig
                const BlockPos at{static_cast<std::int32_t>(data[i + 1] & 7) - 3,
                                  63 + (data[i + 2] & 1),
                                  static_cast<std::int32_t>(data[i + 3] & 7) - 3};
                check_findings(check_fastbreak_dig_ext(
                    p, "dz_arena", at, data[i + 4] % 9, data[i + 2] % 7, (op & 0x10) ? 1 : 0,
                    (op & 0x20) ? 278 : 0, data[i + 1] & 7, (op & 0x40) != 0, world, now, tick));
                break;
            }
            case 8:
            case 9: {  // a placement
                const BlockPos at{static_cast<std::int32_t>(data[i + 1] & 7) - 3,
                                  64 + (data[i + 2] & 1),
                                  static_cast<std::int32_t>(data[i + 3] & 7) - 3};
                std::optional<std::array<float, 3>> cursor;
                if (op & 0x10)
                    cursor =
                        std::array<float, 3>{static_cast<float>(v), static_cast<float>(w), 0.5F};
                if (auto f = check_scaffold_place(
                        p, "dz_arena", at, static_cast<std::int8_t>(data[i + 4] % 9) - 1,
                        (op & 0x20) != 0, cursor, world, std::nullopt, (op & 0x40) != 0, now))
                    check_findings({*f});
                break;
            }
            case 10:
                ++tick;
                break;
            case 12: {  // a step fit over the next bytes as rotation changes
                std::array<double, kMaxStepSamples> samples{};
                const std::size_t n = std::min<std::size_t>((size - i) / 3, data[i + 3] % 25);
                for (std::size_t k = 0; k < n; ++k) samples[k] = number(data + i + 3 * k);
                if (auto fit = fit_mouse_quantum(samples.data(), n, std::abs(w),
                                                 data[i + 4] / 255.0, (op & 0x10) != 0);
                    fit && !(fit->first >= 0.008 && fit->first <= 1.2 && fit->second <= n))
                    std::abort();
                break;
            }
            case 11:
                p.sneaking = !p.sneaking;
                p.sneak_changed_ms = now;
                break;
            default:
                p.motion = {v, w, v};
                break;
        }
        const CombatWorldState& c = p.combat;
        if (c.click_times.size() > 45 || c.click_ticks.size() > 45 ||
            c.click_tick_intervals.size() > 40 || c.tick_targets.size() > 16 ||
            c.pending_scaffold_places.size() > 4 || p.cancelled_places.size() > 16 ||
            p.break_times.size() > 16 || c.rotation_steps.size() > 20 ||
            c.aim_errors.size() > kMaxStepSamples || c.rotation_history_len > 8 ||
            c.rotation_history_next > 7)
            std::abort();
        if (c.mouse_quantum && !(*c.mouse_quantum >= 0.008 && *c.mouse_quantum <= 1.2))
            std::abort();
        for (const double b : {c.reach_buffer, c.hitbox_buffer, c.fov_buffer, c.wall_attack_buffer,
                               c.multi_target_buffer, c.head_snap_buffer, c.swing_buffer,
                               c.fastbreak_buffer, c.autoclicker_buffer})
            check_buffer(b, 1e9);
        check_buffer(c.autoblock_buffer, 8.0);
        check_buffer(c.inv_attack_buffer, 8.0);
        check_buffer(c.switch_aura_buffer, 8.0);
        check_buffer(c.autoclicker_pattern_buffer, 8.0);
        check_buffer(c.scaffold_buffer, 1e9);
        for (const double b : {c.silent_snap_buffer, c.silent_vreturn_buffer, c.snap_stop_buffer,
                               c.aim_constant_buffer})
            check_buffer(b, 8.0);
        check_buffer(c.aim_lock_buffer, 18.0);
        check_buffer(c.aim_lock_hold, 180.0);
        check_buffer(c.aim_gcd_buffer, 12.0);
        if (c.pending_attack_look && c.pending_attack_look->boxes.size() > 4096) std::abort();
    }
    return 0;
}
