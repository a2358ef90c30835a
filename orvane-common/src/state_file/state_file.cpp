// The file half of the persisted-JSON pattern: unique temporary files, the
// flushed write-and-rename, folder flushes, corrupt-file backups and the
// tolerant read that decides write protection.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::common::state_file {

namespace fs = std::filesystem;
namespace log = common::log;

namespace {

constexpr log::Logger logger{"orvane_server::persistence"};
constexpr int kTempAttempts = 64;

IoError make_error(std::errc kind, std::string message) {
    return IoError{std::make_error_code(kind), std::move(message)};
}

std::uint64_t unix_millis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

fs::path parent_or_dot(const fs::path& p) {
    fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

IoResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno, "failed to write temporary file"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// A rename that never replaces what is at `to`: EEXIST when the name is taken.
int rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // Fallback for file systems without the flag: link refuses taken names.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

}  // namespace

// The first ill-formed place, in the words of the usual UTF-8 decoder.
std::string utf8_error_text(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > s.size() || !common::is_valid_utf8(s.substr(i, len))) {
            if (len != 0 && i + len > s.size()) {
                // The text ends inside a sequence that began well.
                bool prefix_ok = true;
                for (std::size_t k = i + 1; k < s.size(); ++k) {
                    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) prefix_ok = false;
                }
                if (prefix_ok)
                    return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            }
            return fmt::format("invalid utf-8 sequence from index {}", i);
        }
        i += len;
    }
    return "invalid utf-8";
}

IoError IoError::from_errno(int err, std::string context) {
    return IoError{std::error_code(err, std::generic_category()), std::move(context)};
}

std::string IoError::to_string() const {
    if (message.empty()) return code.message();
    if (code && code != std::make_error_code(std::errc::file_exists) &&
        code != std::make_error_code(std::errc::invalid_argument) &&
        code != std::make_error_code(std::errc::illegal_byte_sequence)) {
        return fmt::format("{}: {}", message, code.message());
    }
    return message;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

IoResult<void> FileHandle::close() {
    if (fd_ < 0) return {};
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        return std::unexpected(IoError::from_errno(errno, "failed to close file"));
    }
    return {};
}

std::uint64_t unix_timestamp_secs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

IoResult<TempFile> create_unique_temp_file(const fs::path& target) {
    if (!target.has_filename()) {
        return std::unexpected(
            make_error(std::errc::invalid_argument, "target path must include a file name"));
    }
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const std::string name = target.filename().string();
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::uint64_t n = TEMP_SEQ.fetch_add(1);
        fs::path candidate = target.parent_path() / fmt::format("{}.tmp.{}.{}", name, pid, n);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return TempFile{std::move(candidate), FileHandle(fd)};
        if (errno != EEXIST) {
            return std::unexpected(IoError::from_errno(errno, "failed to create temporary file"));
        }
    }
    return std::unexpected(
        make_error(std::errc::file_exists, "failed to allocate unique temporary file name"));
}

IoResult<void> replace_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EEXIST)
        return std::unexpected(IoError::from_errno(errno, "failed to rename temporary file"));
    // Some systems refuse to rename over a file: remove it and try once more.
    if (::unlink(to.c_str()) != 0)
        return std::unexpected(IoError::from_errno(errno, "failed to remove old file"));
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return std::unexpected(IoError::from_errno(errno, "failed to rename temporary file"));
    }
    return {};
}

IoResult<void> sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(IoError::from_errno(errno, "failed to open folder for flushing"));
    FileHandle handle(fd);
    if (::fsync(fd) != 0)
        return std::unexpected(IoError::from_errno(errno, "failed to flush folder"));
    return handle.close();
}

IoResult<fs::path> backup_corrupt_file(const fs::path& path) {
    if (!path.has_filename()) {
        return std::unexpected(
            make_error(std::errc::invalid_argument, "corrupt file path must include a file name"));
    }
    const std::uint64_t millis = unix_millis();
    const std::string base = fmt::format("{}.corrupt.{}", path.filename().string(), millis);
    fs::path candidate = path.parent_path() / base;
    for (;;) {
        struct stat st{};
        if (::lstat(candidate.c_str(), &st) == 0) {
            candidate = path.parent_path() / fmt::format("{}.{}", base, TEMP_SEQ.fetch_add(1));
            continue;
        }
        // Only a name that does not exist is free; any other answer could hide a backup.
        if (errno != ENOENT) {
            return std::unexpected(IoError::from_errno(errno, "failed to check backup name"));
        }
        const int err = rename_no_replace(path, candidate);
        if (err == 0) break;
        if (err == EEXIST) continue;  // taken between the check and the rename
        return std::unexpected(IoError::from_errno(err, "failed to move corrupt file"));
    }
    // The move has happened; a lost folder flush only means a crash could
    // bring the corrupt file back, to be moved aside again next start.
    (void)sync_directory(parent_or_dot(path));
    return candidate;
}

IoResult<void> write_state_file(const fs::path& target, std::string_view text) {
    const fs::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return std::unexpected(IoError{ec, "failed to create folder"});
    }
    auto temp = create_unique_temp_file(target);
    if (!temp) return std::unexpected(temp.error());

    IoResult<void> written = write_all(temp->file.fd(), text);
    if (written && ::fsync(temp->file.fd()) != 0) {
        written = std::unexpected(IoError::from_errno(errno, "failed to flush temporary file"));
    }
    if (IoResult<void> closed = temp->file.close(); written && !closed) written = closed;
    if (written) written = replace_file(temp->path, target);
    if (!written) {
        ::unlink(temp->path.c_str());  // a failure here only leaves a stray file
        return written;
    }
    // The rename is durable only once the folder's entries are on disk.
    return sync_directory(parent_or_dot(target));
}

std::size_t remove_stale_temp_files(const fs::path& target) {
    if (!target.has_filename()) return 0;
    const std::string prefix = target.filename().string() + ".tmp.";
    const auto own = static_cast<std::uint64_t>(::getpid());
    auto digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 20 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::error_code ec;
    fs::directory_iterator it(parent_or_dot(target), ec);
    std::size_t removed = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // "<name>.tmp.<pid>.<n>", exactly as create_unique_temp_file names them.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !digits(rest.substr(0, dot)) ||
            !digits(rest.substr(dot + 1)))
            continue;
        if (dot > 10) continue;  // no process id is that long
        const std::uint64_t pid = std::stoull(std::string(rest.substr(0, dot)));
        // This process writes its own names; another live process may be writing its.
        if (pid == own ||
            (pid <= 0x7FFFFFFF && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)))
            continue;
        std::error_code rm;
        if (!it->is_regular_file(rm) || !fs::remove(it->path(), rm)) continue;
        logger.info("removed a temporary file left by an interrupted save",
                    {{"path", it->path().string()}});
        ++removed;
    }
    return removed;
}

StateFileText read_state_file_text(const fs::path& path) {
    // A save cut short by a crash leaves its temporary file; nothing else removes it.
    remove_stale_temp_files(path);
    StateFileText out;
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        FileHandle handle(fd);
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            if (n == 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        struct stat st{};
        if (err == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    }
    if (err == ENOENT) return out;
    if (err != 0) {
        const std::string reason = std::error_code(err, std::generic_category()).message();
        logger.error(
            "failed to read persisted JSON file; write protection enabled to avoid clobbering "
            "existing data",
            {{"path", path.string()}, {"error", reason}});
        out.write_protected = true;
        return out;
    }
    if (!common::is_valid_utf8(bytes)) {
        out.failure = "invalid UTF-8: " + utf8_error_text(bytes);
        return out;
    }
    std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    view = common::trim_white_space(view);
    if (view.empty()) return out;
    out.text = std::string(view);
    return out;
}

bool handle_unparsable_state_file(const fs::path& path, const std::string& failure) {
    auto backup = backup_corrupt_file(path);
    if (backup) {
        logger.error(
            "failed to parse persisted JSON file; moved corrupt file to backup and initialized "
            "empty state",
            {{"path", path.string()}, {"backup", backup->string()}, {"error", failure}});
        return false;
    }
    logger.error(
        "failed to parse persisted JSON file and failed to back up corrupt file; write protection "
        "enabled",
        {{"path", path.string()},
         {"parse_error", failure},
         {"backup_error", backup.error().to_string()}});
    return true;
}

}  // namespace orvane::common::state_file
