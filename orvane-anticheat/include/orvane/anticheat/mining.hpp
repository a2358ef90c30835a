// How long a block takes to break in 1.8: hardness, the held tool's speed
// and the vanilla per-tick damage with effects, water and ground.
#pragma once

#include <cstdint>
#include <optional>

namespace orvane::anticheat {

struct ToolSpeed {
    double speed = 1.0;
    bool effective = false;
    bool can_harvest = true;
};

inline constexpr std::uint32_t kNeverBreaks = 4294967295U;

// -1 for an unbreakable block, 0 for one that breaks at once.
double block_hardness(std::uint16_t id);
ToolSpeed tool_speed_for_block(std::uint16_t id, std::uint16_t item);

// Levels are 1-based (0 no effect).
double vanilla_break_damage_per_tick(std::uint16_t id, std::optional<std::uint16_t> tool,
                                     std::uint8_t efficiency, std::uint8_t haste,
                                     std::uint8_t fatigue, bool on_ground, bool in_water,
                                     bool aqua_affinity);
std::uint32_t expected_break_ticks(std::uint16_t id, std::optional<std::uint16_t> tool,
                                   std::uint8_t efficiency, std::uint8_t haste,
                                   std::uint8_t fatigue, bool on_ground, bool in_water,
                                   bool aqua_affinity);
// Amplifiers are 0-based.
bool is_vanilla_instant_break(std::uint16_t id, std::uint16_t item, std::uint8_t efficiency,
                              std::optional<std::uint8_t> haste_amplifier,
                              std::optional<std::uint8_t> fatigue_amplifier, bool on_ground,
                              bool water_penalty);
std::uint64_t expected_break_time_ms(std::uint16_t id, std::optional<std::uint16_t> tool,
                                     std::uint8_t efficiency, std::uint8_t haste,
                                     std::uint8_t fatigue);

// The fast-break check's expectation: the given tool when known, else the
// fastest of the hand and the best tools with Efficiency V.
std::uint32_t compute_expected_break_ticks(std::uint16_t id, std::uint16_t tool_known,
                                           std::uint16_t tool, std::uint8_t efficiency,
                                           std::uint8_t haste, std::uint8_t fatigue, bool on_ground,
                                           bool in_water, bool aqua_affinity);

}  // namespace orvane::anticheat
