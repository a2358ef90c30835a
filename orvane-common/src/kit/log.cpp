// The logging facility: filter expressions, the console output over spdlog
// and captures for tests.
#include "orvane/common/log.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/common/log_text.hpp"
#include "orvane/common/number_format.hpp"

namespace orvane::common::log {

namespace detail {
// Decides which log lines pass and delivers records either to a console logger or to in-memory
// captures. A Filter is parsed from a comma-separated expression and installed by set_filter(),
// which also publishes a summary of it in these two atomics. write() does not consult the filter;
// it renders the fields to text, then hands the record to the registered captures or, when there
// are none, prints one line. Filter and output state have separate locks, and a capture's own lock
// is taken inside the output lock.
std::atomic<std::uint8_t> max_verbosity{static_cast<std::uint8_t>(Level::info)};
std::atomic<bool> has_targets{false};
}  // namespace detail

constexpr LockRank kFilterRank = ranks::kit::log_filter;
constexpr LockRank kOutputRank = ranks::kit::log_output;
constexpr LockRank kCaptureRank = ranks::kit::log_capture;

// Shared between the Capture object and the global list, so write() can append to it without
// reaching the Capture itself.
struct Capture::State {
    mutable RankedMutex mutex{kCaptureRank};
    std::vector<Record> records ORVANE_GUARDED_BY(mutex);
};

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Limits targets to characters that cannot clash with the ',' and '=' of the filter syntax.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == ':' || c == '-' || c == '.';
    });
}

// Zero, the value stored for "off", lands in the default branch.
std::string_view verbosity_name(std::uint8_t v) {
    switch (v) {
        case 1:
            return "error";
        case 2:
            return "warn";
        case 3:
            return "info";
        case 4:
            return "debug";
        case 5:
            return "trace";
        default:
            return "off";
    }
}

// Quotes are needed where a bare value would blur the key=value layout: an empty value, a space or
// control byte, a quote or an equals sign. UTF-8 bytes from 0x80 up pass bare.
bool needs_quotes(std::string_view v) {
    if (v.empty()) return true;
    for (char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '=') return true;
    }
    return false;
}

// Escapes line breaks and other control bytes so that a field value cannot split the line; byte
// 0x1b becomes \x1b.
void append_quoted(std::string& out, std::string_view v) {
    out += '"';
    for (char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    out += '"';
}

// Process-wide output state. The filter is read on every enabled check with
// targets, so it sits behind a reader-writer lock.
struct Global {
    RankedSharedMutex filter_mutex{kFilterRank};
    Filter filter ORVANE_GUARDED_BY(filter_mutex);

    // Guards the console pointer and the capture list together, so write() sees one consistent
    // choice between them.
    RankedMutex output_mutex{kOutputRank};
    std::shared_ptr<spdlog::logger> console ORVANE_GUARDED_BY(output_mutex);
    std::vector<std::shared_ptr<Capture::State>> captures ORVANE_GUARDED_BY(output_mutex);
};

Global& global() {
    static Global* g = new Global();  // never destroyed: logging may run during exit
    return *g;
}

std::shared_ptr<spdlog::logger> make_console() {
    auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("orvane", std::move(sink));
    // The Z in the pattern is literal text, so the time type has to stay UTC for the stamp to be
    // true.
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%Y-%m-%dT%H:%M:%S.%fZ %v", spdlog::pattern_time_type::utc));
    logger->set_level(spdlog::level::trace);  // filtering happens before spdlog
    logger->flush_on(spdlog::level::trace);   // console lines appear at once
    return logger;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::error:
            return "ERROR";
        case Level::warn:
            return "WARN";
        case Level::info:
            return "INFO";
        case Level::debug:
            return "DEBUG";
        case Level::trace:
            return "TRACE";
    }
    // Reached only by a value outside the enum.
    return "INFO";
}

// Ignores case and accepts "warning" as well as "warn". "off" is not a level and gives nullopt;
// parse_directive handles it.
std::optional<Level> parse_level(std::string_view text) {
    struct Name {
        std::string_view name;
        Level level;
    };
    static constexpr Name names[] = {{"error", Level::error},  {"warn", Level::warn},
                                     {"warning", Level::warn}, {"info", Level::info},
                                     {"debug", Level::debug},  {"trace", Level::trace}};
    for (const auto& n : names)
        if (equals_ignoring_case(text, n.name)) return n.level;
    return std::nullopt;
}

// Appends to the caller's string without clearing it. Floats go through the project's own
// formatter, which writes no exponents.
void Value::append_to(std::string& out) const {
    switch (kind_) {
        case Kind::text:
            out += s_;
            break;
        case Kind::boolean:
            out += b_ ? "true" : "false";
            break;
        case Kind::signed_int:
            fmt::format_to(std::back_inserter(out), "{}", i_);
            break;
        case Kind::unsigned_int:
            fmt::format_to(std::back_inserter(out), "{}", u_);
            break;
        case Kind::f32:
            out += format_f32(f_);
            break;
        case Kind::f64:
            out += format_f64(d_);
            break;
        case Kind::custom:
            custom_.fn(out, custom_.object);
            break;
    }
}

// Returns the first field of that name, or null. The pointer goes into the record and lives no
// longer than its fields.
const std::string* Record::field(std::string_view name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return &v;
    return nullptr;
}

// Keeps at most limit bytes of the text and states how many were dropped; the note comes on top of
// the limit. With "aé" and limit 2 the cut would fall inside the two-byte é, so it moves back to 1
// and the note says 2 more bytes.
std::string cut_for_log(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    // Back to the start of a UTF-8 sequence (never a continuation byte).
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return fmt::format("{}… ({} more bytes)", text.substr(0, end), text.size() - end);
}

std::string format_record(const Record& record) {
    std::string out;
    out += level_name(record.level);
    out += ' ';
    out += record.target;
    out += ": ";
    out += record.message;
    for (const auto& [k, v] : record.fields) {
        out += ' ';
        out += k;
        out += '=';
        if (needs_quotes(v))
            append_quoted(out, v);
        else
            out += v;
    }
    return out;
}

// --- Filter ---

Filter::Filter() : default_(static_cast<std::uint8_t>(Level::info)) {}

Filter Filter::of_level(Level level) {
    Filter f;
    f.default_ = static_cast<std::uint8_t>(level);
    return f;
}

// Accepts "level" or "target=level". An empty target in the result marks the default directive.
// Spaces around the equals sign are dropped.
std::optional<Filter::Directive> Filter::parse_directive(std::string_view text) {
    const std::size_t eq = text.find('=');
    std::string_view target;
    std::string_view level = text;
    if (eq != std::string_view::npos) {
        target = trim_ascii(text.substr(0, eq));
        level = trim_ascii(text.substr(eq + 1));
        if (!valid_target(target)) return std::nullopt;
    }
    std::uint8_t verbosity = 0;
    if (auto l = parse_level(level))
        verbosity = static_cast<std::uint8_t>(*l);
    else if (!equals_ignoring_case(level, "off"))
        return std::nullopt;
    return Directive{std::string(target), verbosity};
}

// Keeps one entry per target and the list sorted, which enabled() relies on when it stops at its
// first match.
void Filter::add(Directive d) {
    if (d.target.empty()) {
        default_ = d.verbosity;
        return;
    }
    for (auto& t : targets_) {
        if (t.target == d.target) {
            t.verbosity = d.verbosity;  // a later directive for the same target wins
            return;
        }
    }
    targets_.push_back(std::move(d));
    // Longest first so the most specific target decides; then by name for a stable printed form.
    std::sort(targets_.begin(), targets_.end(), [](const Directive& a, const Directive& b) {
        if (a.target.size() != b.target.size()) return a.target.size() > b.target.size();
        return a.target < b.target;
    });
}

// Strict form: one bad directive fails the whole expression, as does one with no directives at
// all. Stray commas are skipped.
Result<Filter> Filter::parse(std::string_view expression) {
    Filter f;
    // Drops the constructor's info default, so that a missing default can be told apart from a
    // given one.
    f.default_.reset();
    bool any = false;
    std::size_t start = 0;
    // The last piece ends at size(), which puts start at size() + 1 and ends the loop. Using <=
    // also lets a trailing comma yield an empty piece, which is then skipped.
    while (start <= expression.size()) {
        const std::size_t comma = std::min(expression.find(',', start), expression.size());
        const std::string_view part = trim_ascii(expression.substr(start, comma - start));
        start = comma + 1;
        if (part.empty()) continue;
        auto d = parse_directive(part);
        if (!d) return fail(fmt::format("invalid log filter directive '{}'", part));
        f.add(std::move(*d));
        any = true;
    }
    if (!any) return fail("empty log filter");
    return f;
}

// Keeps the good directives and hands the bad ones back in rejected. If none is good, the result
// still lets errors through, by the rule in enabled().
Filter Filter::parse_lenient(std::string_view expression, std::vector<std::string>& rejected) {
    Filter f;
    f.default_.reset();
    std::size_t start = 0;
    while (start <= expression.size()) {
        const std::size_t comma = std::min(expression.find(',', start), expression.size());
        const std::string_view part = trim_ascii(expression.substr(start, comma - start));
        start = comma + 1;
        if (part.empty()) continue;
        if (auto d = parse_directive(part))
            f.add(std::move(*d));
        else
            rejected.emplace_back(part);
    }
    return f;
}

bool Filter::enabled(Level level, std::string_view target) const {
    const auto v = static_cast<std::uint8_t>(level);
    for (const auto& d : targets_) {
        // A target covers itself and its "::" children. "net" matches "net" and "net::http" but
        // not "network", which goes on to the other entries and then the default.
        if (target.size() >= d.target.size() && target.substr(0, d.target.size()) == d.target &&
            (target.size() == d.target.size() ||
             target.substr(d.target.size()).starts_with("::"))) {
            return v <= d.verbosity;
        }
    }
    // With no default given, targets that are not listed still log errors.
    return v <= default_.value_or(static_cast<std::uint8_t>(Level::error));
}

// The highest verbosity that could pass for some target. For "warn,net=debug" it is debug. It must
// use the same error fallback as enabled(), or the published bound would disagree with the filter.
std::uint8_t Filter::max_verbosity() const {
    std::uint8_t m = default_.value_or(static_cast<std::uint8_t>(Level::error));
    for (const auto& d : targets_) m = std::max(m, d.verbosity);
    return m;
}

std::string Filter::to_string() const {
    std::string out;
    if (default_) out += verbosity_name(*default_);
    // Walks the list backwards, so shorter targets print first: "net::http=trace,a=info,warn"
    // comes out as "warn,a=info,net::http=trace". An unset default is left out, not printed as
    // error.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if (!out.empty()) out += ',';
        out += it->target;
        out += '=';
        out += verbosity_name(it->verbosity);
    }
    return out;
}

// A valid environment value replaces the fallback entirely; the two are not merged. Bad pieces of
// the fallback are reported through rejected.
Filter choose_filter(const char* env_value, std::string_view fallback,
                     std::vector<std::string>& rejected) {
    if (env_value != nullptr) {
        // An invalid value is ignored without a word in favour of the fallback.
        if (auto f = Filter::parse(env_value)) return std::move(*f);
    }
    return Filter::parse_lenient(fallback, rejected);
}

// --- Global state ---

void set_filter(Filter filter) {
    auto& g = global();
    MutexLock lock(g.filter_mutex);
    // Both summaries are taken before the move empties the filter, and stored under the lock so
    // that concurrent calls cannot leave them describing another filter. The stores are relaxed,
    // so an unlocked reader may see the old values for a moment.
    detail::max_verbosity.store(filter.max_verbosity(), std::memory_order_relaxed);
    detail::has_targets.store(filter.has_targets(), std::memory_order_relaxed);
    g.filter = std::move(filter);
}

Filter current_filter() {
    auto& g = global();
    ReaderLock lock(g.filter_mutex);
    // Copied while the reader lock is held; the caller gets its own filter.
    return g.filter;
}

// Sets up the console first and installs the filter last, so a console failure returns with the
// previous filter still in place.
Result<void> init_logging(std::string_view fallback_level) {
    std::vector<std::string> rejected;
    Filter filter =
        choose_filter(std::getenv(std::string(filter_env_var).c_str()), fallback_level, rejected);
    for (const auto& r : rejected) {
        // Goes straight to stderr because the logging set-up is not finished at this point.
        std::fprintf(stderr, "warning: ignoring invalid log directive '%s'\n", r.c_str());
    }
    std::shared_ptr<spdlog::logger> console;
    try {
        console = make_console();
    } catch (const std::exception& e) {
        return fail(fmt::format("cannot set up console logging: {}", e.what()));
    }
    {
        auto& g = global();
        MutexLock lock(g.output_mutex);
        g.console = std::move(console);
    }
    set_filter(std::move(filter));
    return {};
}

namespace detail {

bool target_enabled(Level level, std::string_view target) {
    auto& g = global();
    ReaderLock lock(g.filter_mutex);
    return g.filter.enabled(level, target);
}

// Delivers one record without checking the level, so callers must have checked it already.
void write(Level level, std::string_view target, std::string_view message, Fields fields) {
    Record record;
    record.level = level;
    record.target = std::string(target);
    record.message = std::string(message);
    record.fields.reserve(fields.size());
    for (const auto& f : fields) {
        std::string value;
        // Values are rendered before the output lock is taken. A custom formatter runs arbitrary
        // code, and one that logs would otherwise re-enter this function with the lock held.
        f.value.append_to(value);
        record.fields.emplace_back(std::string(f.name), std::move(value));
    }

    auto& g = global();
    MutexLock lock(g.output_mutex);
    // Captures take the place of the console: while at least one is registered, each gets its own
    // copy and nothing is printed.
    if (!g.captures.empty()) {
        for (const auto& c : g.captures) {
            MutexLock cl(c->mutex);
            c->records.push_back(record);
        }
        return;
    }
    // Lets lines through before init_logging() has run. If creation fails the pointer stays null
    // and the next write tries again.
    if (!g.console) {
        try {
            g.console = make_console();
        } catch (const std::exception&) {
            return;  // nowhere to write
        }
    }
    const std::string line = format_record(record);
    try {
        // The line is passed as an argument, not as the format string, so braces in a message
        // print as they are.
        g.console->log(spdlog::level::info, "{}", line);  // spdlog's level is not shown
    } catch (const std::exception&) {
        // A failing console must not take the caller down.
    }
}

}  // namespace detail

// --- Capture ---

Capture::Capture(std::string_view filter)
    : state_(std::make_shared<State>()), previous_(current_filter()) {
    {
        auto& g = global();
        MutexLock lock(g.output_mutex);
        // Registered before the new filter is set, so lines that the new filter lets through do
        // not reach the console.
        g.captures.push_back(state_);
    }
    auto f = Filter::parse(filter);
    // A filter that does not parse is not reported; the capture then records at trace level.
    set_filter(f ? std::move(*f) : Filter::of_level(Level::trace));
}

Capture::~Capture() {
    {
        auto& g = global();
        MutexLock lock(g.output_mutex);
        std::erase(g.captures, state_);
    }
    // Puts back the filter found at construction. Overlapping captures should therefore end in
    // reverse order, or an outdated filter is restored.
    set_filter(std::move(previous_));
}

std::vector<Record> Capture::records() const {
    MutexLock lock(state_->mutex);
    return state_->records;
}

std::vector<std::string> Capture::lines() const {
    std::vector<std::string> out;
    // Formats a copy, so the capture's lock is not held during the work.
    for (const auto& r : records()) out.push_back(format_record(r));
    return out;
}

void Capture::clear() {
    MutexLock lock(state_->mutex);
    state_->records.clear();
}

}  // namespace orvane::common::log
