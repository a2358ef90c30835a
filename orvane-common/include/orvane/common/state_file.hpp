// The persisted-file pattern every state file follows: write to a unique
// temporary file beside the target (created new, never over an existing name
// or a link), flush it, rename it over the target and flush the folder; move
// a file that fails to parse aside (never over an earlier backup) and start
// empty; never write a file whose read failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "orvane/common/json.hpp"

namespace orvane::common::state_file {

// A loaded state file. `write_protected`: the file exists but was neither read
// nor moved aside, so it must not be written during this run.
template <class T>
struct LoadedState {
    T value{};
    bool write_protected = false;
};

// An I/O failure: its kind (a std::errc code such as file_exists) and text.
struct IoError {
    std::error_code code;
    std::string message;  // empty: the code's own message

    static IoError from_errno(int err, std::string context = {});
    std::string to_string() const;
};

template <class T>
using IoResult = std::expected<T, IoError>;

// Where bytes stop being UTF-8, in the words of the usual decoder.
std::string utf8_error_text(std::string_view bytes);

// Process-wide sequence of temporary and backup file names.
inline std::atomic<std::uint64_t> TEMP_SEQ{0};

// An open file descriptor, closed on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Closes now and reports the failure, if any.
    IoResult<void> close();

private:
    int fd_ = -1;
};

struct TempFile {
    std::filesystem::path path;
    FileHandle file;
};

// Creates "<target name>.tmp.<pid>.<n>" beside the target, refusing any name
// that exists; 64 taken names in a row fail with
// "failed to allocate unique temporary file name".
IoResult<TempFile> create_unique_temp_file(const std::filesystem::path& target);
// Removes the "<target name>.tmp.<pid>.<n>" files beside the target that a
// process no longer running left behind; returns how many went.
std::size_t remove_stale_temp_files(const std::filesystem::path& target);
// Renames `from` over `to`.
IoResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves the file to "<name>.corrupt.<unix millis>" (or "...<millis>.<n>" while
// that is taken). Only a name that does not exist counts as free, and the
// rename itself never replaces anything, so no earlier backup is lost.
IoResult<std::filesystem::path> backup_corrupt_file(const std::filesystem::path& path);
// Flushes the folder's entries (the effect of a rename) to disk.
IoResult<void> sync_directory(const std::filesystem::path& dir);
std::uint64_t unix_timestamp_secs();

// The writing half of the pattern: creates the parent folders, writes `text`
// to a unique temporary file, flushes it, renames it over `target` and
// flushes the folder. On failure before the rename the target is untouched.
IoResult<void> write_state_file(const std::filesystem::path& target, std::string_view text);

// The reading half up to the parse. `text` is set when there is something to
// parse; otherwise `value` is to be empty and `write_protected` says whether
// the file must be left alone. `failure` is set for bytes that are not UTF-8.
struct StateFileText {
    std::optional<std::string> text;
    std::optional<std::string> failure;
    bool write_protected = false;
};
StateFileText read_state_file_text(const std::filesystem::path& path);
// After a failed parse (failure text given): moves the file aside and logs;
// returns whether the file is now write-protected.
bool handle_unparsable_state_file(const std::filesystem::path& path, const std::string& failure);

// The loading half of the pattern for any state file type.
template <class T, class Parse>
LoadedState<T> load_json_or_backup(const std::filesystem::path& path, Parse&& parse) {
    StateFileText raw = read_state_file_text(path);
    std::string failure;
    if (raw.failure) {
        failure = std::move(*raw.failure);
    } else if (!raw.text) {
        return LoadedState<T>{T{}, raw.write_protected};
    } else {
        common::JsonResult<T> parsed = parse(std::string_view(*raw.text));
        if (parsed) return LoadedState<T>{std::move(*parsed), false};
        failure = "JSON parse error: " + parsed.error().to_string();
    }
    return LoadedState<T>{T{}, handle_unparsable_state_file(path, failure)};
}

}  // namespace orvane::common::state_file
