// The general error: a root text wrapped in a chain of context texts, and the
// Result alias every component returns.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace orvane::common {

class Error {
public:
    explicit Error(std::string message);

    // Wraps the error: `outer` becomes the new outermost text.
    Error context(std::string outer) &&;
    Error context(std::string outer) const&;

    // The outermost text only.
    const std::string& message() const;
    // The innermost (first) text.
    const std::string& root() const;
    // Outermost text, then ": " and each inner text, down to the root.
    std::string full() const;
    // Outermost first; never empty.
    const std::vector<std::string>& chain() const { return chain_; }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::vector<std::string>
        chain_;  // invariant: at least one entry (unless moved from), outermost first
};

template <class T>
using Result = std::expected<T, Error>;

// `return fail("bad thing");` in a function returning Result<T>.
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

// Adds an outer context text to the error of a failed result; a success passes through.
template <class T>
Result<T> with_context(Result<T> result, std::string outer) {
    if (!result) return std::unexpected<Error>(std::move(result.error()).context(std::move(outer)));
    return result;
}

}  // namespace orvane::common

// "{}" prints the outermost text, "{:#}" the full chain.
template <>
struct fmt::formatter<orvane::common::Error> {
    bool full = false;

    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            full = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for Error");
        return it;
    }

    template <class FormatContext>
    auto format(const orvane::common::Error& e, FormatContext& ctx) const -> decltype(ctx.out()) {
        if (full) return fmt::format_to(ctx.out(), "{}", e.full());
        return fmt::format_to(ctx.out(), "{}", e.message());
    }
};
