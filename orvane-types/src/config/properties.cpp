// Import of the basic settings of a Minecraft server.properties text.
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "orvane/common/utf8.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

using common::trim_white_space;

// A plain decimal: an optional sign (only "+" when `allow_minus` is false)
// followed by one or more digits, within [min, max].
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse the magnitude as unsigned 64-bit, then fit it to T.
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    if (negative) {
        if constexpr (std::is_signed_v<T>) {
            const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
            if (magnitude > limit) return std::nullopt;
            if (magnitude == limit) return std::numeric_limits<T>::min();
            return static_cast<T>(-static_cast<T>(magnitude));
        } else {
            return std::nullopt;
        }
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(magnitude);
}

std::optional<bool> parse_bool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Text values are taken only when they are non-empty, valid UTF-8.
bool usable_text(std::string_view text) {
    return !text.empty() && common::is_valid_utf8(text);
}

}  // namespace

ServerConfig ServerConfig::from_server_properties_str(std::string_view text) {
    ServerConfig config;
    std::string host = "0.0.0.0";
    std::uint16_t port = 25565;
    bool motd_read = false;

    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        line = trim_white_space(line);
        if (line.empty() || line.front() == '#' || line.front() == '!') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(line.substr(0, eq));
        const std::string_view value = trim_white_space(line.substr(eq + 1));

        if (key == "server-ip") {
            if (usable_text(value)) host = value;
        } else if (key == "server-port") {
            if (auto v = parse_decimal<std::uint16_t>(value, false)) port = *v;
        } else if (key == "max-players") {
            if (auto v = parse_decimal<std::uint32_t>(value, false))
                config.network.max_players = *v;
        } else if (key == "online-mode") {
            if (auto v = parse_bool(value)) config.network.online_mode = *v;
        } else if (key == "prevent-proxy-connections") {
            if (auto v = parse_bool(value)) config.network.prevent_proxy_connections = *v;
        } else if (key == "network-compression-threshold") {
            if (auto v = parse_decimal<std::int32_t>(value, true))
                config.network.compression_threshold = *v;
        } else if (key == "motd") {
            if (common::is_valid_utf8(value)) {
                config.network.motd = value;
                motd_read = true;
            }
        } else if (key == "language") {
            if (auto v = ServerLanguage::parse_str(value)) config.language = *v;
        } else if (key == "level-name") {
            if (usable_text(value)) config.world.level_name = value;
        } else if (key == "level-type") {
            if (usable_text(value)) config.world.level_type = ascii_lower(value);
        } else if (key == "level-seed") {
            if (auto v = parse_decimal<std::int64_t>(value, true)) config.world.seed = *v;
        } else if (key == "gamemode") {
            if (auto v = GameMode::from_str_name(value)) config.world.gamemode = *v;
        } else if (key == "difficulty") {
            if (auto v = Difficulty::from_str_name(value)) config.world.difficulty = *v;
        } else if (key == "hardcore") {
            if (auto v = parse_bool(value)) config.world.hardcore = *v;
        } else if (key == "pvp") {
            if (auto v = parse_bool(value)) config.world.pvp = *v;
        } else if (key == "generate-structures") {
            if (auto v = parse_bool(value)) config.world.generate_structures = *v;
        } else if (key == "view-distance") {
            if (auto v = parse_decimal<std::uint8_t>(value, false)) config.world.view_distance = *v;
        }
    }

    if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
    config.network.bind_address = host + ":" + std::to_string(port);
    if (config.language == ServerLanguage::En && !motd_read)
        config.network.motd = std::string(english_motd);
    return config;
}

}  // namespace orvane::types::config
