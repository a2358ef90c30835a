// The compiled form of the `anticheat` settings: what every check reads on its
// hot path, built once per settings change and shared until replaced whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/anticheat/check.hpp"
#include "orvane/types/config/anticheat.hpp"

namespace orvane::anticheat {

enum class PunishAction : std::uint8_t { Alert, Cancel, Setback, Kick, Ban };

// "ban", "kick", "cancel", "setback" in any ASCII case, exact length; any other text alerts.
PunishAction parse_punish_action(std::string_view text);

struct CompiledCheckConfig {
    double max_vl = 15.0;
    double setback_vl = 3.0;
    PunishAction action = PunishAction::Setback;
    bool enabled = true;
};

// Every move reads it while every entry copies the shared pointer to it: on a line of its own,
// the fields stay off the line of the pointer's counts.
struct alignas(64) CompiledAnticheatConfig {
    std::vector<std::string> disabled_worlds;  // trimmed, lower-cased, empties dropped
    std::array<CompiledCheckConfig, kCheckCount> checks{};
    std::uint64_t vl_decay_interval_secs = 15;
    double vl_decay_amount = 1.5;
    std::uint64_t lag_compensation_ms = 500;
    std::uint32_t max_ping_for_strict_checks_ms = 250;
    bool enabled = true;
    bool auto_kick_enabled = true;

    // Never fails: values are taken as configured.
    static CompiledAnticheatConfig compile(const types::config::AnticheatConfig& config);

    // Same bytes ignoring ASCII case; the name itself is not trimmed.
    bool is_world_disabled(std::string_view world) const;

    const CompiledCheckConfig& check(CheckType c) const {
        return checks[static_cast<std::size_t>(c)];
    }
};

}  // namespace orvane::anticheat
