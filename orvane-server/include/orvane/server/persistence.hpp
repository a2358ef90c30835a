// The server's JSON state files ("ops.json" and "banned-players.json"): their
// records, readers and pretty writers, and the persisted-JSON pattern every
// JSON state file follows: write to a unique temporary file beside the target,
// flush it, rename it over the target and flush the folder; move a file that
// fails to parse aside (never over an earlier backup) and start empty; never
// write a file whose read failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "orvane/common/json.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/uuid.hpp"

namespace orvane::server::persistence {

using common::Uuid;

struct PersistedOpEntry {
    Uuid uuid;
    std::optional<std::string> name;  // left out of the file when absent
    std::uint8_t level = 4;
    friend bool operator==(const PersistedOpEntry&, const PersistedOpEntry&) = default;
};

// The whole of "ops.json".
struct PersistedPermissions {
    std::vector<PersistedOpEntry> ops;
    std::map<Uuid, std::vector<std::string>> player_permissions;  // granted nodes per player
    friend bool operator==(const PersistedPermissions&, const PersistedPermissions&) = default;
};

// One entry of "banned-players.json" (a JSON array of them).
struct PersistedBanEntry {
    std::optional<Uuid> uuid;
    std::optional<std::string> name;
    std::string reason;
    std::string source;  // who banned: a player name or "Console"
    std::uint64_t created_unix_secs = 0;
    friend bool operator==(const PersistedBanEntry&, const PersistedBanEntry&) = default;
};

// Why a change to a state file's list was kept in memory only.
struct WriteFailure {
    std::filesystem::path file;
    // The file failed its first read at start-up and is kept as it was found.
    bool protected_file = false;
    std::string error;  // the write's error; empty for a protected file
};

// The file half lives below the plug-ins, so plug-ins keep files the same way.
using common::state_file::backup_corrupt_file;
using common::state_file::create_unique_temp_file;
using common::state_file::FileHandle;
using common::state_file::handle_unparsable_state_file;
using common::state_file::IoError;
using common::state_file::IoResult;
using common::state_file::load_json_or_backup;
using common::state_file::LoadedState;
using common::state_file::read_state_file_text;
using common::state_file::remove_stale_temp_files;
using common::state_file::replace_file;
using common::state_file::StateFileText;
using common::state_file::sync_directory;
using common::state_file::TEMP_SEQ;
using common::state_file::TempFile;
using common::state_file::unix_timestamp_secs;
using common::state_file::write_state_file;

std::filesystem::path ops_file_path(const std::filesystem::path& data_dir);
std::filesystem::path bans_file_path(const std::filesystem::path& data_dir);

LoadedState<PersistedPermissions> load_persisted_permissions(const std::filesystem::path& data_dir);
LoadedState<std::vector<PersistedBanEntry>> load_persisted_bans(
    const std::filesystem::path& data_dir);

IoResult<void> save_persisted_permissions(const std::filesystem::path& data_dir,
                                          const PersistedPermissions& permissions);
IoResult<void> save_persisted_bans(const std::filesystem::path& data_dir,
                                   const std::vector<PersistedBanEntry>& entries);

// The readers: the whole text, as the file holds it after its byte-order mark
// and surrounding white space are removed.
common::JsonResult<PersistedPermissions> parse_persisted_permissions(std::string_view text);
common::JsonResult<std::vector<PersistedBanEntry>> parse_persisted_bans(std::string_view text);

// The file texts, from sorted copies.
std::string format_persisted_permissions(const PersistedPermissions& permissions);
std::string format_persisted_bans(const std::vector<PersistedBanEntry>& entries);

// Sorts in the files' orders.
void sort_op_entries(std::vector<PersistedOpEntry>& entries);
void sort_ban_entries(std::vector<PersistedBanEntry>& entries);

// Pretty JSON text: two spaces per level, one element or member per line,
// ": " after keys, "[]" and "{}" when empty, no final line break. Members come
// out in the order they are written.
class PrettyJsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // Standard JSON string escaping (short escapes, other control characters as
    // a backslash-u escape with lower-case hex); the rest is copied as is.
    static void append_escaped(std::string& out, std::string_view text);

private:
    void before_value();
    void newline();

    std::string out_;
    struct Level {
        bool object;
        bool empty = true;
    };
    std::vector<Level> stack_;
    bool after_key_ = false;
};

}  // namespace orvane::server::persistence
