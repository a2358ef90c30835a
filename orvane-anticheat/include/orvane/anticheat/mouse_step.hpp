// The step angle a mouse sensitivity turns the look by: the angle of which
// all or most of a few rotation changes are whole multiples.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace orvane::anticheat {

inline constexpr std::size_t kMaxStepSamples = 24;
// The fit tries each anchor divided by 1 to this many, down to the smallest step.
inline constexpr int kStepDivisors = 16;
inline constexpr double kSmallestDivisorStep = 0.03;

// Whether a failed fit of these samples says anything: only when the smallest
// one is at most kStepDivisors steps of every step the divisors reach. Turns all
// larger than that may be whole multiples of a step no candidate came near.
bool step_fit_can_judge(const double* samples, std::size_t n);

// (count of samples that fit, median of their residuals)
std::pair<std::size_t, double> eval_quantum_candidate(const double* samples, std::size_t n,
                                                      double step, double tolerance);

// (step, count); at most 24 samples, oldest first; the step lies in [0.008, 1.2].
std::optional<std::pair<double, std::size_t>> fit_mouse_quantum(const double* samples,
                                                                std::size_t n, double tolerance,
                                                                double min_fraction,
                                                                bool require_last);

}  // namespace orvane::anticheat
