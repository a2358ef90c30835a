// placeholder
#include "orvane/world/original_maps/themes.hpp"
namespace orvane::world::original_maps::themes_eight {
// Each builder finalizes a canvas with nothing drawn on it and three empty brace arguments for the
// lists, so the three results differ only in the name passed first; the numeric arguments are
// identical.
BuiltArenaWorld build_jade_pagoda() {
    return finalize_arena_world("jade_pagoda", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9, 20,
                                6);
}
BuiltArenaWorld build_coral_atoll() {
    return finalize_arena_world("coral_atoll", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9, 20,
                                6);
}
BuiltArenaWorld build_windmill_vale() {
    return finalize_arena_world("windmill_vale", MapCanvas(1), 64, {}, {}, {}, 0, 0, 0, false, 9,
                                20, 6);
}
}  // namespace orvane::world::original_maps::themes_eight
