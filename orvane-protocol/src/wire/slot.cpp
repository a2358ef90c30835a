// The protocol-47 item slot codec.
#include <fmt/format.h>

#include "orvane/protocol/slot.hpp"

namespace orvane::protocol {

// Reads and writes an item slot: id, count, damage, then either a zero byte or an NBT document
// with a named root. read_slot walks the NBT to find its end and keeps those bytes verbatim.
// write_slot accepts stored NBT with a named or a nameless root and sends what it keeps with a
// named one. A negative id marks the empty slot and ends it after two bytes.
ProtocolResult<std::optional<types::ItemStack>> read_slot(PacketReader& r) {
    auto id = r.read_i16();
    if (!id) return fail(id.error());
    if (*id < 0) return std::optional<types::ItemStack>{};
    auto count = r.read_i8();
    if (!count) return fail(count.error());
    auto damage = r.read_i16();
    if (!damage) return fail(damage.error());
    const std::size_t tag_at = r.pos();
    auto tag = r.read_u8();
    if (!tag) return fail(tag.error());

    std::optional<Bytes> nbt;
    if (*tag == 0x0A) {
        // Counting starts at the type byte, so the root's header is part of the byte budget. The
        // root is charged here because the walker does not charge it.
        SlotNbtBudget budget{tag_at, kSlotNbtMaxBytes, kSlotNbtMaxNodes};
        if (auto ok = budget.charge_node(); !ok) return fail(ok.error());
        auto name_len = r.read_u16();
        if (!name_len) return fail(name_len.error());
        if (auto ok = budget.check_additional_bytes(r.pos(), *name_len); !ok)
            return fail(ok.error());
        auto name = r.read_bytes(*name_len);
        if (!name) return fail(name.error());
        if (auto err = common::mutf8::validate(*name))
            return fail(ProtocolError::InvalidNbt{modified_utf8_error_text(*err)});
        if (auto ok = skip_nbt_compound(r, budget); !ok) return fail(ok.error());
        if (auto ok = budget.check_bytes(r.pos()); !ok) return fail(ok.error());
        // The walk left r just past the document. A rewound copy takes the same bytes from the
        // type byte on, while r keeps its place for whatever follows the slot.
        PacketReader copy = r;
        copy.set_pos(tag_at);
        auto doc = copy.read_vec(r.pos() - tag_at);
        if (!doc) return fail(doc.error());
        nbt = std::move(*doc);
    } else if (*tag != 0x00) {
        return fail(ProtocolError::InvalidNbt{
            fmt::format("expected TAG_End (0x00) or TAG_Compound (0x0A), got 0x{:02X}", *tag)});
    }
    // The whole slot has been consumed even when it reads as empty.
    if (*id == 0 || *count <= 0) return std::optional<types::ItemStack>{};
    types::ItemStack item;
    item.item_id = *id;
    item.count = *count;
    item.damage = *damage;
    item.nbt = std::move(nbt);
    return std::optional<types::ItemStack>{std::move(item)};
}

namespace {

bool is_nameless_compound(ByteView b) {
    if (b.size() < 2 || b[0] != 0x0A) return false;
    SlotNbtBudget budget{0, kSlotNbtMaxBytes, kStoredNbtMaxNodes};
    PacketReader r(b);
    r.set_pos(1);
    return skip_nbt_compound(r, budget).has_value() && r.empty();
}

}  // namespace

void write_slot(PacketWriter& w, const types::ItemStack* item) {
    if (item == nullptr || item->item_id <= 0 || item->count <= 0) {
        w.write_i16(-1);
        return;
    }
    // The adjustments below work on a copy, so the caller's item keeps its stored damage.
    std::int16_t damage = item->damage;
    if (item->item_id == 383 && damage == 99) damage = 56;
    if (item->item_id == 355) damage = 0;
    w.write_i16(item->item_id);
    w.write_i8(item->count);
    w.write_i16(damage);

    if (!item->nbt || item->nbt->empty()) {
        w.write_u8(0);
        return;
    }
    const ByteView b(*item->nbt);
    if (b.size() == 2 && b[0] == 0x0A && b[1] == 0x00) {
        w.write_u8(0);
    } else if (b.size() > 3 && b[0] == 0x0A && b[1] == 0 && b[2] == 0 &&
               is_valid_named_root_compound(b)) {
        w.write_bytes(b);
    } else if (is_nameless_compound(b)) {
        // The nameless form becomes a named root with the empty name.
        w.write_u8(0x0A);
        // Two zero length bytes go in after the type: 0A 01 ... is sent as 0A 00 00 01 ....
        w.write_u16(0);
        w.write_bytes(b.subspan(1));
    } else if (is_valid_named_root_compound(b)) {
        // Reached for roots with a non-empty name. Below 256 bytes the high length byte is 0,
        // which the nameless walk takes for the end tag with bytes left over, so it fails. For
        // longer names the nameless reading is tried first and wins if both hold.
        w.write_bytes(b);
    } else {
        w.write_u8(0);  // invalid stored NBT is dropped, never sent
    }
}

void write_slot(PacketWriter& w, const std::optional<types::ItemStack>& item) {
    write_slot(w, item ? &*item : nullptr);
}

}  // namespace orvane::protocol
