// Shortest round-trip decimal text without exponents.
#include "orvane/common/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace orvane::common {

namespace {

// Rewrites the shortest form std::to_chars gives ("1.5e-07", "1e+20", "123.25")
// into plain decimal.
std::string plain_decimal(std::string_view shortest) {
    std::string sign;
    if (!shortest.empty() && shortest.front() == '-') {
        sign = "-";
        shortest.remove_prefix(1);
    }
    const std::size_t e = shortest.find_first_of("eE");
    // Text without an exponent is already plain, and only the sign has to be put back.
    if (e == std::string_view::npos) return sign + std::string(shortest);

    const std::string_view mantissa = shortest.substr(0, e);
    // The copy supplies the terminating null that atoi needs; atoi accepts both "+20" and "-07".
    const int exponent = std::atoi(std::string(shortest.substr(e + 1)).c_str());

    std::string digits;
    int point = 0;  // digits before the decimal point in `digits`
    bool seen_point = false;
    for (char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        digits += c;
        if (!seen_point) ++point;
    }
    // Moves the point by the exponent, possibly outside the digits. "1.5e-07" has digits "15" and
    // point 1 - 7 = -6, so six zeros follow "0." and the result is 0.00000015.
    point += exponent;

    std::string out = sign;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        // "1e+20" has one digit and point 21, so 20 zeros are added.
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // The point falls inside the digits: "125" with point 2 gives 12.5.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Keeps the argument's own type, since the shortest text depends on it: 0.1f gives "0.1", but
// widened to double it would give 0.10000000149011612.
template <class F>
std::string format_float(F value) {
    // NaN and infinities are handled first, so plain_decimal sees finite numbers only.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return "NaN";  // cannot happen: the buffer fits every shortest form
    return plain_decimal(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

}  // namespace

std::string format_f64(double value) {
    return format_float(value);
}

std::string format_f32(float value) {
    return format_float(value);
}

}  // namespace orvane::common
