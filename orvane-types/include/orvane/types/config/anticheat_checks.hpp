// The anticheat's checks, one row each: the code, the names, the settings key
// and the built-in settings row. The anticheat numbers its checks by this
// table and the `anticheat` settings take their built-in rows from it, so a
// new check is one enumerator and one row here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::types::config {

// The catalogue order; the value indexes every per-check table.
enum class CheckType : std::uint8_t {
    Fly,
    Speed,
    NoFall,
    Phase,
    Timer,
    Step,
    Velocity,
    Reach,
    KillAura,
    AutoClicker,
    Scaffold,
    FastBreak,
    BedFucker,
    BadPackets,
};

struct CheckRow {
    CheckType check;
    std::string_view key;      // its row in `anticheat.checks`: the English name lower-cased
    std::string_view english;  // "Fly"
    std::string_view chinese;  // the Chinese name, then the English one in parentheses
    std::string_view alias;    // one more name operators may type, or empty
    // A movement check's setback-action finding only alerts when no setback is allowed.
    bool movement;
    std::string_view punish_action;
    double max_vl;
    double setback_vl;
};

inline constexpr std::array kCheckTable{
    CheckRow{CheckType::Fly, "fly", "Fly", "飞行 (Fly)", "", true, "kick", 25.0, 5.0},
    CheckRow{CheckType::Speed, "speed", "Speed", "加速 (Speed)", "", true, "setback", 24.0, 6.0},
    CheckRow{CheckType::NoFall, "nofall", "NoFall", "无摔落伤害 (NoFall)", "no_fall", true,
             "setback", 20.0, 5.0},
    CheckRow{CheckType::Phase, "phase", "Phase", "穿墙 (Phase)", "", true, "setback", 12.0, 2.0},
    CheckRow{CheckType::Timer, "timer", "Timer", "变速 (Timer)", "", true, "setback", 18.0, 6.0},
    CheckRow{CheckType::Step, "step", "Step", "跨步 (Step)", "", true, "setback", 15.0, 2.0},
    CheckRow{CheckType::Velocity, "velocity", "Velocity", "反击退 (Velocity)", "antikb", false,
             "alert", 15.0, 5.0},
    CheckRow{CheckType::Reach, "reach", "Reach", "长臂攻击 (Reach)", "", false, "cancel", 12.0,
             3.0},
    CheckRow{CheckType::KillAura, "killaura", "KillAura", "杀戮光环 (KillAura)", "kill_aura", false,
             "kick", 15.0, 3.0},
    CheckRow{CheckType::AutoClicker, "autoclicker", "AutoClicker", "连点器 (AutoClicker)",
             "auto_clicker", false, "cancel", 20.0, 6.0},
    CheckRow{CheckType::Scaffold, "scaffold", "Scaffold", "自动搭路 (Scaffold)", "", false,
             "cancel", 15.0, 4.0},
    CheckRow{CheckType::FastBreak, "fastbreak", "FastBreak", "快速挖掘 (FastBreak)", "fast_break",
             false, "cancel", 12.0, 2.0},
    CheckRow{CheckType::BedFucker, "bedfucker", "BedFucker", "隔墙挖床 (BedFucker)", "bed_fucker",
             false, "kick", 10.0, 1.0},
    CheckRow{CheckType::BadPackets, "badpackets", "BadPackets", "异常发包 (BadPackets)",
             "bad_packets", false, "kick", 5.0, 1.0},
};

inline constexpr std::size_t kCheckCount = kCheckTable.size();

inline constexpr std::array<CheckType, kCheckCount> kAllChecks = [] {
    std::array<CheckType, kCheckCount> out{};
    for (std::size_t i = 0; i < kCheckCount; ++i) out[i] = kCheckTable[i].check;
    return out;
}();

// A check's row; every code has one.
constexpr const CheckRow& check_row(CheckType check) {
    const auto i = static_cast<std::size_t>(check);
    return kCheckTable[i < kCheckCount ? i : 0];
}

namespace detail {
constexpr bool rows_in_code_order() {
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (static_cast<std::size_t>(kCheckTable[i].check) != i) return false;
    return true;
}
constexpr bool key_is_lowered_english(const CheckRow& row) {
    if (row.key.size() != row.english.size()) return false;
    for (std::size_t i = 0; i < row.key.size(); ++i) {
        const char c = row.english[i];
        if (row.key[i] != ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c))
            return false;
    }
    return true;
}
constexpr bool keys_are_lowered_english() {
    for (const CheckRow& row : kCheckTable)
        if (!key_is_lowered_english(row)) return false;
    return true;
}
}  // namespace detail

static_assert(detail::rows_in_code_order(), "a check's row sits at its code");
static_assert(detail::keys_are_lowered_english(), "a check's key is its English name lower-cased");

}  // namespace orvane::types::config
