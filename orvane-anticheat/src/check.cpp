// Check names in both languages and the staff alert texts.
#include "orvane/anticheat/check.hpp"

#include "orvane/common/utf8.hpp"

namespace orvane::anticheat {

namespace {

// The key, both display names and the movement flag come from the same table row, so a check is
// renamed or reclassified there.
const types::config::CheckRow& row(CheckType check) {
    return types::config::check_row(check);
}

}  // namespace

std::string_view check_key(CheckType check) {
    return row(check).key;
}

// Lowers ASCII letters only, leaving other bytes as they are. All keys are tried before the first
// alias, so an alias that equals another check's key cannot hide that check. Blank input returns
// before either scan.
std::optional<CheckType> check_from_name(std::string_view name) {
    std::string lower(common::trim_white_space(name));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.empty()) return std::nullopt;
    for (const auto& r : types::config::kCheckTable)
        if (r.key == lower) return r.check;
    for (const auto& r : types::config::kCheckTable)
        if (r.alias == lower) return r.check;
    return std::nullopt;
}

std::string_view english_name(CheckType check) {
    return row(check).english;
}

std::string_view chinese_display_name(CheckType check) {
    return row(check).chinese;
}

std::string_view localized_name(CheckType check, bool english) {
    return english ? english_name(check) : chinese_display_name(check);
}

bool is_movement_check(CheckType check) {
    return row(check).movement;
}

// Without a language given, staff get the Chinese text.
std::string CheckViolation::format_staff_alert() const {
    return format_staff_alert_localized(false);
}

// Both texts must take the same arguments in the same order. Levels are rounded to one decimal, so
// 2.5 of 10 prints as (VL: 2.5/10.0).
std::string CheckViolation::format_staff_alert_localized(bool english) const {
    if (english) {
        return fmt::format("§c§l[AntiCheat] §f{} §7failed §e{} §7(VL: {:.1f}/{:.1f}) §8- {}",
                           player_name, english_name(check), vl, max_vl, detail);
    }
    return fmt::format("§c§l[反作弊] §f{} §7触发 §e{} §7(VL: {:.1f}/{:.1f}) §8- {}", player_name,
                       chinese_display_name(check), vl, max_vl, detail);
}

}  // namespace orvane::anticheat
