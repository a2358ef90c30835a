// The files DizEraz live tests lay out before their server starts: the
// settings of an offline loopback server with plug-ins, short DizEraz
// settings, and the two-island duel arena drawn by draw_two_islands.
#pragma once

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

#include "orvane/testkit/peers.hpp"

namespace orvane::testkit {

// English, any free port, offline, small view, no timed saves, plug-ins from "plugins".
inline constexpr std::string_view live_server_toml = R"(language = "en"
[network]
bind_address = "127.0.0.1:0"
online_mode = false
[world]
level_type = "flat"
view_distance = 4
auto_save_interval_secs = 0
[plugins]
enabled = true
directory = "plugins"
)";

// The lobby in the main world, a countdown of `countdown_seconds` (one less
// when the arena is full) and a respawn after one second; `extra` is appended.
inline std::string live_dizeraz_toml(int countdown_seconds, std::string_view extra = "") {
    return "lobby_world = \"world\"\ncountdown_seconds = " + std::to_string(countdown_seconds) +
           "\nfast_countdown_seconds = " + std::to_string(countdown_seconds - 1) +
           "\nrespawn_seconds = 1\n" + std::string(extra);
}

// An arena of two teams on the two islands: beds at x ±24/±25, spawns at
// ±19.5/20.5, forges at z -2.5; the world under "maps/<id>". Solo for two
// unless told.
struct DuelArena {
    std::string id = "test_duel";
    std::string display_name = "Orvane Duel";
    std::string mode = "Solo";
    int players = 2;  // the least and the most
    int team_size = 1;
    int bounds_min_z = -20;
    double shop_z = 2.5;
    double upgrade_z = 3.5;
    // One diamond generator at (0.5, 65, 3.5), on the middle of the bridge.
    bool diamond_generator = true;
};

inline std::string duel_arena_toml(const DuelArena& a = {}) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    out << "id = \"" << a.id << "\"\ndisplay_name = \"" << a.display_name << "\"\nmode = \""
        << a.mode << "\"\nmin_players = " << a.players << "\nmax_players = " << a.players
        << "\nteam_size = " << a.team_size << "\n"
        << "world_name = \"dz_" << a.id << "\"\nworld_dir = \"maps/" << a.id << "\"\n"
        << "void_y = 40.0\nwaiting_lobby = { x = 0.5, y = 100.0, z = 0.5 }\n"
        << "bounds_min = { x = -40, y = 0, z = " << a.bounds_min_z << " }\n"
        << "bounds_max = { x = 40, y = 120, z = 20 }\n";
    struct Team {
        const char* color;
        double spawn_x, yaw;
        int bed_foot_x, bed_head_x;
        double forge_x, shop_x, upgrade_x;
    };
    for (const Team& t : {Team{"red", -19.5, -90.0, -24, -25, -21.5, -17.5, -22.5},
                          Team{"blue", 20.5, 90.0, 24, 25, 22.5, 18.5, 23.5}}) {
        out << "\n[[teams]]\ncolor = \"" << t.color << "\"\n"
            << "spawn = { x = " << t.spawn_x << ", y = 65.0, z = 0.5, yaw = " << t.yaw << " }\n"
            << "bed_foot = { x = " << t.bed_foot_x << ", y = 65, z = 0 }\n"
            << "bed_head = { x = " << t.bed_head_x << ", y = 65, z = 0 }\n"
            << "forge = { x = " << t.forge_x << ", y = 65.0, z = -2.5 }\n"
            << "shop_npc = { x = " << t.shop_x << ", y = 65.0, z = " << a.shop_z << " }\n"
            << "upgrade_npc = { x = " << t.upgrade_x << ", y = 65.0, z = " << a.upgrade_z << " }\n";
    }
    if (a.diamond_generator) out << "\n[[diamond_generators]]\nx = 0.5\ny = 65.0\nz = 3.5\n";
    return out.str();
}

// server.toml, config/dizeraz/dizeraz.toml and the arena's file under `dir`.
inline void write_dizeraz_layout(const std::filesystem::path& dir, std::string_view dizeraz_toml,
                                 const DuelArena& arena = {}) {
    write_file(dir / "server.toml", live_server_toml);
    std::filesystem::create_directories(dir / "config/dizeraz/arenas");
    write_file(dir / "config/dizeraz/dizeraz.toml", dizeraz_toml);
    write_file(dir / "config/dizeraz/arenas" / (arena.id + ".toml"), duel_arena_toml(arena));
}

}  // namespace orvane::testkit
