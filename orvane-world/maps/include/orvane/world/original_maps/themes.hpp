// The eighteen theme builders, one function per built-in map.
#pragma once

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {

namespace themes_two {
// Declares the functions that build the built-in arenas; each takes no argument and returns its
// map as a BuiltArenaWorld by value. They sit in three nested namespaces, so a caller names the
// group as well, as in themes_two::build_oasis_duel(), and a definition must live in the same
// group to match.
BuiltArenaWorld build_oasis_duel();
BuiltArenaWorld build_twin_keeps();
BuiltArenaWorld build_glacier_rift();
BuiltArenaWorld build_crimson_sanctum();
}  // namespace themes_two

namespace themes_four {
BuiltArenaWorld build_zevivade();
BuiltArenaWorld build_sky_citadel();
BuiltArenaWorld build_amber_bastion();
BuiltArenaWorld build_emerald_ruins();
BuiltArenaWorld build_crystal_caverns();
BuiltArenaWorld build_venetian_canals();
}  // namespace themes_four

namespace themes_eight {
BuiltArenaWorld build_sunspire();
BuiltArenaWorld build_jade_pagoda();
BuiltArenaWorld build_frostfjord();
BuiltArenaWorld build_clockwork_foundry();
BuiltArenaWorld build_coral_atoll();
BuiltArenaWorld build_sakura_shrine();
BuiltArenaWorld build_ember_caldera();
BuiltArenaWorld build_windmill_vale();
}  // namespace themes_eight

}  // namespace orvane::world::original_maps
