// The owner announcer's texts.
#pragma once

#include <string_view>

#include "orvane/types/texts.hpp"

namespace orvane::owner_announcer::texts {

inline constexpr types::TextCatalogue<1> kTexts{{
    // The operator's warning when names can be spoofed.
    {"log.offline_name_match",
     {"服务器处于离线模式且开启了 allow_offline_username_match，建议使用 "
      "announcements_by_uuid 防止用户名冒充",
      "Server is in offline mode with allow_offline_username_match enabled; "
      "consider using announcements_by_uuid to prevent username spoofing"}},
}};

consteval types::LocalText text(std::string_view key) {
    return types::find_text(kTexts, key);
}

}  // namespace orvane::owner_announcer::texts
