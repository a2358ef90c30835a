// The DizEraz add-ons' player-facing texts.
#pragma once

#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::dzaddons::texts {

// The 23 is the number of entries and has to follow the list when one is added or removed. An
// entry is a key, then the Chinese text, then the English one. Both languages must take the same
// {} values in the same order, because callers pass one argument list whatever the language:
// "deposit.deposited" takes the count, the item and the container, as in "Deposited 64 Iron into
// Chest." The item and container names are entries of their own, so they are translated before
// being put in.
inline constexpr types::TextCatalogue<23> kTexts{{
    // Enabling the plug-in.
    {"plugin.no_dizeraz_api",
     {"未找到依赖服务 DizerazApi，无法启用 orvane-dzaddons",
      "Required DizerazApi service not found; cannot enable orvane-dzaddons"}},
    // Rush mode's start of match.
    {"rush.started",
     {"§e[极速DizEraz] §f已自动三层包床并激活满级熔炉！§a手持方块左键空气或输入 §e/fb "
      "§a切换快速搭桥§7（最多延伸 {} 格）",
      "§e[Rush Mode] §f3-layer bed defense & Max Forge activated! §aLeft-click air with a block "
      "or run §e/fb §ato toggle Fast Bridge §7(up to {} blocks)"}},
    {"rush.started_bar",
     {"§e极速DizEraz §7| §a手持方块左键空气或输入 /fb 开启快速搭桥",
      "§eRush Mode §7| §aLeft-click air with a block or run /fb to toggle Fast Bridge"}},
    // Fast Bridge and its /fb command.
    {"bridge.out_of_blocks", {"§e极速搭桥：§c方块已耗尽", "§eFast Bridge: §cOut of blocks"}},
    {"bridge.enabled", {"§a极速搭桥：§2已开启", "§aFast Bridge: §2ENABLED"}},
    {"bridge.enabled_bar",
     {"§a极速搭桥：§2已开启 §7（侧向放置自动延伸）",
      "§aFast Bridge: §2ENABLED §7(Place sideways to auto-bridge)"}},
    {"bridge.disabled", {"§a极速搭桥：§c已关闭", "§aFast Bridge: §cDISABLED"}},
    {"bridge.command.description",
     {"在极速DizEraz模式中开关快速搭桥功能", "Toggle Fast Bridge in Rush DizEraz"}},
    {"bridge.command.players_only",
     {"§c该指令仅限玩家在游戏中执行。",
      "§cThis command can only be executed by a player in-game."}},
    {"bridge.command.not_in_match",
     {"§c仅可在进行中的极速DizEraz对局内使用极速搭桥！",
      "§cYou can only use Fast Bridge during an active Rush DizEraz match!"}},
    {"bridge.command.not_rush",
     {"§c当前房间未启用极速DizEraz模式！", "§cRush Mode is not enabled in this arena!"}},
    {"bridge.command.off_on_server",
     {"§c当前服务器已关闭极速搭桥功能！", "§cFast Bridge is currently disabled on this server!"}},
    {"bridge.command.usage",
     {"§e用法：/fb [on|off|status] §7（或手持方块左键空气切换）",
      "§eUsage: /fb [on|off|status] §7(or left-click air with a block to toggle)"}},
    // Quick deposit into chests.
    {"deposit.not_own_chest",
     {"§c只能向自己队伍基地的箱子快捷存入资源！",
      "§cYou can only quick-deposit into your own team's base chest!"}},
    {"deposit.chest", {"箱子", "Chest"}},
    {"deposit.ender_chest", {"末影箱", "Ender Chest"}},
    {"deposit.iron", {"铁锭", "Iron"}},
    {"deposit.gold", {"金锭", "Gold"}},
    {"deposit.diamond", {"钻石", "Diamond"}},
    {"deposit.emerald", {"绿宝石", "Emerald"}},
    {"deposit.deposited", {"§a已将 {} 个{}存入{}。", "§aDeposited {} {} into {}."}},
    {"deposit.ender_chest_full", {"§c你的末影箱已满！", "§cYour Ender Chest is full!"}},
    {"deposit.chest_full", {"§c该箱子已满！", "§cThat chest is full!"}},
}};

// Being consteval, the lookup runs while compiling and costs nothing during a match. The key must
// therefore be a constant: one put together at run time does not compile. Callers choose the
// language afterwards, with in() for plain texts or format() for those with placeholders.
consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

}  // namespace orvane::dzaddons::texts
