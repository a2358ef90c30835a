// The records of "ops.json" and "banned-players.json": their readers (object
// or array form, unknown members skipped), their orders and pretty writers,
// and the load and save entry points.
#include <algorithm>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "orvane/server/persistence.hpp"

#include "orvane/common/escape.hpp"

namespace orvane::server::persistence {

namespace fs = std::filesystem;
using common::JsonKind;
using common::JsonReader;
using common::JsonResult;

namespace {

constexpr std::string_view kOpStruct = "struct PersistedOpEntry";
constexpr std::string_view kBanStruct = "struct PersistedBanEntry";
constexpr std::string_view kPermsStruct = "struct PersistedPermissions";

template <class T>
std::unexpected<common::JsonError> fail_with(common::JsonError e) {
    return std::unexpected(std::move(e));
}

JsonResult<Uuid> read_uuid(JsonReader& r) {
    if (!r.peek_string()) return fail_with<Uuid>(r.invalid_type("a UUID string"));
    const std::string described = r.describe_next();
    auto text = r.read_string();
    if (!text) return fail_with<Uuid>(text.error());
    auto uuid = Uuid::parse(*text);
    if (!uuid)
        return fail_with<Uuid>(
            r.error(fmt::format("invalid value: {}, expected a UUID", described)));
    return *uuid;
}

JsonResult<std::optional<Uuid>> read_optional_uuid(JsonReader& r) {
    if (r.peek_null()) {
        r.skip();
        return std::optional<Uuid>{};
    }
    auto u = read_uuid(r);
    if (!u) return fail_with<std::optional<Uuid>>(u.error());
    return std::optional<Uuid>(*u);
}

JsonResult<std::uint8_t> read_u8(JsonReader& r) {
    const JsonKind k = r.peek();
    if (k == JsonKind::integer || k == JsonKind::unsigned_integer) {
        const std::string described = r.describe_next();
        if (k == JsonKind::unsigned_integer) {
            auto v = r.read_u64();
            if (!v) return fail_with<std::uint8_t>(v.error());
            if (*v <= 255) return static_cast<std::uint8_t>(*v);
        } else {
            r.skip();
        }
        return fail_with<std::uint8_t>(
            r.error(fmt::format("invalid value: {}, expected u8", described)));
    }
    return fail_with<std::uint8_t>(r.invalid_type("u8"));
}

JsonResult<std::vector<std::string>> read_string_list(JsonReader& r) {
    std::vector<std::string> out;
    if (auto open = r.begin_array("a sequence"); !open)
        return fail_with<std::vector<std::string>>(open.error());
    while (r.next_element()) {
        auto s = r.read_string();
        if (!s) return fail_with<std::vector<std::string>>(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

common::JsonError too_many(JsonReader& r, std::size_t count) {
    return r.invalid_length(count, "fewer elements in array");
}

JsonResult<PersistedOpEntry> read_op_entry(JsonReader& r) {
    PersistedOpEntry e;
    if (r.peek() == JsonKind::array) {
        const std::size_t n = r.next_size();
        (void)r.begin_array(kOpStruct);
        if (!r.next_element())
            return fail_with<PersistedOpEntry>(
                r.invalid_length(0, "struct PersistedOpEntry with 3 elements"));
        auto u = read_uuid(r);
        if (!u) return fail_with<PersistedOpEntry>(u.error());
        e.uuid = *u;
        if (r.next_element()) {
            auto name = r.read_optional_string();
            if (!name) return fail_with<PersistedOpEntry>(name.error());
            e.name = std::move(*name);
            if (r.next_element()) {
                auto level = read_u8(r);
                if (!level) return fail_with<PersistedOpEntry>(level.error());
                e.level = *level;
                if (r.next_element()) return fail_with<PersistedOpEntry>(too_many(r, n));
            }
        }
        return e;
    }
    if (auto open = r.begin_object(kOpStruct); !open)
        return fail_with<PersistedOpEntry>(open.error());
    static constexpr common::JsonFieldKey keys[] = {{"uuid", 0}, {"name", 1}, {"level", 2}};
    bool have_uuid = false;
    auto filled = common::read_fields(r, keys, [&](unsigned field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                auto u = read_uuid(r);
                if (!u) return fail_with<void>(u.error());
                e.uuid = *u;
                have_uuid = true;
                return {};
            }
            case 1: {
                auto name = r.read_optional_string();
                if (!name) return fail_with<void>(name.error());
                e.name = std::move(*name);
                return {};
            }
            default: {
                auto level = read_u8(r);
                if (!level) return fail_with<void>(level.error());
                e.level = *level;
                return {};
            }
        }
    });
    if (!filled) return fail_with<PersistedOpEntry>(filled.error());
    if (!have_uuid) return fail_with<PersistedOpEntry>(r.missing_field("uuid"));
    return e;
}

JsonResult<std::vector<PersistedOpEntry>> read_op_list(JsonReader& r) {
    std::vector<PersistedOpEntry> out;
    if (auto open = r.begin_array("a sequence"); !open)
        return fail_with<std::vector<PersistedOpEntry>>(open.error());
    while (r.next_element()) {
        auto e = read_op_entry(r);
        if (!e) return fail_with<std::vector<PersistedOpEntry>>(e.error());
        out.push_back(std::move(*e));
    }
    return out;
}

JsonResult<std::map<Uuid, std::vector<std::string>>> read_permission_map(JsonReader& r) {
    using Map = std::map<Uuid, std::vector<std::string>>;
    Map out;
    if (auto open = r.begin_object("a map"); !open) return fail_with<Map>(open.error());
    while (auto key = r.next_key()) {
        auto uuid = Uuid::parse(*key);
        if (!uuid) {
            return fail_with<Map>(
                r.error(fmt::format("invalid value: string \"{}\", expected a UUID", *key)));
        }
        auto nodes = read_string_list(r);
        if (!nodes) return fail_with<Map>(nodes.error());
        out[*uuid] = std::move(*nodes);
    }
    return out;
}

JsonResult<PersistedPermissions> read_permissions(JsonReader& r) {
    PersistedPermissions p;
    if (r.peek() == JsonKind::array) {
        const std::size_t n = r.next_size();
        (void)r.begin_array(kPermsStruct);
        if (r.next_element()) {
            auto ops = read_op_list(r);
            if (!ops) return fail_with<PersistedPermissions>(ops.error());
            p.ops = std::move(*ops);
            if (r.next_element()) {
                auto map = read_permission_map(r);
                if (!map) return fail_with<PersistedPermissions>(map.error());
                p.player_permissions = std::move(*map);
                if (r.next_element()) return fail_with<PersistedPermissions>(too_many(r, n));
            }
        }
        return p;
    }
    if (auto open = r.begin_object(kPermsStruct); !open)
        return fail_with<PersistedPermissions>(open.error());
    static constexpr common::JsonFieldKey keys[] = {{"ops", 0}, {"player_permissions", 1}};
    auto filled = common::read_fields(r, keys, [&](unsigned field) -> JsonResult<void> {
        if (field == 0) {
            auto ops = read_op_list(r);
            if (!ops) return fail_with<void>(ops.error());
            p.ops = std::move(*ops);
        } else {
            auto map = read_permission_map(r);
            if (!map) return fail_with<void>(map.error());
            p.player_permissions = std::move(*map);
        }
        return {};
    });
    if (!filled) return fail_with<PersistedPermissions>(filled.error());
    return p;
}

JsonResult<PersistedBanEntry> read_ban_entry(JsonReader& r) {
    PersistedBanEntry e;
    // Fields in the file's order: uuid, name, reason, source, created_unix_secs.
    auto read_field = [&](unsigned field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                auto u = read_optional_uuid(r);
                if (!u) return fail_with<void>(u.error());
                e.uuid = *u;
                return {};
            }
            case 1: {
                auto name = r.read_optional_string();
                if (!name) return fail_with<void>(name.error());
                e.name = std::move(*name);
                return {};
            }
            case 2:
            case 3: {
                auto s = r.read_string();
                if (!s) return fail_with<void>(s.error());
                (field == 2 ? e.reason : e.source) = std::move(*s);
                return {};
            }
            default: {
                auto v = r.read_u64();
                if (!v) return fail_with<void>(v.error());
                e.created_unix_secs = *v;
                return {};
            }
        }
    };
    if (r.peek() == JsonKind::array) {
        const std::size_t n = r.next_size();
        (void)r.begin_array(kBanStruct);
        unsigned field = 0;
        while (r.next_element()) {
            if (field == 5) return fail_with<PersistedBanEntry>(too_many(r, n));
            if (auto ok = read_field(field); !ok) return fail_with<PersistedBanEntry>(ok.error());
            ++field;
        }
        if (field < 3)
            return fail_with<PersistedBanEntry>(
                r.invalid_length(field, "struct PersistedBanEntry with 5 elements"));
        return e;
    }
    if (auto open = r.begin_object(kBanStruct); !open)
        return fail_with<PersistedBanEntry>(open.error());
    static constexpr common::JsonFieldKey keys[] = {
        {"uuid", 0}, {"name", 1}, {"reason", 2}, {"source", 3}, {"created_unix_secs", 4}};
    bool have_reason = false;
    auto filled = common::read_fields(r, keys, [&](unsigned field) -> JsonResult<void> {
        if (field == 2) have_reason = true;
        return read_field(field);
    });
    if (!filled) return fail_with<PersistedBanEntry>(filled.error());
    if (!have_reason) return fail_with<PersistedBanEntry>(r.missing_field("reason"));
    return e;
}

void write_op_entry(PrettyJsonWriter& w, const PersistedOpEntry& e) {
    w.begin_object();
    w.key("uuid");
    w.string(e.uuid.to_string());
    if (e.name) {
        w.key("name");
        w.string(*e.name);
    }
    w.key("level");
    w.number(std::uint64_t{e.level});
    w.end_object();
}

void write_ban_entry(PrettyJsonWriter& w, const PersistedBanEntry& e) {
    w.begin_object();
    if (e.uuid) {
        w.key("uuid");
        w.string(e.uuid->to_string());
    }
    if (e.name) {
        w.key("name");
        w.string(*e.name);
    }
    w.key("reason");
    w.string(e.reason);
    w.key("source");
    w.string(e.source);
    w.key("created_unix_secs");
    w.number(e.created_unix_secs);
    w.end_object();
}

}  // namespace

std::filesystem::path ops_file_path(const std::filesystem::path& data_dir) {
    return data_dir / "ops.json";
}
std::filesystem::path bans_file_path(const std::filesystem::path& data_dir) {
    return data_dir / "banned-players.json";
}

void sort_op_entries(std::vector<PersistedOpEntry>& entries) {
    std::stable_sort(
        entries.begin(), entries.end(), [](const PersistedOpEntry& a, const PersistedOpEntry& b) {
            // An absent name sorts before any present one (std::optional's order).
            return std::tie(a.uuid, a.name, a.level) < std::tie(b.uuid, b.name, b.level);
        });
}

void sort_ban_entries(std::vector<PersistedBanEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PersistedBanEntry& a, const PersistedBanEntry& b) {
                         return std::tie(a.uuid, a.name, a.created_unix_secs, a.source, a.reason) <
                                std::tie(b.uuid, b.name, b.created_unix_secs, b.source, b.reason);
                     });
}

JsonResult<PersistedPermissions> parse_persisted_permissions(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return fail_with<PersistedPermissions>(reader.error());
    return read_permissions(*reader);
}

JsonResult<std::vector<PersistedBanEntry>> parse_persisted_bans(std::string_view text) {
    using List = std::vector<PersistedBanEntry>;
    auto reader = JsonReader::from_text(text);
    if (!reader) return fail_with<List>(reader.error());
    JsonReader& r = *reader;
    List out;
    if (auto open = r.begin_array("a sequence"); !open) return fail_with<List>(open.error());
    while (r.next_element()) {
        auto e = read_ban_entry(r);
        if (!e) return fail_with<List>(e.error());
        out.push_back(std::move(*e));
    }
    return out;
}

std::string format_persisted_permissions(const PersistedPermissions& permissions) {
    std::vector<PersistedOpEntry> ops = permissions.ops;
    sort_op_entries(ops);
    PrettyJsonWriter w;
    w.begin_object();
    w.key("ops");
    w.begin_array();
    for (const auto& e : ops) write_op_entry(w, e);
    w.end_array();
    w.key("player_permissions");
    w.begin_object();
    for (const auto& [uuid, nodes] : permissions.player_permissions) {  // the map is in UUID order
        std::vector<std::string> sorted = nodes;
        std::stable_sort(sorted.begin(), sorted.end());
        w.key(uuid.to_string());
        w.begin_array();
        for (const auto& n : sorted) w.string(n);
        w.end_array();
    }
    w.end_object();
    w.end_object();
    return w.take();
}

std::string format_persisted_bans(const std::vector<PersistedBanEntry>& entries) {
    std::vector<PersistedBanEntry> sorted = entries;
    sort_ban_entries(sorted);
    PrettyJsonWriter w;
    w.begin_array();
    for (const auto& e : sorted) write_ban_entry(w, e);
    w.end_array();
    return w.take();
}

LoadedState<PersistedPermissions> load_persisted_permissions(const fs::path& data_dir) {
    return load_json_or_backup<PersistedPermissions>(ops_file_path(data_dir),
                                                     parse_persisted_permissions);
}

LoadedState<std::vector<PersistedBanEntry>> load_persisted_bans(const fs::path& data_dir) {
    return load_json_or_backup<std::vector<PersistedBanEntry>>(bans_file_path(data_dir),
                                                               parse_persisted_bans);
}

IoResult<void> save_persisted_permissions(const fs::path& data_dir,
                                          const PersistedPermissions& permissions) {
    return write_state_file(ops_file_path(data_dir), format_persisted_permissions(permissions));
}

IoResult<void> save_persisted_bans(const fs::path& data_dir,
                                   const std::vector<PersistedBanEntry>& entries) {
    return write_state_file(bans_file_path(data_dir), format_persisted_bans(entries));
}

// ---- PrettyJsonWriter ----

void PrettyJsonWriter::append_escaped(std::string& out, std::string_view text) {
    out += '"';
    common::append_escaped(out, text, {});
    out += '"';
}

void PrettyJsonWriter::newline() {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
}

void PrettyJsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    newline();
}

void PrettyJsonWriter::key(std::string_view name) {
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    newline();
    append_escaped(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void PrettyJsonWriter::begin_object() {
    before_value();
    out_ += '{';
    stack_.push_back(Level{true});
}

void PrettyJsonWriter::end_object() {
    const Level lvl = stack_.back();
    stack_.pop_back();
    if (!lvl.empty) newline();
    out_ += '}';
}

void PrettyJsonWriter::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back(Level{false});
}

void PrettyJsonWriter::end_array() {
    const Level lvl = stack_.back();
    stack_.pop_back();
    if (!lvl.empty) newline();
    out_ += ']';
}

void PrettyJsonWriter::string(std::string_view text) {
    before_value();
    append_escaped(out_, text);
}

void PrettyJsonWriter::number(std::uint64_t value) {
    before_value();
    out_ += fmt::format("{}", value);
}

void PrettyJsonWriter::number(std::int64_t value) {
    before_value();
    out_ += fmt::format("{}", value);
}

void PrettyJsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void PrettyJsonWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace orvane::server::persistence
