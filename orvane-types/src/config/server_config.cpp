// Loading, creating and writing server.toml.
#include "orvane/types/config/server_config.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "config/toml_binding.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/file_access.hpp"

namespace orvane::types::config {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

using Fd = common::platform::FileDescriptor;

std::expected<std::string, ConfigError> read_text_file(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(ConfigError::io(last_error()));
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(ConfigError::io(last_error()));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!common::is_valid_utf8(text))
        return std::unexpected(
            ConfigError::io(std::make_error_code(std::errc::illegal_byte_sequence),
                            "stream did not contain valid UTF-8"));
    return text;
}

std::atomic<std::uint64_t> temp_sequence{0};

// Moves `from` to `to` only when nothing exists at `to`.
int move_no_replace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // File systems without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

enum class Created { Yes, AlreadyThere };

// Writes `text` to a temporary file beside `path`, flushes it and moves it
// into place, so `path` is never seen half-written and never replaced.
std::expected<Created, ConfigError> create_file(const fs::path& path, std::string_view text) {
    const fs::path dir = path.parent_path();
    const fs::path tmp = (dir.empty() ? fs::path(".") : dir) /
                         (path.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                          std::to_string(temp_sequence.fetch_add(1)));
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) return std::unexpected(ConfigError::io(last_error()));
    auto fail = [&](std::error_code ec) {
        ::close(fd.release());
        ::unlink(tmp.c_str());
        return std::unexpected(ConfigError::io(ec));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_error());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail(last_error());
    if (::close(fd.release()) != 0) {
        const auto ec = last_error();
        ::unlink(tmp.c_str());
        return std::unexpected(ConfigError::io(ec));
    }
    if (move_no_replace(tmp, path) != 0) {
        const auto ec = last_error();
        ::unlink(tmp.c_str());
        if (ec == std::errc::file_exists) return Created::AlreadyThere;
        return std::unexpected(ConfigError::io(ec));
    }
    // Best effort: make the new directory entry durable too.
    Fd dir_fd(
        ::open((dir.empty() ? fs::path(".") : dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
    return Created::Yes;
}

}  // namespace

ServerConfig ServerConfig::default_for_language(ServerLanguage language) {
    ServerConfig config;
    config.language = language;
    config.network.motd = std::string(default_motd(language));
    return config;
}

std::expected<ServerConfig, ConfigError> ServerConfig::load_or_create(const fs::path& path) {
    return load_or_create_checked(path, {});
}

std::expected<ServerConfig, ConfigError> load_or_create_checked(const fs::path& path,
                                                                const FileAccessCheck& check) {
    const auto refused = [&](FileAccess access) {
        return check ? check(path, access) : std::error_code{};
    };
    if (auto no = refused(FileAccess::Inspect)) return std::unexpected(ConfigError::io(no));
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        ServerConfig defaults;
        const fs::path parent = path.parent_path();
        if (!parent.empty()) {
            fs::create_directories(parent, ec);
            if (ec) return std::unexpected(ConfigError::io(ec));
        }
        auto text = defaults.to_toml_string();
        if (!text) return std::unexpected(std::move(text.error()));
        if (auto no = refused(FileAccess::Create)) return std::unexpected(ConfigError::io(no));
        auto created = create_file(path, *text);
        if (!created) return std::unexpected(std::move(created.error()));
        if (*created == Created::Yes) return defaults;
        // Another process created it meanwhile: read theirs.
    } else if (ec) {
        return std::unexpected(ConfigError::io(ec));
    }
    if (auto no = refused(FileAccess::Read)) return std::unexpected(ConfigError::io(no));
    auto text = read_text_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return ServerConfig::from_toml_str(*text);
}

std::expected<ServerConfig, ConfigError> ServerConfig::from_toml_str(std::string_view text) {
    auto config = common::read_toml<ServerConfig>(text);
    if (!config) return std::unexpected(ConfigError::toml_de(std::move(config.error())));
    return std::move(*config);
}

std::expected<std::string, ConfigError> ServerConfig::to_toml_string() const {
    auto text = common::write_toml(*this);
    if (!text) return std::unexpected(ConfigError::toml_ser(std::move(text.error())));
    return std::move(*text);
}

}  // namespace orvane::types::config
