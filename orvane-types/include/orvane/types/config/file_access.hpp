// Where loading or creating server.toml may be refused before the system is
// asked: the program refuses nothing; tests refuse an access the way a file
// mode would for an ordinary user (a process running as root passes every
// mode check, so modes cannot show these failures there).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <system_error>

#include "orvane/types/config/error.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {

enum class FileAccess : std::uint8_t {
    Inspect,  // whether anything exists at the path
    Read,     // opening the file to read it
    Create,   // writing the new file beside it and moving it into place
};

// The error an access to `path` meets, or none to go ahead.
using FileAccessCheck = std::function<std::error_code(const std::filesystem::path&, FileAccess)>;

// ServerConfig::load_or_create with every access first put to `check`.
std::expected<ServerConfig, ConfigError> load_or_create_checked(const std::filesystem::path& path,
                                                                const FileAccessCheck& check);

}  // namespace orvane::types::config
