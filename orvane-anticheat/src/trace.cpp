// The trace line's JSON form.
#include "orvane/anticheat/trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orvane::anticheat {
namespace {

using nlohmann::json;
using Error = std::unexpected<std::string>;

// The decoders refuse a line that goes past one of these bounds instead of cutting it down. Names
// are measured in bytes, since the size of a std::string is its byte count.
constexpr std::size_t kMaxFindings = 64;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxQueue = 32;
constexpr double kMaxVelocity = 1e4;

// The bound is inclusive and applies to both signs, so 1e4 and -1e4 pass with a bound of 1e4. NaN
// and the infinities fail. Velocities, angles and buffers go through the same test with their own
// bounds.
bool in_world(double v, double bound) {
    return std::isfinite(v) && std::abs(v) <= bound;
}

// Gives the text with its quotes and escapes, so callers must not add quotes of their own. The
// replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw on such a name.
std::string json_text(std::string_view s) {
    return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes one named list without a comma before or after it, so the caller places the separators.
// The eight values of an entry are positional: decode_queues reads them back by index, and a
// change of order has to be made in both.
void append_entries(std::string& out, const char* name, const std::vector<TraceKnockback>& list) {
    out += fmt::format("\"{}\":[", name);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TraceKnockback& k = list[i];
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        out += fmt::format("{}[{:.17g},{:.17g},{:.17g},{},{},{},{},{}]", i ? "," : "", k.x, k.y,
                           k.z, k.age_ms, k.misses, k.grace, k.explosion, k.id);
    }
    out += "]";
}

// The text starts with a comma because encode_trace_line splices it in behind the last member of
// an open object. It closes only its own brace; the line's closing brace comes from the caller.
std::string encode_queues(const TraceQueues& q) {
    std::string out = ",\"q\":{";
    append_entries(out, "p", q.pending);
    out += ",";
    append_entries(out, "c", q.confirmed);
    out += ",";
    append_entries(out, "u", q.consumed);
    out += ",";
    append_entries(out, "v", q.vertical);
    out += ",";
    append_entries(out, "t", q.unanswered);
    out +=
        fmt::format(",\"m\":[{:.17g},{:.17g},{:.17g},{},{}],\"g\":{},\"rtt\":{},\"s\":[{},{},{}]}}",
                    q.motion[0], q.motion[1], q.motion[2], q.motion_valid, q.on_ground,
                    q.grace_ticks, q.rtt_ms, q.sneaking, q.sprinting, q.attacks);
    return out;
}

// The parser stores a whole number without a minus sign as unsigned, so -1, 1.0 and "1" all fail
// here. The type is tested before the value is read, and max itself is allowed.
bool is_count(const json& v, std::uint64_t max) {
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= max;
}

// Stops at the first thing wrong and returns its message, so a caller gets either complete queues
// or none. All members are required except "s".
std::expected<TraceQueues, std::string> decode_queues(const json& q) {
    auto bad = [](std::string_view what) {
        return Error(fmt::format("trace line queues: {}", what));
    };
    if (!q.is_object()) return bad("not an object");
    TraceQueues out;
    // Pairs each key with the list it fills, using the same keys as encode_queues. The pointers
    // lead into the local result, so they are good only until it is returned.
    const std::pair<const char*, std::vector<TraceKnockback>*> lists[] = {{"p", &out.pending},
                                                                          {"c", &out.confirmed},
                                                                          {"u", &out.consumed},
                                                                          {"v", &out.vertical},
                                                                          {"t", &out.unanswered}};
    for (const auto& [name, list] : lists) {
        const auto it = q.find(name);
        if (it == q.end() || !it->is_array()) return bad(fmt::format("\"{}\" is not a list", name));
        // The length is checked before any entry is read, so an oversized list costs no copying.
        if (it->size() > kMaxQueue)
            return bad(
                fmt::format("\"{}\" has {} entries, more than {}", name, it->size(), kMaxQueue));
        for (const json& e : *it) {
            // The size test has to come before the indexed ones, because the entry is const and
            // reading an index it lacks is undefined. ~std::uint64_t{0} is the largest 64-bit
            // value, so the age is held only to being an unsigned integer.
            if (!e.is_array() || e.size() != 8 || !e[0].is_number() || !e[1].is_number() ||
                !e[2].is_number() || !is_count(e[3], ~std::uint64_t{0}) ||
                !is_count(e[4], UINT32_MAX) || !is_count(e[5], UINT32_MAX) || !e[6].is_boolean() ||
                !e[7].is_number_integer())
                return bad(
                    fmt::format("an entry of \"{}\" is not [x, y, z, age, misses, grace, "
                                "explosion, id]",
                                name));
            TraceKnockback k;
            k.x = e[0].get<double>();
            k.y = e[1].get<double>();
            k.z = e[2].get<double>();
            // This test also keeps out numbers that are valid JSON but absurd as a velocity: 10000
            // passes and 10000.5 fails.
            if (!in_world(k.x, kMaxVelocity) || !in_world(k.y, kMaxVelocity) ||
                !in_world(k.z, kMaxVelocity))
                return bad(fmt::format("a velocity of \"{}\" is out of range", name));
            // Read at 64 bits first so the range can be tested before narrowing: 2147483648 gives
            // an error here, where a direct cast would turn it into -2147483648. Negative ids are
            // accepted.
            const std::int64_t id = e[7].get<std::int64_t>();
            if (id < INT32_MIN || id > INT32_MAX)
                return bad(fmt::format("a transaction id of \"{}\" is out of range", name));
            k.age_ms = e[3].get<std::uint64_t>();
            k.misses = e[4].get<std::uint32_t>();
            k.grace = e[5].get<std::uint32_t>();
            k.explosion = e[6].get<bool>();
            k.id = static_cast<std::int32_t>(id);
            list->push_back(k);
        }
    }
    const auto m = q.find("m");
    // Only the shape and the two flags are tested here; the three numbers are checked one by one
    // in the loop below.
    if (m == q.end() || !m->is_array() || m->size() != 5 || !(*m)[3].is_boolean() ||
        !(*m)[4].is_boolean())
        return bad("\"m\" is not [x, y, z, valid, on_ground]");
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(*m)[i].is_number() || !in_world((*m)[i].get<double>(), kMaxVelocity))
            return bad("the carried-over motion is not a number in range");
        out.motion[i] = (*m)[i].get<double>();
    }
    out.motion_valid = (*m)[3].get<bool>();
    out.on_ground = (*m)[4].get<bool>();
    const auto g = q.find("g");
    const auto rtt = q.find("rtt");
    // Both are held to 32 bits because the fields they go into are read as 32-bit values just
    // after.
    if (g == q.end() || !is_count(*g, UINT32_MAX) || rtt == q.end() || !is_count(*rtt, UINT32_MAX))
        return bad("\"g\" or \"rtt\" is not a count");
    out.grace_ticks = g->get<std::uint32_t>();
    out.rtt_ms = rtt->get<std::uint32_t>();
    // Lines written before the pose was kept have none.
    if (const auto s = q.find("s"); s != q.end()) {
        // If "s" is there it must be whole: a malformed pose fails the line and is not treated as
        // an absent one. Up to 255 attacks are accepted.
        if (!s->is_array() || s->size() != 3 || !(*s)[0].is_boolean() || !(*s)[1].is_boolean() ||
            !is_count((*s)[2], 255))
            return bad("\"s\" is not [sneaking, sprinting, attacks]");
        out.sneaking = (*s)[0].get<bool>();
        out.sprinting = (*s)[1].get<bool>();
        out.attacks = (*s)[2].get<std::uint32_t>();
    }
    return out;
}

}  // namespace

// Writes one of two forms. A recorded move gets "grace":true and no "res", "sims", "kb" or
// "findings", which decode_move insists on; any other move gets those four and no "grace". Doubled
// braces in the format strings stand for single ones in the output.
std::string encode_trace_line(const TraceMove& m) {
    if (m.recorded)
        return fmt::format(
            "{{\"player\":{},\"ms\":{},\"from\":[{:.17g},{:.17g},{:.17g},{}],\"to\":[{:.17g},"
            "{:.17g},{:.17g},{:.9g},{:.9g},{}],\"pos\":{},\"grace\":true{}}}",
            json_text(m.player), m.ms, m.from.x, m.from.y, m.from.z, m.from.on_ground, m.to.x,
            m.to.y, m.to.z, m.to.yaw, m.to.pitch, m.to.on_ground, m.has_position,
            m.queues ? encode_queues(*m.queues) : std::string());
    std::string labels;
    // The comma goes in front of each label but the first, so an empty list leaves an empty string
    // and the line reads "findings":[].
    for (const std::string& f : m.findings)
        labels += std::string(labels.empty() ? "" : ",") + json_text(f);
    // Positions keep 17 digits and the float angles 9, enough for each to read back unchanged. The
    // residual is rounded to six decimals, so 0.1234567 comes back as 0.123457.
    return fmt::format(
        "{{\"player\":{},\"ms\":{},\"from\":[{:.17g},{:.17g},{:.17g},{}],\"to\":[{:.17g},{:.17g},"
        "{:.17g},{:.9g},{:.9g},{}],\"pos\":{},\"res\":{:.6f},\"sims\":{},\"kb\":[{},{},{}],"
        "\"findings\":[{}]{}}}",
        json_text(m.player), m.ms, m.from.x, m.from.y, m.from.z, m.from.on_ground, m.to.x, m.to.y,
        m.to.z, m.to.yaw, m.to.pitch, m.to.on_ground, m.has_position, m.res, m.simulations,
        m.knockbacks[0], m.knockbacks[1], m.knockbacks[2], labels,
        m.queues ? encode_queues(*m.queues) : std::string());
}

namespace {

// Shared first step of both public decoders. The length is tested before parsing, so an overlong
// line is never handed to the parser, and requiring an object lets the later steps look members up
// by key.
std::expected<json, std::string> parse_line(std::string_view line) {
    if (line.size() > kMaxTraceLine)
        return Error(
            fmt::format("trace line of {} bytes is longer than {}", line.size(), kMaxTraceLine));
    // With the last argument false, bad input gives a discarded value instead of an exception,
    // which the next line turns into an error.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) return Error("trace line is not JSON");
    if (!j.is_object()) return Error("trace line is not a JSON object");
    return j;
}

// Accepts 1 to 64 bytes, counted after JSON escapes are resolved. Each decoder here calls it
// before reading the rest of its line.
std::expected<std::string, std::string> decode_player(const json& j) {
    const auto it = j.find("player");
    if (it == j.end() || !it->is_string())
        return Error("trace line field \"player\" is missing or not a string");
    std::string name = it->get<std::string>();
    if (name.empty() || name.size() > kMaxName)
        return Error(fmt::format("trace line player name of {} bytes", name.size()));
    return name;
}

// The caller must have seen that "stall" is present, since at() throws on a missing key. An empty
// span is refused: [500, 500] fails and [500, 501] passes.
std::expected<TraceStall, std::string> decode_stall(const json& j) {
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    const json& s = j.at("stall");
    // The comparison comes last because both values must be known to be unsigned integers before
    // they are read.
    if (!s.is_array() || s.size() != 2 || !is_count(s[0], ~std::uint64_t{0}) ||
        !is_count(s[1], ~std::uint64_t{0}) ||
        s[1].get<std::uint64_t>() <= s[0].get<std::uint64_t>())
        return Error("trace line field \"stall\" is not [from, to] with to after from");
    return TraceStall{std::move(*player), s[0].get<std::uint64_t>(), s[1].get<std::uint64_t>()};
}

// Needs "written" to be present, as decode_trace_entry makes sure. Unlike a stall, the two times
// may be equal.
std::expected<TraceWritten, std::string> decode_written(const json& j) {
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    const json& w = j.at("written");
    if (!w.is_array() || w.size() != 2 || !is_count(w[0], ~std::uint64_t{0}) ||
        !is_count(w[1], ~std::uint64_t{0}) || w[0].get<std::uint64_t>() > w[1].get<std::uint64_t>())
        return Error("trace line field \"written\" is not [at, told] with at no later than told");
    return TraceWritten{std::move(*player), w[0].get<std::uint64_t>(), w[1].get<std::uint64_t>()};
}

// Needs "write_wait" to be present. Its middle value has a special case: 0 stands for no end time
// and is exempt from the ordering.
std::expected<TraceWriteWait, std::string> decode_write_wait(const json& j) {
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    const json& w = j.at("write_wait");
    constexpr auto most = ~std::uint64_t{0};
    if (!w.is_array() || w.size() != 3 || !is_count(w[0], most) || !is_count(w[1], most) ||
        !is_count(w[2], most))
        return Error("trace line field \"write_wait\" is not [from, to, told]");
    const auto from = w[0].get<std::uint64_t>(), to = w[1].get<std::uint64_t>(),
               told = w[2].get<std::uint64_t>();
    // With from 100 and told 150, a to of 0, 100, 120 or 150 passes, while 90 and 160 fail.
    // Without the test for 0, an entry with no end would be refused as ending before it began.
    if (from > told || (to != 0 && (to < from || to > told)))
        return Error(
            "trace line field \"write_wait\" is not [from, to, told] in order, to 0 or after from");
    return TraceWriteWait{std::move(*player), from, to, told};
}

// The move with the line's knockback queues, if it keeps any.
std::expected<TraceMove, std::string> with_queues(const json& j, TraceMove m) {
    // An absent "q" leaves the queues unset, which is how encode_trace_line wrote a move without
    // them. A "q" that is present but malformed fails the whole line.
    if (const auto q = j.find("q"); q != j.end()) {
        auto queues = decode_queues(*q);
        if (!queues) return std::unexpected(std::move(queues.error()));
        m.queues = std::move(*queues);
    }
    return m;
}

// Checks the members common to both forms first, then splits on "grace". The move is built up
// locally, so an error part way through never hands out a half-filled one.
std::expected<TraceMove, std::string> decode_move(const json& j) {
    // Gives null for an absent member. The pointer leads into the parsed line and stays good while
    // that does.
    auto field = [&](const char* name) -> const json* {
        const auto it = j.find(name);
        return it == j.end() ? nullptr : &*it;
    };
    auto missing = [](const char* name, const char* what) {
        return Error(fmt::format("trace line field \"{}\" is missing or not {}", name, what));
    };
    TraceMove m;
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    m.player = std::move(*player);
    const json* ms = field("ms");
    if (!ms || !ms->is_number_unsigned()) return missing("ms", "a count of milliseconds");
    m.ms = ms->get<std::uint64_t>();
    // Writes its output only when the value is a number, which lets the long test below check and
    // store in one pass.
    auto number = [](const json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return true;
    };
    const json* from = field("from");
    // The size is settled before the flag at the last index is read, and the numbers before it are
    // tested further down.
    if (!from || !from->is_array() || from->size() != 4 || !(*from)[3].is_boolean())
        return missing("from", "[x, y, z, on_ground]");
    const json* to = field("to");
    if (!to || !to->is_array() || to->size() != 6 || !(*to)[5].is_boolean())
        return missing("to", "[x, y, z, yaw, pitch, on_ground]");
    double yaw = 0, pitch = 0;
    if (!number((*from)[0], m.from.x) || !number((*from)[1], m.from.y) ||
        !number((*from)[2], m.from.z) || !number((*to)[0], m.to.x) || !number((*to)[1], m.to.y) ||
        !number((*to)[2], m.to.z) || !number((*to)[3], yaw) || !number((*to)[4], pitch))
        return Error("trace line position or angle is not a number");
    // The horizontal axes may reach 30 million either way, the height 10 thousand. Both ends of
    // the move are held to the same limits.
    for (const types::Location* l : {&m.from, &m.to})
        if (!in_world(l->x, 3e7) || !in_world(l->z, 3e7) || !in_world(l->y, 1e4))
            return Error(fmt::format("trace line position ({}, {}, {}) is outside the world", l->x,
                                     l->y, l->z));
    // Angles are held as doubles up to here, so an enormous value is refused before it is narrowed
    // to float, where it might not fit. The limit is far wider than a full turn, so angles that
    // have wound up over many turns still pass.
    if (!in_world(yaw, 1e7) || !in_world(pitch, 1e7))
        return Error(fmt::format("trace line angles ({}, {}) are out of range", yaw, pitch));
    m.to.yaw = static_cast<float>(yaw);
    m.to.pitch = static_cast<float>(pitch);
    m.from.on_ground = (*from)[3].get<bool>();
    m.to.on_ground = (*to)[5].get<bool>();
    const json* pos = field("pos");
    if (!pos || !pos->is_boolean()) return missing("pos", "true or false");
    m.has_position = pos->get<bool>();
    // A move recorded in a grace keeps no verdict; lines written before such
    // moves were kept have no "grace".
    if (const json* grace = field("grace")) {
        if (!grace->is_boolean()) return missing("grace", "true or false");
        m.recorded = grace->get<bool>();
    }
    // A line with "grace":false goes on to the full form below, just like one with no "grace" at
    // all.
    if (m.recorded) {
        // The mere presence of a verdict member is an error, whatever its value, so no verdict can
        // be silently dropped from a recorded move.
        if (field("res") || field("sims") || field("kb") || field("findings"))
            return Error("trace line of a recorded move holds a verdict");
        return with_queues(j, std::move(m));
    }
    const json* res = field("res");
    // Zero is a valid residual; negative and non-finite ones are refused.
    if (!res || !number(*res, m.res) || !std::isfinite(m.res) || m.res < 0)
        return missing("res", "a residual of 0 or more");
    const json* sims = field("sims");
    // The cap also makes the 32-bit read below lossless.
    if (!sims || !sims->is_number_unsigned() || sims->get<std::uint64_t>() > 1'000'000)
        return missing("sims", "a count of simulations");
    m.simulations = sims->get<std::uint32_t>();
    const json* kb = field("kb");
    if (!kb || !kb->is_array() || kb->size() != 3) return missing("kb", "three counts");
    for (std::size_t i = 0; i < 3; ++i) {
        const json& v = (*kb)[i];
        // An entry may be a flag or a count: [true, false, 3] is read as 1, 0 and 3. Counts above
        // 4096 are refused.
        if (v.is_boolean()) {
            m.knockbacks[i] = v.get<bool>() ? 1 : 0;
        } else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 4096) {
            m.knockbacks[i] = v.get<std::uint32_t>();
        } else {
            return missing("kb", "three counts");
        }
    }
    const json* findings = field("findings");
    if (!findings || !findings->is_array()) return missing("findings", "a list of labels");
    if (findings->size() > kMaxFindings)
        return Error(fmt::format("trace line has {} findings, more than {}", findings->size(),
                                 kMaxFindings));
    for (const json& f : *findings) {
        // get_ref looks at the stored string without copying it, and is reached only once the
        // value is known to be a string. An empty label is accepted.
        if (!f.is_string() || f.get_ref<const std::string&>().size() > kMaxName)
            return missing("findings", "a list of labels");
        m.findings.push_back(f.get<std::string>());
    }
    return with_queues(j, std::move(m));
}

}  // namespace

// Reads moves only. Another kind of line is named in the error, where decode_move would merely
// report a missing "ms". A new kind of line needs its key here as well as in decode_trace_entry.
std::expected<TraceMove, std::string> decode_trace_line(std::string_view line) {
    auto j = parse_line(line);
    if (!j) return std::unexpected(std::move(j.error()));
    if (j->contains("stall")) return Error("trace line is a stall's, not a move's");
    if (j->contains("written")) return Error("trace line is a write's, not a move's");
    if (j->contains("write_wait")) return Error("trace line is a write wait's, not a move's");
    if (j->contains("hit")) return Error("trace line is a hit's, not a move's");
    return decode_move(*j);
}

std::string encode_trace_stall(const TraceStall& s) {
    return fmt::format("{{\"player\":{},\"stall\":[{},{}]}}", json_text(s.player), s.from_ms,
                       s.to_ms);
}

std::string encode_trace_written(const TraceWritten& w) {
    return fmt::format("{{\"player\":{},\"written\":[{},{}]}}", json_text(w.player), w.at_ms,
                       w.told_ms);
}

// An end time of 0 is written as it is; decode_write_wait accepts it in that place.
std::string encode_trace_write_wait(const TraceWriteWait& w) {
    return fmt::format("{{\"player\":{},\"write_wait\":[{},{},{}]}}", json_text(w.player),
                       w.from_ms, w.to_ms, w.told_ms);
}

namespace {

// encode_trace_hit cuts to these two limits and decode_hit refuses what exceeds them, so they must
// not be changed for one side only.
constexpr std::size_t kMaxHitFindings = 16;
constexpr std::size_t kMaxDetail = 256;

// Writes the entries from index `from` to the end, and [] when `from` equals the size. The comma
// test compares with `from` and not with 0, or a shortened list would open with a comma.
std::string samples_text(const std::vector<TraceSample>& list, std::size_t from) {
    std::string out = "[";
    for (std::size_t i = from; i < list.size(); ++i)
        out += fmt::format("{}[{},{},{},{}]", i > from ? "," : "", list[i].ms, list[i].x, list[i].y,
                           list[i].z);
    return out + "]";
}

// An empty view becomes JSON null, which keeps it apart from a view of 0.
std::string view_text(const std::optional<std::uint64_t>& v) {
    return v ? fmt::format("{}", *v) : std::string("null");
}

}  // namespace

// Always produces a bounded number of samples and findings, cutting what is over. The optional
// members are left out when unset, and the order of values inside each list is what decode_hit
// reads back by index.
std::string encode_trace_hit(const TraceHit& h) {
    // The oldest samples go first, the tail's before the history's.
    const std::size_t total = h.tail.size() + h.history.size();
    // Suppose the limit were 100. A tail of 30 and a history of 90 are 20 over, and all 20 come
    // off the front of the tail. A tail of 10 and a history of 105 are 15 over: the whole tail
    // goes, then 5 from the history.
    const std::size_t drop = total > kMaxHitSamples ? total - kMaxHitSamples : 0;
    const std::size_t tail_from = std::min(drop, h.tail.size());
    const std::size_t history_from = drop - tail_from;
    std::string out = fmt::format(
        "{{\"player\":{},\"hit\":{{\"ms\":{},\"foe\":{},\"eid\":{},\"foe_at\":[{},{},{}],"
        "\"at\":[{},{},{},{},{},{}]",
        json_text(h.player), h.ms, json_text(h.target), h.entity_id, h.target_at[0], h.target_at[1],
        h.target_at[2], h.at.x, h.at.y, h.at.z, h.at.yaw, h.at.pitch, h.at.on_ground);
    // No ground flag is written for the earlier place, and decode_hit fills in false for it.
    if (h.before)
        out += fmt::format(",\"before\":[{},{},{},{},{}]", h.before->x, h.before->y, h.before->z,
                           h.before->yaw, h.before->pitch);
    if (h.look_change)
        out += fmt::format(",\"look\":[{},{},{}]", (*h.look_change)[0], (*h.look_change)[1],
                           (*h.look_change)[2]);
    out += fmt::format(",\"pose\":[{},{},{},{},{}],\"rtt\":[{},{},{},{}],\"buf\":[{},{},{},{}]",
                       h.sneaking, h.sneak_changed_ms, h.protocol, h.game_mode, h.no_position,
                       h.rtt_known, h.rtt_ms, h.ping_known, h.ping_ms, h.reach_buffer,
                       h.hitbox_buffer, h.has_moved, h.miss_counted);
    if (h.pending_look)
        out += fmt::format(",\"pend\":[{},{}]", h.pending_look->first, h.pending_look->second);
    // "cut" is true if samples were dropped here or the hit was already marked as cut. A distance
    // that is negative or not finite is written as -1, because JSON has no way to write infinity
    // or NaN.
    out += fmt::format(
        ",\"clock\":[{},{}],\"tp\":[{},{},{}],\"stall\":[{},{}],\"backlog\":[{},{},{},{}],"
        "\"catchup\":[{},{},{}],\"written\":[{},{}],\"heard\":[{},{},{},{}],\"views\":[{},{},{},{},"
        "{},{}],\"lag\":{},\"foe_"
        "rtt\":{},"
        "\"tail\":{},\"hist\":{},\"cut\":{},\"d\":{},\"boxes\":{},\"findings\":[",
        h.last_packet_ms, h.last_move_ms, h.teleport_pending, h.teleport_grace_ticks,
        h.teleport_sent_ms, h.stall[0], h.stall[1], h.backlog[0], h.backlog[1], h.backlog[2],
        h.backlog[3], h.catchup[0], h.catchup[1], h.catchup[2], h.written[0], h.written[1],
        h.heard[0], h.heard[1], h.heard[2], h.heard[3], h.behind_ms, view_text(h.told),
        view_text(h.ahead), view_text(h.written_view), view_text(h.heard_view), h.held,
        h.lag_compensation_ms, h.target_rtt_ms, samples_text(h.tail, tail_from),
        samples_text(h.history, history_from), h.cut || drop > 0,
        std::isfinite(h.distance) && h.distance >= 0 ? h.distance : -1.0, h.boxes);
    // Keeps the first 16 findings and the first 256 bytes of each; the rest are left out without a
    // mark in the line.
    for (std::size_t i = 0; i < h.findings.size() && i < kMaxHitFindings; ++i)
        out += (i ? "," : "") + json_text(h.findings[i].substr(0, kMaxDetail));
    return out + "]}}";
}

namespace {

// Reads what encode_trace_hit writes, group by group, testing the shape of a list before taking
// values from it. The caller must have seen that "hit" is present, since at() throws otherwise.
std::expected<TraceHit, std::string> decode_hit(const json& j) {
    auto bad = [](std::string_view what) { return Error(fmt::format("trace hit: {}", what)); };
    TraceHit h;
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    h.player = std::move(*player);
    const json& o = j.at("hit");
    if (!o.is_object()) return bad("\"hit\" is not an object");
    auto get = [&](const char* name) -> const json* {
        const auto it = o.find(name);
        return it == o.end() ? nullptr : &*it;
    };
    // A list of `n` entries, each checked by `ok`.
    auto list = [&](const char* name, std::size_t n, auto ok) -> const json* {
        // Null means absent, of the wrong length or with a bad entry, without telling which. That
        // is why optional members are looked up with get first and only then checked here.
        const json* v = get(name);
        if (!v || !v->is_array() || v->size() != n) return nullptr;
        for (std::size_t i = 0; i < n; ++i)
            if (!ok((*v)[i], i)) return nullptr;
        return v;
    };
    auto count = [](const json& v, std::size_t) { return is_count(v, ~std::uint64_t{0}); };
    // The index names the axis: 1 is the height with its limit of 1e4, the others are horizontal
    // with 3e7. Callers outside a list must pass it by hand.
    auto coord = [](const json& v, std::size_t i) {
        return v.is_number() && in_world(v.get<double>(), i == 1 ? 1e4 : 3e7);
    };
    auto angle = [](const json& v) { return v.is_number() && in_world(v.get<double>(), 1e7); };
    const json* ms = get("ms");
    const json* eid = get("eid");
    const json* foe = get("foe");
    // The entity id may be negative, so it is tested as an integer and not as a count. The foe's
    // name may be empty, unlike the player's.
    if (!ms || !is_count(*ms, ~std::uint64_t{0}) || !eid || !eid->is_number_integer() || !foe ||
        !foe->is_string() || foe->get_ref<const std::string&>().size() > kMaxName)
        return bad("\"ms\", \"eid\" or \"foe\" is missing or mistyped");
    h.ms = ms->get<std::uint64_t>();
    const std::int64_t id = eid->get<std::int64_t>();
    if (id < INT32_MIN || id > INT32_MAX) return bad("\"eid\" is out of range");
    h.entity_id = static_cast<std::int32_t>(id);
    h.target = foe->get<std::string>();
    const json* foe_at = list("foe_at", 3, coord);
    if (!foe_at) return bad("\"foe_at\" is not [x, y, z] in the world");
    for (std::size_t i = 0; i < 3; ++i) h.target_at[i] = (*foe_at)[i].get<double>();
    // Serves both "at" and "before": three coordinates, two angles, then a flag. "before" has only
    // five entries, so the last branch is never reached for it.
    auto place = [&](const json& v, std::size_t i) {
        return i < 3 ? coord(v, i) : i < 5 ? angle(v) : v.is_boolean();
    };
    const json* at = list("at", 6, place);
    if (!at) return bad("\"at\" is not [x, y, z, yaw, pitch, on_ground]");
    h.at = {(*at)[0].get<double>(),
            (*at)[1].get<double>(),
            (*at)[2].get<double>(),
            static_cast<float>((*at)[3].get<double>()),
            static_cast<float>((*at)[4].get<double>()),
            (*at)[5].get<bool>()};
    // Looked up first so that an absent member leaves the field unset while a malformed one is an
    // error. "look" and "pend" below work the same way.
    if (get("before")) {
        const json* b = list("before", 5, place);
        if (!b) return bad("\"before\" is not [x, y, z, yaw, pitch]");
        h.before = types::Location{(*b)[0].get<double>(),
                                   (*b)[1].get<double>(),
                                   (*b)[2].get<double>(),
                                   static_cast<float>((*b)[3].get<double>()),
                                   static_cast<float>((*b)[4].get<double>()),
                                   false};
    }
    if (get("look")) {
        const json* l = list("look", 3, [&](const json& v, std::size_t i) {
            return i < 2 ? angle(v) : is_count(v, ~std::uint64_t{0});
        });
        if (!l) return bad("\"look\" is not [yaw, pitch, ms]");
        // The time is kept as a double beside the two angles. Whole numbers up to 2^53 survive
        // that exactly, which is ample for milliseconds.
        h.look_change = std::array{(*l)[0].get<double>(), (*l)[1].get<double>(),
                                   static_cast<double>((*l)[2].get<std::uint64_t>())};
    }
    // The first and last entries are flags, and the three between are counts of at most 32 bits,
    // including the time since the sneak changed.
    const json* pose = list("pose", 5, [](const json& v, std::size_t i) {
        return i == 0 || i == 4 ? v.is_boolean() : is_count(v, UINT32_MAX);
    });
    // Flags and values alternate: known, milliseconds, known, milliseconds.
    const json* rtt = list("rtt", 4, [](const json& v, std::size_t i) {
        return i % 2 == 0 ? v.is_boolean() : is_count(v, UINT32_MAX);
    });
    // Two buffer levels, either sign allowed up to a million, then two flags.
    const json* buf = list("buf", 4, [](const json& v, std::size_t i) {
        return i < 2 ? v.is_number() && in_world(v.get<double>(), 1e6) : v.is_boolean();
    });
    if (!pose || !rtt || !buf) return bad("\"pose\", \"rtt\" or \"buf\" is mistyped");
    h.sneaking = (*pose)[0].get<bool>();
    h.sneak_changed_ms = (*pose)[1].get<std::uint64_t>();
    h.protocol = (*pose)[2].get<std::uint32_t>();
    h.game_mode = (*pose)[3].get<std::uint32_t>();
    h.no_position = (*pose)[4].get<bool>();
    h.rtt_known = (*rtt)[0].get<bool>();
    h.rtt_ms = (*rtt)[1].get<std::uint32_t>();
    h.ping_known = (*rtt)[2].get<bool>();
    h.ping_ms = (*rtt)[3].get<std::uint32_t>();
    h.reach_buffer = (*buf)[0].get<double>();
    h.hitbox_buffer = (*buf)[1].get<double>();
    h.has_moved = (*buf)[2].get<bool>();
    h.miss_counted = (*buf)[3].get<bool>();
    if (get("pend")) {
        const json* pend = list("pend", 2, [](const json& v, std::size_t i) {
            return i == 0 ? is_count(v, ~std::uint64_t{0}) : v.is_boolean();
        });
        if (!pend) return bad("\"pend\" is not [ms, missed]");
        h.pending_look = std::pair{(*pend)[0].get<std::uint64_t>(), (*pend)[1].get<bool>()};
    }
    const json* clock = list("clock", 2, count);
    // The three entries have different types: a flag, a 32-bit count of ticks and a 64-bit time.
    const json* tp = list("tp", 3, [](const json& v, std::size_t i) {
        return i == 0 ? v.is_boolean() : is_count(v, i == 1 ? UINT32_MAX : ~std::uint64_t{0});
    });
    const json* stall = list("stall", 2, count);
    const json* backlog = list("backlog", 4, count);
    const json* catchup = list("catchup", 3, count);
    const json* written = list("written", 2, count);
    // All six lists are tested together before the first is read, as any of the pointers may be
    // null.
    if (!clock || !tp || !stall || !backlog || !catchup || !written)
        return bad("a note of the record is not a list of counts");
    h.last_packet_ms = (*clock)[0].get<std::uint64_t>();
    h.last_move_ms = (*clock)[1].get<std::uint64_t>();
    h.teleport_pending = (*tp)[0].get<bool>();
    h.teleport_grace_ticks = (*tp)[1].get<std::uint32_t>();
    h.teleport_sent_ms = (*tp)[2].get<std::uint64_t>();
    for (std::size_t i = 0; i < 2; ++i) h.stall[i] = (*stall)[i].get<std::uint64_t>();
    for (std::size_t i = 0; i < 4; ++i) h.backlog[i] = (*backlog)[i].get<std::uint64_t>();
    for (std::size_t i = 0; i < 3; ++i) h.catchup[i] = (*catchup)[i].get<std::uint64_t>();
    for (std::size_t i = 0; i < 2; ++i) h.written[i] = (*written)[i].get<std::uint64_t>();
    // Lines written before the pings were kept have none.
    if (get("heard")) {
        const json* heard = list("heard", 4, count);
        if (!heard) return bad("\"heard\" is not a list of counts");
        for (std::size_t i = 0; i < 4; ++i) h.heard[i] = (*heard)[i].get<std::uint64_t>();
        // The list is kept as 64-bit values, but this entry is a round trip and is held to 32
        // bits. The same goes for the move counts tested below.
        if (h.heard[1] > UINT32_MAX) return bad("a round trip is out of range");
    }
    if (h.backlog[2] > UINT32_MAX || h.backlog[3] > UINT32_MAX || h.catchup[2] > UINT32_MAX)
        return bad("a count of moves is out of range");
    // The first entry must be a count, the next four may each be a count or null, and the last is
    // a flag. [0,null,5,null,null,false] passes, while a null in front fails.
    const json* views = list("views", 6, [](const json& v, std::size_t i) {
        if (i == 5) return v.is_boolean();
        return is_count(v, ~std::uint64_t{0}) || (i > 0 && v.is_null());
    });
    if (!views) return bad("\"views\" is not [behind, told, ahead, written, heard, held]");
    h.behind_ms = (*views)[0].get<std::uint64_t>();
    // A null leaves the view empty, undoing what view_text wrote. The table ties positions 1 to 4
    // to their fields, so it must follow the order used in encode_trace_hit.
    for (const auto& [i, view] :
         {std::pair{1, &h.told}, {2, &h.ahead}, {3, &h.written_view}, {4, &h.heard_view}})
        if (!(*views)[i].is_null()) *view = (*views)[i].get<std::uint64_t>();
    h.held = (*views)[5].get<bool>();
    const json* lag = get("lag");
    if (!lag || !is_count(*lag, ~std::uint64_t{0})) return bad("\"lag\" is not a count");
    h.lag_compensation_ms = lag->get<std::uint64_t>();
    const json* foe_rtt = get("foe_rtt");
    if (!foe_rtt || !is_count(*foe_rtt, UINT32_MAX)) return bad("\"foe_rtt\" is not a count");
    h.target_rtt_ms = foe_rtt->get<std::uint32_t>();
    // Counted across both lists, since kMaxHitSamples limits their sum, just as the encoder trims
    // it. The total is tested before a list's entries are read.
    std::size_t samples = 0;
    for (const auto& [name, to] : {std::pair{"tail", &h.tail}, {"hist", &h.history}}) {
        const json* v = get(name);
        if (!v || !v->is_array()) return bad(fmt::format("\"{}\" is not a list", name));
        samples += v->size();
        if (samples > kMaxHitSamples)
            return bad(fmt::format("more than {} samples", kMaxHitSamples));
        for (const json& e : *v) {
            // The fixed indexes 0, 1 and 2 tell coord which axis it has, so the height gets the
            // tighter limit.
            if (!e.is_array() || e.size() != 4 || !is_count(e[0], ~std::uint64_t{0}) ||
                !coord(e[1], 0) || !coord(e[2], 1) || !coord(e[3], 2))
                return bad(fmt::format("an entry of \"{}\" is not [ms, x, y, z]", name));
            to->push_back({e[0].get<std::uint64_t>(), e[1].get<double>(), e[2].get<double>(),
                           e[3].get<double>()});
        }
    }
    const json* cut = get("cut");
    const json* d = get("d");
    const json* boxes = get("boxes");
    const json* findings = get("findings");
    // The distance need only be finite, because -1 is a legal value here: the encoder writes it
    // when there is no usable distance.
    if (!cut || !cut->is_boolean() || !d || !d->is_number() || !std::isfinite(d->get<double>()) ||
        !boxes || !is_count(*boxes, UINT32_MAX) || !findings || !findings->is_array() ||
        findings->size() > kMaxHitFindings)
        return bad("the verdict is missing or mistyped");
    h.cut = cut->get<bool>();
    h.distance = d->get<double>();
    h.boxes = boxes->get<std::uint32_t>();
    for (const json& f : *findings) {
        if (!f.is_string() || f.get_ref<const std::string&>().size() > kMaxDetail)
            return bad("a finding is not a text");
        h.findings.push_back(f.get<std::string>());
    }
    return h;
}

}  // namespace

// Picks the decoder by which key is present, tested in a fixed order, so a line holding both
// "stall" and "hit" is read as a stall. These tests also meet the at() precondition of the
// decoders they guard.
std::expected<TraceEntry, std::string> decode_trace_entry(std::string_view line) {
    auto j = parse_line(line);
    if (!j) return std::unexpected(std::move(j.error()));
    if (j->contains("stall")) {
        auto s = decode_stall(*j);
        if (!s) return std::unexpected(std::move(s.error()));
        return TraceEntry{std::move(*s)};
    }
    if (j->contains("hit")) {
        auto h = decode_hit(*j);
        if (!h) return std::unexpected(std::move(h.error()));
        return TraceEntry{std::move(*h)};
    }
    if (j->contains("written")) {
        auto w = decode_written(*j);
        if (!w) return std::unexpected(std::move(w.error()));
        return TraceEntry{std::move(*w)};
    }
    if (j->contains("write_wait")) {
        auto w = decode_write_wait(*j);
        if (!w) return std::unexpected(std::move(w.error()));
        return TraceEntry{std::move(*w)};
    }
    // A line with none of the four keys is taken to be a move, so an unknown kind of line fails
    // with decode_move's message.
    auto m = decode_move(*j);
    if (!m) return std::unexpected(std::move(m.error()));
    return TraceEntry{std::move(*m)};
}

}  // namespace orvane::anticheat
