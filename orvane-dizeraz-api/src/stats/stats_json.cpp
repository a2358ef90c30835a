// The JSON object form of a player's statistics and its RFC 3339 time stamps.
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "orvane/dizeraz_api/stats.hpp"

namespace orvane::dizeraz_api {
namespace {

using common::JsonReader;
using common::JsonResult;
using namespace std::chrono;

// Turns a player's statistics into one JSON object and reads them back from an object or from an
// array of values in field order. Both input forms go through read_field, which picks the reader
// call and range check by field number. Writing goes from to_json to append_json, which spells the
// same keys as the table used for reading. Time stamps pass through format_stats_time and
// parse_stats_time, which work in UTC.
constexpr std::string_view kRecordName = "struct DizerazPlayerStats";
// Also the longest array that read accepts, so it has to grow together with Field and kKeys.
constexpr std::size_t kFieldCount = 19;

// The order is the layout of the array form: element 0 is the UUID and element 18 the time stamp.
// Moving or inserting an entry changes the meaning of arrays already written in that form.
enum Field : unsigned {
    FUuid,
    FUsername,
    FKills,
    FFinalKills,
    FDeaths,
    FFinalDeaths,
    FBedsBroken,
    FWins,
    FLosses,
    FGamesPlayed,
    FWinstreak,
    FBestWinstreak,
    FCoins,
    FXp,
    FLevel,
    FPrestige,
    FQuickBuy,
    FQuickBuyCustomized,
    FUpdatedAt,
};

// These spellings must match the ones in append_json, or a written record would not read back into
// the same fields.
constexpr std::array<common::JsonFieldKey, kFieldCount> kKeys{{
    {"uuid", FUuid},
    {"username", FUsername},
    {"kills", FKills},
    {"final_kills", FFinalKills},
    {"deaths", FDeaths},
    {"final_deaths", FFinalDeaths},
    {"beds_broken", FBedsBroken},
    {"wins", FWins},
    {"losses", FLosses},
    {"games_played", FGamesPlayed},
    {"winstreak", FWinstreak},
    {"best_winstreak", FBestWinstreak},
    {"coins", FCoins},
    {"xp", FXp},
    {"level", FLevel},
    {"prestige", FPrestige},
    {"quick_buy", FQuickBuy},
    {"quick_buy_customized", FQuickBuyCustomized},
    {"updated_at", FUpdatedAt},
}};

// Maps a field number to its 64-bit member, or to null for fields of another type. Level is left
// out because it is 32 bits wide and needs a range check.
std::uint64_t* counter(DizerazPlayerStats& s, unsigned field) {
    switch (field) {
        case FKills:
            return &s.kills;
        case FFinalKills:
            return &s.final_kills;
        case FDeaths:
            return &s.deaths;
        case FFinalDeaths:
            return &s.final_deaths;
        case FBedsBroken:
            return &s.beds_broken;
        case FWins:
            return &s.wins;
        case FLosses:
            return &s.losses;
        case FGamesPlayed:
            return &s.games_played;
        case FWinstreak:
            return &s.winstreak;
        case FBestWinstreak:
            return &s.best_winstreak;
        case FCoins:
            return &s.coins;
        case FXp:
            return &s.xp;
        default:
            return nullptr;
    }
}

// Error messages show the offending text as a JSON string, with its quotes and escapes.
std::string quoted(std::string_view text) {
    std::string out;
    common::append_json_string(out, text);
    return out;
}

// Reads an object whose keys are slot numbers in decimal, such as {"19":"wool"}. The entries
// gather in a local map, so a failure half way leaves the caller's map as it was.
JsonResult<void> read_quick_buy(JsonReader& reader, std::map<std::size_t, std::string>& out) {
    if (auto r = reader.begin_object(); !r) return r;
    std::map<std::size_t, std::string> map;
    while (auto key = reader.next_key()) {
        std::size_t slot = 0;
        const char* first = key->data();
        const char* last = first + key->size();
        const auto [end, ec] = std::from_chars(first, last, slot);
        // The whole key has to be a number: "3x" stops before its end, "-1" does not parse as
        // unsigned, and a number too large for size_t sets ec.
        if (key->empty() || ec != std::errc{} || end != last || (*key)[0] == '+') {
            return std::unexpected(reader.error(
                fmt::format("invalid value: string {}, expected usize", quoted(*key))));
        }
        auto item = reader.read_string();
        if (!item) return std::unexpected(std::move(item.error()));
        // Duplicates are judged by number, not spelling, so "7" and "07" in one object collide.
        if (!map.emplace(slot, std::move(*item)).second)
            return std::unexpected(reader.error(common::json_duplicate_field_message(*key)));
    }
    out = std::move(map);
    return {};
}

// Reads the value of one field into the record. Both forms of read call it, so a type or range
// rule added here holds for objects and arrays alike.
JsonResult<void> read_field(JsonReader& reader, DizerazPlayerStats& s, unsigned field) {
    // The plain counters are settled first; what remains for the switch needs its own type or
    // check.
    if (std::uint64_t* c = counter(s, field)) {
        auto v = reader.read_u64();
        if (!v) return std::unexpected(std::move(v.error()));
        *c = *v;
        return {};
    }
    switch (field) {
        case FUuid: {
            auto text = reader.read_string();
            if (!text) return std::unexpected(std::move(text.error()));
            auto uuid = common::Uuid::parse(*text);
            if (!uuid)
                return std::unexpected(reader.error(
                    fmt::format("invalid value: string {}, expected a UUID", quoted(*text))));
            s.uuid = *uuid;
            return {};
        }
        case FUsername:
        case FPrestige: {
            auto text = reader.read_string();
            if (!text) return std::unexpected(std::move(text.error()));
            (field == FUsername ? s.username : s.prestige) = std::move(*text);
            return {};
        }
        case FLevel: {
            auto v = reader.read_u64();
            if (!v) return std::unexpected(std::move(v.error()));
            // Checked before the cast, which would otherwise turn 4294967296 into level 0.
            if (*v > std::numeric_limits<std::uint32_t>::max())
                return std::unexpected(
                    reader.error(fmt::format("invalid value: integer `{}`, expected u32", *v)));
            s.level = static_cast<std::uint32_t>(*v);
            return {};
        }
        case FQuickBuy:
            return read_quick_buy(reader, s.quick_buy);
        case FQuickBuyCustomized: {
            auto v = reader.read_bool();
            if (!v) return std::unexpected(std::move(v.error()));
            s.quick_buy_customized = *v;
            return {};
        }
        case FUpdatedAt: {
            auto text = reader.read_string();
            if (!text) return std::unexpected(std::move(text.error()));
            auto time = parse_stats_time(*text);
            if (!time)
                return std::unexpected(reader.error(
                    fmt::format("invalid value: string {}, expected an RFC 3339 date and time",
                                quoted(*text))));
            s.updated_at = *time;
            return {};
        }
        default:
            // The value is still consumed, so that the reader does not stay in front of it.
            reader.skip();
            return {};
    }
}

// Reads exactly n decimal digits from position at. It checks the length itself, so callers may ask
// past the end, and out changes only on success.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string format_stats_time(StatsTime time) {
    // floor rounds towards the past, which keeps the time of day positive before 1970: one
    // nanosecond before the epoch becomes 1969-12-31T23:59:59.999999999Z.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const auto in_day = time - day;
    const auto secs = floor<seconds>(in_day);
    const auto nanos = (in_day - secs).count();
    const hh_mm_ss<seconds> hms{secs};
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                    hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 500000000 gives
    // .500, 250000 gives .000250 and 1500 gives .000001500. A whole second has no fraction at all.
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            out += fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            out += fmt::format(".{:06}", nanos / 1'000);
        else
            out += fmt::format(".{:09}", nanos);
    }
    out += 'Z';
    return out;
}

// Accepts a date, a time, an optional fraction and a required zone, and returns the moment in UTC;
// anything else gives nullopt.
std::optional<StatsTime> parse_stats_time(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    // The shortest valid stamp, such as 1970-01-01T00:00:00Z, has 20 characters. Testing that
    // before s[4] makes the fixed positions below valid to index.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d))
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
        !digits(s, 17, 2, se))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // ok() refuses dates such as 30 February. Second 60 is let through for leap seconds, and the
    // sum below carries it into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    std::size_t at = 19;
    std::int64_t frac = 0;
    if (at < s.size() && s[at] == '.') {
        ++at;
        const std::size_t start = at;
        // The first digit is worth 100000000 ns and each further one a tenth of that, so .25 gives
        // 250000000. After nine digits the scale is 0, and further digits are read but add
        // nothing.
        std::int64_t scale = 100'000'000;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            frac += (s[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    // The fraction may have used up the text, and a stamp without a zone is refused.
    if (at >= s.size()) return std::nullopt;
    minutes offset{0};
    if (s[at] == 'Z' || s[at] == 'z') {
        ++at;
    } else if (s[at] == '+' || s[at] == '-') {
        int oh = 0, om = 0;
        // The digit checks guard their own bounds, but the colon is indexed directly and needs the
        // size test before it.
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !digits(s, at + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = minutes{oh * 60 + om};
        if (s[at] == '-') offset = -offset;
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    // The offset says how far local time is ahead of UTC, so it is subtracted: 08:00:00+08:00
    // becomes 00:00:00Z.
    const sys_seconds whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} - offset;
    // Nanoseconds since 1970 in 64 bits reach from 1677 to 2262.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    // The range is tested in whole seconds, before the conversion to nanoseconds could overflow.
    // The one-second margin in the limit leaves room for the fraction.
    const std::int64_t count = whole.time_since_epoch().count();
    if (count < -limit || count > limit) return std::nullopt;
    return StatsTime{duration_cast<nanoseconds>(whole.time_since_epoch()) + nanoseconds{frac}};
}

// Adds the object to the end of out without clearing it, so it can be embedded in a larger
// document.
void DizerazPlayerStats::append_json(std::string& out) const {
    out += "{\"uuid\":";
    common::append_json_string(out, uuid.to_string());
    out += ",\"username\":";
    common::append_json_string(out, username);
    // The loop below writes these names without escaping, so they have to stay plain literals.
    const std::array<std::pair<std::string_view, std::uint64_t>, 12> counters{{
        {"kills", kills},
        {"final_kills", final_kills},
        {"deaths", deaths},
        {"final_deaths", final_deaths},
        {"beds_broken", beds_broken},
        {"wins", wins},
        {"losses", losses},
        {"games_played", games_played},
        {"winstreak", winstreak},
        {"best_winstreak", best_winstreak},
        {"coins", coins},
        {"xp", xp},
    }};
    for (const auto& [key, value] : counters)
        fmt::format_to(std::back_inserter(out), ",\"{}\":{}", key, value);
    fmt::format_to(std::back_inserter(out), ",\"level\":{},\"prestige\":", level);
    common::append_json_string(out, prestige);
    out += ",\"quick_buy\":{";
    bool first = true;
    // The map is sorted, so slots come out in ascending order. JSON names are strings, hence the
    // quoted number that read_quick_buy parses back.
    for (const auto& [slot, id] : quick_buy) {
        if (!first) out += ',';
        first = false;
        fmt::format_to(std::back_inserter(out), "\"{}\":", slot);
        common::append_json_string(out, id);
    }
    out += "},\"quick_buy_customized\":";
    out += quick_buy_customized ? "true" : "false";
    out += ",\"updated_at\":\"";
    // The stamp holds nothing that JSON needs to escape, so it goes straight between the quotes.
    out += format_stats_time(updated_at);
    out += "\"}";
}

std::string DizerazPlayerStats::to_json() const {
    std::string out;
    append_json(out);
    return out;
}

JsonResult<DizerazPlayerStats> DizerazPlayerStats::read(JsonReader& reader) {
    // Fields that the input does not set keep their defaults, and updated_at then holds the time
    // of reading.
    DizerazPlayerStats s = make_default();
    // A reader with nothing left counts as null, which ends in the invalid type error below
    // instead of a peek past the end.
    const common::JsonKind kind = reader.done() ? common::JsonKind::null : reader.peek();
    if (kind == common::JsonKind::array) {
        const std::size_t n = reader.next_size();
        // Longer arrays are refused before any element is read; shorter ones leave the trailing
        // fields at their defaults.
        if (n > kFieldCount)
            return std::unexpected(reader.invalid_length(
                n, fmt::format("{} with {} elements", kRecordName, kFieldCount)));
        if (auto r = reader.begin_array(kRecordName); !r) return std::unexpected(r.error());
        unsigned field = 0;
        while (reader.next_element()) {
            // The position is the field number, which is why Field must start at 0 and have no
            // gaps.
            if (auto r = read_field(reader, s, field++); !r) return std::unexpected(r.error());
        }
        return s;
    }
    if (kind != common::JsonKind::object) return std::unexpected(reader.invalid_type(kRecordName));
    if (auto r = reader.begin_object(kRecordName); !r) return std::unexpected(r.error());
    auto r = common::read_fields(reader, kKeys,
                                 [&](unsigned field) { return read_field(reader, s, field); });
    if (!r) return std::unexpected(r.error());
    return s;
}

JsonResult<DizerazPlayerStats> DizerazPlayerStats::from_json(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return read(*reader);
}

}  // namespace orvane::dizeraz_api
