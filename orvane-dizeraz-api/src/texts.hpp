// The DizEraz names every plug-in shows: teams, modes, phases, currencies,
// traps and prestige titles.
#pragma once

#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::dizeraz_api::texts {

// Holds the Chinese and English wording for each key in one compile-time table, which text()
// searches. An entry is a key followed by the Chinese and then the English form; swapping the two
// would show players the wrong language. The number in the type is the count of entries and has to
// change when one is added or removed. The team tags differ from each other in both languages:
// gray uses S in English because G belongs to green.
inline constexpr types::TextCatalogue<48> kTexts{{
    // Team names and their one-letter tags.
    {"team.red.name", {"红队", "Red"}},
    {"team.red.tag", {"红", "R"}},
    {"team.blue.name", {"蓝队", "Blue"}},
    {"team.blue.tag", {"蓝", "B"}},
    {"team.green.name", {"绿队", "Green"}},
    {"team.green.tag", {"绿", "G"}},
    {"team.yellow.name", {"黄队", "Yellow"}},
    {"team.yellow.tag", {"黄", "Y"}},
    {"team.aqua.name", {"青队", "Aqua"}},
    {"team.aqua.tag", {"青", "A"}},
    {"team.white.name", {"白队", "White"}},
    {"team.white.tag", {"白", "W"}},
    {"team.pink.name", {"粉队", "Pink"}},
    {"team.pink.tag", {"粉", "P"}},
    {"team.gray.name", {"灰队", "Gray"}},
    {"team.gray.tag", {"灰", "S"}},
    // Modes.
    {"mode.solo", {"单人模式", "Solo"}},
    {"mode.doubles", {"双人模式", "Doubles"}},
    {"mode.trios", {"三人模式", "Trios"}},
    {"mode.quads", {"四人模式", "Quads"}},
    {"mode.4v4", {"4v4 对决", "4v4"}},
    {"mode.rush", {"极速DizEraz", "Rush"}},
    // Game phases after the first.
    {"phase.diamond_2", {"钻石生成点 II 级", "Diamond II"}},
    {"phase.emerald_2", {"绿宝石生成点 II 级", "Emerald II"}},
    {"phase.diamond_3", {"钻石生成点 III 级", "Diamond III"}},
    {"phase.emerald_3", {"绿宝石生成点 III 级", "Emerald III"}},
    {"phase.bed_destruction", {"全图床自毁", "Bed Destruction"}},
    {"phase.sudden_death", {"绝杀时刻", "Sudden Death"}},
    {"phase.game_over", {"游戏结束", "Game Over"}},
    // Currencies.
    {"currency.iron", {"铁锭", "Iron"}},
    {"currency.gold", {"金锭", "Gold"}},
    {"currency.diamond", {"钻石", "Diamond"}},
    {"currency.emerald", {"绿宝石", "Emerald"}},
    // Base traps.
    {"trap.its_a_trap", {"这是个陷阱！", "It's a trap!"}},
    {"trap.counter_offensive", {"反攻陷阱", "Counter-Offensive Trap"}},
    {"trap.alarm", {"警报陷阱", "Alarm Trap"}},
    {"trap.miner_fatigue", {"挖掘疲劳陷阱", "Miner Fatigue Trap"}},
    // Prestige titles, one per hundred levels.
    {"prestige.stone", {"石阶", "Stone"}},
    {"prestige.iron", {"铁阶", "Iron"}},
    {"prestige.gold", {"金阶", "Gold"}},
    {"prestige.diamond", {"钻阶", "Diamond"}},
    {"prestige.emerald", {"绿宝阶", "Emerald"}},
    {"prestige.sapphire", {"蓝宝阶", "Sapphire"}},
    {"prestige.ruby", {"红宝阶", "Ruby"}},
    {"prestige.crystal", {"水晶阶", "Crystal"}},
    {"prestige.opal", {"蛋白石阶", "Opal"}},
    {"prestige.amethyst", {"紫水晶阶", "Amethyst"}},
    {"prestige.rainbow", {"彩虹阶", "Rainbow"}},
}};

// Being consteval, this runs only during compilation, so the key must be a constant and no lookup
// is left for run time. The prestige table in the statistics code is built through it, so renaming
// a key here means changing it there too.
consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

}  // namespace orvane::dizeraz_api::texts
