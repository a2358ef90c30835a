// The `anticheat` table of server.toml and the built-in rows of the fourteen checks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::types::config {

struct AnticheatCheckConfig {
    bool enabled = true;
    double max_vl = 15.0;
    double setback_vl = 3.0;
    std::string punish_action = "setback";  // read by the engine ignoring ASCII case

    friend bool operator==(const AnticheatCheckConfig&, const AnticheatCheckConfig&) = default;
};

// The built-in row of every check of the check table, keyed by its key.
std::map<std::string, AnticheatCheckConfig> default_anticheat_checks();
std::string default_alert_permission();   // "orvane.anticheat.alerts"
std::string default_bypass_permission();  // "orvane.anticheat.bypass"

// An entry of `disabled_worlds` as it is matched: trimmed, ASCII lower case;
// empty when it names no world.
std::string disabled_world_key(std::string_view entry);
// Whether a key of `disabled_world_key` names `world`, ASCII case ignored; the
// world's own name is not trimmed.
bool disabled_world_key_names(std::string_view key, std::string_view world);

struct AnticheatConfig {
    bool enabled = true;
    std::string alert_permission = default_alert_permission();
    std::string bypass_permission = default_bypass_permission();
    std::uint64_t vl_decay_interval_secs = 15;
    double vl_decay_amount = 1.5;
    std::uint64_t lag_compensation_ms = 500;
    std::uint32_t max_ping_for_strict_checks_ms = 250;
    bool auto_kick_enabled = true;
    std::vector<std::string> disabled_worlds;
    // Names exactly as written in the file, in byte order. A present table
    // holds only its own rows; check_config falls back to the built-in ones.
    std::map<std::string, AnticheatCheckConfig> checks = default_anticheat_checks();

    // The row of check `name`: an exact match of the lower-cased name, else the
    // first row equal to it ignoring ASCII case, else the built-in row, else
    // the row default.
    AnticheatCheckConfig check_config(std::string_view name) const;

    // Whether an entry of `disabled_worlds` names `world`, by the two rules above.
    bool is_world_disabled(std::string_view world) const;

    friend bool operator==(const AnticheatConfig&, const AnticheatConfig&) = default;
};

}  // namespace orvane::types::config
