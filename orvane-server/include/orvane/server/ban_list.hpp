// The server's ban list: the ban records, the two login indexes (by UUID and
// by lower-case name) and the mirror of every change in
// "banned-players.json". The server state holds one and forwards its ban
// operations here; the login admission reads the indexes without the lock.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/persistence.hpp"

namespace orvane::server {

using persistence::PersistedBanEntry;

// "u:" and the hyphenated UUID when a UUID is given; else "n:" and the trimmed
// ASCII-lower-cased name when that is not blank; else nothing.
std::optional<std::string> ban_record_key(const std::optional<common::Uuid>& uuid,
                                          const std::optional<std::string>& name);
// Trimmed and ASCII-lower-cased; a blank name is no name.
std::optional<std::string> normalize_ban_name(std::optional<std::string_view> name);

class BanList {
public:
    // `data_dir` absent or `save_enabled` off: nothing is ever written.
    BanList(std::optional<std::filesystem::path> data_dir, bool save_enabled);
    BanList(const BanList&) = delete;
    BanList& operator=(const BanList&) = delete;

    // Start-up: indexes every loaded entry and files it under its key (an
    // entry with neither UUID nor name is dropped); takes the file's flag.
    void load(persistence::LoadedState<std::vector<PersistedBanEntry>> loaded);

    // Nothing happens without a UUID and without a non-blank name. A change is
    // made in memory whatever the file does; `failure`, when given, learns why
    // "banned-players.json" could not be written (none: written, or saving is off).
    void ban_player(std::optional<common::Uuid> uuid, std::optional<std::string> name,
                    std::string reason, std::string source,
                    std::optional<persistence::WriteFailure>* failure = nullptr);
    // The ban that was lifted, or none when nothing matched or the target is blank.
    std::optional<PersistedBanEntry> unban_player(
        std::string_view target, std::optional<persistence::WriteFailure>* failure = nullptr);
    // Every record plus index entries without one, in the file's order.
    std::vector<PersistedBanEntry> list_bans() const;

    void persist_bans();
    // The caller holds ban_lock.
    std::optional<persistence::WriteFailure> persist_bans_locked();

    // Login admission: the reason text of a ban, read without ban_lock.
    std::optional<std::string> reason_for_uuid(const common::Uuid& uuid) const {
        return banned_uuids.get(uuid);
    }
    std::optional<std::string> reason_for_name(std::string_view lower_name) const {
        return banned_names.get(std::string(lower_name));
    }

    const std::optional<std::filesystem::path> data_dir;
    const bool save_enabled;

    // Invariants, kept under ban_lock: at most one record per ban_record_key;
    // names are normalised; every record's UUID and name are in the indexes,
    // holding the reason of a record with that UUID or name. An index entry
    // may exist without a record (loaded files can hold such).
    common::ShardedMap<std::string, PersistedBanEntry> bans;
    common::ShardedMap<common::Uuid, std::string> banned_uuids;
    common::ShardedMap<std::string, std::string> banned_names;
    // Serialises every change of the three maps and every write of the file.
    mutable common::RankedMutex ban_lock{ranks::ban_list};
    bool bans_write_protected = false;  // set once by load()

private:
    std::vector<std::pair<std::string, PersistedBanEntry>> sorted_records() const;
};

}  // namespace orvane::server
