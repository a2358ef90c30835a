// Structured logging: records with a level, a target, a message and named
// fields, filtered by an expression such as "warn,orvane_server=debug" and
// written to the console. Field values are only turned into text when the
// record passes the filter.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvane/common/error.hpp"

namespace orvane::common::log {

enum class Level : std::uint8_t { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE"
std::string_view level_name(Level level);
// The lower-case names (any case accepted); "warning" is read as warn.
std::optional<Level> parse_level(std::string_view text);

// The environment variable whose valid filter expression wins over --log-level.
inline constexpr std::string_view filter_env_var = "ORVANE_LOG";
// Target of the free functions below; components use a Logger with their own.
inline constexpr std::string_view default_target = "orvane";

// A field value. It borrows what it was made from, so build fields only in
// the call that logs them (`log::info("Listening", {{"addr", addr}})`).
class Value {
public:
    template <class T>
    Value(const T& v) {  // NOLINT: implicit on purpose, fields are written inline
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            kind_ = Kind::boolean;
            b_ = v;
        } else if constexpr (std::is_same_v<U, char>) {
            kind_ = Kind::text;
            s_ = std::string_view(&v, 1);
        } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
            kind_ = Kind::text;
            s_ = v ? std::string_view(v) : std::string_view("(null)");
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            kind_ = Kind::text;
            s_ = std::string_view(v);
        } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
            kind_ = Kind::signed_int;
            i_ = v;
        } else if constexpr (std::is_integral_v<U>) {
            kind_ = Kind::unsigned_int;
            u_ = v;
        } else if constexpr (std::is_same_v<U, float>) {
            kind_ = Kind::f32;
            f_ = v;
        } else if constexpr (std::is_floating_point_v<U>) {
            kind_ = Kind::f64;
            d_ = static_cast<double>(v);
        } else {
            kind_ = Kind::custom;
            custom_ = {&v, &render<U>};
        }
    }

    // Appends the value's text (unquoted) to `out`.
    void append_to(std::string& out) const;

private:
    enum class Kind : std::uint8_t { text, boolean, signed_int, unsigned_int, f32, f64, custom };
    struct Custom {
        const void* object;
        void (*fn)(std::string&, const void*);
    };

    template <class U>
    static void render(std::string& out, const void* p) {
        const U& v = *static_cast<const U*>(p);
        if constexpr (std::is_same_v<U, Error>) {
            out += v.full();  // logs want the whole chain
        } else if constexpr (fmt::is_formattable<U>::value) {
            fmt::format_to(std::back_inserter(out), "{}", v);
        } else if constexpr (requires { v.to_string(); }) {
            out += v.to_string();
        } else if constexpr (requires { v.string(); }) {
            out += v.string();  // std::filesystem::path
        } else {
            static_assert(sizeof(U) == 0, "log field value needs fmt formatting or to_string()");
        }
    }

    Kind kind_;
    union {
        std::string_view s_;
        bool b_;
        std::int64_t i_;
        std::uint64_t u_;
        float f_;
        double d_;
        Custom custom_;
    };
};

struct Field {
    std::string_view name;
    Value value;
};

using Fields = std::initializer_list<Field>;

// A record as delivered to captures, with the field values rendered.
struct Record {
    Level level = Level::info;
    std::string target;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;

    // The first field of that name, if any.
    const std::string* field(std::string_view name) const;
};

// The console line without its time stamp: "INFO orvane: Listening addr=0.0.0.0:25565".
// Values holding spaces, quotes, '=' or control characters, and empty ones, are quoted.
std::string format_record(const Record& record);

// A filter expression: comma-separated directives, each a level name
// (error, warn, info, debug, trace, off) or `target=level`. A target
// directive covers that target and every target below it ("a" covers "a::b");
// the longest matching target decides, otherwise the bare level, otherwise
// error.
class Filter {
public:
    Filter();  // "info"
    static Filter of_level(Level level);
    // Every directive must be valid and there must be at least one.
    static Result<Filter> parse(std::string_view expression);
    // Keeps the valid directives; the invalid ones are appended to `rejected`.
    static Filter parse_lenient(std::string_view expression, std::vector<std::string>& rejected);

    bool enabled(Level level, std::string_view target) const;
    // The most verbose level any target can reach, 0 when everything is off.
    std::uint8_t max_verbosity() const;
    bool has_targets() const { return !targets_.empty(); }
    std::string to_string() const;

private:
    struct Directive {
        std::string target;
        std::uint8_t verbosity;  // 0 = off, else the Level value
    };
    static std::optional<Directive> parse_directive(std::string_view text);
    void add(Directive d);

    std::optional<std::uint8_t> default_;
    std::vector<Directive> targets_;  // longest target first
};

// The filter `init_logging` chooses: the environment value when it is a valid
// expression, else the lenient reading of `fallback` (its invalid parts go to `rejected`).
Filter choose_filter(const char* env_value, std::string_view fallback,
                     std::vector<std::string>& rejected);

// Installs the console output with the filter from ORVANE_LOG, or from
// `fallback_level` (the --log-level text) when the variable is unset or
// invalid; each invalid part of `fallback_level` is reported on standard error.
Result<void> init_logging(std::string_view fallback_level);

void set_filter(Filter filter);
Filter current_filter();

namespace detail {
extern std::atomic<std::uint8_t> max_verbosity;
extern std::atomic<bool> has_targets;
bool target_enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message, Fields fields);
}  // namespace detail

inline bool enabled(Level level, std::string_view target = default_target) {
    if (static_cast<std::uint8_t>(level) > detail::max_verbosity.load(std::memory_order_relaxed))
        return false;
    return !detail::has_targets.load(std::memory_order_relaxed) ||
           detail::target_enabled(level, target);
}

inline void write(Level level, std::string_view target, std::string_view message,
                  Fields fields = {}) {
    if (enabled(level, target)) detail::write(level, target, message, fields);
}

inline void error(std::string_view message, Fields fields = {}) {
    write(Level::error, default_target, message, fields);
}
inline void warn(std::string_view message, Fields fields = {}) {
    write(Level::warn, default_target, message, fields);
}
inline void info(std::string_view message, Fields fields = {}) {
    write(Level::info, default_target, message, fields);
}
inline void debug(std::string_view message, Fields fields = {}) {
    write(Level::debug, default_target, message, fields);
}
inline void trace(std::string_view message, Fields fields = {}) {
    write(Level::trace, default_target, message, fields);
}

// Logs under one target, e.g. `constexpr log::Logger logger{"orvane_server::network"};`.
class Logger {
public:
    constexpr explicit Logger(std::string_view target) : target_(target) {}

    std::string_view target() const { return target_; }
    bool enabled(Level level) const { return log::enabled(level, target_); }

    void error(std::string_view message, Fields fields = {}) const {
        write(Level::error, target_, message, fields);
    }
    void warn(std::string_view message, Fields fields = {}) const {
        write(Level::warn, target_, message, fields);
    }
    void info(std::string_view message, Fields fields = {}) const {
        write(Level::info, target_, message, fields);
    }
    void debug(std::string_view message, Fields fields = {}) const {
        write(Level::debug, target_, message, fields);
    }
    void trace(std::string_view message, Fields fields = {}) const {
        write(Level::trace, target_, message, fields);
    }

private:
    std::string_view target_;
};

// While alive, records go to this capture instead of the console, under its
// own filter (the previous filter comes back afterwards). For tests.
class Capture {
public:
    explicit Capture(std::string_view filter = "trace");
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // The records formatted by format_record.
    std::vector<std::string> lines() const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> state_;
    Filter previous_;
};

}  // namespace orvane::common::log
