// The arena file of a built-in map, and which arena files each map gets.
#include <fmt/format.h>

#include "orvane/common/toml_escape.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

// round_tenth settles the rounding before formatting, so the format step just fixes the number of
// decimals at one.
std::string dec(double v) {
    return fmt::format("{:.1f}", round_tenth(v));
}

// Turns raw text into a complete TOML string value, quotes included, since line adds none.
std::string text(std::string_view v) {
    return common::toml_basic_string(v);
}

// Writes the value exactly as given, so strings must have gone through text and decimals through
// dec beforehand.
void line(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

// Writes no table header of its own; the keys land in whichever table the caller opened last.
void point_lines(std::string& out, const Point3& p) {
    line(out, "x", dec(p.x));
    line(out, "y", dec(p.y));
    line(out, "z", dec(p.z));
}

}  // namespace

// Combines three sources into one file: the map row gives the comment block and world folder, the
// header gives the variant's identity and player limits, and the built world gives the
// coordinates. Variants of one map thus differ in their header values while sharing the same
// geometry.
std::string render_arena_toml(const OriginalWorldSpec& map_row, const ArenaFileHeader& header,
                              const BuiltArenaWorld& w) {
    std::string out;
    // The reservation merely saves reallocations; a longer file still grows the string.
    out.reserve(2048);
    out += fmt::format("# Orvane 100% Original DizEraz Arena: {} ({})\n", map_row.name,
                       map_row.alt_name);
    out += fmt::format("# Theme: {}\n", map_row.theme);
    out += fmt::format("# Layout: {} | Mode: {}\n\n", map_row.layout, header.mode);
    // From here to void_y the keys are top-level and must precede the first table header, or TOML
    // would place them inside that table.
    line(out, "id", text(header.id));
    line(out, "display_name", text(header.display_name));
    line(out, "mode", text(header.mode));
    line(out, "min_players", fmt::format("{}", header.min_players));
    line(out, "max_players", fmt::format("{}", header.max_players));
    line(out, "team_size", fmt::format("{}", header.team_size));
    line(out, "world_name", text(header.world_name));
    // The folder comes from the map's slug, not the arena id, so variants share one world on disk.
    // The id "rush_sunspire", for instance, points to "maps/arenas/sunspire".
    line(out, "world_dir", text(fmt::format("maps/arenas/{}", map_row.slug)));
    line(out, "void_y", dec(w.void_y));
    out += "\n[waiting_lobby]\n";
    point_lines(out, w.waiting_lobby);
    out += "yaw = 0.0\npitch = 0.0\n";
    out += "\n[spectator_spawn]\n";
    // Written out key by key because this point also carries a yaw and a pitch, which point_lines
    // does not handle.
    line(out, "x", dec(w.spectator_spawn.x));
    line(out, "y", dec(w.spectator_spawn.y));
    line(out, "z", dec(w.spectator_spawn.z));
    line(out, "yaw", dec(w.spectator_spawn.yaw));
    line(out, "pitch", dec(w.spectator_spawn.pitch));
    // Bounds bypass dec and keep their own type's default format, as do the bed blocks below.
    out += fmt::format("\n[bounds_min]\nx = {}\ny = {}\nz = {}\n", w.bounds_min.x, w.bounds_min.y,
                       w.bounds_min.z);
    out += fmt::format("\n[bounds_max]\nx = {}\ny = {}\nz = {}\n", w.bounds_max.x, w.bounds_max.y,
                       w.bounds_max.z);
    // One [[teams]] element per team, in stored order. Yaw varies for the spawn and both NPCs,
    // while their pitch is fixed at 0.0.
    for (const auto& t : w.teams) {
        out += "\n[[teams]]\n";
        line(out, "color", text(t.color));
        out += fmt::format("spawn = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           dec(t.spawn.x), dec(t.spawn.y), dec(t.spawn.z), dec(t.spawn.yaw));
        out += fmt::format("bed_foot = {{ x = {}, y = {}, z = {} }}\n", t.bed_foot.x, t.bed_foot.y,
                           t.bed_foot.z);
        out += fmt::format("bed_head = {{ x = {}, y = {}, z = {} }}\n", t.bed_head.x, t.bed_head.y,
                           t.bed_head.z);
        out += fmt::format("forge = {{ x = {}, y = {}, z = {} }}\n", dec(t.forge.x), dec(t.forge.y),
                           dec(t.forge.z));
        out += fmt::format("shop_npc = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           dec(t.shop_npc.x), dec(t.shop_npc.y), dec(t.shop_npc.z),
                           dec(t.shop_npc.yaw));
        out += fmt::format("upgrade_npc = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           dec(t.upgrade_npc.x), dec(t.upgrade_npc.y), dec(t.upgrade_npc.z),
                           dec(t.upgrade_npc.yaw));
    }
    // The table header is repeated per point, as TOML needs for an array of tables. A world
    // without such generators gets no key for them.
    for (const auto& p : w.diamond_generators) {
        out += "\n[[diamond_generators]]\n";
        point_lines(out, p);
    }
    for (const auto& p : w.emerald_generators) {
        out += "\n[[emerald_generators]]\n";
        point_lines(out, p);
    }
    return out;
}

// Chooses the variants from the team count, then appends a rush variant if the map is listed. The
// maximum is teams times team size: 8 teams give 8 solo or 16 doubles players, 4 teams give 12
// trios or 16 quads players. The initialisers are positional, so they must keep the order in which
// ArenaFileHeader declares its fields.
std::vector<ArenaFileHeader> arena_headers_for(const OriginalWorldSpec& map_row) {
    const std::string slug(map_row.slug);
    const std::string bilingual = fmt::format("{} ({})", map_row.alt_name, map_row.name);
    std::vector<ArenaFileHeader> out;
    switch (map_row.teams) {
        case 8:
            out.push_back({slug, bilingual, "solo", "arena_" + slug, 2, 8, 1});
            out.push_back({slug + "_doubles",
                           fmt::format("{} · 双人 ({} Doubles)", map_row.alt_name, map_row.name),
                           "doubles", "arena_" + slug + "_doubles", 4, 16, 2});
            break;
        case 4:
            out.push_back({slug + "_trios",
                           fmt::format("{} · 三人 ({} Trios)", map_row.alt_name, map_row.name),
                           "trios", "arena_" + slug + "_trios", 6, 12, 3});
            // The quads variant takes the unsuffixed world name "arena_" plus slug although its id
            // ends in "_quads", so a world name cannot be derived from the id.
            out.push_back({slug + "_quads", bilingual, "quads", "arena_" + slug, 4, 16, 4});
            break;
        // Any team count other than 8 or 4 lands here and gets the limits of two teams of four.
        default:
            out.push_back({slug + "_4v4",
                           fmt::format("{} · 4v4 ({} 4v4)", map_row.alt_name, map_row.name), "4v4",
                           "arena_" + slug, 2, 8, 4});
            break;
    }
    // The add-ons plug-in plays these ids in rush mode by default.
    struct Rush {
        std::string_view slug, id;
        std::size_t min, max, team;
    };
    // The ids are spelled out because some shorten the slug, as "clockwork_foundry" becomes
    // "rush_clockwork". The numbers are minimum players, maximum players and team size.
    static constexpr Rush kRush[] = {{"sunspire", "rush_sunspire", 2, 8, 1},
                                     {"clockwork_foundry", "rush_clockwork", 2, 8, 1},
                                     {"amber_bastion", "rush_amber", 4, 16, 4},
                                     {"oasis_duel", "rush_oasis_4v4", 2, 8, 4}};
    // A match adds to the variants above and does not replace them. The scan goes on after a
    // match, so listing a slug twice would yield two rush arenas, which would then need distinct
    // ids.
    for (const auto& r : kRush)
        if (r.slug == map_row.slug)
            out.push_back({std::string(r.id),
                           fmt::format("{} · 速攻 (Rush {})", map_row.alt_name, map_row.name),
                           "rush", "arena_" + std::string(r.id), r.min, r.max, r.team});
    return out;
}

}  // namespace orvane::world::original_maps
