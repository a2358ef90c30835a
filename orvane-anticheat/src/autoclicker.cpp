// Clicks counted against the engine clock and the player's own moves, and
// the statistics that tell a hand from a machine.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

// Unsigned subtraction would wrap to a huge age if then were later than now; that case gives 0
// instead, as equal times do.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// 45 stored times give at most 44 intervals, so an array of kClicks holds them all. kBeatClicks
// must stay below this or the beat test could never run.
constexpr std::size_t kClicks = 45;
constexpr std::size_t kGaps = 40;
// Clicks on a beat: at least this many intervals, the click times within
// this spread about the line through them all.
constexpr std::size_t kBeatClicks = 40;
constexpr double kBeatSpreadMs = 20.0;

CombatFinding clicker(double vl, std::string en, std::string zh) {
    CombatFinding f;
    f.check = CheckType::AutoClicker;
    f.vl_amount = vl;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// The move-based click rate while the client's ticks may run slow after a reset.
std::size_t move_rate(const PlayerCheckData& p, std::uint64_t now_ms, std::size_t cps) {
    const CombatWorldState& c = p.combat;
    std::size_t rate = 0;
    std::uint64_t oldest = now_ms;
    const std::uint64_t tick = p.client_tick();
    // Ticks up to 20 give a floor of 0 rather than wrapping. At tick 100 the floor is 80, so
    // clicks on ticks 81 to 100 count, provided they also came in the last 2000 ms.
    const std::uint64_t floor_move = tick > 20 ? tick - 20 : 0;
    for (const auto& [move, at] : c.click_ticks) {
        if (move > floor_move && at + 2000 > now_ms) {
            ++rate;
            oldest = std::min(oldest, at);
        }
    }
    if (p.protocol_version >= v1_9) {
        // Twenty ticks should take about 1000 ms. If the oldest counted click is over 1150 ms old,
        // the ticks run slow and the window holds more than a second of clicks. With nothing
        // counted, oldest is still now_ms and the age is 0.
        bool slow = since(now_ms, oldest) > 1150;
        if (!slow && !p.move_packet_times.empty()) {
            const std::size_t l = p.move_packet_times.size();
            const std::uint64_t age = since(now_ms, p.move_packet_times.front());
            // A short move history is judged by its length: 10 entries may span up to 650 ms
            // before the ticks count as slow.
            slow = (l >= 20 && age > 1150) || (l >= 2 && l <= 19 && age > 65 * l);
        }
        if (slow) rate = std::min(rate, cps);
    }
    return rate;
}

}  // namespace

std::vector<CombatFinding> record_swing_and_check(PlayerCheckData& p, std::uint64_t now_ms,
                                                  std::uint32_t max_ping_for_strict_ms) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = p.client_tick_count;
    const std::uint64_t move_gap =
        move > c.last_attack_move ? move - c.last_attack_move : c.last_attack_move - move;
    // A swing belongs to an attack when it comes within 35 ms of it and the move counts differ by
    // at most one, in either direction.
    const bool with_attack =
        c.last_attack_ms != 0 && since(now_ms, c.last_attack_ms) < 36 && move_gap <= 1;
    // Read before the field is overwritten, since the test below needs the time of the swing
    // before this one.
    const std::uint64_t previous_swing = c.last_swing_ms;
    c.last_swing_ms = now_ms;
    c.swung = true;
    c.swing_buffer = std::max(c.swing_buffer - 0.5, 0.0);
    // The first swing after an attack is taken as that attack's own and is not recorded as a click
    // here. A second one within the same 35 ms finds previous_swing at or after the attack and is
    // recorded.
    if (with_attack && previous_swing < c.last_attack_ms) return {};
    return record_click_and_check(p, now_ms, max_ping_for_strict_ms);
}

std::vector<CombatFinding> record_click_and_check(PlayerCheckData& p, std::uint64_t now_ms,
                                                  std::uint32_t max_ping_for_strict_ms) {
    CombatWorldState& c = p.combat;
    // Sent before the client heard of its teleport, while the server's own
    // stall held back all it sent: its moves between were dropped as stale
    // and count no ticks, and the stall brought the clicks in at once.
    if (p.teleport_unheard_in_stall(now_ms)) return {};
    const std::uint64_t move = p.client_tick();
    // The click is stored before the check runs, because the check counts it among the clicks of
    // the last second.
    c.click_times.push_back(now_ms);
    while (c.click_times.size() > kClicks) c.click_times.pop_front();
    c.click_ticks.emplace_back(move, now_ms);
    while (c.click_ticks.size() > kClicks) c.click_ticks.pop_front();
    // With tick 0 and no movement yet there is no tick to measure from, so no gap is stored. The
    // first click past this point only sets last_click_tick.
    if (move != 0 || p.has_moved) {
        if (c.last_click_tick) {
            // A tick count that went back gives a gap of 0. The cap below keeps a long pause long:
            // 65537 cast straight to 16 bits would become 1 and pass for a quick click.
            const std::uint64_t gap = move > *c.last_click_tick ? move - *c.last_click_tick : 0;
            c.click_tick_intervals.push_back(
                static_cast<std::uint16_t>(std::min<std::uint64_t>(gap, 65535)));
            while (c.click_tick_intervals.size() > kGaps) c.click_tick_intervals.pop_front();
        }
        c.last_click_tick = move;
    }
    return check_autoclicker(p, now_ms, max_ping_for_strict_ms);
}

namespace {

// The click rate: too many clicks a second, or a burst of them. Gives
// whether the rate decided the click.
bool check_click_rate(PlayerCheckData& p, std::uint64_t now_ms, bool lag_free,
                      bool recently_flagged, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    std::size_t cps =
        static_cast<std::size_t>(std::count_if(c.click_times.begin(), c.click_times.end(),
                                               [&](std::uint64_t t) { return t + 1000 > now_ms; }));
    // Clicks the server itself read late came in at once: its last second of
    // reading held more than a second of the client's. They are counted over
    // the client's last 20 ticks instead, never above the read count.
    if (p.clicks_by_ticks(now_ms)) cps = std::min(cps, move_rate(p, now_ms, cps));
    std::size_t rate = cps;
    // Here the move-based figure replaces the rate outright. It can exceed cps, since it looks
    // back up to 2000 ms; move_rate caps it at cps only when the ticks run slow.
    if (p.has_moved && p.last_position_reset_ms && since(now_ms, *p.last_position_reset_ms) <= 250)
        rate = move_rate(p, now_ms, cps);

    bool burst = false;
    // From an empty buffer a burst takes three clicks that pass this test, and a click that fails
    // it takes off 0.5. The cap of 8 means 16 failing clicks drain the buffer fully.
    if (!(p.timer_lag_allowance_ms > 0.0) && lag_free && cps >= 27 &&
        (p.timer_lag_allowance_until_ms == 0 || now_ms > p.timer_lag_allowance_until_ms)) {
        c.autoclicker_pattern_buffer = std::min(c.autoclicker_pattern_buffer + 1.0, 8.0);
        burst = c.autoclicker_pattern_buffer >= 3.0;
    } else if (c.autoclicker_pattern_buffer > 0.0) {
        c.autoclicker_pattern_buffer = std::max(c.autoclicker_pattern_buffer - 0.5, 0.0);
    }

    if (lag_free && (rate >= 23 || burst)) {
        const std::size_t reported = burst ? std::max(rate, cps) : rate;
        auto add = [&] {
            c.autoclicker_last_flag_ms = now_ms;
            out.push_back(clicker(1.5, fmt::format("Excessive click rate CPS={}", reported),
                                  fmt::format("点击频率过高 CPS={}", reported)));
        };
        // Reached only when a recent position reset put move_rate in place of cps, as a burst
        // already means cps is at least 27. The pattern buffer has asked for repeated clicks by
        // then, so autoclicker_buffer is not used.
        if (burst && rate < 23) {
            if (recently_flagged) {
                c.autoclicker_pattern_buffer = std::min(c.autoclicker_pattern_buffer, 3.0);
            } else {
                // Left at 1.0, so two more fast clicks bring the burst back, against three from
                // empty.
                c.autoclicker_pattern_buffer = 1.0;
                add();
            }
        } else {
            c.autoclicker_buffer += 1.0;
            if (c.autoclicker_buffer >= 2.0) {
                if (recently_flagged) {
                    // Held at the threshold during the cooldown, so the next fast click after it
                    // reports at once.
                    c.autoclicker_buffer = std::min(c.autoclicker_buffer, 2.0);
                } else {
                    c.autoclicker_buffer = 0.0;
                    if (burst) c.autoclicker_pattern_buffer = 1.0;
                    add();
                }
            }
        }
        // True even if nothing was reported. The caller then stops, so the evenness tests neither
        // raise nor drain their buffers for this click.
        return true;
    }
    return false;
}

// The gaps in client ticks between clicks, newest first, up to the first
// long pause: their count, entropy, the share of the commonest and the mean.
struct TickGaps {
    std::size_t ng = 0;
    // check_autoclicker unpacks this struct by position, so reordering these doubles would swap
    // their meaning there without a compile error.
    double entropy = 0.0, mode_share = 0.0, mean_gap = 0.0;
};

TickGaps tick_gaps(const CombatWorldState& c) {
    TickGaps t;
    std::size_t& ng = t.ng;
    double& entropy = t.entropy;
    double& mode_share = t.mode_share;
    double& mean_gap = t.mean_gap;
    // One bin for each gap from 0 to 10; the break on larger gaps keeps the index in range.
    std::array<std::size_t, 11> bins{};
    double gap_sum = 0.0;
    for (auto it = c.click_tick_intervals.rbegin(); it != c.click_tick_intervals.rend(); ++it) {
        if (*it > 10) break;
        ++bins[*it];
        ++ng;
        gap_sum += *it;
    }
    if (ng > 0) {
        for (const std::size_t b : bins) {
            // log2(0) is minus infinity, and multiplied by a zero share it would turn the sum into
            // NaN.
            if (b == 0) continue;
            const double q = static_cast<double>(b) / static_cast<double>(ng);
            entropy -= q * std::log2(q);
        }
        entropy = std::max(entropy, 0.0);
        mode_share = static_cast<double>(*std::max_element(bins.begin(), bins.end())) /
                     static_cast<double>(ng);
        mean_gap = gap_sum / static_cast<double>(ng);
    }
    return t;
}

// A clock's beat: each click late by its own few ms, never by the lateness
// of those before, so the times keep to one straight line, closer than the
// intervals spread. A hand's errors add up.
bool on_clock_beat(const std::array<double, kClicks>& iv, std::size_t n, double sd) {
    bool on_beat = false;
    if (n >= kBeatClicks) {
        std::array<double, kClicks + 1> at{};
        // n intervals give n + 1 times. iv runs newest first, so these times run backwards, which
        // does not change how well a line fits them.
        for (std::size_t i = 0; i < n; ++i) at[i + 1] = at[i] + iv[i];
        // Positions are centred on n / 2 so that they sum to zero. The least-squares slope is then
        // slope_num / slope_den, and the line passes through the mean time at the centre.
        const double k = static_cast<double>(n) / 2.0;
        double slope_num = 0.0, slope_den = 0.0, centre = 0.0;
        for (std::size_t i = 0; i <= n; ++i) {
            const double x = static_cast<double>(i) - k;
            slope_num += x * at[i];
            slope_den += x * x;
            centre += at[i];
        }
        const double step = slope_num / slope_den;
        centre /= static_cast<double>(n + 1);
        double lo = 0.0, hi = 0.0, off_ss = 0.0;
        for (std::size_t i = 0; i <= n; ++i) {
            const double off = at[i] - centre - step * (static_cast<double>(i) - k);
            lo = std::min(lo, off);
            hi = std::max(hi, off);
            off_ss += off * off;
        }
        // Clicks alternately 4 ms late and early on a 110 ms beat give intervals of 102 and 118
        // ms, an sd of about 8. They lie only about 4 ms off the line and 8 ms from end to end, so
        // they pass.
        on_beat = hi - lo <= kBeatSpreadMs && std::sqrt(off_ss / static_cast<double>(n + 1)) <= sd;
    }
    return on_beat;
}

// The click intervals, newest first, up to the first pause over half a
// second, and whether they are too even for a hand.
struct ClickIntervals {
    std::size_t n = 0;
    bool stationary = false;  // a still bot's even beat
    bool uniform = false;
    // Unpacked by position in check_autoclicker too, so the field order matters.
    double mean = 0.0, sd = 0.0, trimmed_std = 0.0;
};

ClickIntervals click_intervals(const PlayerCheckData& p, bool lag_free, bool strict,
                               double mean_gap) {
    const CombatWorldState& c = p.combat;
    ClickIntervals r;
    std::size_t& n = r.n;
    bool& stationary = r.stationary;
    bool& uniform = r.uniform;
    double& mean = r.mean;
    double& sd = r.sd;
    double& trimmed_std = r.trimmed_std;
    std::array<double, kClicks> iv{};
    // Without lag_free n stays 0, and the results keep their zero and false defaults.
    if (lag_free && c.click_times.size() >= 2) {
        for (std::size_t i = c.click_times.size() - 1; i > 0 && n < kClicks; --i) {
            const std::uint64_t d = since(c.click_times[i], c.click_times[i - 1]);
            if (d > 500) break;
            // Gaps of 251 to 500 ms are left out but do not end the scan, so the times
            // on_clock_beat rebuilds close up over them.
            if (d <= 250) iv[n++] = static_cast<double>(d);
        }
    }
    if (n >= 18) {
        for (std::size_t i = 0; i < n; ++i) mean += iv[i];
        mean /= static_cast<double>(n);
        std::array<double, kClicks> sq{};
        double ss = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            sq[i] = (iv[i] - mean) * (iv[i] - mean);
            ss += sq[i];
        }
        sd = std::sqrt(ss / static_cast<double>(n));
        std::sort(sq.begin(), sq.begin() + static_cast<std::ptrdiff_t>(n));
        // The spread without the two intervals furthest from the mean, so a couple of slips cannot
        // hide an even run. With 28 intervals of 110 ms and two of 120, sd is about 2.49 but
        // std_trim2 about 0.67, which is a low spread under both limits below.
        const double std_trim2 =
            std::sqrt(std::max(ss - sq[n - 1] - sq[n - 2], 0.0) / static_cast<double>(n - 2));
        bool clustered = false;
        if (n >= 20) {
            // Sorted in a copy, because on_clock_beat needs iv in time order.
            std::array<double, kClicks> sorted = iv;
            std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
            double tm = 0.0;
            // Drops the two shortest and two longest and takes a fresh mean, whereas std_trim2
            // keeps the mean of all the intervals.
            for (std::size_t i = 2; i < n - 2; ++i) tm += sorted[i];
            tm /= static_cast<double>(n - 4);
            double ts = 0.0;
            for (std::size_t i = 2; i < n - 2; ++i) ts += (sorted[i] - tm) * (sorted[i] - tm);
            trimmed_std = std::sqrt(ts / static_cast<double>(n - 4));
            const double median = sorted[n / 2];
            const auto near =
                std::count_if(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n),
                              [&](double x) { return std::abs(x - median) <= 2.5; });
            clustered =
                static_cast<double>(near) / static_cast<double>(n) >= 0.85 && trimmed_std < 1.2;
            // Clicks 60 to 140 ms apart should fall one to three ticks apart, so a mean gap under
            // half a tick means the client's tick count hardly moved. No tick alignment is tested
            // here, so a 100 ms beat can still count.
            stationary = p.protocol_version >= v1_9 && p.has_moved && mean_gap < 0.5 &&
                         mean >= 60.0 && mean <= 140.0 && trimmed_std < 1.5 && sd < 15.0;
        }
        const bool on_beat = n >= kBeatClicks && on_clock_beat(iv, n, sd);
        // A mean within 5 ms of a multiple of 50 is what clicks tied to game ticks give, so it is
        // not called uniform. 97 leaves 47 and 102 leaves 2, both aligned; 110 leaves 10 and is
        // not.
        const double m50 = std::fmod(mean, 50.0);
        const bool tick_aligned = m50 >= 45.0 || m50 <= 5.0;
        const bool out_of_range = mean < 20.0 || mean >= 150.0;
        const bool low_spread = strict ? (sd < 1.5 || (std_trim2 < 1.5 && sd < 4.5))
                                       : (sd < 1.2 || (std_trim2 < 1.2 && sd < 3.0));
        uniform =
            !tick_aligned && !out_of_range && (low_spread || (sd < 15.0 && (clustered || on_beat)));
    }
    return r;
}

}  // namespace

std::vector<CombatFinding> check_autoclicker(PlayerCheckData& p, std::uint64_t now_ms,
                                             std::uint32_t max_ping_for_strict_ms) {
    std::vector<CombatFinding> out;
    CombatWorldState& c = p.combat;
    const bool lag_free = p.timer_grace_ticks <= 0;
    const bool recently_flagged =
        c.autoclicker_last_flag_ms != 0 && since(now_ms, c.autoclicker_last_flag_ms) <= 499;
    if (check_click_rate(p, now_ms, lag_free, recently_flagged, out)) return out;

    const auto [ng, entropy, mode_share, mean_gap] = tick_gaps(c);
    const std::uint32_t ping =
        p.transactions.rtt_known ? p.transactions.smoothed_rtt_ms : p.ping_ms;
    // The tighter ping condition allows the wider spread limits. Steady tick gaps allow them at
    // any ping, since they are counted in the client's own ticks and not by arrival time.
    const bool strict = !p.ping_known ||
                        std::min<std::uint32_t>(ping, 600) <= max_ping_for_strict_ms ||
                        (ng >= 18 && mean_gap >= 0.5 && mean_gap <= 3.0 && mode_share >= 0.9);

    const auto [n, stationary, uniform, mean, sd, trimmed_std] =
        click_intervals(p, lag_free, strict, mean_gap);
    if (uniform) {
        c.autoclicker_buffer += 1.0;
        // This buffer is shared with the click rate check, so one fast click and one even click
        // can together reach 2.0.
        if (c.autoclicker_buffer >= 2.0) {
            if (recently_flagged) {
                c.autoclicker_buffer = std::min(c.autoclicker_buffer, 2.0);
            } else {
                c.autoclicker_buffer = 0.0;
                c.autoclicker_last_flag_ms = now_ms;
                out.push_back(clicker(
                    1.5,
                    fmt::format(
                        "Suspiciously uniform click intervals mean={:.1f}ms stddev={:.2f}ms", mean,
                        sd),
                    fmt::format("点击间隔过于规律 均值={:.1f}ms 标准差={:.2f}ms", mean, sd)));
            }
        }
    } else {
        // Also reached when lag_free is false, so the buffer drains through lag as well.
        c.autoclicker_buffer = std::max(c.autoclicker_buffer - 0.5, 0.0);
    }

    // One odd gap is tolerated: 27 gaps of 2 ticks and one of 3 give a share of 0.96 and an
    // entropy of about 0.22 bits, which the second test accepts.
    const bool zero_entropy = lag_free && ng >= 28 && mean_gap >= 0.5 && mean_gap <= 3.0 &&
                              (entropy < 0.15 || (mode_share >= 0.95 && entropy < 0.25));
    if (lag_free && (stationary || zero_entropy)) {
        c.autoclicker_variance_buffer += 1.0;
        if (c.autoclicker_variance_buffer >= 2.0) {
            // Read afresh instead of using recently_flagged, because the uniform check above may
            // have just set the flag time; its finding then holds this one back.
            if (c.autoclicker_last_flag_ms != 0 &&
                since(now_ms, c.autoclicker_last_flag_ms) < 500) {
                c.autoclicker_variance_buffer = std::min(c.autoclicker_variance_buffer, 2.0);
            } else {
                c.autoclicker_variance_buffer = 0.0;
                c.autoclicker_last_flag_ms = now_ms;
                // When both signs hold, the tick gaps are the ones reported.
                if (zero_entropy)
                    out.push_back(clicker(
                        2.5,
                        fmt::format(
                            "ConstantTickBot: zero-entropy tick gaps H={:.3f}bits ratio={:.2f} "
                            "mean_gap={:.2f} (n={})",
                            entropy, mode_share, mean_gap, ng),
                        fmt::format(
                            "恒定Tick连点机器人 (ConstantTickBot) 熵={:.3f}bit 占比={:.0f}% "
                            "平均间隔={:.2f}tick",
                            entropy, mode_share * 100.0, mean_gap)));
                else
                    out.push_back(clicker(
                        2.5,
                        fmt::format("ConstantTickBot: stationary uniform intervals mean={:.1f}ms "
                                    "trimmed_std={:.2f}ms (n={})",
                                    mean, trimmed_std, n),
                        fmt::format("静止恒定间隔连点机器人 (ConstantTickBot) 均值={:.1f}ms "
                                    "去极值标准差={:.2f}ms",
                                    mean, trimmed_std)));
            }
        }
    } else if (c.autoclicker_variance_buffer > 0.0 && (entropy >= 0.25 || mean_gap < 0.5)) {
        // Drained only when the tick gaps look varied or near zero. Steady gaps that fall short of
        // a full sign, such as too few of them, leave the buffer as it was.
        c.autoclicker_variance_buffer = std::max(c.autoclicker_variance_buffer - 0.5, 0.0);
    }
    return out;
}

}  // namespace orvane::anticheat
