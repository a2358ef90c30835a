// The import tool's texts: arena files and the bilingual sources list.
#include <fmt/format.h>

#include "orvane/common/toml_escape.hpp"
#include "orvane/world/map_importer.hpp"

namespace orvane::world::map_importer {
namespace {

std::string real(double v) {
    return fmt::format("{:.1f}", v);
}
// Values within 0.05 of zero are written as a literal, because a small negative angle such as
// -0.04 would otherwise print as "-0.0".
std::string yaw(float v) {
    return std::abs(v) < 0.05F ? std::string("0.0") : real(v);
}
// Adds the surrounding quotes around the escaped text, so callers pass raw strings and must not
// quote them first.
std::string toml_quoted(std::string_view v) {
    return "\"" + escape_toml_string(v) + "\"";
}

// Copies the free-form header into the output as TOML comments, one output line per input line.
// Text that is not yet a comment gets a "# " prefix, because a bare line would be parsed as a key.
// For example "a\n\nb" becomes "# a", "# " and "# b". An empty header writes nothing, and a final
// newline adds no extra line.
void header_lines(std::string& out, std::string_view header) {
    while (!header.empty()) {
        const auto nl = header.find('\n');
        std::string_view line = header.substr(0, nl);
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
        // text again and the loop would never end.
        header = nl == std::string_view::npos ? std::string_view() : header.substr(nl + 1);
        // Drops the carriage return of CRLF input, so the output has plain newlines whatever the
        // header used.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto first = line.find_first_not_of(" \t");
        // A line whose first non-blank character is '#' is already a comment and is copied with
        // its indentation. A blank line has no such character and takes the other branch.
        if (first != std::string_view::npos && line[first] == '#') {
            out += line;
        } else {
            out += "# ";
            out += line;
        }
        out += '\n';
    }
}

}  // namespace

// Returns the escaped text on its own; toml_quoted puts the quotes around it.
std::string escape_toml_string(std::string_view text) {
    std::string out;
    common::append_toml_escaped(out, text);
    return out;
}

// Builds the whole arena file in memory and returns it; writing it to disk is left to the caller.
// Positions go through real and team angles through yaw, while bounds and bed blocks are printed
// with their own type's default format. Teams and generators keep the order of their spans.
std::string render_arena_toml(std::string_view header, std::string_view id,
                              std::string_view display_name, std::string_view mode,
                              std::uint64_t min_players, std::uint64_t max_players,
                              std::uint64_t team_size, std::string_view world_name,
                              std::string_view world_dir, const ArenaGeometry& g,
                              std::span<const AnalyzedTeam> teams, std::span<const Point> diamonds,
                              std::span<const Point> emeralds) {
    std::string out;
    header_lines(out, header);
    // The top-level keys have to come before the first [table] line, since TOML assigns a key to
    // the table opened last. A new top-level key therefore belongs above [waiting_lobby].
    out += fmt::format("id = {}\n", toml_quoted(id));
    out += fmt::format("display_name = {}\n", toml_quoted(display_name));
    out += fmt::format("mode = {}\n", toml_quoted(mode));
    out += fmt::format("min_players = {}\nmax_players = {}\nteam_size = {}\n", min_players,
                       max_players, team_size);
    out += fmt::format("world_name = {}\n", toml_quoted(world_name));
    out += fmt::format("world_dir = {}\n", toml_quoted(world_dir));
    out += fmt::format("void_y = {}\n", real(g.void_y));
    out += fmt::format("\n[waiting_lobby]\nx = {}\ny = {}\nz = {}\nyaw = 0.0\npitch = 0.0\n",
                       real(g.waiting_lobby.x), real(g.waiting_lobby.y), real(g.waiting_lobby.z));
    // The spectator pitch is fixed at 20 degrees, which in Minecraft tilts the view downwards.
    out += fmt::format("\n[spectator_spawn]\nx = {}\ny = {}\nz = {}\nyaw = 0.0\npitch = 20.0\n",
                       real(g.spectator_spawn.x), real(g.spectator_spawn.y),
                       real(g.spectator_spawn.z));
    out += fmt::format("\n[bounds_min]\nx = {}\ny = {}\nz = {}\n", g.bounds_min.x, g.bounds_min.y,
                       g.bounds_min.z);
    out += fmt::format("\n[bounds_max]\nx = {}\ny = {}\nz = {}\n", g.bounds_max.x, g.bounds_max.y,
                       g.bounds_max.z);
    // Double brackets append one element to a TOML array of tables, so the header is repeated per
    // team. With no teams, the "teams" key is absent from the file rather than an empty array.
    for (const AnalyzedTeam& t : teams) {
        out += "\n[[teams]]\n";
        out += fmt::format("color = {}\n", toml_quoted(t.color));
        // Doubled braces are fmt's escape for literal ones, giving a TOML inline table. It stays
        // on a single line because TOML 1.0 allows no line breaks between its braces.
        out += fmt::format("spawn = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           real(t.spawn.x), real(t.spawn.y), real(t.spawn.z), yaw(t.spawn_yaw));
        out += fmt::format("bed_foot = {{ x = {}, y = {}, z = {} }}\n", t.bed_foot.x, t.bed_foot.y,
                           t.bed_foot.z);
        out += fmt::format("bed_head = {{ x = {}, y = {}, z = {} }}\n", t.bed_head.x, t.bed_head.y,
                           t.bed_head.z);
        out += fmt::format("forge = {{ x = {}, y = {}, z = {} }}\n", real(t.forge.x),
                           real(t.forge.y), real(t.forge.z));
        out += fmt::format("shop_npc = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           real(t.shop_npc.x), real(t.shop_npc.y), real(t.shop_npc.z),
                           yaw(t.shop_npc_yaw));
        out += fmt::format("upgrade_npc = {{ x = {}, y = {}, z = {}, yaw = {}, pitch = 0.0 }}\n",
                           real(t.upgrade_npc.x), real(t.upgrade_npc.y), real(t.upgrade_npc.z),
                           yaw(t.upgrade_npc_yaw));
    }
    // As with teams, an empty span leaves the generator key out of the file altogether.
    for (const Point& p : diamonds)
        out += fmt::format("\n[[diamond_generators]]\nx = {}\ny = {}\nz = {}\n", real(p.x),
                           real(p.y), real(p.z));
    for (const Point& p : emeralds)
        out += fmt::format("\n[[emerald_generators]]\nx = {}\ny = {}\nz = {}\n", real(p.x),
                           real(p.y), real(p.z));
    return out;
}

// Fixed Markdown text followed by a table with one row per report, in the order given. The map
// counts in the prose are literals and do not follow reports.size(), so they need editing by hand
// when the set changes.
std::string render_sources_markdown(std::span<const ImportedMapReport> reports) {
    std::string out;
    auto line = [&](std::string_view s) {
        out += s;
        out += '\n';
    };
    line("# Orvane DizEraz 地图与大厅资产来源清单（70+ 张官方实景地图）");
    line("");
    line(
        "本目录包含 Orvane 商业级DizEraz 服务器所需的 **全部 70 张 1.8.9 "
        "实景地图**、自定义太空主题 "
        "**Zevivade（入侵行动）** 地图，以及 **DizEraz 主大厅（dz_lobby）**。");
    line("");
    line("## 上游开源仓库来源 (`maps/downloaded/`)");
    line("");
    line(
        "1. **DizEraz 社区地图档案 (community map archive)** <maps/downloaded/archive/SOURCE.txt>");
    line(
        "   - 完整克隆至 `maps/downloaded/archive`（含 36 张单人/双人图、30 张 3v3/4v4v4v4 图、4 "
        "张 "
        "Dreams 4v4/夺旗图，共 **70 张** 1.8.9 `.mca` 世界）。");
    line(
        "   - 由 `orvane-maps import maps/downloaded/archive` "
        "全自动几何与对称性分析、精准定位床/出生点/"
        "熔炉坑/屏障 NPC 摊位/钻石与绿宝石基座及原版高空等待大厅后输出至 `maps/arenas/<slug>/` 与 "
        "`config/dizeraz/arenas/*.toml`。");
    line("");
    line(
        "2. **DizEraz 竞技场布局资料 (arena layout notes)** <maps/downloaded/layouts/SOURCE.txt> "
        "(CC BY 4.0)");
    line(
        "   - 参考文件：`maps/downloaded/layouts/LICENSE`、`maps/downloaded/layouts/arenas.yml`。");
    line("");
    line("## 已配置可游玩世界目录总览");
    line("");
    line(
        "- `maps/dz_lobby/` — **DizEraz 主大厅 (DizEraz Main Hub)**：24 区块，22+ 种方块，包含 7 "
        "个中文互动 "
        "NPC 展台、排行榜大厅与跑酷区。");
    line(
        "- `maps/arenas/zevivade/` — **入侵行动 (Zevivade)**：40 区块，19 种方块，4 队太空主题 "
        "4v4v4v4 地图。");
    line("");
    line("## 全部 70 张实景导入地图清单");
    line("");
    line("| # | 中文名称 | 英文原名 | 上游路径 | 队伍数 | 区块数 | 方块种类 | 生成配置文件 |");
    // The colons set the alignment, right for numbers and left for text. The eight columns here
    // must match the heading above and the row format below.
    line("|---:|:---|:---|:---|---:|---:|---:|:---|");
    std::size_t n = 0;
    for (const auto& r : reports) {
        // Joins the config names with ", ", so two files share a single code span in the last
        // cell.
        std::string files;
        for (std::size_t i = 0; i < r.generated_configs.size(); ++i) {
            if (i) files += ", ";
            files += r.generated_configs[i];
        }
        // The counter is incremented before use, so rows are numbered from 1.
        out += fmt::format("| {} | {} | {} | `{}` | {} | {} | {} | `{}` |\n", ++n, r.chinese_name,
                           r.english_name, r.source_subdir, r.team_count, r.chunk_count,
                           r.block_kinds, files);
    }
    return out;
}

}  // namespace orvane::world::map_importer
