// The table of the 70 downloaded maps, bilingual names and the resolution
// of relative maps paths.
#include <array>

#include <fmt/format.h>

#include "orvane/world/map_importer.hpp"

namespace orvane::world::map_importer {
namespace {

// Category 0, then 1, then 2; inside a category by the bytes of source_subdir.
constexpr std::array<ImportMapSpec, 70> kMaps{{
    {"solos and doubles/Acropolis", "acropolis", "Acropolis", "空岛遗迹", 0},
    {"solos and doubles/Airshow", "airshow", "Airshow", "飞行表演", 0},
    {"solos and doubles/Amazon", "amazon", "Amazon", "亚马逊", 0},
    {"solos and doubles/Apollo", "apollo", "Apollo", "阿波罗", 0},
    {"solos and doubles/Ashfire", "ashfire", "Ashfire", "灰烬之火", 0},
    {"solos and doubles/Bio-Hazard", "bio_hazard", "Bio-Hazard", "生化危机", 0},
    {"solos and doubles/Cascade", "cascade", "Cascade", "瀑流", 0},
    {"solos and doubles/Cliffside", "cliffside", "Cliffside", "悬崖边", 0},
    {"solos and doubles/Crogorm", "crogorm", "Crogorm", "克罗戈姆", 0},
    {"solos and doubles/Crypt", "crypt", "Crypt", "地穴", 0},
    {"solos and doubles/Darkened", "darkened", "Darkened", "暗影", 0},
    {"solos and doubles/Dragonstar", "dragonstar", "Dragonstar", "龙之星", 0},
    {"solos and doubles/Easter Basket", "easter_basket", "Easter Basket", "复活节篮", 0},
    {"solos and doubles/Egg Hunt", "egg_hunt", "Egg Hunt", "寻蛋", 0},
    {"solos and doubles/GateWay", "gateway", "GateWay", "天门", 0},
    {"solos and doubles/Glacier", "glacier", "Glacier", "冰川", 0},
    {"solos and doubles/Hollow", "hollow", "Hollow", "空谷", 0},
    {"solos and doubles/Inca", "inca", "Inca", "印加", 0},
    {"solos and doubles/LightStone", "lightstone", "LightStone", "光石", 0},
    {"solos and doubles/Lighthouse", "lighthouse", "Lighthouse", "灯塔", 0},
    {"solos and doubles/NutCracker", "nutcracker", "NutCracker", "胡桃夹子", 0},
    {"solos and doubles/Orbit", "orbit", "Orbit", "轨道", 0},
    {"solos and doubles/Orchestra", "orchestra", "Orchestra", "交响乐团", 0},
    {"solos and doubles/Pernicious", "pernicious", "Pernicious", "险恶", 0},
    {"solos and doubles/RoofTop", "rooftop", "RoofTop", "屋顶", 0},
    {"solos and doubles/Rooted", "rooted", "Rooted", "扎根", 0},
    {"solos and doubles/Screamway", "screamway", "Screamway", "尖啸之路", 0},
    {"solos and doubles/Siege", "siege", "Siege", "围城", 0},
    {"solos and doubles/Sky Rise", "sky_rise", "Sky Rise", "摩天", 0},
    {"solos and doubles/Solace", "solace", "Solace", "慰藉", 0},
    {"solos and doubles/Speedway", "speedway", "Speedway", "极速赛道", 0},
    {"solos and doubles/Steampumpkin", "steampumpkin", "Steampumpkin", "蒸汽南瓜", 0},
    {"solos and doubles/Toro", "toro", "Toro", "公牛", 0},
    {"solos and doubles/Trick or Yeet", "trick_or_yeet", "Trick or Yeet", "不给糖就捣蛋", 0},
    {"solos and doubles/Waterfall", "waterfall", "Waterfall", "瀑布", 0},
    {"solos and doubles/Zarzul", "zarzul", "Zarzul", "扎祖尔", 0},
    {"4v4v4v4 and 3v3v3v3/Aquarium", "aquarium", "Aquarium", "水族馆", 1},
    {"4v4v4v4 and 3v3v3v3/Ashore", "ashore", "Ashore", "上岸", 1},
    {"4v4v4v4 and 3v3v3v3/Boletum", "boletum", "Boletum", "蘑菇林", 1},
    {"4v4v4v4 and 3v3v3v3/Carapace", "carapace", "Carapace", "甲壳", 1},
    {"4v4v4v4 and 3v3v3v3/Catalyst", "catalyst", "Catalyst", "催化", 1},
    {"4v4v4v4 and 3v3v3v3/Cauldron", "cauldron", "Cauldron", "女巫坩埚", 1},
    {"4v4v4v4 and 3v3v3v3/Chained", "chained", "Chained", "锁链", 1},
    {"4v4v4v4 and 3v3v3v3/Dreamgrove", "dreamgrove", "Dreamgrove", "梦境林", 1},
    {"4v4v4v4 and 3v3v3v3/Eastwood", "eastwood", "Eastwood", "东林", 1},
    {"4v4v4v4 and 3v3v3v3/Enchanted", "enchanted", "Enchanted", "魔法森林", 1},
    {"4v4v4v4 and 3v3v3v3/Extinction", "extinction", "Extinction", "灭绝", 1},
    {"4v4v4v4 and 3v3v3v3/Fang OutPost", "fang_outpost", "Fang OutPost", "獠牙哨站", 1},
    {"4v4v4v4 and 3v3v3v3/Fort Doon", "fort_doon", "Fort Doon", "杜恩堡", 1},
    {"4v4v4v4 and 3v3v3v3/Graveship", "graveship", "Graveship", "幽灵船", 1},
    {"4v4v4v4 and 3v3v3v3/Hell Temple", "hell_temple", "Hell Temple", "地狱神殿", 1},
    {"4v4v4v4 and 3v3v3v3/Holmgang", "holmgang", "Holmgang", "决斗场", 1},
    {"4v4v4v4 and 3v3v3v3/Horizon", "horizon", "Horizon", "地平线", 1},
    {"4v4v4v4 and 3v3v3v3/Katsu", "katsu", "Katsu", "炸猪排", 1},
    {"4v4v4v4 and 3v3v3v3/Lectus", "lectus", "Lectus", "莱克图斯", 1},
    {"4v4v4v4 and 3v3v3v3/Planet 98", "planet_98", "Planet 98", "98号行星", 1},
    {"4v4v4v4 and 3v3v3v3/Relic", "relic", "Relic", "遗物", 1},
    {"4v4v4v4 and 3v3v3v3/Rise", "rise", "Rise", "崛起", 1},
    {"4v4v4v4 and 3v3v3v3/SandCastle", "sandcastle", "SandCastle", "沙堡", 1},
    {"4v4v4v4 and 3v3v3v3/Santa_s Rush", "santas_rush", "Santa's Rush", "圣诞速攻", 1},
    {"4v4v4v4 and 3v3v3v3/Sky Festival", "sky_festival", "Sky Festival", "天空庆典", 1},
    {"4v4v4v4 and 3v3v3v3/Stonekeep", "stonekeep", "Stonekeep", "石堡", 1},
    {"4v4v4v4 and 3v3v3v3/Temple", "temple", "Temple", "神庙", 1},
    {"4v4v4v4 and 3v3v3v3/Treenan", "treenan", "Treenan", "树城", 1},
    {"4v4v4v4 and 3v3v3v3/Unchained", "unchained", "Unchained", "挣脱", 1},
    {"4v4v4v4 and 3v3v3v3/Unturned", "unturned", "Unturned", "未转", 1},
    {"dreams/4 v 4 maps/Cryptic", "cryptic", "Cryptic", "秘境谜窟", 2},
    {"dreams/4 v 4 maps/Gardens", "gardens", "Gardens", "花园", 2},
    {"dreams/4 v 4 maps/Ruins", "ruins", "Ruins", "废墟", 2},
    {"dreams/4v4 Capture/Picnic", "picnic", "Picnic", "野餐绿洲", 2},
}};

}  // namespace

// Builds a new string on each call with the Chinese name first, for example "空岛遗迹 (Acropolis)".
std::string ImportMapSpec::bilingual_name() const {
    return fmt::format("{} ({})", chinese_name, english_name);
}

// The span views a constant with static storage, so it stays valid for the whole run and callers
// need not copy it. Rows come in table order: 36 of category 0, 30 of category 1 and 4 of category
// 2. Byte order puts capitals before small letters, which is why LightStone precedes Lighthouse.
// The array size is fixed at 70, so a row added without raising it fails to build, while a row
// removed without lowering it leaves a blank entry at the end.
std::span<const ImportMapSpec> import_maps() {
    return kMaps;
}

// Category 2 has no case of its own and shares the default, so an unknown category also yields 2
// teams and no error.
std::size_t team_count_of(std::uint8_t category) {
    switch (category) {
        case 0:
            return 8;
        case 1:
            return 4;
        default:
            return 2;
    }
}

// Works on the text of the path alone: it does not look at the disk, follow links or check that
// the result exists. The result is base extended by the ordinary components of relative, so
// "./a//b/" gives base/a/b.
AnvilResult<std::filesystem::path> resolve_maps_path(const std::filesystem::path& base,
                                                     std::string_view relative) {
    // A string_view can carry NUL bytes in its middle, while system calls that take C strings
    // would stop at the first one and see a shorter path.
    if (relative.empty() || relative.find('\0') != std::string_view::npos)
        return std::unexpected(
            AnvilError::corrupt("maps relative path must be non-empty and contain no NUL bytes"));
    // The path is split by the platform's own rules, so a backslash separates components on
    // Windows but is an ordinary character in a name elsewhere.
    const std::filesystem::path rel{std::string(relative)};
    std::filesystem::path clean;
    for (const auto& part : rel) {
        if (part == ".") continue;
        // A trailing slash makes the iteration end with an empty component, which would only put a
        // separator at the end of the result.
        if (part.empty()) continue;
        // A ".." is refused even where it would stay below base, as in "a/../b", because nothing
        // here resolves it. Root parts are refused because appending an absolute path with /= or /
        // replaces the left side instead of extending it. The {:?} format quotes and escapes the
        // input, so control characters stay readable in the message.
        if (part == ".." || part.has_root_name() || part.has_root_directory() || part == "/")
            return std::unexpected(AnvilError::corrupt(
                fmt::format("unsafe path traversal component in maps path {:?}", relative)));
        clean /= part;
    }
    // Tests the path as a whole for a root, in addition to the component checks, before anything
    // is joined to base.
    if (rel.has_root_path())
        return std::unexpected(AnvilError::corrupt(
            fmt::format("unsafe path traversal component in maps path {:?}", relative)));
    // If relative held nothing but "." components, clean is empty and the result is base itself
    // with a trailing separator.
    return base / clean;
}

}  // namespace orvane::world::map_importer
