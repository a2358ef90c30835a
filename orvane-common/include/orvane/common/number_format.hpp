// Plain decimal text of floating-point numbers, as written in messages and SNBT.
#pragma once

#include <string>

namespace orvane::common {

// Shortest digits that read back to the same value, never an exponent, no
// fractional part when whole ("1", "0.1", "100000000000000000000",
// "0.0000001", "-0"), and "NaN", "inf", "-inf".
std::string format_f64(double value);
std::string format_f32(float value);

}  // namespace orvane::common
