// Check names in both languages and the staff alert texts.
#include "orvane/anticheat/check.hpp"

#include <utility>

#include "orvane/common/utf8.hpp"

namespace orvane::anticheat {

namespace {

struct Names {
    std::string_view key;
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array<Names, kCheckCount> kNames{{
    {"fly", "Fly", "飞行 (Fly)"},
    {"speed", "Speed", "加速 (Speed)"},
    {"nofall", "NoFall", "无摔落伤害 (NoFall)"},
    {"phase", "Phase", "穿墙 (Phase)"},
    {"timer", "Timer", "变速 (Timer)"},
    {"step", "Step", "跨步 (Step)"},
    {"velocity", "Velocity", "反击退 (Velocity)"},
    {"reach", "Reach", "长臂攻击 (Reach)"},
    {"killaura", "KillAura", "杀戮光环 (KillAura)"},
    {"autoclicker", "AutoClicker", "连点器 (AutoClicker)"},
    {"scaffold", "Scaffold", "自动搭路 (Scaffold)"},
    {"fastbreak", "FastBreak", "快速挖掘 (FastBreak)"},
    {"bedfucker", "BedFucker", "隔墙挖床 (BedFucker)"},
    {"badpackets", "BadPackets", "异常发包 (BadPackets)"},
}};

constexpr std::array<std::pair<std::string_view, CheckType>, 7> kAliases{{
    {"antikb", CheckType::Velocity},
    {"no_fall", CheckType::NoFall},
    {"kill_aura", CheckType::KillAura},
    {"auto_clicker", CheckType::AutoClicker},
    {"fast_break", CheckType::FastBreak},
    {"bed_fucker", CheckType::BedFucker},
    {"bad_packets", CheckType::BadPackets},
}};

const Names& names(CheckType check) {
    const auto i = static_cast<std::size_t>(check);
    return kNames[i < kCheckCount ? i : 0];
}

}  // namespace

std::string_view check_key(CheckType check) {
    return names(check).key;
}

std::optional<CheckType> check_from_name(std::string_view name) {
    std::string lower(common::trim_white_space(name));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (kNames[i].key == lower) return kAllChecks[i];
    for (const auto& [alias, check] : kAliases)
        if (alias == lower) return check;
    return std::nullopt;
}

std::string_view english_name(CheckType check) {
    return names(check).english;
}

std::string_view chinese_display_name(CheckType check) {
    return names(check).chinese;
}

std::string_view localized_name(CheckType check, bool english) {
    return english ? english_name(check) : chinese_display_name(check);
}

std::string CheckViolation::format_staff_alert() const {
    return format_staff_alert_localized(false);
}

std::string CheckViolation::format_staff_alert_localized(bool english) const {
    if (english) {
        return fmt::format("§c§l[AntiCheat] §f{} §7failed §e{} §7(VL: {:.1f}/{:.1f}) §8- {}",
                           player_name, english_name(check), vl, max_vl, detail);
    }
    return fmt::format("§c§l[反作弊] §f{} §7触发 §e{} §7(VL: {:.1f}/{:.1f}) §8- {}", player_name,
                       chinese_display_name(check), vl, max_vl, detail);
}

}  // namespace orvane::anticheat
