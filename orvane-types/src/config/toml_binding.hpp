// The key lists of every server.toml table, in declaration (and writing) order.
#pragma once

#include <array>
#include <span>
#include <tuple>

#include "orvane/common/toml_record.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::common {

template <>
struct TomlEnum<types::GameMode> {
    static constexpr std::string_view name = "GameMode";
    static constexpr std::array<std::pair<std::string_view, types::GameMode>, 4> variants{{
        {"survival", types::GameMode::Survival},
        {"creative", types::GameMode::Creative},
        {"adventure", types::GameMode::Adventure},
        {"spectator", types::GameMode::Spectator},
    }};
    static std::string_view text(types::GameMode m) { return m.as_str(); }
};

template <>
struct TomlEnum<types::Difficulty> {
    static constexpr std::string_view name = "Difficulty";
    static constexpr std::array<std::pair<std::string_view, types::Difficulty>, 4> variants{{
        {"peaceful", types::Difficulty::Peaceful},
        {"easy", types::Difficulty::Easy},
        {"normal", types::Difficulty::Normal},
        {"hard", types::Difficulty::Hard},
    }};
    static std::string_view text(types::Difficulty d) { return d.as_str(); }
};

// The language reads any of its fifteen settings forms and is written "zh" or "en".
template <>
struct TomlCodec<types::ServerLanguage> {
    static std::expected<void, TomlError> read(const TomlNode& node, types::ServerLanguage& out) {
        const auto forms = types::ServerLanguage::settings_forms();
        auto index = toml_read_variant(node, "ServerLanguage", forms.data(), forms.size());
        if (!index) return std::unexpected(std::move(index.error()));
        out = types::ServerLanguage::from_settings_form(forms[*index])
                  .value_or(types::ServerLanguage::Zh);
        return {};
    }
    static std::expected<TomlValue, TomlWriteError> write(types::ServerLanguage l) {
        return TomlValue{std::string(l.as_str())};
    }
};

template <>
struct TomlRecord<types::config::NetworkConfig> {
    using R = types::config::NetworkConfig;
    static constexpr std::string_view name = "NetworkConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("bind_address", &R::bind_address),
            toml_field("max_players", &R::max_players),
            toml_field("motd", &R::motd),
            toml_field("online_mode", &R::online_mode),
            toml_field("prevent_proxy_connections", &R::prevent_proxy_connections),
            toml_field("session_server_url", &R::session_server_url),
            toml_field("compression_threshold", &R::compression_threshold),
            toml_field("favicon_path", &R::favicon_path),
            toml_field("read_timeout_secs", &R::read_timeout_secs),
            toml_field("handshake_timeout_secs", &R::handshake_timeout_secs),
            toml_field("max_unauthenticated_conns_per_ip", &R::max_unauthenticated_conns_per_ip),
            toml_field("max_play_packets_per_sec", &R::max_play_packets_per_sec),
        };
    }
};

template <>
struct TomlRecord<types::config::BungeeCordConfig> {
    using R = types::config::BungeeCordConfig;
    static constexpr std::string_view name = "BungeeCordConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("enabled", &R::enabled),
            toml_field("trusted_proxies", &R::trusted_proxies),
            toml_field("forward_forge_fml", &R::forward_forge_fml),
        };
    }
};

template <>
struct TomlRecord<types::config::WorldConfig> {
    using R = types::config::WorldConfig;
    static constexpr std::string_view name = "WorldConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("level_name", &R::level_name),
            toml_field("level_type", &R::level_type),
            toml_field("seed", &R::seed),
            toml_field("gamemode", &R::gamemode),
            toml_field("difficulty", &R::difficulty),
            toml_field("view_distance", &R::view_distance),
            toml_field("spawn_x", &R::spawn_x),
            toml_field("spawn_y", &R::spawn_y),
            toml_field("spawn_z", &R::spawn_z),
            toml_field("pvp", &R::pvp),
            toml_field("hardcore", &R::hardcore),
            toml_field("generate_structures", &R::generate_structures),
            toml_field("auto_save_interval_secs", &R::auto_save_interval_secs),
            toml_field("lobby_world", &R::lobby_world),
            toml_field("maps_dir", &R::maps_dir),
        };
    }
};

template <>
struct TomlRecord<types::config::PluginConfig> {
    using R = types::config::PluginConfig;
    static constexpr std::string_view name = "PluginConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("enabled", &R::enabled),
            toml_field("directory", &R::directory),
            toml_field("load_order", &R::load_order),
            toml_field("example_plugin", &R::example_plugin),
        };
    }
};

template <>
struct TomlRecord<types::config::PerformanceConfig> {
    using R = types::config::PerformanceConfig;
    static constexpr std::string_view name = "PerformanceConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("tps", &R::tps),
            toml_field("worker_threads", &R::worker_threads),
            toml_field("chunk_load_threads", &R::chunk_load_threads),
            toml_field("max_chunks_per_tick", &R::max_chunks_per_tick),
            toml_field("entity_activation_range", &R::entity_activation_range),
        };
    }
};

template <>
struct TomlRecord<types::config::MultiVersionConfig> {
    using R = types::config::MultiVersionConfig;
    static constexpr std::string_view name = "MultiVersionConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("enabled", &R::enabled),
            toml_field("min_protocol", &R::min_protocol),
            toml_field("max_protocol", &R::max_protocol),
            toml_field("allow_future_protocols", &R::allow_future_protocols),
            toml_field("legacy_pvp_1_8", &R::legacy_pvp_1_8),
        };
    }
};

template <>
struct TomlRecord<types::config::AnticheatCheckConfig> {
    using R = types::config::AnticheatCheckConfig;
    static constexpr std::string_view name = "AnticheatCheckConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("enabled", &R::enabled),
            toml_field("max_vl", &R::max_vl),
            toml_field("setback_vl", &R::setback_vl),
            toml_field("punish_action", &R::punish_action),
        };
    }
};

template <>
struct TomlRecord<types::config::AnticheatConfig> {
    using R = types::config::AnticheatConfig;
    static constexpr std::string_view name = "AnticheatConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("enabled", &R::enabled),
            toml_field("alert_permission", &R::alert_permission),
            toml_field("bypass_permission", &R::bypass_permission),
            toml_field("vl_decay_interval_secs", &R::vl_decay_interval_secs),
            toml_field("vl_decay_amount", &R::vl_decay_amount),
            toml_field("lag_compensation_ms", &R::lag_compensation_ms),
            toml_field("max_ping_for_strict_checks_ms", &R::max_ping_for_strict_checks_ms),
            toml_field("auto_kick_enabled", &R::auto_kick_enabled),
            toml_field("disabled_worlds", &R::disabled_worlds),
            toml_field("checks", &R::checks),
        };
    }
};

template <>
struct TomlRecord<types::config::ServerConfig> {
    using R = types::config::ServerConfig;
    static constexpr std::string_view name = "ServerConfig";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("language", &R::language),
            toml_field("network", &R::network),
            toml_field("bungeecord", &R::bungeecord),
            toml_field("world", &R::world),
            toml_field("plugins", &R::plugins),
            toml_field("performance", &R::performance),
            toml_field("multiversion", &R::multiversion),
            toml_field("anticheat", &R::anticheat),
        };
    }
};

}  // namespace orvane::common
