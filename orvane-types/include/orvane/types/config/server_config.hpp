// ServerConfig: the whole of server.toml, its loading, writing, validation
// and the import of a server.properties text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/types/config/anticheat.hpp"
#include "orvane/types/config/error.hpp"
#include "orvane/types/config/network.hpp"
#include "orvane/types/config/performance.hpp"
#include "orvane/types/config/world.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::types::config {

// A setting that is allowed but worth telling the operator about; the caller
// logs text() in the server language.
struct ConfigWarning {
    std::string key;  // e.g. "bungeecord.trusted_proxies"
    std::string en;
    std::string zh;

    const std::string& text(ServerLanguage language) const {
        return language == ServerLanguage::En ? en : zh;
    }
    friend bool operator==(const ConfigWarning&, const ConfigWarning&) = default;
};

// Success holds the warnings (often none); failure the first fault's message.
using ValidationResult = std::expected<std::vector<ConfigWarning>, std::string>;

// Fields in the order the file is written. A default-constructed ServerConfig
// is the Chinese default configuration.
struct ServerConfig {
    ServerLanguage language = ServerLanguage::Zh;
    NetworkConfig network;
    BungeeCordConfig bungeecord;
    WorldConfig world;
    PluginConfig plugins;
    PerformanceConfig performance;
    MultiVersionConfig multiversion;
    AnticheatConfig anticheat;

    // The Chinese default (same as ServerConfig{}).
    static ServerConfig default_config() { return ServerConfig{}; }
    // The default with `language` set; English also takes the English banner.
    static ServerConfig default_for_language(ServerLanguage language);

    // Reads the file at `path`. Only when nothing exists there is the Chinese
    // default written (to a temporary file beside it, flushed, then moved into
    // place without replacing anything) and returned. Any other failure to
    // inspect or read the path, or text that is not UTF-8, is an Io error; an
    // existing file is never written. Does not validate.
    static std::expected<ServerConfig, ConfigError> load_or_create(
        const std::filesystem::path& path);

    // Parses TOML text; errors are TomlDe and quote the offending line.
    static std::expected<ServerConfig, ConfigError> from_toml_str(std::string_view text);

    // The pretty TOML text; TomlSer when an unsigned value exceeds 2^63 - 1
    // or a text is not valid UTF-8.
    std::expected<std::string, ConfigError> to_toml_string() const;

    // Range and form checks in a fixed order; the first failure's message.
    ValidationResult validate() const;

    // Settings carried over from a Minecraft server.properties text; never fails.
    static ServerConfig from_server_properties_str(std::string_view text);

    friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

}  // namespace orvane::types::config
