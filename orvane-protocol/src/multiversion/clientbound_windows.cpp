// Windows and inventories for newer clients, with the mirror of what each
// window slot holds, and the window packets written for protocol-47 clients.
#include <algorithm>
#include <array>

#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace {

// Ties a 1.8 window name to the number of slots the container itself has, without the player's 36,
// and to the menu name used from 1.14.
struct WindowType {
    std::string_view type;
    std::int16_t size;
    std::string_view menu;
};

// Types not listed here are treated as plain chests and get a generic menu chosen by their number
// of rows.
constexpr std::array<WindowType, 10> kWindowTypes = {{
    {"minecraft:anvil", 3, "anvil"},
    {"minecraft:beacon", 1, "beacon"},
    {"minecraft:hopper", 5, "hopper"},
    {"minecraft:dropper", 9, "generic_3x3"},
    {"minecraft:dispenser", 9, "generic_3x3"},
    {"minecraft:furnace", 3, "furnace"},
    {"minecraft:villager", 3, "merchant"},
    {"minecraft:brewing_stand", 5, "brewing_stand"},
    {"minecraft:crafting_table", 10, "crafting"},
    {"minecraft:enchanting_table", 2, "enchantment"},
}};

constexpr std::array<std::string_view, 6> kGeneric = {"generic_9x1", "generic_9x2", "generic_9x3",
                                                      "generic_9x4", "generic_9x5", "generic_9x6"};

// The result stays within 1 to 6, so rows minus one is a valid index into kGeneric. 27 slots give
// 3 rows, 0 slots give 1 and 255 give 6.
int rows_of(std::uint8_t slots) {
    return std::clamp(slots / 9, 1, 6);
}

const WindowType* find_type(std::string_view type) {
    for (const auto& t : kWindowTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// Window 0 is the player's own inventory and outlives any container, so its mirror stays. The
// three records go together, or a reused window id could inherit an old size or the brewing stand
// shift.
void drop_container_windows(VersionTranslator& t) {
    std::erase_if(t.window_mirror, [](const auto& e) { return e.first != 0; });
    t.container_sizes.clear();
    t.brewing_stand_windows.clear();
}

// Also serves newer clients before 1.14, which still read this layout. Only the horse window ends
// with an entity id, 0 if none was given.
void write_open_window_1_8_layout(PacketWriter& w, const cbp::OpenWindow& p) {
    w.write_u8(p.window_id);
    w.write_string(p.window_type);
    write_legacy_json(w, p.title);
    w.write_u8(p.slot_count);
    if (p.window_type == "EntityHorse") w.write_i32(p.entity_id.value_or(0));
}

// Window-0 numbering of a slot of the player's own inventory (window -2).
std::optional<std::int16_t> inventory_to_window0(std::int16_t s) {
    // The hotbar comes first in inventory numbering but last in window 0, so slot 0 becomes 36 and
    // slot 8 becomes 44.
    if (s >= 0 && s <= 8) return static_cast<std::int16_t>(s + 36);
    if (s >= 9 && s <= 35) return s;
    // Armor runs in opposite directions in the two numberings: 36 becomes 8 and 39 becomes 5.
    if (s >= 36 && s <= 39) return static_cast<std::int16_t>(44 - s);
    if (s == 40) return 45;
    return std::nullopt;
}

// The sum is made in 32 bits and capped before narrowing, so 32767 plus 1 stays 32767 and doesn't
// turn negative.
std::int16_t saturating_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int16_t>(std::min(a + b, 32767));
}

void write_window_id(PacketWriter& w, std::int32_t id, std::int32_t protocol) {
    if (protocol < v1_21_2)
        w.write_u8(static_cast<std::uint8_t>(id));
    else
        w.write_varint(id);
}

}  // namespace

// The counterpart of the state changes in the next function for protocol-47 clients. It clears old
// records but stores no container size.
void record_open_window_47(VersionTranslator& t, const cbp::OpenWindow& p) {
    if (p.window_id != 0)
        drop_container_windows(t);
    else
        t.window_mirror.erase(0);
}

void arm(Out& o, const cbp::OpenWindow& p) {
    VersionTranslator& t = o.t;
    const WindowType* type = find_type(p.window_type);
    if (p.window_id != 0) {
        drop_container_windows(t);
        // For an unlisted type the server's slot count is used, at least 9, one full row. A listed
        // type replaces it with its known size.
        std::int16_t size = std::max<std::int16_t>(p.slot_count, 9);
        if (type) size = type->size;
        // Brewing stands have five slots from 1.9 and four before. The window id is remembered so
        // that later slot packets can be shifted to match.
        if (type && type->menu == "brewing_stand") {
            if (o.protocol < v1_9) size = 4;
            t.brewing_stand_windows.insert(p.window_id);
        }
        t.container_sizes[p.window_id] = size;
    } else {
        t.window_mirror.erase(0);
    }
    auto w = Out::writer(96);
    if (o.protocol < v1_14) {
        write_open_window_1_8_layout(w, p);
    } else {
        w.write_varint(p.window_id);
        const std::string_view menu = type ? type->menu : kGeneric[rows_of(p.slot_count) - 1];
        // If the version's registry lacks the menu name, the row count minus one is sent, so 27
        // slots give 2.
        w.write_varint(menu_by_name(o.protocol, menu).value_or(rows_of(p.slot_count) - 1));
        write_text(w, p.title, o.protocol);
    }
    o.push(cb::OpenWindow, std::move(w));
}

void native_open_window(Out& o, const cbp::OpenWindow& p) {
    auto w = Out::writer(96);
    write_open_window_1_8_layout(w, p);
    o.push_native(0x2D, std::move(w));
}

void arm(Out& o, const cbp::CloseWindow& p) {
    VersionTranslator& t = o.t;
    // The carried item is cleared as well, since the next window contents packet would otherwise
    // show it on the cursor again.
    t.carried_item.reset();
    t.window_mirror.erase(p.window_id);
    t.container_sizes.erase(p.window_id);
    t.brewing_stand_windows.erase(p.window_id);
    auto w = Out::writer(5);
    write_window_id(w, p.window_id, o.protocol);
    o.push(cb::CloseWindow, std::move(w));
}

// Window -1 is the cursor, -2 the player's inventory in its own numbering, 0 the inventory window,
// and 1 or more a container. The slot is mapped first, then mirrored, then written in the form the
// version needs.
void arm(Out& o, const cbp::SetSlot& p) {
    VersionTranslator& t = o.t;
    const std::int32_t pr = o.protocol;
    const std::int32_t window = p.window_id;
    const std::int16_t s = p.slot;
    std::optional<std::int16_t> mapped = s;
    if (window == -1) {
        t.carried_item = p.item;
    } else if (window == -2) {
        mapped = inventory_to_window0(s);
    } else if (window >= 1 && t.brewing_stand_windows.contains(static_cast<std::uint8_t>(window)) &&
               s >= 4) {
        // The newer brewing stand has an extra slot at 4, so everything from 4 on moves up by one:
        // the first player slot, 4 in 1.8, becomes 5.
        mapped = saturating_add(s, 1);
    }
    // The mirror is filled only from 1.17 on. A change to the player's slots is also copied to
    // open windows, since those show the same items.
    if (pr >= v1_17) {
        if (window == 0) {
            t.window_mirror[0][s] = p.item;
            t.mirror_player_slot_to_open_windows(s, p.item);
        } else if (window == -2 && mapped) {
            t.window_mirror[0][*mapped] = p.item;
            t.mirror_player_slot_to_open_windows(*mapped, p.item);
        } else if (window >= 1) {
            const auto w = static_cast<std::uint8_t>(window);
            t.window_mirror[w][*mapped] = p.item;
            if (const auto size = t.container_sizes.find(w); size != t.container_sizes.end()) {
                const std::int32_t c = size->second;
                // The 36 slots after the container's own are the player's, 9 to 44 in window 0.
                // With 27 container slots, slot 30 is written to 12. The cap keeps the bound
                // within 16 bits.
                if (*mapped >= c && *mapped < std::min(c + 36, 32767))
                    t.window_mirror[0][static_cast<std::int16_t>(*mapped - c + 9)] = p.item;
            }
        }
    }
    auto w = Out::writer(48);
    // These two packets carry neither a window nor a state id, so they return before the state
    // counter moves.
    if (pr >= v1_21_2) {
        if (window == -1 && o.has(cb::SetCursorItem)) {
            encode_slot(w.bytes_mut(), p.item, pr);
            o.push(cb::SetCursorItem, std::move(w));
            return;
        }
        if (window == -2 && o.has(cb::SetPlayerInventorySlot)) {
            // Takes the slot in inventory numbering, not the mapped one; a negative slot is sent
            // as 0.
            w.write_varint(std::max<std::int32_t>(s, 0));
            encode_slot(w.bytes_mut(), p.item, pr);
            o.push(cb::SetPlayerInventorySlot, std::move(w));
            return;
        }
    }
    // Before 1.17.1 window -2 is rewritten as window 0 with the mapped slot. A slot with no
    // counterpart there is dropped without advancing the counter.
    if (window == -2 && pr < v1_17_1) {
        if (!mapped) return;
        ++t.state_id;
        w.write_u8(0);
        w.write_i16(*mapped);
        encode_slot(w.bytes_mut(), p.item, pr);
        o.push(cb::SetSlot, std::move(w));
        return;
    }
    ++t.state_id;
    if (window == -2) {
        write_window_id(w, pr < v1_21_2 ? 0xFE : -2, pr);
    } else {
        write_window_id(w, pr < v1_21_2 ? static_cast<std::uint8_t>(window) : window, pr);
    }
    if (pr >= v1_17_1) w.write_varint(t.state_id);
    // Window -2 keeps inventory numbering on the wire, even though the mirror above used the
    // mapped slot.
    w.write_i16(window == -2 ? s : mapped.value_or(s));
    encode_slot(w.bytes_mut(), p.item, pr);
    o.push(cb::SetSlot, std::move(w));
}

// Window -2, the player's inventory in inventory numbering; 1.8 has no off hand.
void native_set_slot(Out& o, const cbp::SetSlot& p) {
    const auto mapped = inventory_to_window0(p.slot);
    // The mapping also accepts 40, the off hand, as slot 45, so the second test is needed to drop
    // it for 1.8.
    if (!mapped || p.slot > 39) return;
    auto w = Out::writer(48);
    w.write_i8(0);
    w.write_i16(*mapped);
    write_slot(w, p.item);
    o.push_native(0x2F, std::move(w));
}

void arm(Out& o, const cbp::WindowItems& p) {
    VersionTranslator& t = o.t;
    const std::int32_t pr = o.protocol;
    const std::uint8_t window = p.window_id;
    std::vector<std::optional<types::ItemStack>> items = p.items;
    // Inserts the empty fifth brewing slot, so a list of 40 becomes 41. It matches the shift for
    // single slots and comes before mirroring, so the mirror uses the client's numbering.
    if (t.brewing_stand_windows.contains(window) && items.size() >= 4)
        items.insert(items.begin() + 4, std::nullopt);
    if (pr >= v1_17) {
        auto& mirror = t.window_mirror[window];
        mirror.clear();
        for (std::size_t i = 0; i < items.size(); ++i)
            mirror[static_cast<std::int16_t>(i)] = items[i];
        if (window == 0) {
            // Only slots 9 to 44, main inventory and hotbar, also appear in container windows;
            // crafting and armor slots don't.
            for (std::size_t i = 9; i <= 44 && i < items.size(); ++i)
                t.mirror_player_slot_to_open_windows(static_cast<std::int16_t>(i), items[i]);
        } else {
            auto size = t.container_sizes.find(window);
            // If no size was recorded, it is worked out by taking off the player's 36 slots: 63
            // items give 27. A list of 36 or fewer counts wholly as container.
            if (size == t.container_sizes.end()) {
                const auto n = static_cast<std::int32_t>(items.size());
                size = t.container_sizes
                           .emplace(window, static_cast<std::int16_t>(n >= 37 ? n - 36 : n))
                           .first;
            }
            const std::size_t c = static_cast<std::size_t>(std::max<std::int16_t>(size->second, 0));
            // Copies the player's part back into window 0, so with 27 container slots item 27
            // lands in slot 9. A short list just ends the copy early.
            for (std::size_t k = 0; c + k < items.size() && k < 36; ++k)
                t.window_mirror[0][static_cast<std::int16_t>(9 + k)] = items[c + k];
        }
    }
    ++t.state_id;
    // The 1.8 inventory has 45 slots and the off hand adds a 46th, sent empty. This comes after
    // the mirror was filled, so no entry for it is recorded.
    if (window == 0 && items.size() == 45) items.emplace_back();
    auto w = Out::writer(16 + items.size() * 8);
    write_window_id(w, window, pr);
    if (pr < v1_17_1) {
        w.write_i16(static_cast<std::int16_t>(items.size()));
    } else {
        w.write_varint(t.state_id);
        w.write_varint(static_cast<std::int32_t>(items.size()));
    }
    for (const auto& item : items) encode_slot(w.bytes_mut(), item, pr);
    // From 1.17.1 the packet ends with the cursor item, taken from the last window -1 slot packet.
    if (pr >= v1_17_1) encode_slot(w.bytes_mut(), t.carried_item, pr);
    o.push(cb::WindowItems, std::move(w));
}

void arm(Out& o, const cbp::ConfirmTransaction& p) {
    // The packet ends with 1.16, so a transaction for a later client is dropped here.
    if (o.protocol >= v1_17 || !o.has(cb::ConfirmTransaction)) return;
    auto w = Out::writer(4);
    w.write_u8(p.window_id);
    w.write_i16(p.action_number);
    w.write_bool(p.accepted);
    o.push(cb::ConfirmTransaction, std::move(w));
}

// Makes the client send a reply with the same number. From 1.17 that is a ping; earlier it is a
// transaction on window 0 marked as not accepted, which the client has to answer.
void arm(Out& o, const cbp::TransactionPing& p) {
    const std::int32_t id = p.action_number;
    if (o.protocol >= v1_17) {
        if (!o.has(cb::Ping)) return;
        auto w = Out::writer(4);
        w.write_i32(id);
        o.push(cb::Ping, std::move(w));
        return;
    }
    if (!o.has(cb::ConfirmTransaction)) return;
    auto w = Out::writer(4);
    w.write_u8(0);
    w.write_i16(static_cast<std::int16_t>(id));
    w.write_bool(false);
    o.push(cb::ConfirmTransaction, std::move(w));
}

void arm(Out& o, const cbp::HeldItemChange& p) {
    auto w = Out::writer(2);
    if (o.protocol < v1_21_2)
        w.write_i8(p.slot);
    else
        w.write_varint(p.slot);
    o.push(cb::HeldItemChange, std::move(w));
}

}  // namespace orvane::protocol::multiversion::detail
