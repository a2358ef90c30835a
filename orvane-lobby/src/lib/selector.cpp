// The game-mode selector menu: its items with live counts, opening, and the
// refresh of open menus.
#include <array>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

using dizeraz_api::DizerazMode;

// Builds a three-row chest menu of eight entries, maps a slot to its action word, and keeps the
// counts in open menus current. Two parallel arrays describe the entries, one with slot and texts
// and one with item and action, so an index must mean the same entry in both. Opening a menu
// records the player in open_selectors and the shown counts and language in selector_counts. A
// refresh compares against that record, updates only menus whose values differ, and drops players
// who are no longer in the lobby or whose window refuses the update.
struct MenuText {
    std::uint32_t slot;
    types::LocalText name;
    types::LocalText description;
    types::LocalText click;
};

// Slots count from 0 in rows of nine: 4 is the middle of the top row, 10 to 16 lie in the second
// row and 20 to 24 in the third. Moving an entry here means moving it in menu_items and in the
// counts array as well.
constexpr std::array<MenuText, 8> menu = {{
    {4, texts::text("selector.rush.name"), texts::text("selector.rush.description"),
     texts::text("selector.rush.click")},
    {10, texts::text("selector.solo.name"), texts::text("selector.solo.description"),
     texts::text("selector.solo.click")},
    {12, texts::text("selector.doubles.name"), texts::text("selector.doubles.description"),
     texts::text("selector.doubles.click")},
    {14, texts::text("selector.quads.name"), texts::text("selector.quads.description"),
     texts::text("selector.quads.click")},
    {16, texts::text("selector.quick_join.name"), texts::text("selector.quick_join.description"),
     texts::text("selector.quick_join.click")},
    {20, texts::text("selector.trios.name"), texts::text("selector.trios.description"),
     texts::text("selector.trios.click")},
    {22, texts::text("selector.stats.name"), texts::text("selector.stats.description"),
     texts::text("selector.stats.click")},
    {24, texts::text("selector.4v4.name"), texts::text("selector.4v4.description"),
     texts::text("selector.4v4.click")},
}};

// Several entries share an id and differ only in damage and action, so the id alone does not
// identify an entry.
struct MenuItem {
    std::int16_t id;
    std::int16_t damage;
    std::string_view action;
};

// In slot order: 4, 10, 12, 14, 16, 20, 22, 24.
constexpr std::array<MenuItem, 8> menu_items = {{
    {288, 0, "join_rush"},
    {355, 14, "join_solo"},
    {355, 3, "join_doubles"},
    {355, 4, "join_quads"},
    {381, 0, "quick_join"},
    {355, 5, "join_trios"},
    {388, 0, "stats"},
    {355, 10, "join_4v4"},
}};

types::ChatComponent menu_title(ServerLanguage language) {
    return types::ChatComponent::from_legacy_str(
        texts::text("selector.dizeraz_mode_selector").in(language));
}

}  // namespace

// Walks both arrays in step: slot 12 is found at index 2 and gives join_doubles. A slot without an
// entry, such as 0 or a negative one, gives nullopt. The returned view points at a string literal,
// so it stays valid.
std::optional<std::string_view> selector_slot_action(std::int16_t slot) {
    for (std::size_t i = 0; i < menu_items.size(); ++i)
        if (static_cast<std::int16_t>(menu[i].slot) == slot) return menu_items[i].action;
    return std::nullopt;
}

// A null service is allowed and gives the default-constructed counts. Rush and 4v4 are asked for
// by name as custom modes, the other four by Kind.
SelectorModeCounts selector_mode_counts(dizeraz_api::DizerazApi* dizeraz) {
    SelectorModeCounts c;
    if (dizeraz == nullptr) return c;
    c.rush = dizeraz->online_in_mode(DizerazMode::custom("rush"));
    c.solo = dizeraz->online_in_mode(DizerazMode::Kind::Solo);
    c.doubles = dizeraz->online_in_mode(DizerazMode::Kind::Doubles);
    c.trios = dizeraz->online_in_mode(DizerazMode::Kind::Trios);
    c.quads = dizeraz->online_in_mode(DizerazMode::Kind::Quads);
    c.four_v_four = dizeraz->online_in_mode(DizerazMode::custom("4v4"));
    // Asked from the service rather than added up from the modes above, so nothing here makes it
    // equal their sum.
    c.total_playing = dizeraz->total_playing();
    return c;
}

// The items depend only on the counts and the language. That is why refresh_open_selectors can
// compare those two instead of the items.
std::vector<plugin::ChestSlot> build_game_selector_items_from_counts(
    const SelectorModeCounts& counts, bool english) {
    const ServerLanguage language = english ? ServerLanguage::En : ServerLanguage::Zh;
    // Follows the order of the menu array: index 4 is slot 16 and takes the total, and index 6 is
    // slot 22, whose 0 is never shown.
    const std::array<std::size_t, 8> shown = {
        counts.rush,  counts.solo, counts.doubles,    counts.quads, counts.total_playing,
        counts.trios, 0,           counts.four_v_four};
    std::vector<plugin::ChestSlot> out;
    out.reserve(menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const MenuText& t = menu[i];
        std::vector<std::string> lore{std::string(t.description.in(language))};
        // The count line sits at lore index 1, between the description and the blank line before
        // the click hint. Slot 22 has no count, so its lore is three lines long instead of four.
        if (t.slot == 16) {
            lore.push_back(texts::text("selector.total_playing").format(language, shown[i]));
        } else if (t.slot != 22) {
            lore.push_back(texts::text("selector.currently_playing").format(language, shown[i]));
        }
        lore.emplace_back();
        lore.emplace_back(t.click.in(language));
        types::ItemStack item;
        item.item_id = menu_items[i].id;
        item.damage = menu_items[i].damage;
        item.count = 1;
        out.push_back(
            {t.slot, item.with_display(t.name.in(language), std::span<const std::string>(lore))
                         .with_hide_flags(127)});
    }
    return out;
}

void LobbyRuntime::open_game_selector_with_services(plugin::ServerHandle& server,
                                                    const plugin::ServiceRegistry& services,
                                                    const Uuid& player) {
    // Kept in a local so that the raw pointer stays valid while the menu is built.
    const DizerazHandle dizeraz = find_dizeraz(services);
    open_game_selector_inner(server, dizeraz.get(), player);
}

// Opens the menu without a service, so it shows the default counts. A later refresh that finds the
// service updates it if the real counts differ.
void LobbyRuntime::open_game_selector(plugin::ServerHandle& server, const Uuid& player) {
    open_game_selector_inner(server, nullptr, player);
}

void LobbyRuntime::open_game_selector_inner(plugin::ServerHandle& server,
                                            dizeraz_api::DizerazApi* dizeraz, const Uuid& player) {
    const ServerLanguage language = server.language();
    const SelectorModeCounts counts = selector_mode_counts(dizeraz);
    const auto items =
        build_game_selector_items_from_counts(counts, language == ServerLanguage::En);
    // If the window does not open, neither map is touched, so a refresh will not try to update a
    // menu that is not there.
    if (!server.open_chest_gui(player, SELECTOR_WINDOW_ID, menu_title(language), 3, items)) return;
    open_selectors.write([&](auto& s) { s.insert(player); });
    // Stores what the player now sees, which is the baseline for the next refresh.
    selector_counts.insert_or_assign(player, std::pair{counts, language});
}

// Works in three steps: sort the recorded players by where they are, update the outdated menus in
// the lobby, then forget the marked players and close windows where needed.
void LobbyRuntime::refresh_open_selectors(plugin::ServerHandle& server,
                                          const plugin::ServiceRegistry& services) {
    // Copying the ids lets the server calls below run without holding the lock.
    const std::vector<Uuid> open =
        open_selectors.read([](const auto& s) { return std::vector<Uuid>(s.begin(), s.end()); });
    if (open.empty()) return;
    const std::string lobby = world_name();
    std::vector<Uuid> candidates;
    std::vector<std::pair<Uuid, bool>> marked;  // (player, close the window)
    for (const Uuid& p : open) {
        const auto world = server.player_world(p);
        if (!world) {
            // A player without a world is only forgotten; no close is sent.
            marked.emplace_back(p, false);
        } else if (*world != lobby) {
            marked.emplace_back(p, true);
        } else {
            candidates.push_back(p);
        }
    }
    if (!candidates.empty()) {
        const ServerLanguage language = server.language();
        const DizerazHandle dizeraz = find_dizeraz(services);
        const SelectorModeCounts counts = selector_mode_counts(dizeraz.get());
        const auto shown = std::pair{counts, language};
        // Drops players whose menu already shows these values. A player without a stored record
        // stays a candidate and gets an update, and so does one whose menu was filled in another
        // language.
        std::erase_if(candidates, [&](const Uuid& p) {
            const auto last = selector_counts.get(p);
            return last && last->first == counts && last->second == language;
        });
        if (!candidates.empty()) {
            // Built once, since the same items go to each remaining player.
            const auto items =
                build_game_selector_items_from_counts(counts, language == ServerLanguage::En);
            for (const Uuid& p : candidates) {
                if (server.update_chest_gui(p, SELECTOR_WINDOW_ID, 3, items)) {
                    selector_counts.insert_or_assign(p, shown);
                } else {
                    // A refused update means the window is not there to refresh, so the entry goes
                    // without a close.
                    marked.emplace_back(p, false);
                }
            }
        }
    }
    if (marked.empty()) return;
    std::vector<Uuid> to_close;
    open_selectors.write([&](auto& s) {
        for (const auto& [p, close] : marked) {
            selector_counts.erase(p);
            // The erase returns 0 if the player was removed from the set since the copy was taken,
            // and then no close is sent.
            if (s.erase(p) > 0 && close) to_close.push_back(p);
        }
    });
    // Closing fires a close event whose listener takes this lock.
    for (const Uuid& p : to_close) server.close_window(p, SELECTOR_WINDOW_ID);
}

}  // namespace orvane::lobby
