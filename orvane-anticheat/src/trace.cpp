// The trace line's JSON form.
#include "orvane/anticheat/trace.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orvane::anticheat {
namespace {

using nlohmann::json;
using Error = std::unexpected<std::string>;

constexpr std::size_t kMaxFindings = 64;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxQueue = 32;
constexpr double kMaxVelocity = 1e4;

bool in_world(double v, double bound) {
    return std::isfinite(v) && std::abs(v) <= bound;
}

std::string json_text(std::string_view s) {
    return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_entries(std::string& out, const char* name, const std::vector<TraceKnockback>& list) {
    out += fmt::format("\"{}\":[", name);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TraceKnockback& k = list[i];
        out += fmt::format("{}[{:.17g},{:.17g},{:.17g},{},{},{},{},{}]", i ? "," : "", k.x, k.y,
                           k.z, k.age_ms, k.misses, k.grace, k.explosion, k.id);
    }
    out += "]";
}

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

bool is_count(const json& v, std::uint64_t max) {
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= max;
}

std::expected<TraceQueues, std::string> decode_queues(const json& q) {
    auto bad = [](std::string_view what) {
        return Error(fmt::format("trace line queues: {}", what));
    };
    if (!q.is_object()) return bad("not an object");
    TraceQueues out;
    const std::pair<const char*, std::vector<TraceKnockback>*> lists[] = {{"p", &out.pending},
                                                                          {"c", &out.confirmed},
                                                                          {"u", &out.consumed},
                                                                          {"v", &out.vertical},
                                                                          {"t", &out.unanswered}};
    for (const auto& [name, list] : lists) {
        const auto it = q.find(name);
        if (it == q.end() || !it->is_array()) return bad(fmt::format("\"{}\" is not a list", name));
        if (it->size() > kMaxQueue)
            return bad(
                fmt::format("\"{}\" has {} entries, more than {}", name, it->size(), kMaxQueue));
        for (const json& e : *it) {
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
            if (!in_world(k.x, kMaxVelocity) || !in_world(k.y, kMaxVelocity) ||
                !in_world(k.z, kMaxVelocity))
                return bad(fmt::format("a velocity of \"{}\" is out of range", name));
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
    if (g == q.end() || !is_count(*g, UINT32_MAX) || rtt == q.end() || !is_count(*rtt, UINT32_MAX))
        return bad("\"g\" or \"rtt\" is not a count");
    out.grace_ticks = g->get<std::uint32_t>();
    out.rtt_ms = rtt->get<std::uint32_t>();
    // Lines written before the pose was kept have none.
    if (const auto s = q.find("s"); s != q.end()) {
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

std::string encode_trace_line(const TraceMove& m) {
    std::string labels;
    for (const std::string& f : m.findings)
        labels += std::string(labels.empty() ? "" : ",") + json_text(f);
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

std::expected<json, std::string> parse_line(std::string_view line) {
    if (line.size() > kMaxTraceLine)
        return Error(
            fmt::format("trace line of {} bytes is longer than {}", line.size(), kMaxTraceLine));
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) return Error("trace line is not JSON");
    if (!j.is_object()) return Error("trace line is not a JSON object");
    return j;
}

std::expected<std::string, std::string> decode_player(const json& j) {
    const auto it = j.find("player");
    if (it == j.end() || !it->is_string())
        return Error("trace line field \"player\" is missing or not a string");
    std::string name = it->get<std::string>();
    if (name.empty() || name.size() > kMaxName)
        return Error(fmt::format("trace line player name of {} bytes", name.size()));
    return name;
}

std::expected<TraceStall, std::string> decode_stall(const json& j) {
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    const json& s = j.at("stall");
    if (!s.is_array() || s.size() != 2 || !is_count(s[0], ~std::uint64_t{0}) ||
        !is_count(s[1], ~std::uint64_t{0}) ||
        s[1].get<std::uint64_t>() <= s[0].get<std::uint64_t>())
        return Error("trace line field \"stall\" is not [from, to] with to after from");
    return TraceStall{std::move(*player), s[0].get<std::uint64_t>(), s[1].get<std::uint64_t>()};
}

std::expected<TraceWritten, std::string> decode_written(const json& j) {
    auto player = decode_player(j);
    if (!player) return std::unexpected(std::move(player.error()));
    const json& w = j.at("written");
    if (!w.is_array() || w.size() != 2 || !is_count(w[0], ~std::uint64_t{0}) ||
        !is_count(w[1], ~std::uint64_t{0}) || w[0].get<std::uint64_t>() > w[1].get<std::uint64_t>())
        return Error("trace line field \"written\" is not [at, told] with at no later than told");
    return TraceWritten{std::move(*player), w[0].get<std::uint64_t>(), w[1].get<std::uint64_t>()};
}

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
    if (from > told || (to != 0 && (to < from || to > told)))
        return Error(
            "trace line field \"write_wait\" is not [from, to, told] in order, to 0 or after from");
    return TraceWriteWait{std::move(*player), from, to, told};
}

std::expected<TraceMove, std::string> decode_move(const json& j) {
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
    auto number = [](const json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return true;
    };
    const json* from = field("from");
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
    for (const types::Location* l : {&m.from, &m.to})
        if (!in_world(l->x, 3e7) || !in_world(l->z, 3e7) || !in_world(l->y, 1e4))
            return Error(fmt::format("trace line position ({}, {}, {}) is outside the world", l->x,
                                     l->y, l->z));
    if (!in_world(yaw, 1e7) || !in_world(pitch, 1e7))
        return Error(fmt::format("trace line angles ({}, {}) are out of range", yaw, pitch));
    m.to.yaw = static_cast<float>(yaw);
    m.to.pitch = static_cast<float>(pitch);
    m.from.on_ground = (*from)[3].get<bool>();
    m.to.on_ground = (*to)[5].get<bool>();
    const json* pos = field("pos");
    if (!pos || !pos->is_boolean()) return missing("pos", "true or false");
    m.has_position = pos->get<bool>();
    const json* res = field("res");
    if (!res || !number(*res, m.res) || !std::isfinite(m.res) || m.res < 0)
        return missing("res", "a residual of 0 or more");
    const json* sims = field("sims");
    if (!sims || !sims->is_number_unsigned() || sims->get<std::uint64_t>() > 1'000'000)
        return missing("sims", "a count of simulations");
    m.simulations = sims->get<std::uint32_t>();
    const json* kb = field("kb");
    if (!kb || !kb->is_array() || kb->size() != 3) return missing("kb", "three counts");
    for (std::size_t i = 0; i < 3; ++i) {
        const json& v = (*kb)[i];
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
        if (!f.is_string() || f.get_ref<const std::string&>().size() > kMaxName)
            return missing("findings", "a list of labels");
        m.findings.push_back(f.get<std::string>());
    }
    if (const json* q = field("q")) {
        auto queues = decode_queues(*q);
        if (!queues) return std::unexpected(std::move(queues.error()));
        m.queues = std::move(*queues);
    }
    return m;
}

}  // namespace

std::expected<TraceMove, std::string> decode_trace_line(std::string_view line) {
    auto j = parse_line(line);
    if (!j) return std::unexpected(std::move(j.error()));
    if (j->contains("stall")) return Error("trace line is a stall's, not a move's");
    if (j->contains("written")) return Error("trace line is a write's, not a move's");
    if (j->contains("write_wait")) return Error("trace line is a write wait's, not a move's");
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

std::string encode_trace_write_wait(const TraceWriteWait& w) {
    return fmt::format("{{\"player\":{},\"write_wait\":[{},{},{}]}}", json_text(w.player),
                       w.from_ms, w.to_ms, w.told_ms);
}

std::expected<TraceEntry, std::string> decode_trace_entry(std::string_view line) {
    auto j = parse_line(line);
    if (!j) return std::unexpected(std::move(j.error()));
    if (j->contains("stall")) {
        auto s = decode_stall(*j);
        if (!s) return std::unexpected(std::move(s.error()));
        return TraceEntry{std::move(*s)};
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
    auto m = decode_move(*j);
    if (!m) return std::unexpected(std::move(m.error()));
    return TraceEntry{std::move(*m)};
}

}  // namespace orvane::anticheat
