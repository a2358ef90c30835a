// The anticheat's player-facing texts and the alert details its checks write.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::anticheat::texts {

inline constexpr types::TextCatalogue<4> kTexts{{
    // What a kicked or banned player reads.
    {"punish.kick",
     {"§c你已被踢出服务器。\n§7原因：§f疑似作弊",
      "§cYou have been kicked from this server.\n§7Reason: §fSuspected cheating"}},
    {"punish.ban",
     {"§c你已被永久封禁。\n§7原因：§f疑似作弊",
      "§cYou have been permanently banned from this server.\n§7Reason: §fSuspected cheating"}},
    // Movement inside a column the client has not loaded.
    {"unloaded.ascending",
     {"未加载区块内异常上升 (dy={:.3f})", "Ascending inside unloaded chunk (dy={:.3f})"}},
    {"unloaded.horizontal_burst",
     {"未加载区块内异常水平移动 (h={:.3f})", "Horizontal burst inside unloaded chunk (h={:.3f})"}},
}};

consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

// The engine keeps its language as the number of types::ServerLanguage.
constexpr types::ServerLanguage language_of(std::uint8_t language) {
    return language == 1 ? types::ServerLanguage::En : types::ServerLanguage::Zh;
}

}  // namespace orvane::anticheat::texts
