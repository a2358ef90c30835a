// Drawing the Team Upgrades & Traps window.
#include "orvane/dizeraz/upgrades/screen.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "../shop/dressing.hpp"
#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::upgrades {
namespace {

using dizeraz_api::TrapType;
using types::ItemStack;

// The lines array has room for two texts, and line_count says how many of them are filled. The
// drawing loop stops at line_count, so a one-line row never shows an empty second line. Changing a
// row's texts means changing its count too.
struct UpgradeRow {
    std::uint32_t slot;
    std::string_view id;
    std::int16_t item;
    std::array<types::LocalText, 2> lines;
    std::size_t line_count;
};

// Each id here must also be known to built_in_level, because build_upgrades_gui_items dereferences
// that result without testing it. Price and name are looked up by the same id. Slots 10 to 15 lie
// in the second row of the nine-wide chest.
constexpr std::array<UpgradeRow, 6> kUpgradeRows{{
    {10,
     "sharpness",
     267,
     {{{"全队所有剑永久获得锋利 I", "Your team permanently gains Sharpness I on all swords!"}}},
     1},
    {11,
     "reinforced_armor",
     311,
     {{{"全队护甲永久获得保护 I - IV",
        "Your team permanently gains Protection I - IV on all armor!"}}},
     1},
    {12,
     "maniac_miner",
     285,
     {{{"全队永久获得急迫 I - II 挖掘加速",
        "All players on your team permanently gain Haste I - II."}}},
     1},
    {13,
     "iron_forge",
     61,
     {{{"提升基地资源生成速度", "Upgrade resource spawning on your island."},
       {"3 级起额外生成绿宝石", "Tier 3+ spawns Emeralds."}}},
     2},
    {14,
     "heal_pool",
     138,
     {{{"基地附近为己方队友提供持续生命恢复", "Creates a Regeneration field around your base!"}}},
     1},
    {15,
     "dragon_buff",
     122,
     {{{"绝杀阶段为己方额外生成一条末影龙",
        "Spawns an extra Dragon for your team during Sudden Death!"}}},
     1},
}};

// Holds no price or level, because a trap's cost depends on how many traps are already queued and
// not on which trap it is.
struct TrapRow {
    std::uint32_t slot;
    std::string_view id;
    std::int16_t item;
    types::LocalText line;
};

// These rows end at slot 31 and extension traps are laid out from slot 32 onward, so a fifth row
// here would need the extension start moved as well.
constexpr std::array<TrapRow, 4> kTrapRows{{
    {28,
     "trap_its_a_trap",
     131,
     {"敌人进入基地时获得失明与缓慢（8秒）", "Inflicts Blindness and Slowness for 8 seconds."}},
    {29,
     "trap_counter_offensive",
     288,
     {"敌人进入基地时己方获得速度 I 与跳跃提升 II（10秒）",
      "Grants Speed I and Jump Boost II for 10s to allies near base."}},
    {30,
     "trap_alarm",
     76,
     {"显形隐身敌人并向全队发出警报", "Reveals invisible players and alerts your team!"}},
    {31,
     "trap_miner_fatigue",
     257,
     {"敌人进入基地时获得挖掘疲劳 I（10秒）", "Inflicts Mining Fatigue I for 10 seconds."}},
}};

// Extension traps take slots 32 + n, so sixteen of them end at slot 47, directly before the queue
// display in slots 48 to 50. A larger value would run into that display.
constexpr std::size_t kShownTrapHandlers = 16;

// Brings the count into the range from one to the item's stack limit, because extension icons
// arrive with whatever count their handler set. A count of 0 becomes 1. The clamp needs a stack
// limit of at least 1.
ItemStack clamped(ItemStack item) {
    item.count = static_cast<std::int8_t>(
        std::clamp<int>(item.count, 1, ItemStack::max_stack_size(item.item_id)));
    return item;
}

// The result ends with a blank line that separates the description from the price or status text
// appended by the callers. An empty description yields just that blank line.
std::vector<std::string> decorated_lines(std::span<const std::string> lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(ensure_lore_color(l));
    out.emplace_back();
    return out;
}

// Adds two lines: the cost, then either the number of missing diamonds or the caller's ready text.
// Callers use it only while a purchase is still possible; a maxed upgrade or a full queue gets its
// own single line instead.
void price_lines(std::vector<std::string>& lore, std::uint8_t price, std::size_t diamonds,
                 bool english, std::string_view ready) {
    const types::ServerLanguage language = texts::language_of(english);
    lore.push_back(texts::text("upgrades.screen.cost_diamonds").format(language, price));
    // The subtraction below is unsigned, so it relies on this test to keep it from wrapping. With
    // price 8 and 5 diamonds the line reports 3 missing; with exactly 8 the ready text is shown.
    if (diamonds < price) {
        lore.push_back(texts::text("upgrades.screen.not_enough_diamonds_need")
                           .format(language, price - diamonds));
    } else {
        lore.emplace_back(ready);
    }
}

// Names a queued trap. A custom trap takes its name from the handler with the same id, and falls
// back to the raw id when no handler matches, so the queue entry still has a label.
std::string trap_name(const TrapType& trap, TrapHandlers handlers, bool english) {
    if (trap.kind() == TrapType::Kind::Custom) {
        for (const auto& h : handlers)
            if (h && h->id() == trap.custom_id()) return h->display_name();
        return trap.custom_id();
    }
    return std::string(trap.display_name(english));
}

bool english_of(ServerHandle& server) {
    return server.language() == types::ServerLanguage::En;
}

}  // namespace

// Gives a line the grey code unless it already contains a colour code anywhere, not just at the
// start. "Fast" becomes "§7Fast", while "Gain §aSpeed" stays as it is. Empty lines stay empty.
std::string ensure_lore_color(std::string_view line) {
    if (line.empty() || line.find("§") != std::string_view::npos) return std::string(line);
    return "§7" + std::string(line);
}

// Expects the level already owned, but the price of the level that would be bought next. When
// purchasable is false, price and diamonds have no influence on the icon.
ItemStack decorate_upgrade_icon(const ItemStack& base, std::string_view name, std::uint8_t level,
                                std::uint8_t max_level, bool purchasable, std::uint8_t price,
                                std::size_t diamonds, std::span<const std::string> lines,
                                bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    // Being maxed is tested first, so such an icon is gold however many diamonds the player holds.
    // Otherwise green means affordable and red means too few diamonds.
    const char* colour = !purchasable ? "§6" : diamonds >= price ? "§a" : "§c";
    // Leading colour codes are stripped from the name because a colour code after §l would end the
    // bold and override the status colour. Armor at level 2 of 4, next price 8 and 5 diamonds held
    // gives "§c§lReinforced Armor §7(2/4)".
    const std::string title = fmt::format(
        "{}§l{} §7({}/{})", colour, dizeraz_api::strip_leading_color_codes(name), level, max_level);
    std::vector<std::string> lore = decorated_lines(lines);
    if (purchasable) {
        price_lines(lore, price, diamonds, english,
                    texts::text("upgrades.screen.click_to_purchase").in(language));
    } else {
        lore.emplace_back(texts::text("upgrades.screen.maxed").in(language));
    }
    ItemStack icon = shop::dressed(clamped(base), title, lore, 127);
    // Owned upgrades get an enchantment on the icon, which sets them apart from those still at
    // level 0.
    if (level > 0) icon = icon.with_merged_enchants({{34, 1}});
    return icon;
}

// Red can mean a full queue or too few diamonds, and the lore tells which. With a full queue the
// price is left out altogether, since no amount of diamonds would help.
ItemStack decorate_trap_icon(const ItemStack& base, std::string_view name, bool can_queue,
                             std::uint8_t price, std::size_t diamonds,
                             std::span<const std::string> lines, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    const char* colour = can_queue && diamonds >= price ? "§a" : "§c";
    const std::string title =
        fmt::format("{}§l{}", colour, dizeraz_api::strip_leading_color_codes(name));
    std::vector<std::string> lore = decorated_lines(lines);
    if (can_queue) {
        price_lines(lore, price, diamonds, english,
                    texts::text("upgrades.screen.click_to_queue_trap").in(language));
    } else {
        lore.emplace_back(texts::text("upgrades.screen.trap_queue_is_full").in(language));
    }
    return shop::dressed(clamped(base), title, lore, 127);
}

// Produces the whole window from the current team state and diamond count, so the result is a
// snapshot that must be rebuilt after either changes. The grey filler panes depend on which slots
// the earlier steps have taken, so they have to come after them.
std::vector<ChestSlot> build_upgrades_gui_items(ServerHandle& server, const Uuid& player,
                                                const TeamUpgradeState& team,
                                                UpgradeHandlers upgrade_handlers,
                                                TrapHandlers trap_handlers) {
    const bool english = english_of(server);
    const types::ServerLanguage language = server.language();
    const std::size_t diamonds =
        shop::count_currency(server, player, dizeraz_api::Currency::Diamond);
    // The same limit of three is enforced when a trap is bought, in prepare_team_upgrade and
    // queue_open; these places have to change together, along with the three queue slots drawn
    // below.
    const bool can_queue = team.trap_queue.size() < 3;
    // One price serves all trap icons, built-in and extension alike. With one trap queued it is 2
    // diamonds for each of them.
    const std::uint8_t next_trap = trap_price(team.trap_queue.size());
    std::vector<ChestSlot> out;

    for (const UpgradeRow& row : kUpgradeRows) {
        const auto [level, max] = *built_in_level(team, row.id);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < row.line_count; ++i)
            lines.emplace_back(row.lines[i].in(language));
        const bool purchasable = level < max;
        // built_in_price expects the level being bought, hence level + 1. For a maxed upgrade that
        // level is past the price table, where the lookup clamps to the last entry, and the icon
        // does not show it.
        out.push_back(
            {row.slot, decorate_upgrade_icon(
                           ItemStack{row.item, 1, 0, std::nullopt},
                           upgrade_display_name_localized(row.id, english), level, max, purchasable,
                           built_in_price(row.id, static_cast<std::uint8_t>(level + 1)), diamonds,
                           lines, english)});
    }
    for (const TrapRow& row : kTrapRows) {
        const std::vector<std::string> lines{std::string(row.line.in(language))};
        out.push_back(
            {row.slot, decorate_trap_icon(ItemStack{row.item, 1, 0, std::nullopt},
                                          upgrade_display_name_localized(row.id, english),
                                          can_queue, next_trap, diamonds, lines, english)});
    }
    for (const auto& handler : upgrade_handlers) {
        if (!handler) continue;
        const auto def = handler->definition();
        // A six-row chest has slots 0 to 53, so a definition that asks for a higher slot is left
        // out of the window.
        if (def.slot > 53) continue;
        // A team that has not bought this upgrade has no entry in the map, which counts as level
        // 0.
        const auto it = team.custom_upgrades.find(def.id);
        const std::uint8_t level = it == team.custom_upgrades.end() ? 0 : it->second;
        // custom_upgrade_price is given the current level, unlike built_in_price above, which
        // takes the next one.
        out.push_back({static_cast<std::uint32_t>(def.slot),
                       decorate_upgrade_icon(def.icon, def.display_name, level, def.max_level,
                                             level < def.max_level,
                                             dizeraz_api::custom_upgrade_price(def, level),
                                             diamonds, def.description, english)});
    }
    // The slot follows the handler's position in the list, not the number of icons drawn, so a
    // null handler leaves a gap: the handler at index 2 is in slot 34 whether or not index 1 is
    // null.
    for (std::size_t n = 0; n < trap_handlers.size() && n < kShownTrapHandlers; ++n) {
        const auto& handler = trap_handlers[n];
        if (!handler) continue;
        out.push_back({static_cast<std::uint32_t>(32 + n),
                       decorate_trap_icon(handler->icon(), handler->display_name(), can_queue,
                                          next_trap, diamonds, handler->description(), english)});
    }
    // Extension icons can reach into the filler row: the trap handler at index 4 sits in slot 36.
    // Collecting the taken slots first keeps a pane from being added on top of such an icon.
    std::set<std::uint32_t> used;
    for (const ChestSlot& c : out) used.insert(c.slot);
    for (std::uint32_t slot = 36; slot <= 44; ++slot) {
        if (used.contains(slot)) continue;
        out.push_back(
            {slot,
             ItemStack{160, 1, 7, std::nullopt}.with_display(
                 "§8 ", {texts::text("upgrades.screen.queued_base_traps_shown").in(language)})});
    }
    // Places count from 1 for the player, while the queue counts from 0. Place 1 is the front of
    // the queue, which is the trap that fires first, and the three places fill slots 48 to 50.
    for (std::uint32_t p = 1; p <= 3; ++p) {
        ItemStack item;
        if (p <= team.trap_queue.size()) {
            const std::string name = trap_name(team.trap_queue[p - 1], trap_handlers, english);
            item = ItemStack{351, 1, 10, std::nullopt}.with_display(
                texts::text("upgrades.screen.trap").format(language, p, name),
                {texts::text("upgrades.screen.active_in_your_base").in(language),
                 texts::text("upgrades.screen.triggers_in_fifo_order").in(language)});
        } else {
            // Each free place quotes the price of the next trap to be bought, not one for its own
            // position. With one trap queued, places 2 and 3 both say 2 diamonds.
            item = ItemStack{160, 1, 7, std::nullopt}.with_display(
                texts::text("upgrades.screen.trap_empty").format(language, p),
                {texts::text("upgrades.screen.no_trap_queued").in(language),
                 texts::text("upgrades.screen.next_trap_cost_diamonds").format(language, next_trap),
                 texts::text("upgrades.screen.click_a_trap_above").in(language)});
        }
        out.push_back({47 + p, item.add_hide_flags(127)});
    }
    return out;
}

// Opens the window under kTeamUpgradesWindow with six rows. update_upgrades_gui must keep using
// the same window id and row count to address this window.
void open_upgrades_gui(ServerHandle& server, const Uuid& player, const TeamUpgradeState& team,
                       UpgradeHandlers upgrade_handlers, TrapHandlers trap_handlers) {
    const types::ServerLanguage language = server.language();
    const auto items =
        build_upgrades_gui_items(server, player, team, upgrade_handlers, trap_handlers);
    const auto title =
        types::ChatComponent::text(texts::text("upgrades.screen.team_upgrades_traps").in(language))
            .color(types::ChatColor::DarkGray);
    (void)server.open_chest_gui(player, kTeamUpgradesWindow, title, 6, items);
}

// Sends a freshly built set of items without a title. Call it after the queue, a level or the
// player's diamonds change, as the icons carry prices and colours worked out when they were built.
void update_upgrades_gui(ServerHandle& server, const Uuid& player, const TeamUpgradeState& team,
                         UpgradeHandlers upgrade_handlers, TrapHandlers trap_handlers) {
    const auto items =
        build_upgrades_gui_items(server, player, team, upgrade_handlers, trap_handlers);
    (void)server.update_chest_gui(player, kTeamUpgradesWindow, 6, items);
}

}  // namespace orvane::dizeraz::upgrades
