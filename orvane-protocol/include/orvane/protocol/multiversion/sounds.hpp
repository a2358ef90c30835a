// 1.8 sounds for newer clients: names, categories and seeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::protocol::multiversion {

// The client's name of a 1.8 sound name (the name itself below 107).
std::string map_1_8_sound_name(std::string_view name, std::int32_t protocol);
// 0 master, 2 records, 4 blocks, 5 hostile, 6 neutral, 7 players.
std::uint8_t sound_category_for_1_8(std::string_view name);
// A valid namespaced resource location made from any text.
std::string sanitize_resource_location(std::string_view text);
// Advances a sound-seed state and gives the seed drawn from it.
std::uint64_t next_sound_seed(std::uint64_t& state);

}  // namespace orvane::protocol::multiversion
