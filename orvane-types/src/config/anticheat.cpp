// Anticheat defaults and the per-check lookup.
#include "orvane/types/config/anticheat.hpp"

#include <algorithm>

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
    struct Row {
        const char* name;
        const char* action;
        double max_vl;
        double setback_vl;
    };
    // In the order the anticheat numbers its checks.
    static constexpr Row rows[] = {
        {"fly", "kick", 25.0, 5.0},        {"speed", "setback", 24.0, 6.0},
        {"nofall", "setback", 20.0, 5.0},  {"phase", "setback", 12.0, 2.0},
        {"timer", "setback", 18.0, 6.0},   {"step", "setback", 15.0, 2.0},
        {"velocity", "alert", 15.0, 5.0},  {"reach", "cancel", 12.0, 3.0},
        {"killaura", "kick", 15.0, 3.0},   {"autoclicker", "cancel", 20.0, 6.0},
        {"scaffold", "cancel", 15.0, 4.0}, {"fastbreak", "cancel", 12.0, 2.0},
        {"bedfucker", "kick", 10.0, 1.0},  {"badpackets", "kick", 5.0, 1.0},
    };
    std::map<std::string, AnticheatCheckConfig> out;
    for (const auto& r : rows)
        out.emplace(r.name, AnticheatCheckConfig{true, r.max_vl, r.setback_vl, r.action});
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

}  // namespace orvane::types::config
