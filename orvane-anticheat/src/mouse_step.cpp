// Fitting the mouse step: a grid of candidates, divisors of a few anchor
// samples, then a least-squares refinement of the best.
#include "orvane/anticheat/mouse_step.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvane::anticheat {

namespace {

// Bounds on any step consider() accepts, whichever source proposed it. The grid covers only part
// of the range, from 1.2 * 0.2^3 = 0.0096 to 1.2 * 0.8^3 = 0.6144; steps outside that part can
// come only from anchor divisors.
constexpr double kMinStep = 0.008;
constexpr double kMaxStep = 1.2;

double nearest_multiple(double v, double step) {
    return std::round(v / step);  // halves away from zero
}

// Distance to the nearest multiple of step, counting from one step and not from zero. Without that
// floor a tiny sample would fit every large step: 0.01 against 0.15 rounds to 0 steps, is measured
// against 1, and leaves 0.14. A non-finite sample gets infinity and so fits no finite step.
double residual(double v, double step) {
    if (!std::isfinite(v)) return std::numeric_limits<double>::infinity();
    return std::abs(v - std::max(nearest_multiple(v, step), 1.0) * step);
}

// The tolerance is capped at 5% of the step, since a fixed one would let nearly any sample fit a
// small step. With tolerance 0.01 and step 0.1 the limit is 0.005.
double fit_limit(double tolerance, double step) {
    const double rel = 0.05 * step;
    return std::isnan(rel) ? tolerance : std::min(tolerance, rel);
}

bool fits(double v, double step, double tolerance) {
    return residual(v, step) <= fit_limit(tolerance, step);
}

}  // namespace

// Returns how many samples fit the step and the median residual of those that do. Only the first
// kMaxStepSamples are read, which keeps writes inside the fixed buffer.
std::pair<std::size_t, double> eval_quantum_candidate(const double* samples, std::size_t n,
                                                      double step, double tolerance) {
    n = std::min(n, kMaxStepSamples);
    std::array<double, kMaxStepSamples> res{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = residual(samples[i], step);
        if (r <= fit_limit(tolerance, step)) res[count++] = r;
    }
    if (count == 0) return {0, std::numeric_limits<double>::infinity()};
    std::sort(res.begin(), res.begin() + static_cast<std::ptrdiff_t>(count));
    const double median =
        count % 2 == 1 ? res[count / 2] : (res[count / 2 - 1] + res[count / 2]) / 2.0;
    return {count, median};
}

std::optional<std::pair<double, std::size_t>> fit_mouse_quantum(const double* samples,
                                                                std::size_t n, double tolerance,
                                                                double min_fraction,
                                                                bool require_last) {
    n = std::min(n, kMaxStepSamples);
    if (n == 0) return std::nullopt;
    // Rounded up, so 10 samples at a fraction of 0.75 need 8 fits. A NaN, infinite or non-positive
    // product gives 0, and the separate tests for a zero count still refuse a step that nothing
    // fits.
    const double want = std::ceil(static_cast<double>(n) * min_fraction);
    const std::size_t need = want > 0.0 && std::isfinite(want) ? static_cast<std::size_t>(want) : 0;
    const double newest = samples[n - 1];
    std::size_t best_count = 0;
    double best_norm = std::numeric_limits<double>::infinity();
    double best_step = 0.0;
    auto consider = [&](double e) {
        if (!(e >= kMinStep && e <= kMaxStep)) return;
        if (require_last && !fits(newest, e, tolerance)) return;
        const auto [count, median] = eval_quantum_candidate(samples, n, e, tolerance);
        if (count < need || count == 0) return;
        const double norm = median / e;
        // More fitting samples win, then the smaller median relative to the step, then the larger
        // step. The last rule matters because exact multiples of 0.15 are also exact multiples of
        // 0.075.
        if (count > best_count ||
            (count == best_count &&
             (best_norm > norm + 1e-9 || (std::abs(norm - best_norm) <= 1e-9 && e > best_step)))) {
            best_count = count;
            best_norm = norm;
            best_step = e;
        }
    };
    for (int i = 0; i <= 200; ++i) {
        const double f = 0.2 + 0.6 * i / 200.0;
        consider(1.2 * f * f * f);
    }
    if (!(require_last && !std::isfinite(newest))) {
        std::array<double, kMaxStepSamples> sorted{};
        std::copy(samples, samples + n, sorted.begin());
        std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n),
                  [](double a, double b) {
                      // A total order: NaN last.
                      if (std::isnan(a)) return false;
                      if (std::isnan(b)) return true;
                      return a < b;
                  });
        // Six places are enough: three smallest samples and three newest, with near-duplicates
        // dropped by take().
        std::array<double, 6> anchors{};
        std::size_t na = 0;
        auto take = [&](double v) {
            if (!(v > 0.0) || !std::isfinite(v)) return;
            for (std::size_t i = 0; i < na; ++i)
                if (std::abs(anchors[i] - v) < 1e-6) return;
            anchors[na++] = v;
        };
        for (std::size_t i = 0; i < 3 && i < n; ++i) take(sorted[i]);
        for (std::size_t i = 0; i < 3 && i < n; ++i) take(samples[n - 1 - i]);
        for (std::size_t a = 0; a < na; ++a)
            for (int i = 1; i <= kStepDivisors; ++i) {
                const double c = anchors[a] / i;
                // Larger divisors only give smaller steps, so the rest of this anchor's divisors
                // can be skipped.
                if (c < kSmallestDivisorStep) break;
                consider(c);
            }
    }
    if (best_count < need || best_count == 0 || !(best_step > 0.0)) return std::nullopt;
    const double f = fit_limit(tolerance, best_step);
    double s = 0.0, t = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = samples[i];
        if (!(residual(v, best_step) <= f)) continue;
        const double k = nearest_multiple(v, best_step);
        if (k < 1.0) continue;
        s += k * k;
        t += v * k;
    }
    // The least-squares step is sum(v * k) / sum(k * k). Samples 0.151 and 0.302 with best step
    // 0.15 have k = 1 and 2, giving 0.755 / 5 = 0.151. The refined step replaces the best one only
    // if it loses no fitting sample and, where required, still fits the newest.
    if (s > 0.0) {
        const double q = t / s;
        if (q >= kMinStep && q <= kMaxStep &&
            eval_quantum_candidate(samples, n, q, tolerance).first >= best_count &&
            (!require_last || fits(newest, q, tolerance)))
            return std::pair{q, eval_quantum_candidate(samples, n, q, tolerance).first};
    }
    return std::pair{best_step, best_count};
}

bool step_fit_can_judge(const double* samples, std::size_t n) {
    if (n == 0) return false;
    // Up to this size, the smallest sample divided by kStepDivisors reaches kSmallestDivisorStep
    // or less, so the divisor search can cover its whole range. The empty case returns earlier
    // because min_element would have nothing to point at.
    return *std::min_element(samples, samples + n) <= kStepDivisors * kSmallestDivisorStep;
}

}  // namespace orvane::anticheat
