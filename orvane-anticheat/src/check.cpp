// Check names in both languages and the staff alert texts.
#include "orvane/anticheat/check.hpp"

namespace orvane::anticheat {

namespace {

struct Names {
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array<Names, kCheckCount> kNames{{
    {"Fly", "飞行 (Fly)"},
    {"Speed", "加速 (Speed)"},
    {"NoFall", "无摔落伤害 (NoFall)"},
    {"Phase", "穿墙 (Phase)"},
    {"Timer", "变速 (Timer)"},
    {"Step", "跨步 (Step)"},
    {"Velocity", "反击退 (Velocity)"},
    {"Reach", "长臂攻击 (Reach)"},
    {"KillAura", "杀戮光环 (KillAura)"},
    {"AutoClicker", "连点器 (AutoClicker)"},
    {"Scaffold", "自动搭路 (Scaffold)"},
    {"FastBreak", "快速挖掘 (FastBreak)"},
    {"BedFucker", "隔墙挖床 (BedFucker)"},
    {"BadPackets", "异常发包 (BadPackets)"},
}};

const Names& names(CheckType check) {
    const auto i = static_cast<std::size_t>(check);
    return kNames[i < kCheckCount ? i : 0];
}

}  // namespace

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
