// Ban records and their login indexes, each change mirrored in the ban file.
#include "orvane/server/ban_list.hpp"

#include <algorithm>
#include <set>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::server {

namespace log = common::log;
using common::Uuid;

namespace {

constexpr log::Logger logger{"orvane_server::server"};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<std::string> normalize_ban_name(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    const std::string_view trimmed = common::trim_white_space(*name);
    if (trimmed.empty()) return std::nullopt;
    return ascii_lower(trimmed);
}

std::optional<std::string> ban_record_key(const std::optional<Uuid>& uuid,
                                          const std::optional<std::string>& name) {
    if (uuid) return "u:" + uuid->to_string();
    if (auto n = normalize_ban_name(name ? std::optional<std::string_view>(*name) : std::nullopt))
        return "n:" + *n;
    return std::nullopt;
}

BanList::BanList(std::optional<std::filesystem::path> dir, bool save)
    : data_dir(std::move(dir)), save_enabled(save) {}

void BanList::load(persistence::LoadedState<std::vector<PersistedBanEntry>> loaded) {
    std::lock_guard lock(ban_lock);
    bans_write_protected = loaded.write_protected;
    for (auto& entry : loaded.value) {
        entry.name = normalize_ban_name(entry.name ? std::optional<std::string_view>(*entry.name)
                                                   : std::nullopt);
        if (entry.uuid) banned_uuids.insert_or_assign(*entry.uuid, entry.reason);
        if (entry.name) banned_names.insert_or_assign(*entry.name, entry.reason);
        if (auto key = ban_record_key(entry.uuid, entry.name))
            bans.insert_or_assign(*key, std::move(entry));
    }
}

std::vector<std::pair<std::string, PersistedBanEntry>> BanList::sorted_records() const {
    auto records = bans.snapshot();
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return records;
}

void BanList::ban_player(std::optional<Uuid> uuid, std::optional<std::string> name,
                         std::string reason, std::string source,
                         std::optional<persistence::WriteFailure>* failure) {
    std::optional<std::string> n =
        normalize_ban_name(name ? std::optional<std::string_view>(*name) : std::nullopt);
    std::optional<Uuid> u = uuid;
    if (!u && !n) return;

    std::lock_guard lock(ban_lock);
    const auto records = sorted_records();
    std::vector<const std::pair<std::string, PersistedBanEntry>*> matched;
    for (const auto& rec : records) {
        const PersistedBanEntry& e = rec.second;
        const bool by_uuid = u && e.uuid == u;
        // A record with another UUID never matches by name.
        const bool by_name = n && e.name == n && !(e.uuid && u);
        if (by_uuid || by_name) matched.push_back(&rec);
    }
    bool ambiguous = false;
    if (!u) {
        const auto with_uuid = std::count_if(matched.begin(), matched.end(),
                                             [](auto* r) { return r->second.uuid.has_value(); });
        ambiguous = with_uuid >= 2;
    }
    std::vector<std::string> old_names;
    for (const auto* rec : matched) {
        const PersistedBanEntry& e = rec->second;
        if (ambiguous && e.uuid) continue;
        bans.erase(rec->first);
        if (!u) u = e.uuid;
        if (!n) n = e.name;
        if (n && e.name && *e.name != *n) old_names.push_back(*e.name);
    }
    for (const auto& old : old_names) {
        std::optional<std::string> still;
        for (const auto& rec : sorted_records()) {
            if (rec.second.name == old) {
                still = rec.second.reason;
                break;
            }
        }
        if (still) {
            banned_names.insert_or_assign(old, *still);
        } else {
            banned_names.erase(old);
        }
    }
    PersistedBanEntry record{u, n, std::move(reason), std::move(source),
                             persistence::unix_timestamp_secs()};
    if (u) banned_uuids.insert_or_assign(*u, record.reason);
    if (n) banned_names.insert_or_assign(*n, record.reason);
    if (auto key = ban_record_key(u, n)) bans.insert_or_assign(*key, std::move(record));
    auto written = persist_bans_locked();
    if (failure) *failure = std::move(written);
}

std::optional<PersistedBanEntry> BanList::unban_player(
    std::string_view target, std::optional<persistence::WriteFailure>* failure) {
    const std::string_view trimmed = common::trim_white_space(target);
    if (trimmed.empty()) return std::nullopt;
    const std::optional<Uuid> u = Uuid::parse(trimmed);
    const std::string l = ascii_lower(trimmed);

    std::lock_guard lock(ban_lock);
    std::optional<PersistedBanEntry> result;
    std::vector<PersistedBanEntry> removed;
    for (const auto& [key, e] : sorted_records()) {
        if ((u && e.uuid == u) || e.name == l) {
            bans.erase(key);
            removed.push_back(e);
        }
    }
    if (!removed.empty()) result = removed.front();
    const auto remaining = sorted_records();
    auto remaining_with_uuid = [&](const Uuid& id) {
        return std::any_of(remaining.begin(), remaining.end(),
                           [&](const auto& r) { return r.second.uuid == id; });
    };
    auto remaining_reason_for_name = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& r : remaining) {
            if (r.second.name == name) return r.second.reason;
        }
        return std::nullopt;
    };
    for (const auto& e : removed) {
        if (e.uuid && !remaining_with_uuid(*e.uuid)) banned_uuids.erase(*e.uuid);
        if (e.name) {
            if (auto reason = remaining_reason_for_name(*e.name)) {
                banned_names.insert_or_assign(*e.name, *reason);
            } else {
                banned_names.erase(*e.name);
            }
        }
    }
    bool changed = !removed.empty();
    if (u && !remaining_with_uuid(*u)) {
        if (auto reason = banned_uuids.remove(*u)) {
            changed = true;
            if (!result) result = PersistedBanEntry{u, std::nullopt, std::move(*reason), "", 0};
        }
    }
    if (!remaining_reason_for_name(l)) {
        if (auto reason = banned_names.remove(l)) {
            changed = true;
            if (!result) result = PersistedBanEntry{std::nullopt, l, std::move(*reason), "", 0};
        }
    }
    if (changed) {
        auto written = persist_bans_locked();
        if (failure) *failure = std::move(written);
    }
    return result;
}

std::vector<PersistedBanEntry> BanList::list_bans() const {
    std::vector<PersistedBanEntry> out;
    std::set<Uuid> uuids;
    std::set<std::string> names;
    for (auto& [key, e] : bans.snapshot()) {
        if (e.uuid) uuids.insert(*e.uuid);
        if (e.name) names.insert(ascii_lower(*e.name));
        out.push_back(std::move(e));
    }
    for (auto& [uuid, reason] : banned_uuids.snapshot()) {
        if (uuids.insert(uuid).second)
            out.push_back(PersistedBanEntry{uuid, std::nullopt, std::move(reason), "", 0});
    }
    for (auto& [name, reason] : banned_names.snapshot()) {
        if (names.insert(ascii_lower(name)).second) {
            out.push_back(PersistedBanEntry{std::nullopt, name, std::move(reason), "", 0});
        }
    }
    persistence::sort_ban_entries(out);
    return out;
}

void BanList::persist_bans() {
    std::lock_guard lock(ban_lock);
    (void)persist_bans_locked();
}

std::optional<persistence::WriteFailure> BanList::persist_bans_locked() {
    if (!save_enabled || !data_dir) return std::nullopt;
    if (bans_write_protected)
        return persistence::WriteFailure{persistence::bans_file_path(*data_dir), true, {}};
    if (auto saved = persistence::save_persisted_bans(*data_dir, list_bans()); !saved) {
        logger.warn("failed to persist banned-players.json",
                    {{"dir", data_dir->string()}, {"error", saved.error().to_string()}});
        return persistence::WriteFailure{persistence::bans_file_path(*data_dir), false,
                                         saved.error().to_string()};
    }
    return std::nullopt;
}

}  // namespace orvane::server
