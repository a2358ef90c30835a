// The window packets of newer clients: close, click (with the item the
// client saw in the slot, from the window mirror) and creative actions.
#include <algorithm>

#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "serverbound_detail.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace sbp = packets::play::serverbound;

namespace {

// Success without a packet, which callers must keep apart from fail(): the client's bytes were
// valid, but nothing goes on.
Decoded nothing() {
    return std::optional<packets::PlayServerbound>();
}

// The id is one byte before 1.21.2 and a varint from then on. Both forms end as a uint8, the type
// the native packets take.
ProtocolResult<std::uint8_t> read_window(PacketReader& r, std::int32_t protocol,
                                         std::string_view what) {
    if (protocol < v1_21_2) return r.read_u8();
    auto v = r.read_varint();
    if (!v) return fail(v.error());
    // Checked before the narrowing cast: 256 would otherwise wrap to 0, which is the player's own
    // inventory.
    if (*v > 255 || *v < 0) return fail(ProtocolError::InvalidEnumValue{what, *v});
    return static_cast<std::uint8_t>(*v);
}

// The packet's slot budget, shared by every item it carries.
NbtBudget slot_budget() {
    return NbtBudget::standard();
}

}  // namespace

Decoded decode_close_window(VersionTranslator& t, PacketReader& r) {
    auto window = read_window(r, t.protocol(), "CloseWindow.window_id");
    if (!window) return fail(window.error());
    // Runs only after the id was read and range-checked, so a malformed close leaves the window
    // state untouched.
    forget_window(t, *window);
    return std::optional<packets::PlayServerbound>(sbp::CloseWindow{*window});
}

// Fields are read strictly in wire order. For newer clients the item is then looked up in the
// mirror, and only at the end is the slot renumbered for brewing stands.
Decoded decode_click_window(VersionTranslator& t, PacketReader& r) {
    const std::int32_t p = t.protocol();
    auto window = read_window(r, p, "ClickWindow.window_id");
    if (!window) return fail(window.error());
    // The state id has no place in the native packet, but it must be consumed or the slot would be
    // read from its bytes.
    if (p >= v1_17_1)
        if (auto state = r.read_varint(); !state) return fail(state.error());
    auto slot = r.read_i16();
    if (!slot) return fail(slot.error());
    auto button = r.read_i8();
    if (!button) return fail(button.error());
    std::int16_t action = 0;
    // Clients from 1.17 on send no action number, so their clicks go out with 0.
    if (p < v1_17) {
        auto a = r.read_i16();
        if (!a) return fail(a.error());
        action = *a;
    }
    auto mode = r.read_varint();
    if (!mode) return fail(mode.error());
    // This range also keeps the later cast of mode to int8 lossless.
    if (*mode > 6 || *mode < 0)
        return fail(ProtocolError::InvalidEnumValue{"ClickWindow.mode", *mode});
    NbtBudget budget = slot_budget();
    std::optional<types::ItemStack> item;
    // Older clients send the clicked item itself. Newer ones send a list of changed slots followed
    // by the item on the cursor, so the clicked item has to be found elsewhere.
    if (p < v1_17) {
        auto clicked = decode_slot_with_budget(r, p, budget);
        if (!clicked) return fail(clicked.error());
        item = std::move(*clicked);
    } else {
        auto changed = r.read_varint();
        if (!changed) return fail(changed.error());
        if (*changed < 0) return fail(ProtocolError::NegativeLength{*changed});
        // The count comes from the client and drives the loop below, so it is bounded before any
        // item is decoded.
        if (*changed > 128)
            return fail(ProtocolError::InvalidFrame{
                fmt::format("ClickWindow changed_slots count {} exceeds max 128", *changed)});
        const auto read_item = [&]() -> ProtocolResult<std::optional<types::ItemStack>> {
            if (p >= v1_21_5) return decode_hashed_stack(r, p);
            return decode_slot_with_budget(r, p, budget);
        };
        // The changed slots are decoded only to move the reader on to the carried item; their
        // contents are discarded.
        for (std::int32_t i = 0; i < *changed; ++i) {
            if (auto s = r.read_i16(); !s) return fail(s.error());
            if (auto it = read_item(); !it) return fail(it.error());
        }
        auto carried = read_item();
        if (!carried) return fail(carried.error());
        // The carried item is just the fallback, kept when no mirror lookup below finds the slot.
        item = std::move(*carried);
        // The item the client saw in the clicked slot, as the mirror knows it.
        const auto window_it = t.window_mirror.find(*window);
        if (window_it != t.window_mirror.end() && window_it->second.contains(*slot)) {
            item = window_it->second.at(*slot);
        } else if (*window != 0) {
            // Also reached when the window is mirrored but lacks this slot. The 36 slots after the
            // container's own are the player's inventory, which window 0 holds at 9 to 44. With a
            // container of 27 slots, slot 30 becomes 30 - 27 + 9 = 12.
            if (const auto size = t.container_sizes.find(*window);
                size != t.container_sizes.end()) {
                const std::int32_t c = size->second;
                const std::int32_t s = *slot;
                if (s >= c && s < std::min<std::int32_t>(c + 36, 32767)) {
                    const auto own = t.window_mirror.find(0);
                    const auto index = static_cast<std::int16_t>(s - c + 9);
                    if (own != t.window_mirror.end() && own->second.contains(index))
                        item = own->second.at(index);
                }
            }
        }
    }
    // The lookups above use the client's numbering, so the renumbered slot is kept in a variable
    // of its own.
    std::int16_t native_slot = *slot;
    if (t.brewing_stand_windows.contains(*window)) {
        // Slot 4 of the client's brewing stand has no native counterpart, so the click is
        // swallowed and later slots move down by one: 5 becomes 4, 40 becomes 39. Slots 0 to 3 and
        // negative ones stay as they are.
        if (*slot == 4) return nothing();
        if (*slot > 4) native_slot = static_cast<std::int16_t>(*slot - 1);
    }
    return std::optional<packets::PlayServerbound>(sbp::ClickWindow{
        *window, native_slot, *button, action, static_cast<std::int8_t>(*mode), std::move(item)});
}

// Here the client's own item is taken as sent, without a mirror lookup, and the slot is passed on
// unchanged. From 1.21.5 the item has a different wire form and needs the other decoder.
Decoded decode_creative_action(VersionTranslator& t, PacketReader& r) {
    const std::int32_t p = t.protocol();
    auto slot = r.read_i16();
    if (!slot) return fail(slot.error());
    NbtBudget budget = slot_budget();
    auto item = p >= v1_21_5 ? decode_untrusted_slot_with_budget(r, p, budget)
                             : decode_slot_with_budget(r, p, budget);
    if (!item) return fail(item.error());
    return std::optional<packets::PlayServerbound>(
        sbp::CreativeInventoryAction{*slot, std::move(*item)});
}

ProtocolResult<std::optional<types::ItemStack>> decode_hashed_stack(PacketReader& r,
                                                                    std::int32_t protocol) {
    auto present = r.read_u8();
    if (!present) return fail(present.error());
    // An empty stack is this single byte, with no further fields to consume.
    if (*present == 0) return std::optional<types::ItemStack>();
    auto id = r.read_varint();
    if (!id) return fail(id.error());
    auto count = r.read_varint();
    if (!count) return fail(count.error());
    auto added = r.read_varint();
    if (!added) return fail(added.error());
    if (*added < 0) return fail(ProtocolError::NegativeLength{*added});
    if (*added > 512)
        return fail(ProtocolError::InvalidNbt{"excessive hashed stack added component count"});
    // An added component is a type and a four-byte hash. The content can't be recovered from a
    // hash, so both are read and dropped.
    for (std::int32_t i = 0; i < *added; ++i) {
        if (auto type = r.read_varint(); !type) return fail(type.error());
        if (auto hash = r.read_i32(); !hash) return fail(hash.error());
    }
    auto removed = r.read_varint();
    if (!removed) return fail(removed.error());
    if (*removed < 0) return fail(ProtocolError::NegativeLength{*removed});
    if (*removed > 512)
        return fail(ProtocolError::InvalidNbt{"excessive hashed stack removed component count"});
    for (std::int32_t i = 0; i < *removed; ++i)
        if (auto type = r.read_varint(); !type) return fail(type.error());
    // Tested only after the component lists are consumed, because another item may follow and must
    // start at the right byte.
    if (*id < 1 || *count < 1) return std::optional<types::ItemStack>();
    const auto [legacy, damage] = reverse_item_id(*id, protocol);
    if (legacy < 1) return std::optional<types::ItemStack>();
    // The count is clamped before narrowing: 200 becomes 127, where a bare cast would give -56.
    return std::optional<types::ItemStack>(types::ItemStack{
        legacy, static_cast<std::int8_t>(std::min(*count, 127)), damage, std::nullopt});
}

}  // namespace orvane::protocol::multiversion::detail
