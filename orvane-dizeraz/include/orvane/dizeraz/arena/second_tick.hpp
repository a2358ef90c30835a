// Texts of the per-second clock that other arena code shares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz {

// The two caption lines of a shared generator: its title with the tier as a
// Roman numeral, and the seconds to its next drop.
std::array<std::string, 2> generator_hologram_lines(dizeraz_api::GeneratorType kind,
                                                    std::uint8_t tier, std::uint64_t seconds,
                                                    bool english);

// "§eThe game starts in §c{} §eseconds!" and its forms.
std::string countdown_text(std::uint64_t seconds, bool english);

// A death line: the victim, the credited killer if any, the cause and the
// final-kill suffix.
std::string format_death_message(std::string_view victim_name,
                                 std::optional<dizeraz_api::TeamColor> victim_team,
                                 std::optional<std::string_view> killer_name,
                                 std::optional<dizeraz_api::TeamColor> killer_team,
                                 dizeraz_api::KillCause cause, bool final_kill, bool english);

}  // namespace orvane::dizeraz

namespace orvane::plugin {
class ServerHandle;
}
namespace orvane::common {
struct Uuid;
}
namespace orvane::dizeraz {
// The factor armour and Protection leave of a hit on the victim, 0.04 to 1.
float victim_armor_defense_multiplier(plugin::ServerHandle& server, const common::Uuid& victim);
}  // namespace orvane::dizeraz
