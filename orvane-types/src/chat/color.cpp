// The sixteen named chat colours.
#include "orvane/types/chat/color.hpp"

namespace orvane::types {

namespace {

struct ColorInfo {
    std::string_view name;
    char code;
    std::array<std::uint8_t, 3> rgb;
};

constexpr std::array<ColorInfo, 16> kColors{{
    {"black", '0', {0, 0, 0}},
    {"dark_blue", '1', {0, 0, 170}},
    {"dark_green", '2', {0, 170, 0}},
    {"dark_aqua", '3', {0, 170, 170}},
    {"dark_red", '4', {170, 0, 0}},
    {"dark_purple", '5', {170, 0, 170}},
    {"gold", '6', {255, 170, 0}},
    {"gray", '7', {170, 170, 170}},
    {"dark_gray", '8', {85, 85, 85}},
    {"blue", '9', {85, 85, 255}},
    {"green", 'a', {85, 255, 85}},
    {"aqua", 'b', {85, 255, 255}},
    {"red", 'c', {255, 85, 85}},
    {"light_purple", 'd', {255, 85, 255}},
    {"yellow", 'e', {255, 255, 85}},
    {"white", 'f', {255, 255, 255}},
}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view ChatColor::json_name() const {
    return kColors[value_ & 15].name;
}
char ChatColor::legacy_code() const {
    return kColors[value_ & 15].code;
}
std::array<std::uint8_t, 3> ChatColor::rgb() const {
    return kColors[value_ & 15].rgb;
}

std::optional<ChatColor> ChatColor::from_json_name(std::string_view name) {
    for (std::uint8_t i = 0; i < kColors.size(); ++i) {
        if (kColors[i].name == name) return ChatColor(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::optional<ChatColor> ChatColor::from_legacy_code(char code) {
    for (std::uint8_t i = 0; i < kColors.size(); ++i) {
        if (kColors[i].code == code) return ChatColor(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::optional<ChatColor> ChatColor::nearest_from_hex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::int32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(text[2 * i]);
        const int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[i] = hi * 16 + lo;
    }
    std::uint8_t best = 0;
    std::int32_t best_key = INT32_MAX;
    for (std::uint8_t i = 0; i < kColors.size(); ++i) {
        std::int32_t key = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t d = kColors[i].rgb[k] - rgb[k];
            key += d * d;
        }
        if (key < best_key) {  // strictly smaller: the lower index wins a tie
            best = i;
            best_key = key;
        }
    }
    return ChatColor(static_cast<Value>(best));
}

}  // namespace orvane::types
