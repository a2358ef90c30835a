// The Item Shop catalogue: the built-in categories and items with their texts
// in both languages, the tool tiers, extension categories and items, and the
// Quick Buy page.
#include "orvane/dizeraz/shop/catalogue.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "texts.hpp"

namespace orvane::dizeraz::shop {
namespace {

using types::ItemStack;

// The name and lore put on the item stack itself, coloured with § codes. Entry's own name and
// description are separate: they give the shop definition its title and second lore line.
struct OwnName {
    std::string_view id;
    types::LocalText name;
    types::LocalText lore;
};

// Matched to kEntries by id in built_in_stack. An id that matches no entry is simply never looked
// up, so renaming an item means changing both tables. Tools are absent because make_tool takes
// their texts from kTiers.
constexpr auto kOwnNames = std::to_array<OwnName>({
    {"blast_glass",
     {"§b防爆玻璃", "§bBlast-Proof Glass"},
     {"§7免疫 TNT 与火球爆炸破坏", "§7Immune to TNT and Fireball explosions."}},
    {"kb_stick",
     {"§e击退棒 §7(击退 I)", "§eStick §7(Knockback I)"},
     {"§7击中敌人造成强力击退", "§7Knocks enemies far away on hit."}},
    {"bow_power",
     {"§e力量弓 §7(力量 I)", "§eBow §7(Power I)"},
     {"§7附魔力量 I，提升箭矢伤害", "§7Enchanted with Power I for higher arrow damage."}},
    {"bow_punch",
     {"§d冲击弓 §7(力量 I，冲击 I)", "§dBow §7(Power I, Punch I)"},
     {"§7附魔力量 I 与冲击 I，击退敌人", "§7Enchanted with Power I & Punch I knockback."}},
    {"speed_potion",
     {"§b速度 II 药水 §7(45秒)", "§bSpeed II Potion §7(45s)"},
     {"§7饮用后获得 45 秒速度 II 效果", "§7Grants Speed II for 45 seconds."}},
    {"jump_potion",
     {"§a跳跃提升 V 药水 §7(45秒)", "§aJump V Potion §7(45s)"},
     {"§7饮用后获得 45 秒跳跃提升 V 效果", "§7Grants Jump Boost V for 45 seconds."}},
    {"invisibility_potion",
     {"§f隐身药水 §7(30秒)", "§fInvisibility Potion §7(30s)"},
     {"§7饮用后完全隐身 30 秒，受到攻击会解除",
      "§7Complete invisibility for 30s. Revealed on damage."}},
    {"bedbug",
     {"§b床虱", "§bBedbug"},
     {"§7投掷雪球在落点召唤蠹虫协助作战", "§7Spawns a Silverfish where the snowball lands."}},
    {"dream_defender",
     {"§f梦境守护者", "§fDream Defender"},
     {"§7右键召唤铁傀儡守护你的基地", "§7Right-click to summon an Iron Golem defender."}},
    {"fireball",
     {"§c火球", "§cFireball"},
     {"§7右键发射爆炸火球，击飞敌人并炸毁方块", "§7Right-click to launch an explosive fireball."}},
    {"bridge_egg",
     {"§e搭路蛋", "§eBridge Egg"},
     {"§7投掷后沿飞行轨迹自动铺设羊毛桥", "§7Builds a wool bridge along its flight path."}},
    {"magic_milk",
     {"§f魔法牛奶", "§fMagic Milk"},
     {"§7饮用后 30 秒内免疫敌方基地陷阱", "§7Avoid triggering enemy base traps for 30s."}},
    {"popup_tower",
     {"§e紧凑型防御塔", "§eCompact Pop-up Tower"},
     {"§7放置后自动搭建一座小型防御堡垒", "§7Places an instant miniature defense fortress."}},
});

// Bit flags, so each value must stay a distinct power of two. bow_punch, for example, holds 1 + 4
// + 8 = 13, and built_in_stack tests each bit on its own.
enum Extra : std::uint8_t {
    kNone = 0,
    kUnbreakable = 1,
    kKnockback = 2,
    kPower = 4,
    kPunch = 8,
};

// An effect of 0 means the entry is no potion. The amplifier counts from zero and the duration is
// in ticks, 20 to the second: the speed potion's amplifier 1 and duration 900 give level II for 45
// seconds.
struct Potion {
    std::uint8_t effect = 0;
    std::uint8_t amplifier = 0;
    std::int32_t duration = 0;
};

// One built-in item; an entry leaves out the fields whose default fits it.
struct Entry {
    // Must equal an id in kCategories. An entry with any other value is still built into the
    // templates, but build_shop_categories_localized never lists it.
    std::string_view category;
    std::string_view id;
    // Position in the nine-wide shop window, within 19-25, 28-34 or 37-43. Nothing checks for
    // clashes between built-in entries, so it must be unique in its category, and tools must also
    // leave 20 and 21 to the pickaxe and axe.
    std::size_t slot;
    std::int16_t item;
    std::int8_t count = 1;
    // For a team_colored entry this is only a placeholder: the team's block data overwrites it in
    // each player's catalogue.
    std::int16_t damage = 0;
    Currency::Value currency;
    std::uint8_t price;
    bool team_colored = false;
    bool permanent = false;
    types::LocalText name;
    types::LocalText description;
    std::uint8_t extra = kNone;
    Potion potion{};
};

constexpr types::LocalText kReplacesWooden{"购买后自动替换木剑",
                                           "Automatically replaces your wooden sword."};
constexpr types::LocalText kArmorKept{"永久装备护腿与靴子，死亡不掉落",
                                      "Permanent leggings & boots, kept on death."};

// The built-in items, category by category; the tools' pickaxe and axe
// entries come from their tiers.
constexpr auto kEntries = std::to_array<Entry>({
    {.category = "blocks",
     .id = "wool",
     .slot = 19,
     .item = 35,
     .count = 16,
     .currency = Currency::Iron,
     .price = 4,
     .team_colored = true,
     .name = {"羊毛", "Wool"},
     .description = {"搭建桥梁与防护基地的基础方块", "Great for bridging across islands."}},
    {.category = "blocks",
     .id = "terracotta",
     .slot = 20,
     .item = 159,
     .count = 16,
     .currency = Currency::Iron,
     .price = 12,
     .team_colored = true,
     .name = {"硬化粘土", "Hardened Clay"},
     .description = {"比羊毛更坚固的基础防护方块", "Basic block to defend your bed."}},
    {.category = "blocks",
     .id = "blast_glass",
     .slot = 21,
     .item = 95,
     .count = 4,
     .currency = Currency::Iron,
     .price = 12,
     .team_colored = true,
     .name = {"防爆玻璃", "Blast-Proof Glass"},
     .description = {"免疫 TNT 与火球爆炸破坏", "Immune to TNT and Fireball explosions."}},
    {.category = "blocks",
     .id = "end_stone",
     .slot = 22,
     .item = 121,
     .count = 12,
     .currency = Currency::Iron,
     .price = 24,
     .name = {"末地石", "End Stone"},
     .description = {"高耐久防护方块，需要镐子挖掘",
                     "Solid block to defend your bed. Requires a pickaxe."}},
    {.category = "blocks",
     .id = "ladder",
     .slot = 23,
     .item = 65,
     .count = 8,
     .currency = Currency::Iron,
     .price = 4,
     .name = {"梯子", "Ladder"},
     .description = {"用于攀爬墙面或紧急防摔落", "Useful for climbing walls or clutching falls."}},
    {.category = "blocks",
     .id = "wooden_oak_planks",
     .slot = 24,
     .item = 5,
     .count = 16,
     .currency = Currency::Gold,
     .price = 4,
     .name = {"橡木木板", "Oak Wood Planks"},
     .description = {"能有效抵御非斧类工具挖掘",
                     "Good block to defend your bed. Strong against pickaxes."}},
    {.category = "blocks",
     .id = "obsidian",
     .slot = 25,
     .item = 49,
     .count = 4,
     .currency = Currency::Emerald,
     .price = 4,
     .name = {"黑曜石", "Obsidian"},
     .description = {"最坚固的床防护方块，免疫爆炸",
                     "Extreme protection for your bed. Blast-proof."}},
    {.category = "melee",
     .id = "stone_sword",
     .slot = 19,
     .item = 272,
     .currency = Currency::Iron,
     .price = 10,
     .name = {"石剑", "Stone Sword"},
     .description = kReplacesWooden,
     .extra = kUnbreakable},
    {.category = "melee",
     .id = "iron_sword",
     .slot = 20,
     .item = 267,
     .currency = Currency::Gold,
     .price = 7,
     .name = {"铁剑", "Iron Sword"},
     .description = kReplacesWooden,
     .extra = kUnbreakable},
    {.category = "melee",
     .id = "diamond_sword",
     .slot = 21,
     .item = 276,
     .currency = Currency::Emerald,
     .price = 4,
     .name = {"钻石剑", "Diamond Sword"},
     .description = kReplacesWooden,
     .extra = kUnbreakable},
    {.category = "melee",
     .id = "kb_stick",
     .slot = 22,
     .item = 280,
     .currency = Currency::Gold,
     .price = 5,
     .name = {"击退棒（击退 I）", "Stick (Knockback I)"},
     .description = {"击中敌人造成强力击退", "Knocks enemies far away on hit."},
     .extra = kKnockback},
    {.category = "armor",
     .id = "chainmail_armor",
     .slot = 19,
     .item = 305,
     .currency = Currency::Iron,
     .price = 40,
     .permanent = true,
     .name = {"永久锁链护甲", "Permanent Chainmail Armor"},
     .description = kArmorKept,
     .extra = kUnbreakable},
    {.category = "armor",
     .id = "iron_armor",
     .slot = 20,
     .item = 309,
     .currency = Currency::Gold,
     .price = 12,
     .permanent = true,
     .name = {"永久铁护甲", "Permanent Iron Armor"},
     .description = kArmorKept,
     .extra = kUnbreakable},
    {.category = "armor",
     .id = "diamond_armor",
     .slot = 21,
     .item = 313,
     .currency = Currency::Emerald,
     .price = 6,
     .permanent = true,
     .name = {"永久钻石护甲", "Permanent Diamond Armor"},
     .description = kArmorKept,
     .extra = kUnbreakable},
    {.category = "tools",
     .id = "shears",
     .slot = 19,
     .item = 359,
     .currency = Currency::Iron,
     .price = 20,
     .permanent = true,
     .name = {"永久剪刀", "Permanent Shears"},
     .description = {"永久获得，快速破坏羊毛，死亡不掉落",
                     "Great for breaking wool quickly. Kept on death."},
     .extra = kUnbreakable},
    {.category = "ranged",
     .id = "arrow",
     .slot = 19,
     .item = 262,
     .count = 6,
     .currency = Currency::Gold,
     .price = 2,
     .name = {"箭矢", "Arrow"},
     .description = {"配合弓进行远程射击", "Ammo for your bow."}},
    {.category = "ranged",
     .id = "bow",
     .slot = 20,
     .item = 261,
     .currency = Currency::Gold,
     .price = 12,
     .name = {"弓", "Bow"},
     .description = {"基础远程武器", "Basic ranged weapon."},
     .extra = kUnbreakable},
    {.category = "ranged",
     .id = "bow_power",
     .slot = 21,
     .item = 261,
     .currency = Currency::Gold,
     .price = 24,
     .name = {"弓（力量 I）", "Bow (Power I)"},
     .description = {"附魔力量 I，提升箭矢伤害", "Enchanted with Power I for higher arrow damage."},
     .extra = kUnbreakable | kPower},
    {.category = "ranged",
     .id = "bow_punch",
     .slot = 22,
     .item = 261,
     .currency = Currency::Emerald,
     .price = 6,
     .name = {"弓（力量 I，冲击 I）", "Bow (Power I, Punch I)"},
     .description = {"附魔力量 I 与冲击 I，击退敌人",
                     "Enchanted with Power I & Punch I knockback."},
     .extra = kUnbreakable | kPower | kPunch},
    {.category = "potions",
     .id = "speed_potion",
     .slot = 19,
     .item = 373,
     .damage = 8226,
     .currency = Currency::Emerald,
     .price = 1,
     .name = {"速度 II 药水（45秒）", "Speed II Potion (45s)"},
     .description = {"饮用后获得 45 秒速度 II 效果", "Grants Speed II for 45 seconds."},
     .potion = {.effect = 1, .amplifier = 1, .duration = 900}},
    {.category = "potions",
     .id = "jump_potion",
     .slot = 20,
     .item = 373,
     .damage = 8203,
     .currency = Currency::Emerald,
     .price = 1,
     .name = {"跳跃提升 V 药水（45秒）", "Jump V Potion (45s)"},
     .description = {"饮用后获得 45 秒跳跃提升 V 效果", "Grants Jump Boost V for 45 seconds."},
     .potion = {.effect = 8, .amplifier = 4, .duration = 900}},
    {.category = "potions",
     .id = "invisibility_potion",
     .slot = 21,
     .item = 373,
     .damage = 8206,
     .currency = Currency::Emerald,
     .price = 2,
     .name = {"隐身药水（30秒）", "Invisibility Potion (30s)"},
     .description = {"饮用后完全隐身 30 秒，受到攻击会解除",
                     "Complete invisibility for 30s. Revealed on damage."},
     .potion = {.effect = 14, .amplifier = 0, .duration = 600}},
    {.category = "utility",
     .id = "golden_apple",
     .slot = 19,
     .item = 322,
     .currency = Currency::Gold,
     .price = 3,
     .name = {"金苹果", "Golden Apple"},
     .description = {"食用后恢复生命值并获得伤害吸收", "Well-rounded healing & absorption."}},
    {.category = "utility",
     .id = "bedbug",
     .slot = 20,
     .item = 332,
     .currency = Currency::Iron,
     .price = 30,
     .name = {"床虱", "Bedbug"},
     .description = {"投掷雪球在落点召唤蠹虫协助作战",
                     "Spawns a Silverfish where the snowball lands."}},
    {.category = "utility",
     .id = "dream_defender",
     .slot = 21,
     .item = 383,
     .damage = 99,
     .currency = Currency::Iron,
     .price = 120,
     .name = {"梦境守护者", "Dream Defender"},
     .description = {"右键召唤铁傀儡守护你的基地",
                     "Right-click to summon an Iron Golem defender."}},
    {.category = "utility",
     .id = "fireball",
     .slot = 22,
     .item = 385,
     .currency = Currency::Iron,
     .price = 40,
     .name = {"火球", "Fireball"},
     .description = {"右键发射爆炸火球，击飞敌人并炸毁方块",
                     "Right-click to launch an explosive fireball."}},
    {.category = "utility",
     .id = "tnt",
     .slot = 23,
     .item = 46,
     .currency = Currency::Gold,
     .price = 4,
     .name = {"TNT", "TNT"},
     .description = {"放置后自动点燃，炸毁敌方防线", "Instantly ignites to blast enemy defenses."}},
    {.category = "utility",
     .id = "ender_pearl",
     .slot = 24,
     .item = 368,
     .currency = Currency::Emerald,
     .price = 4,
     .name = {"末影珍珠", "Ender Pearl"},
     .description = {"投掷后瞬间传送至落点", "Quickly teleport to where it lands."}},
    {.category = "utility",
     .id = "water_bucket",
     .slot = 25,
     .item = 326,
     .currency = Currency::Gold,
     .price = 3,
     .name = {"水桶", "Water Bucket"},
     .description = {"减缓敌人推进并抵御 TNT 爆炸", "Slows enemies and cushions TNT blasts."}},
    {.category = "utility",
     .id = "bridge_egg",
     .slot = 28,
     .item = 344,
     .currency = Currency::Emerald,
     .price = 1,
     .name = {"搭路蛋", "Bridge Egg"},
     .description = {"投掷后沿飞行轨迹自动铺设羊毛桥",
                     "Builds a wool bridge along its flight path."}},
    {.category = "utility",
     .id = "magic_milk",
     .slot = 29,
     .item = 335,
     .currency = Currency::Gold,
     .price = 4,
     .name = {"魔法牛奶", "Magic Milk"},
     .description = {"饮用后 30 秒内免疫敌方基地陷阱",
                     "Avoid triggering enemy base traps for 30s."}},
    {.category = "utility",
     .id = "sponge",
     .slot = 30,
     .item = 19,
     .count = 4,
     .currency = Currency::Gold,
     .price = 3,
     .name = {"海绵", "Sponge"},
     .description = {"放置后吸收周围大范围水源", "Soaks up nearby water when placed."}},
    {.category = "utility",
     .id = "popup_tower",
     .slot = 31,
     .item = 54,
     .currency = Currency::Iron,
     .price = 24,
     .name = {"紧凑型防御塔", "Compact Pop-up Tower"},
     .description = {"放置后自动搭建一座小型防御堡垒",
                     "Places an instant miniature defense fortress."}},
});

// The icon is an item id. Its damage value is 0 except for "blocks", whose icon takes the colour
// of the player's team.
struct Category {
    std::string_view id;
    types::LocalText name;
    std::int16_t icon;
};

// The order matters: the index becomes the tab's slot, 0 to 7. "quick_buy" must stay first,
// because the builder fills the front category as Quick Buy and find_catalogue_item skips index 0.
// No entry in kEntries names it as its category, so it starts out empty.
constexpr auto kCategories = std::to_array<Category>({
    {"quick_buy", {"快速购买", "Quick Buy"}, 399},
    {"blocks", {"方块", "Blocks"}, 159},
    {"melee", {"近战武器", "Melee"}, 283},
    {"armor", {"护甲", "Armor"}, 305},
    {"tools", {"工具", "Tools"}, 274},
    {"ranged", {"远程武器", "Ranged"}, 261},
    {"potions", {"药水", "Potions"}, 379},
    {"utility", {"实用道具", "Utility"}, 46},
});

// One upgrade step, shared by pickaxe and axe, so both cost the same at a given tier. The _own and
// _lore texts go on the stack the player holds; the _entry texts title the offer in the shop.
struct ToolTier {
    std::int16_t pickaxe;
    std::int16_t axe;
    std::int16_t efficiency;
    Currency::Value currency;
    std::uint8_t price;
    types::LocalText pickaxe_own;
    types::LocalText axe_own;
    types::LocalText pickaxe_lore;
    types::LocalText axe_lore;
    types::LocalText pickaxe_entry;
    types::LocalText axe_entry;
};

// Tier n sits at index n - 1, and a player moves through the rows in order. The lore of each row
// names the row before it, so inserting or reordering tiers means rewriting those texts as well as
// the two top-tier descriptions below.
constexpr auto kTiers = std::to_array<ToolTier>({
    {.pickaxe = 270,
     .axe = 271,
     .efficiency = 1,
     .currency = Currency::Iron,
     .price = 10,
     .pickaxe_own = {"§f木镐 §7(效率 I)", "§fWooden Pickaxe §7(Efficiency I)"},
     .axe_own = {"§f木斧 §7(效率 I)", "§fWooden Axe §7(Efficiency I)"},
     .pickaxe_lore = {"§7死亡后保留最低等级", "§7Kept at minimum tier on death"},
     .axe_lore = {"§7死亡后保留最低等级", "§7Kept at minimum tier on death"},
     .pickaxe_entry = {"木镐（效率 I）", "Wooden Pickaxe (Efficiency I)"},
     .axe_entry = {"木斧（效率 I）", "Wooden Axe (Efficiency I)"}},
    {.pickaxe = 257,
     .axe = 258,
     .efficiency = 2,
     .currency = Currency::Iron,
     .price = 10,
     .pickaxe_own = {"§f铁镐 §7(效率 II)", "§fIron Pickaxe §7(Efficiency II)"},
     .axe_own = {"§f铁斧 §7(效率 II)", "§fIron Axe §7(Efficiency II)"},
     .pickaxe_lore = {"§7死亡后降级为木镐", "§7Downgrades to Wooden on death"},
     .axe_lore = {"§7死亡后降级为木斧", "§7Downgrades to Wooden on death"},
     .pickaxe_entry = {"铁镐（效率 II）", "Iron Pickaxe (Efficiency II)"},
     .axe_entry = {"铁斧（效率 II）", "Iron Axe (Efficiency II)"}},
    {.pickaxe = 285,
     .axe = 286,
     .efficiency = 3,
     .currency = Currency::Gold,
     .price = 3,
     .pickaxe_own = {"§e金镐 §7(效率 III)", "§eGolden Pickaxe §7(Efficiency III)"},
     .axe_own = {"§e金斧 §7(效率 III)", "§eGolden Axe §7(Efficiency III)"},
     .pickaxe_lore = {"§7死亡后降级为铁镐", "§7Downgrades to Iron on death"},
     .axe_lore = {"§7死亡后降级为铁斧", "§7Downgrades to Iron on death"},
     .pickaxe_entry = {"金镐（效率 III）", "Golden Pickaxe (Efficiency III)"},
     .axe_entry = {"金斧（效率 III）", "Golden Axe (Efficiency III)"}},
    {.pickaxe = 278,
     .axe = 279,
     .efficiency = 3,
     .currency = Currency::Gold,
     .price = 6,
     .pickaxe_own = {"§b钻石镐 §7(效率 III)", "§bDiamond Pickaxe §7(Efficiency III)"},
     .axe_own = {"§b钻石斧 §7(效率 III)", "§bDiamond Axe §7(Efficiency III)"},
     .pickaxe_lore = {"§7死亡后降级为金镐", "§7Downgrades to Golden on death"},
     .axe_lore = {"§7死亡后降级为金斧", "§7Downgrades to Golden on death"},
     .pickaxe_entry = {"钻石镐（效率 III）", "Diamond Pickaxe (Efficiency III)"},
     .axe_entry = {"钻石斧（效率 III）", "Diamond Axe (Efficiency III)"}},
});

// Tiers count from 1; the top tier is offered to whoever holds it or more.
constexpr auto kTopTier = static_cast<std::uint8_t>(kTiers.size());

// Shown on the offers of every tier below the top; the two texts after it replace it once the
// offer is the top tier.
constexpr types::LocalText kTierDescription{"可逐级升级，死亡仅降一级",
                                            "Upgradeable. Downgrades 1 tier on death."};
constexpr types::LocalText kMaxPickaxe{"最高等级镐，死亡降级为金镐",
                                       "Max tier pickaxe. Downgrades to Gold on death."};
constexpr types::LocalText kMaxAxe{"最高等级斧，死亡降级为金斧",
                                   "Max tier axe. Downgrades to Gold on death."};

// Any value other than En counts as Chinese, here and wherever the catalogue picks a language
// through this test.
bool is_english(ServerLanguage language) {
    return language == ServerLanguage::En;
}

// Builds the stack a buyer would see, without team colour. The with_ calls hand back a new stack,
// so each result has to be assigned to item again or the change is lost.
ItemStack built_in_stack(const Entry& e, ServerLanguage language) {
    ItemStack item{e.item, e.count, e.damage, std::nullopt};
    if ((e.extra & kUnbreakable) != 0) item = item.with_unbreakable(true);
    std::vector<types::EnchantPair> enchants;
    // The enchantments are gathered first and set in one call, so a bow with both kPower and
    // kPunch carries the two together. Items without any enchantment skip the call.
    if ((e.extra & kKnockback) != 0) enchants.emplace_back(19, 1);
    if ((e.extra & kPower) != 0) enchants.emplace_back(48, 1);
    if ((e.extra & kPunch) != 0) enchants.emplace_back(49, 1);
    if (!enchants.empty()) item = item.with_enchants(enchants);
    // Effect 0 is the default of Potion, so only the three potion entries get a custom effect. The
    // jump potion, for instance, passes effect 8, amplifier 4 and 900 ticks.
    if (e.potion.effect != 0) {
        const types::CustomPotionEffect effect{e.potion.effect, e.potion.amplifier,
                                               e.potion.duration, false, true};
        item = item.with_custom_potion_effects({effect}).add_hide_flags(32);
    }
    // A linear search is enough here, since it runs only while the templates are built. Items
    // without an entry in kOwnNames, such as wool, leave without a display name or lore set on the
    // stack.
    for (const OwnName& own : kOwnNames) {
        if (own.id == e.id) {
            item = item.with_display(own.name.in(language), {own.lore.in(language)});
            break;
        }
    }
    return item;
}

// The tier must lie in 1 to kTopTier, as there is no check here: tier 0 would index before the
// table. The template loop keeps to that range, and other code goes through tool_item, which tests
// it.
ItemStack make_tool(std::uint8_t tier, bool pickaxe, ServerLanguage language) {
    const ToolTier& t = kTiers[tier - 1];
    ItemStack item{pickaxe ? t.pickaxe : t.axe, 1, 0, std::nullopt};
    return item.with_unbreakable(true)
        .with_enchants({{32, t.efficiency}})
        .with_display(pickaxe ? t.pickaxe_own.in(language) : t.axe_own.in(language),
                      {pickaxe ? t.pickaxe_lore.in(language) : t.axe_lore.in(language)});
}

// The item stacks never change: they are built once per language.
struct Templates {
    // Index k here is index k of kEntries. The category builder walks both side by side, so
    // nothing may be skipped, added or sorted while this is filled.
    std::vector<ShopItemDef> items;                  // kEntries in order, team colour not applied
    // With four tiers, the tier 3 pickaxe is at index 2 and the tier 3 axe at 4 + 3 - 1 = 6.
    std::array<ItemStack, 2 * kTiers.size()> tools;  // the pickaxe of each tier, then the axes
};

// Hands out a reference to data that lives until the program ends. Callers must copy an item
// before they colour it or move it to another slot, since every player's catalogue starts from the
// same templates.
const Templates& templates(ServerLanguage language) {
    // A function-local static is initialised once, even when several threads arrive together. Both
    // languages are built on that first call. Nothing called from this initialiser may call
    // templates again, which is why it uses make_tool directly and not tool_item.
    static const std::array<Templates, 2> built = [] {
        std::array<Templates, 2> t;
        for (ServerLanguage l : {ServerLanguage::Zh, ServerLanguage::En}) {
            const bool english = is_english(l);
            // Index 0 holds Chinese and index 1 English; the return statement below must use the
            // same mapping.
            Templates& out = t[english ? 1 : 0];
            for (const Entry& e : kEntries) {
                out.items.push_back(item_with_desc_lang(
                    std::string(e.id), std::string(e.category), std::string(e.name.in(l)),
                    built_in_stack(e, l), e.currency, e.price, e.slot, e.team_colored, e.permanent,
                    e.description.in(l), l));
            }
            for (std::uint8_t tier = 1; tier <= kTopTier; ++tier) {
                out.tools[tier - 1] = make_tool(tier, true, l);
                out.tools[kTopTier + tier - 1] = make_tool(tier, false, l);
            }
        }
        return t;
    }();
    return built[is_english(language) ? 1 : 0];
}

// The checked way to a tool stack. Tier 0, meaning no such tool yet, and tiers above the top give
// nullopt; otherwise the caller gets its own copy of the template.
std::optional<ItemStack> tool_item(std::uint8_t tier, bool pickaxe, ServerLanguage language) {
    if (tier < 1 || tier > kTopTier) return std::nullopt;
    return templates(language).tools[(pickaxe ? 0 : kTopTier) + tier - 1];
}

// Builds the offer for the tier after the one held. A current tier of 0 offers 1, 2 offers 3, and
// 3, 4 or anything higher offers 4, so a maxed-out player still sees the top tier.
ShopItemDef next_tool_def(std::uint8_t current, bool pickaxe, ServerLanguage language) {
    // Comparing before adding keeps the result in 1 to kTopTier and avoids wrapping at 255. That
    // range is also what makes indexing kTiers and dereferencing the result of tool_item below
    // valid.
    const std::uint8_t tier =
        current < kTopTier - 1 ? static_cast<std::uint8_t>(current + 1) : kTopTier;
    const ToolTier& t = kTiers[tier - 1];
    const types::LocalText& description =
        tier < kTopTier ? kTierDescription : (pickaxe ? kMaxPickaxe : kMaxAxe);
    // The ids "pickaxe_upgrade" and "axe_upgrade" stay the same at every tier, so a Quick Buy
    // layout that stores one keeps working as the player upgrades. Slots 20 and 21 follow the
    // shears at 19.
    return item_with_desc_lang(pickaxe ? "pickaxe_upgrade" : "axe_upgrade", "tools",
                               std::string((pickaxe ? t.pickaxe_entry : t.axe_entry).in(language)),
                               *tool_item(tier, pickaxe, language), t.currency, t.price,
                               pickaxe ? 20 : 21, false, true, description.in(language), language);
}

// Tab positions for categories beyond the built-in ones, tried in this order: 8 ends the row that
// the built-in tabs fill from 0 to 7, and 45 to 53 form the sixth row of nine.
constexpr auto kExtraTabSlots = std::to_array<std::size_t>({8, 45, 46, 47, 48, 49, 50, 51, 52, 53});

bool tab_slot_used(const std::vector<ShopCategoryDef>& categories, std::size_t slot) {
    return std::any_of(categories.begin(), categories.end(),
                       [&](const ShopCategoryDef& c) { return c.slot == slot; });
}

// Returns nullopt once all ten extra positions are taken. The two callers differ then: a
// provider's category keeps the slot it asked for, while a category made for an extension item
// falls back to 8.
std::optional<std::size_t> free_tab_slot(const std::vector<ShopCategoryDef>& categories) {
    for (std::size_t slot : kExtraTabSlots)
        if (!tab_slot_used(categories, slot)) return slot;
    return std::nullopt;
}

// Overwrites the damage value, so it must be applied to a copy belonging to one player's
// catalogue. Items not marked team_colored keep theirs, which matters for potions and other items
// whose damage value has a meaning.
void colour_for(ShopItemDef& item, TeamColor team) {
    if (item.team_colored) item.item.damage = team.block_data();
}

// The item slots 19-25, 28-34 and 37-43 that the entries of one category hold.
class FreeSlots {
public:
    explicit FreeSlots(std::span<const ShopItemDef> items) {
        for (const ShopItemDef& i : items) mark(i.slot);
    }
    // Shifting a 64-bit value by 64 or more is undefined, so larger slots are ignored, as are
    // empty ones. Slots below 64 but outside the three rows are recorded without effect, because
    // take never looks at them.
    void mark(std::optional<std::size_t> slot) {
        if (slot && *slot < 64) used_ |= std::uint64_t{1} << *slot;
    }
    // The first free one, now held; none when all 21 are held.
    std::optional<std::size_t> take() {
        // Goes row by row from the left: 19 to 25, then 28 to 34, then 37 to 43. Keep this in step
        // with next_free_shop_slot, which searches in the same order.
        for (std::size_t row : {19U, 28U, 37U}) {
            for (std::size_t slot = row; slot < row + 7; ++slot) {
                if ((used_ & (std::uint64_t{1} << slot)) == 0) {
                    mark(slot);
                    return slot;
                }
            }
        }
        return std::nullopt;
    }

private:
    // Bit n is set when slot n is held. The object is a small value, so the builder can copy it
    // into its list freely.
    std::uint64_t used_ = 0;
};

}  // namespace

// Used for players who never changed their Quick Buy page. The ids refer to kEntries and to the
// two tool offers; an id that no longer exists is skipped when the page is built, leaving its slot
// open. The entries fill the first two rows, 19 to 25 and 28 to 34.
const QuickBuyLayout& default_quick_buy_layout() {
    static const QuickBuyLayout layout{
        {19, "wool"},
        {20, "stone_sword"},
        {21, "chainmail_armor"},
        {22, "bow"},
        {23, "speed_potion"},
        {24, "tnt"},
        {25, "wooden_oak_planks"},
        {28, "shears"},
        {29, "pickaxe_upgrade"},
        {30, "axe_upgrade"},
        {31, "golden_apple"},
        {32, "fireball"},
        {33, "ender_pearl"},
        {34, "bridge_egg"},
    };
    return layout;
}

namespace {
// Gives the conditional in the category builder an object with static lifetime to refer to, so all
// three choices are references and no layout is copied.
const QuickBuyLayout& empty_layout() {
    static const QuickBuyLayout empty;
    return empty;
}
}  // namespace

// A stored layout wins. An empty one is ambiguous, so quick_buy_customized decides: set, the
// player has cleared the page and gets an empty layout; unset, the default applies.
// build_shop_categories_localized makes the same choice inline, and the two must change together.
QuickBuyLayout layout_in_force(const dizeraz_api::DizerazPlayerStats& stats) {
    if (!stats.quick_buy.empty()) return stats.quick_buy;
    if (stats.quick_buy_customized) return {};
    return default_quick_buy_layout();
}

// Joins the label, the currency's colour code, the number, a space and the currency name.
// std::to_string takes the price as an int, so a price of 4 comes out as the digit and not as a
// raw character.
std::string cost_line(Currency currency, std::uint8_t price, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    std::string line(texts::text("shop.catalogue.cost").in(language));
    line += currency.chat_code();
    line += std::to_string(price);
    line += ' ';
    line += currency.display_name(english);
    return line;
}

// The common constructor for built-in entries and tool offers. The language only affects the cost
// line: name and description must already be in that language.
ShopItemDef item_with_desc_lang(std::string id, std::string category, std::string name,
                                types::ItemStack item, Currency currency, std::uint8_t price,
                                std::size_t slot, bool team_colored, bool permanent,
                                std::string_view description, ServerLanguage language) {
    ShopItemDef def;
    def.slot = slot;
    def.id = std::move(id);
    def.category = std::move(category);
    def.display_name = std::move(name);
    // The cost comes first and the description second, in grey. The text passed in therefore
    // should not bring its own leading colour code.
    def.lore = {cost_line(currency, price, is_english(language)), "§7" + std::string(description)};
    def.item = std::move(item);
    def.team_colored = team_colored;
    def.permanent = permanent;
    def.currency = currency;
    def.price = price;
    return def;
}

std::optional<types::ItemStack> pickaxe_item_localized(std::uint8_t tier, ServerLanguage language) {
    return tool_item(tier, true, language);
}
std::optional<types::ItemStack> axe_item_localized(std::uint8_t tier, ServerLanguage language) {
    return tool_item(tier, false, language);
}
// The variants without a language use Chinese, here and in the functions below.
std::optional<types::ItemStack> pickaxe_item(std::uint8_t tier) {
    return tool_item(tier, true, ServerLanguage::Zh);
}
std::optional<types::ItemStack> axe_item(std::uint8_t tier) {
    return tool_item(tier, false, ServerLanguage::Zh);
}
ShopItemDef next_pickaxe_def_localized(std::uint8_t current, ServerLanguage language) {
    return next_tool_def(current, true, language);
}
ShopItemDef next_axe_def_localized(std::uint8_t current, ServerLanguage language) {
    return next_tool_def(current, false, language);
}
ShopItemDef next_pickaxe_def(std::uint8_t current) {
    return next_tool_def(current, true, ServerLanguage::Zh);
}
ShopItemDef next_axe_def(std::uint8_t current) {
    return next_tool_def(current, false, ServerLanguage::Zh);
}

// Works out the same search as FreeSlots::take from the items alone, and reserves nothing: a
// second call returns the same slot until the caller has added an item there. With 19 and 20 held
// it gives 21; with all 21 slots held it gives nullopt. Items without a slot hold none.
std::optional<std::size_t> next_free_shop_slot(std::span<const ShopItemDef> items) {
    for (std::size_t row : {19U, 28U, 37U}) {
        for (std::size_t slot = row; slot < row + 7; ++slot) {
            const bool held = std::any_of(items.begin(), items.end(),
                                          [&](const ShopItemDef& i) { return i.slot == slot; });
            if (!held) return slot;
        }
    }
    return std::nullopt;
}

// Builds one player's catalogue in a fixed order: built-in categories, provider categories,
// extension items, then Quick Buy. Quick Buy has to come last because it copies from all the
// others. The result is made anew on each call and shares no item with the templates.
std::vector<ShopCategoryDef> build_shop_categories_localized(
    const Uuid& player, TeamColor team, const PermanentGear& gear,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers, ServerLanguage language) {
    std::vector<ShopCategoryDef> categories;
    categories.reserve(kCategories.size() + providers.size() + 2);
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const Category& c = kCategories[i];
        ShopCategoryDef def;
        def.id = std::string(c.id);
        def.display_name = std::string(c.name.in(language));
        def.icon = ItemStack{c.icon, 1,
                             static_cast<std::int16_t>(c.id == "blocks" ? team.block_data() : 0),
                             std::nullopt};
        // The table index doubles as the tab slot, which is why the built-in tabs take 0 to 7.
        def.slot = i;
        const auto& built_in = templates(language).items;
        for (std::size_t k = 0; k < kEntries.size(); ++k) {
            if (kEntries[k].category != c.id) continue;
            // A copy, since the template is shared by all players and teams; colouring it in place
            // would leak one team's colour into other catalogues.
            ShopItemDef item = built_in[k];
            if (item.team_colored) item.item.damage = team.block_data();
            def.items.push_back(std::move(item));
        }
        // The tool offers depend on the tiers this player holds, so they cannot come from the
        // shared templates and are made here.
        if (c.id == "tools") {
            def.items.push_back(next_pickaxe_def_localized(gear.pickaxe_tier, language));
            def.items.push_back(next_axe_def_localized(gear.axe_tier, language));
        }
        categories.push_back(std::move(def));
    }

    // free[i] belongs to categories[i], so every push to categories below must be matched by one
    // to free. by_id stores indexes and not pointers, because categories may reallocate while it
    // grows.
    std::vector<FreeSlots> free;
    std::unordered_map<std::string, std::size_t> by_id;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        free.emplace_back(categories[i].items);
        by_id.emplace(categories[i].id, i);
    }

    for (const auto& provider : providers) {
        if (!provider) continue;
        // The provider is asked on every build, for this player and team, and its result is then
        // adjusted here, so it need not know which tabs are taken.
        ShopCategoryDef def = provider->category_for(player, team);
        const bool wanted = std::find(kExtraTabSlots.begin(), kExtraTabSlots.end(), def.slot) !=
                            kExtraTabSlots.end();
        // A provider keeps the tab it asks for only if it is one of the extra positions and still
        // free. One that asks for 3, for example, gets 8 if it is the first. With no position
        // left, the requested slot stands.
        if (!wanted || tab_slot_used(categories, def.slot)) {
            if (auto slot = free_tab_slot(categories)) def.slot = *slot;
        }
        // All slots the provider chose itself are marked before any are handed out, so an item
        // without a slot cannot take one that a later item in the same list has fixed. Once the
        // grid is full, the remaining items stay without a slot.
        FreeSlots slots(def.items);
        for (ShopItemDef& item : def.items) {
            colour_for(item, team);
            if (!item.slot) item.slot = slots.take();
        }
        free.push_back(slots);
        // The id is read and the index taken before def is moved away. emplace leaves an existing
        // key alone, so if two categories share an id, extension items go to the first.
        by_id.emplace(def.id, categories.size());
        categories.push_back(std::move(def));
    }

    for (const ShopItemDef& source : extension_items) {
        ShopItemDef item = source;
        colour_for(item, team);
        // An item joins the category it names, whether built-in, from a provider or created by an
        // earlier item in this loop. Slots are given out in input order, and a fixed slot is
        // marked so that later items without one avoid it.
        if (auto home = by_id.find(item.category); home != by_id.end()) {
            if (!item.slot) {
                item.slot = free[home->second].take();
            } else {
                free[home->second].mark(item.slot);
            }
            categories[home->second].items.push_back(std::move(item));
            continue;
        }
        // No category has this id yet, so one is created around the item. It opens at 19, the
        // first slot of the grid; the id serves as title and the item as icon. Later items naming
        // the same category find it through by_id.
        if (!item.slot) item.slot = 19;
        ShopCategoryDef def;
        def.id = item.category;
        def.display_name = item.category;
        // Must be copied before item is moved into def.items below; likewise free and by_id read
        // def before it is moved into categories.
        def.icon = item.item;
        def.slot = free_tab_slot(categories).value_or(8);
        def.items.push_back(std::move(item));
        free.emplace_back(def.items);
        by_id.emplace(def.id, categories.size());
        categories.push_back(std::move(def));
    }

    // Quick Buy: copies of pool entries at the layout's slots, then the
    // extension items not yet there. The pool's entries stay where they are
    // while Quick Buy fills.
    // The first pool entry of each id, by binary search.
    std::vector<std::pair<std::string_view, const ShopItemDef*>> pool;
    // The views and pointers refer into the categories from index 1 on. They stay valid because
    // categories no longer grows from here and only the item list of index 0 changes.
    for (std::size_t c = 1; c < categories.size(); ++c)
        for (const ShopItemDef& item : categories[c].items) pool.emplace_back(item.id, &item);
    // Stability keeps items with equal ids in category order, so the search below lands on the
    // first of them, the same one find_catalogue_item would return.
    std::stable_sort(pool.begin(), pool.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto pool_entry =
        [&](std::string_view id) -> const std::pair<std::string_view, const ShopItemDef*>* {
        auto it = std::lower_bound(pool.begin(), pool.end(), id,
                                   [](const auto& e, std::string_view v) { return e.first < v; });
        return it != pool.end() && it->first == id ? &*it : nullptr;
    };
    ShopCategoryDef& quick = categories.front();
    // All three branches are const lvalues of one type, so this binds to the chosen layout without
    // copying it.
    const QuickBuyLayout& layout = !stats.quick_buy.empty()     ? stats.quick_buy
                                   : stats.quick_buy_customized ? empty_layout()
                                                                : default_quick_buy_layout();
    quick.items.reserve(layout.size() + extension_items.size());
    std::vector<std::string_view> present;  // ids taken from the pool, which stays put
    for (const auto& [slot, id] : layout) {
        const auto* entry = pool_entry(id);
        // A stored id may name an item that is not in the catalogue now, for instance when no
        // extension supplies it. Its slot stays empty and can go to an extension item below.
        if (entry == nullptr) continue;
        // Only the copy gets the layout's slot; the original keeps its place in its own category.
        ShopItemDef copy = *entry->second;
        copy.slot = slot;
        // Takes the view from the pool entry and not from copy, whose string is moved away on the
        // next line.
        present.push_back(entry->first);
        quick.items.push_back(std::move(copy));
    }
    FreeSlots quick_slots(quick.items);
    for (const ShopItemDef& source : extension_items) {
        // Leaves out items the layout has already placed, and also a second extension item with
        // the same id.
        if (std::find(present.begin(), present.end(), source.id) != present.end()) continue;
        // Looks up the catalogue's version, which already has the team colour, instead of using
        // source. If a built-in item has the same id, that one comes first in the pool and is the
        // one copied.
        const auto* entry = pool_entry(source.id);
        if (entry == nullptr) continue;
        // With the default layout in force, 19 to 25 and 28 to 34 are held, so the first extension
        // item goes to 37 and seven fit in all.
        const auto slot = quick_slots.take();
        if (!slot) break;  // full: every later item is left out too
        ShopItemDef copy = *entry->second;
        copy.slot = slot;
        present.push_back(entry->first);
        quick.items.push_back(std::move(copy));
    }
    return categories;
}

std::vector<ShopCategoryDef> build_shop_categories(
    const Uuid& player, TeamColor team, const PermanentGear& gear,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers) {
    return build_shop_categories_localized(player, team, gear, stats, extension_items, providers,
                                           ServerLanguage::Zh);
}

// Starts at index 1, so it expects Quick Buy at the front and returns the item from its own
// category, with its original slot. The pointer refers into the caller's catalogue and lasts only
// as long as that does. An empty catalogue or unknown id gives nullptr.
const ShopItemDef* find_catalogue_item(std::span<const ShopCategoryDef> catalogue,
                                       std::string_view id) {
    for (std::size_t c = 1; c < catalogue.size(); ++c)
        for (const ShopItemDef& item : catalogue[c].items)
            if (item.id == id) return &item;
    return nullptr;
}

// Writes the enchantments as a big-endian NBT list named "ench", one compound per enchantment. An
// empty input still yields a complete tag with a count of 0, 16 bytes long.
std::vector<std::uint8_t> encode_ench_nbt(std::span<const types::EnchantPair> enchants) {
    std::vector<std::uint8_t> out{0x0A, 0x00, 0x00, 0x09, 0x00, 0x04, 'e', 'n', 'c', 'h', 0x0A};
    const auto n = static_cast<std::uint32_t>(enchants.size());
    // The count goes out as four bytes, most significant first: two enchantments give 00 00 00 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    // Writes one named 16-bit field: type byte, two-byte name length, name, value. The high length
    // byte is fixed at 0, so names must stay under 256 bytes. "lvl" with value 1 becomes 02 00 03,
    // the three letters, then 00 01.
    auto short_field = [&](std::string_view name, std::int16_t value) {
        out.push_back(0x02);
        out.push_back(0x00);
        out.push_back(static_cast<std::uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        // Converting to unsigned first makes the two halves well defined for negative values too.
        const auto v = static_cast<std::uint16_t>(value);
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    };
    for (const auto& [id, level] : enchants) {
        short_field("id", id);
        short_field("lvl", level);
        // Ends this enchantment's compound; without it a reader would take the next entry as
        // further fields of the same one. The last zero after the loop closes the outer compound
        // in the same way.
        out.push_back(0x00);
    }
    out.push_back(0x00);
    return out;
}

}  // namespace orvane::dizeraz::shop
