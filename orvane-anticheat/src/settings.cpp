// Compiling the anticheat settings into the snapshot the checks read.
#include "orvane/anticheat/settings.hpp"

namespace orvane::anticheat {

namespace {

// Folds ASCII letters only and ignores the locale; other bytes pass unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// Case does not matter, but the whole text must match: `KICK` gives Kick, while a trailing space,
// an empty string or an unknown word falls through to Alert, the mildest action.
PunishAction parse_punish_action(std::string_view text) {
    if (equals_ignoring_case(text, "ban")) return PunishAction::Ban;
    if (equals_ignoring_case(text, "kick")) return PunishAction::Kick;
    if (equals_ignoring_case(text, "cancel")) return PunishAction::Cancel;
    if (equals_ignoring_case(text, "setback")) return PunishAction::Setback;
    return PunishAction::Alert;
}

CompiledAnticheatConfig CompiledAnticheatConfig::compile(
    const types::config::AnticheatConfig& config) {
    CompiledAnticheatConfig out;
    // Slot `i` holds the settings of `kAllChecks[i]`, so a reader must index by that same order.
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const auto row = config.check_config(check_key(kAllChecks[i]));
        out.checks[i] = CompiledCheckConfig{row.max_vl, row.setback_vl,
                                            parse_punish_action(row.punish_action), row.enabled};
    }
    for (const std::string& name : config.disabled_worlds) {
        std::string world = types::config::disabled_world_key(name);
        // A name that yields an empty key is dropped here, so it never reaches the matching in
        // `is_world_disabled`.
        if (!world.empty()) out.disabled_worlds.push_back(std::move(world));
    }
    out.vl_decay_interval_secs = config.vl_decay_interval_secs;
    out.vl_decay_amount = config.vl_decay_amount;
    out.lag_compensation_ms = config.lag_compensation_ms;
    out.max_ping_for_strict_checks_ms = config.max_ping_for_strict_checks_ms;
    out.enabled = config.enabled;
    out.auto_kick_enabled = config.auto_kick_enabled;
    return out;
}

bool CompiledAnticheatConfig::is_world_disabled(std::string_view world) const {
    // The first matching entry decides; with an empty list no world is disabled.
    for (const std::string& entry : disabled_worlds)
        if (types::config::disabled_world_key_names(entry, world)) return true;
    return false;
}

}  // namespace orvane::anticheat
