// What the anticheat reports: the fourteen checks, the action a finding asks
// of the server, one recorded violation with its staff alert text, and the
// result of checking one movement packet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "orvane/common/uuid.hpp"
#include "orvane/types/config/anticheat_checks.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

// The checks, their names and built-in settings: one table the settings read too.
using types::config::CheckType;
using types::config::kAllChecks;
using types::config::kCheckCount;

// The lower-case key of a check: "fly", "speed", ..., "badpackets".
std::string_view check_key(CheckType check);
// The check a typed or configured name means: trimmed and ASCII-lower-cased,
// one of the 14 keys or the aliases "antikb" (velocity), "no_fall",
// "kill_aura", "auto_clicker", "fast_break", "bed_fucker" and "bad_packets".
std::optional<CheckType> check_from_name(std::string_view name);

// "Fly", "Speed", ... as the catalogue spells them.
std::string_view english_name(CheckType check);
// The Chinese name followed by the English one in parentheses: "飞行 (Fly)".
std::string_view chinese_display_name(CheckType check);
// The English name when `english`, else the Chinese display form.
std::string_view localized_name(CheckType check, bool english);
// Fly to Step: a setback-action finding of theirs only alerts where no setback is allowed.
bool is_movement_check(CheckType check);

// What one violation asks the server to do.
namespace action {
struct None {  // never produced; treated as Alert
    friend bool operator==(const None&, const None&) = default;
};
struct Alert {  // staff alert only; the packet goes through
    friend bool operator==(const Alert&, const Alert&) = default;
};
struct Cancel {  // undo the packet on the client
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct Setback {  // cancel and put the player back here
    types::Location location;
    friend bool operator==(const Setback&, const Setback&) = default;
};
struct Kick {  // disconnect with this text (legacy colour codes)
    std::string text;
    friend bool operator==(const Kick&, const Kick&) = default;
};
struct Ban {  // ban permanently and disconnect with this text
    std::string text;
    friend bool operator==(const Ban&, const Ban&) = default;
};
}  // namespace action

using ViolationAction = std::variant<action::None, action::Alert, action::Cancel, action::Setback,
                                     action::Kick, action::Ban>;

// One recorded violation; the receiver owns it.
struct CheckViolation {
    std::string player_name;
    common::Uuid uuid;
    CheckType check = CheckType::Fly;
    double vl = 0.0;        // the check's level after this violation
    double vl_added = 0.0;  // what this violation added
    double max_vl = 0.0;    // the check's configured maximum at the time
    std::string detail;     // already in the engine's language
    ViolationAction action = action::Alert{};
    // Where to put the player when a kick or ban is called off; none when no
    // setback is allowed.
    std::optional<types::Location> fallback_setback;
    bool cancel = false;

    // "§c§l[反作弊] §f{player} §7触发 §e{check} §7(VL: {vl:.1}/{max:.1}) §8- {detail}"
    std::string format_staff_alert() const;
    // The English form ("[AntiCheat] ... failed ...") when `english`, else the Chinese one.
    std::string format_staff_alert_localized(bool english) const;

    friend bool operator==(const CheckViolation&, const CheckViolation&) = default;
};

using Findings = std::vector<CheckViolation>;

// The verdict on one movement packet.
struct MovementCheckResult {
    Findings violations;  // in the order the checks produced them
    // A server teleport still waits for the client's confirmation: the packet
    // must not move the player.
    bool teleport_pending = false;
};

}  // namespace orvane::anticheat

// The text form of a check is its Chinese display form, whatever the language.
template <>
struct fmt::formatter<orvane::anticheat::CheckType> : fmt::formatter<std::string_view> {
    auto format(orvane::anticheat::CheckType c, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(orvane::anticheat::chinese_display_name(c),
                                                        ctx);
    }
};
