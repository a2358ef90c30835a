// The expected text of the default settings file, as written byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace orvane::types::config::test {

// Builds the complete default settings file as text, without using the writer that is tested
// against it. The caller gives the language and the motd, the two parts that differ between the
// languages; the rest is fixed, down to blank lines and indentation. The check tables follow the
// fixed part and are generated from a short list of rows. Two constants hold the finished Chinese
// and English files for tests to compare with.
inline std::string default_file_text(std::string_view language, std::string_view motd) {
    std::string text;
    text += "language = \"";
    text += language;
    text +=
        "\"\n"
        "\n"
        "[network]\n"
        "bind_address = \"0.0.0.0:25565\"\n"
        "max_players = 100\n"
        "motd = \"";
    // Inserted as it stands, with no escaping, so a motd with a quote or backslash would not give
    // the text that a TOML writer produces.
    text += motd;
    text +=
        "\"\n"
        "online_mode = true\n"
        "prevent_proxy_connections = false\n"
        "compression_threshold = 256\n"
        "read_timeout_secs = 30\n"
        "handshake_timeout_secs = 5\n"
        "max_unauthenticated_conns_per_ip = 8\n"
        "max_play_packets_per_sec = 300\n"
        "\n"
        "[bungeecord]\n"
        "enabled = false\n"
        "trusted_proxies = [\n"
        "    \"127.0.0.1/32\",\n"
        "    \"::1/128\",\n"
        "]\n"
        "forward_forge_fml = false\n"
        "\n"
        "[world]\n"
        "level_name = \"world\"\n"
        "level_type = \"flat\"\n"
        "seed = 0\n"
        "gamemode = \"survival\"\n"
        "difficulty = \"normal\"\n"
        "view_distance = 10\n"
        "spawn_x = 0\n"
        "spawn_y = 64\n"
        "spawn_z = 0\n"
        "pvp = true\n"
        "hardcore = false\n"
        "generate_structures = false\n"
        "auto_save_interval_secs = 300\n"
        "maps_dir = \"maps\"\n"
        "\n"
        "[plugins]\n"
        "enabled = true\n"
        "directory = \"plugins\"\n"
        "load_order = []\n"
        "example_plugin = false\n"
        "\n"
        "[performance]\n"
        "tps = 20\n"
        "worker_threads = 0\n"
        "chunk_load_threads = 2\n"
        "max_chunks_per_tick = 8\n"
        "entity_activation_range = 32.0\n"
        "\n"
        "[multiversion]\n"
        "enabled = true\n"
        "min_protocol = 47\n"
        "max_protocol = 779\n"
        "allow_future_protocols = true\n"
        "legacy_pvp_1_8 = true\n"
        "\n"
        "[anticheat]\n"
        "enabled = true\n"
        "alert_permission = \"orvane.anticheat.alerts\"\n"
        "bypass_permission = \"orvane.anticheat.bypass\"\n"
        "vl_decay_interval_secs = 15\n"
        "vl_decay_amount = 1.5\n"
        "lag_compensation_ms = 500\n"
        "max_ping_for_strict_checks_ms = 250\n"
        "auto_kick_enabled = true\n"
        "disabled_worlds = []\n";
    // Numbers are kept as text because the file needs 20.0, and formatting a double could give 20.
    struct Row {
        const char* name;
        const char* max_vl;
        const char* setback_vl;
        const char* action;
    };
    // Ascending byte order of the names.
    static constexpr Row rows[] = {
        {"autoclicker", "20.0", "6.0", "cancel"}, {"badpackets", "5.0", "1.0", "kick"},
        {"bedfucker", "10.0", "1.0", "kick"},     {"fastbreak", "12.0", "2.0", "cancel"},
        {"fly", "25.0", "5.0", "kick"},           {"killaura", "15.0", "3.0", "kick"},
        {"nofall", "20.0", "5.0", "setback"},     {"phase", "12.0", "2.0", "setback"},
        {"reach", "12.0", "3.0", "cancel"},       {"scaffold", "15.0", "4.0", "cancel"},
        {"speed", "24.0", "6.0", "setback"},      {"step", "15.0", "2.0", "setback"},
        {"timer", "18.0", "6.0", "setback"},      {"velocity", "15.0", "5.0", "alert"},
    };
    // The leading newline puts the blank line before each table, so the file ends with a single
    // newline after the last action. The fly row gives the header [anticheat.checks.fly], then
    // enabled = true, max_vl = 25.0, setback_vl = 5.0 and punish_action = "kick", each on its own
    // line.
    for (const auto& r : rows) {
        text += "\n[anticheat.checks.";
        text += r.name;
        text += "]\nenabled = true\nmax_vl = ";
        text += r.max_vl;
        text += "\nsetback_vl = ";
        text += r.setback_vl;
        text += "\npunish_action = \"";
        text += r.action;
        text += "\"\n";
    }
    return text;
}

// Being inline, each of these constants is one object even when several test sources include this
// header.
inline const std::string chinese_default_text =
    default_file_text("zh", "§a§lOrvane §7| §f全版本DizEraz 服务器 §e(1.8.9 - 26.4.1+)");
inline const std::string english_default_text =
    default_file_text("en", "§a§lOrvane §7| §fMulti-Version DizEraz Server §e(1.8.9 - 26.4.1+)");

}  // namespace orvane::types::config::test
