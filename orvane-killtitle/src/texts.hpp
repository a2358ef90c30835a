// The kill-title plug-in's player-facing texts.
#pragma once

#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::killtitle::texts {

inline constexpr types::TextCatalogue<9> kTexts{{
    // The titles shown before a name in chat.
    {"title.chat.recruit", {"§7[新兵]", "§7[Recruit]"}},
    {"title.chat.fighter", {"§a[悍将]", "§a[Fighter]"}},
    {"title.chat.elite", {"§b[精锐]", "§b[Elite]"}},
    {"title.chat.warlord", {"§e§l[战神]", "§e§l[Warlord]"}},
    // The same titles as a tab-list team prefix.
    {"title.team.recruit", {"§7[新兵] ", "§7[Recruit] "}},
    {"title.team.fighter", {"§a[悍将] ", "§a[Fighter] "}},
    {"title.team.elite", {"§b[精锐] ", "§b[Elite] "}},
    {"title.team.warlord", {"§e§l[战神] ", "§e§l[Warlord] "}},
    // The broadcast when a player reaches a new title: name, kills, title.
    {"rank_up.broadcast",
     {"§6§l[升级] §f祝贺玩家 §e{} §f总击杀达到 §a{}§f，自动晋升为 {}§f！",
      "§6§l[RANK UP] §fCongratulations §e{} §fon reaching §a{} §fkills and unlocking {}§f!"}},
}};

consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

}  // namespace orvane::killtitle::texts
