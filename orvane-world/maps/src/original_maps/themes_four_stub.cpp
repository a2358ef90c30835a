// placeholder
#include "orvane/world/original_maps/themes.hpp"
namespace orvane::world::original_maps::themes_four {
// Passes the same argument list as the other four builders here; just the name string differs, so
// a shared setting has to be changed in all five.
BuiltArenaWorld build_sky_citadel() {
    // Arguments are matched by position, and each {} takes its type from its parameter, so a
    // reordered signature could still compile.
    return finalize_arena_world("sky_citadel", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9, 20,
                                6);
}
BuiltArenaWorld build_amber_bastion() {
    return finalize_arena_world("amber_bastion", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9,
                                20, 6);
}
BuiltArenaWorld build_emerald_ruins() {
    return finalize_arena_world("emerald_ruins", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9,
                                20, 6);
}
BuiltArenaWorld build_crystal_caverns() {
    // The MapCanvas is a temporary constructed on every call.
    return finalize_arena_world("crystal_caverns", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9,
                                20, 6);
}
BuiltArenaWorld build_venetian_canals() {
    return finalize_arena_world("venetian_canals", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9,
                                20, 6);
}
}  // namespace orvane::world::original_maps::themes_four
