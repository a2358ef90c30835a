// The map table, the relative maps path, and the import tool's texts: the
// TOML escaper, the arena file and the sources list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "orvane/world/map_importer.hpp"

namespace orvane::world::map_importer {
namespace {

namespace fs = std::filesystem;

// Apostrophes vanish, spaces and hyphens become underscores, and the rest is lowered: "Santa's
// Rush" gives santas_rush and "Bio-Hazard" gives bio_hazard.
std::string slug_of(std::string_view english) {
    std::string out;
    for (char c : english) {
        if (c == '\'') continue;
        out += (c == ' ' || c == '-') ? '_' : static_cast<char>(std::tolower(c));
    }
    return out;
}

TEST(MapTable, SeventyRowsByCategoryInByteOrder) {
    const auto rows = import_maps();
    ASSERT_EQ(rows.size(), 70U);
    std::size_t counts[3] = {};
    for (const auto& r : rows) ++counts[r.category];
    EXPECT_EQ(counts[0], 36U);
    EXPECT_EQ(counts[1], 30U);
    EXPECT_EQ(counts[2], 4U);
    std::set<std::string_view> slugs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // insert() reports false for a slug already seen. Slugs name the output folders, so two
        // maps sharing one would overwrite each other.
        EXPECT_TRUE(slugs.insert(r.slug).second) << r.slug;
        EXPECT_EQ(r.slug, slug_of(r.english_name));
        std::string folder(r.english_name);
        // Folder names treat the apostrophe differently from slugs: "Santa's Rush" lies in
        // "Santa_s Rush", with an underscore where the slug drops the character.
        std::replace(folder.begin(), folder.end(), '\'', '_');
        // The slash in front makes the whole last path component match, not merely its ending.
        EXPECT_TRUE(r.source_subdir.ends_with("/" + folder)) << r.source_subdir;
        EXPECT_FALSE(r.chinese_name.empty());
        // Cut at the last slash, since the category part may contain one itself, as in "dreams/4 v
        // 4 maps".
        const std::string_view category_dir = r.source_subdir.substr(0, r.source_subdir.rfind('/'));
        // Indexed by category. Category 2 draws on two folders, which is why each entry is a set.
        const std::set<std::string_view> dirs[] = {{"solos and doubles"},
                                                   {"4v4v4v4 and 3v3v3v3"},
                                                   {"dreams/4 v 4 maps", "dreams/4v4 Capture"}};
        EXPECT_TRUE(dirs[r.category].contains(category_dir)) << r.source_subdir;
        if (i == 0) continue;
        EXPECT_LE(rows[i - 1].category, r.category);
        // Within a category the order is strict, so this also rules out two rows with the same
        // source folder.
        EXPECT_TRUE(rows[i - 1].category != r.category ||
                    rows[i - 1].source_subdir < r.source_subdir)
            << r.source_subdir;
    }
    EXPECT_EQ(rows.front().slug, "acropolis");
    // Rows 35 and 36 are the border between the categories: with 36 rows in category 0, index 35
    // is its last and 36 the first of category 1.
    EXPECT_EQ(rows[35].slug, "zarzul");
    EXPECT_EQ(rows[36].slug, "aquarium");
    EXPECT_EQ(rows.back().slug, "picnic");
    // Capital letters sort first.
    auto index_of = [&](std::string_view slug) {
        return std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.slug == slug; }) -
               rows.begin();
    };
    // By lower-case letters "lighthouse" would come first. The order holds because the folder is
    // spelt with a capital S, whose byte 0x53 is below the 0x68 of h.
    EXPECT_LT(index_of("lightstone"), index_of("lighthouse"));
}

TEST(MapTable, TellingRows) {
    struct Row {
        std::string_view slug, subdir, english, chinese;
        int category;
    };
    const Row rows[] = {
        {"acropolis", "solos and doubles/Acropolis", "Acropolis", "空岛遗迹", 0},
        {"bio_hazard", "solos and doubles/Bio-Hazard", "Bio-Hazard", "生化危机", 0},
        {"lighthouse", "solos and doubles/Lighthouse", "Lighthouse", "灯塔", 0},
        {"speedway", "solos and doubles/Speedway", "Speedway", "极速赛道", 0},
        {"cauldron", "4v4v4v4 and 3v3v3v3/Cauldron", "Cauldron", "女巫坩埚", 1},
        {"planet_98", "4v4v4v4 and 3v3v3v3/Planet 98", "Planet 98", "98号行星", 1},
        {"santas_rush", "4v4v4v4 and 3v3v3v3/Santa_s Rush", "Santa's Rush", "圣诞速攻", 1},
        {"cryptic", "dreams/4 v 4 maps/Cryptic", "Cryptic", "秘境谜窟", 2},
        {"picnic", "dreams/4v4 Capture/Picnic", "Picnic", "野餐绿洲", 2},
    };
    for (const Row& want : rows) {
        // The iterator is compared with end() from another call, so import_maps() has to return a
        // view of the same rows each time.
        const auto it = std::find_if(import_maps().begin(), import_maps().end(),
                                     [&](auto& r) { return r.slug == want.slug; });
        ASSERT_NE(it, import_maps().end()) << want.slug;
        EXPECT_EQ(it->source_subdir, want.subdir);
        EXPECT_EQ(it->english_name, want.english);
        EXPECT_EQ(it->chinese_name, want.chinese);
        EXPECT_EQ(it->category, want.category);
    }
    const auto santa = std::find_if(import_maps().begin(), import_maps().end(),
                                    [](auto& r) { return r.slug == "santas_rush"; });
    EXPECT_EQ(santa->bilingual_name(), "圣诞速攻 (Santa's Rush)");
    EXPECT_EQ(import_maps().front().bilingual_name(), "空岛遗迹 (Acropolis)");
    // The fixture tests' category_of() is the reverse of this mapping, and the two have to change
    // together.
    EXPECT_EQ(team_count_of(0), 8U);
    EXPECT_EQ(team_count_of(1), 4U);
    EXPECT_EQ(team_count_of(2), 2U);
}

TEST(MapsPath, JoinsCleanRelativePathsOnly) {
    const fs::path base = "/srv/orvane";
    // A "." component is accepted and drops out of the result.
    EXPECT_EQ(resolve_maps_path(base, "arenas/./foo").value(), fs::path("/srv/orvane/arenas/foo"));
    // An absolute path is refused along with the climbing ones: joining it to the base with the
    // path operator would discard the base altogether.
    for (const char* bad : {"../foo", "/foo", "arenas/../../x"}) {
        auto r = resolve_maps_path(base, bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().detail(),
                  fmt::format("unsafe path traversal component in maps path \"{}\"", bad));
    }
    // The explicit length of 3 keeps the NUL inside the view; built from the literal alone it
    // would end after "a". Both inputs share one error text.
    for (std::string_view bad : {std::string_view(), std::string_view("a\0b", 3)}) {
        auto r = resolve_maps_path(base, bad);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().detail(),
                  "maps relative path must be non-empty and contain no NUL bytes");
    }
}

TEST(ImportTexts, EscapeToml) {
    EXPECT_EQ(escape_toml_string("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(escape_toml_string("\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
    // Control characters without a short form become four upper-case hex digits. 0x7F is included
    // because TOML forbids it raw in a string, although it lies above the usual control range.
    EXPECT_EQ(escape_toml_string(std::string_view("\x01\x1f\x7f", 3)), "\\u0001\\u001F\\u007F");
    // Bytes of multi-byte characters pass unchanged. They are negative where char is signed, so a
    // plain "less than 0x20" test in the escaper would wrongly catch them.
    EXPECT_EQ(escape_toml_string("空岛遗迹 · 双人"), "空岛遗迹 · 双人");
}

// The spawn yaw is left to the caller to try out rounding. The upgrade NPC's -90.04 serves the
// same end and must come out as -90.0.
AnalyzedTeam sample_team(float yaw) {
    AnalyzedTeam t;
    t.color = "red";
    t.spawn = {0.5, 64, -40.5};
    t.spawn_yaw = yaw;
    t.forge = {0.5, 64, -49.5};
    t.shop_npc = {5.5, 64, -46.5};
    t.shop_npc_yaw = 90;
    t.upgrade_npc = {-4.5, 64, -46.5};
    t.upgrade_npc_yaw = -90.04F;
    t.bed_foot = {0, 64, -40};
    t.bed_head = {0, 64, -39};
    return t;
}

TEST(ImportTexts, ArenaFileLayout) {
    ArenaGeometry g;
    g.void_y = 5;
    g.waiting_lobby = {0.5, 116, 0.5};
    g.spectator_spawn = {0.5, 109, 0.5};
    g.bounds_min = {-120, 0, -120};
    g.bounds_max = {120, 113, 120};
    // -0.01 rounds to zero at one decimal, and the expected text has "0.0", so the minus sign must
    // not survive.
    const AnalyzedTeam teams[] = {sample_team(-0.01F)};
    // Both fractions are exact in binary, so these are true ties and show the rounding rule
    // itself, not a representation error.
    const Point diamonds[] = {{20.25, 64, -19.75}};
    // The trailing empty list is the emeralds, and the expected text ends after the diamonds: an
    // empty list writes no table at all.
    const std::string text = render_arena_toml(
        "# DizEraz\nOrvane\n", "orvane_keep", "奥凡 \"要塞\" \\ \x01", "solo", 2, 8, 1,
        "arena_orvane_keep", "maps/arenas/orvane_keep", g, teams, diamonds, {});
    EXPECT_EQ(text,
              "# DizEraz\n"
              "# Orvane\n"
              "id = \"orvane_keep\"\n"
              "display_name = \"奥凡 \\\"要塞\\\" \\\\ \\u0001\"\n"
              "mode = \"solo\"\n"
              "min_players = 2\n"
              "max_players = 8\n"
              "team_size = 1\n"
              "world_name = \"arena_orvane_keep\"\n"
              "world_dir = \"maps/arenas/orvane_keep\"\n"
              "void_y = 5.0\n"
              "\n[waiting_lobby]\nx = 0.5\ny = 116.0\nz = 0.5\nyaw = 0.0\npitch = 0.0\n"
              "\n[spectator_spawn]\nx = 0.5\ny = 109.0\nz = 0.5\nyaw = 0.0\npitch = 20.0\n"
              "\n[bounds_min]\nx = -120\ny = 0\nz = -120\n"
              "\n[bounds_max]\nx = 120\ny = 113\nz = 120\n"
              "\n[[teams]]\n"
              "color = \"red\"\n"
              "spawn = { x = 0.5, y = 64.0, z = -40.5, yaw = 0.0, pitch = 0.0 }\n"
              "bed_foot = { x = 0, y = 64, z = -40 }\n"
              "bed_head = { x = 0, y = 64, z = -39 }\n"
              "forge = { x = 0.5, y = 64.0, z = -49.5 }\n"
              "shop_npc = { x = 5.5, y = 64.0, z = -46.5, yaw = 90.0, pitch = 0.0 }\n"
              "upgrade_npc = { x = -4.5, y = 64.0, z = -46.5, yaw = -90.0, pitch = 0.0 }\n"
              // Ties go to the even digit: 20.25 -> 20.2, -19.75 -> -19.8.
              "\n[[diamond_generators]]\nx = 20.2\ny = 64.0\nz = -19.8\n");
}

TEST(ImportTexts, HeaderLines) {
    const ArenaGeometry g;
    // Keeps only what comes before the first key, so the header can be compared without the rest
    // of the file. The other arguments are fillers.
    auto head = [&](std::string_view header) {
        const std::string t =
            render_arena_toml(header, "a", "b", "c", 0, 0, 0, "d", "e", g, {}, {}, {});
        return t.substr(0, t.find("id = "));
    };
    EXPECT_EQ(head(""), "");
    // A line that already starts with # is kept as it is, another gets "# " in front, and a
    // missing final line feed is added.
    EXPECT_EQ(head("#one\ntwo"), "#one\n# two\n");
    // Spaces before the # still count as a comment, and the carriage return is dropped. The blank
    // line becomes "# " with its trailing space, so no header line can be read as TOML.
    EXPECT_EQ(head("  # kept\r\n\nlast\n"), "  # kept\n# \n# last\n");
}

ImportedMapReport report(std::string slug, std::vector<std::string> files) {
    ImportedMapReport r;
    r.slug = slug;
    r.english_name = "Orvane " + slug;
    r.chinese_name = "奥凡";
    r.source_subdir = "solos and doubles/" + slug;
    r.generated_configs = std::move(files);
    r.chunk_count = 12;
    r.block_kinds = 7;
    r.team_count = 8;
    return r;
}

// Splits at line feeds and leaves them out. Text after the last one would not be returned, so the
// check at the end makes it a failure.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
    return out;
}

TEST(ImportTexts, SourcesList) {
    // Without reports only the fixed text remains: 22 lines, the last two being the table's
    // heading and its alignment row.
    const auto empty = lines_of(render_sources_markdown({}));
    ASSERT_EQ(empty.size(), 22U);
    EXPECT_EQ(empty[0], "# Orvane DizEraz 地图与大厅资产来源清单（70+ 张官方实景地图）");
    EXPECT_TRUE(empty[6].starts_with("1. **"));
    EXPECT_TRUE(empty[7].starts_with("   - 完整克隆至 `maps/downloaded/"));
    EXPECT_TRUE(empty[10].ends_with("(CC BY 4.0)"));
    EXPECT_EQ(empty[20],
              "| # | 中文名称 | 英文原名 | 上游路径 | 队伍数 | 区块数 | 方块种类 | 生成配置文件 |");
    EXPECT_EQ(empty[21], "|---:|:---|:---|:---|---:|---:|---:|:---|");

    std::vector<ImportedMapReport> reports;
    for (int i = 0; i < 70; ++i) reports.push_back(report(fmt::format("m{}", i), {"a.toml"}));
    reports[2].generated_configs = {"speedway.toml", "speedway_doubles.toml", "rush_speedway.toml"};
    const auto lines = lines_of(render_sources_markdown(reports));
    // 22 fixed lines and one for each of the 70 reports, with nothing after the table.
    ASSERT_EQ(lines.size(), 92U);
    EXPECT_EQ(lines[22],
              "| 1 | 奥凡 | Orvane m0 | `solos and doubles/m0` | 8 | 12 | 7 | `a.toml` |");
    EXPECT_EQ(lines[24],
              "| 3 | 奥凡 | Orvane m2 | `solos and doubles/m2` | 8 | 12 | 7 | "
              "`speedway.toml, speedway_doubles.toml, rush_speedway.toml` |");
    EXPECT_TRUE(lines[91].starts_with("| 70 | "));
}

}  // namespace
}  // namespace orvane::world::map_importer
