// Anticheat defaults and the per-check lookup.
#include "orvane/types/config/anticheat.hpp"

#include <algorithm>

#include "orvane/common/utf8.hpp"
#include "orvane/types/config/anticheat_checks.hpp"

namespace orvane::types::config {
namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

std::string default_alert_permission() {
    return "orvane.anticheat.alerts";
}
std::string default_bypass_permission() {
    return "orvane.anticheat.bypass";
}

std::map<std::string, AnticheatCheckConfig> default_anticheat_checks() {
    std::map<std::string, AnticheatCheckConfig> out;
    for (const CheckRow& r : kCheckTable)
        out.emplace(std::string(r.key), AnticheatCheckConfig{true, r.max_vl, r.setback_vl,
                                                             std::string(r.punish_action)});
    return out;
}

AnticheatCheckConfig AnticheatConfig::check_config(std::string_view name) const {
    std::string key(name);
    for (char& c : key) c = ascii_lower(c);
    if (auto it = checks.find(key); it != checks.end()) return it->second;
    for (const auto& [row_name, row] : checks)
        if (equal_ignoring_ascii_case(row_name, key)) return row;
    static const auto builtin = default_anticheat_checks();
    if (auto it = builtin.find(key); it != builtin.end()) return it->second;
    return AnticheatCheckConfig{};
}

std::string disabled_world_key(std::string_view entry) {
    std::string key(common::trim_white_space(entry));
    for (char& c : key) c = ascii_lower(c);
    return key;
}

bool disabled_world_key_names(std::string_view key, std::string_view world) {
    return !key.empty() && equal_ignoring_ascii_case(key, world);
}

bool AnticheatConfig::is_world_disabled(std::string_view world) const {
    return std::any_of(disabled_worlds.begin(), disabled_worlds.end(), [&](const std::string& e) {
        return disabled_world_key_names(disabled_world_key(e), world);
    });
}

}  // namespace orvane::types::config
