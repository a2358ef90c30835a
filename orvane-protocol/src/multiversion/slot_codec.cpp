// The slot codec: the fixed fields of every slot layout, the item ids, and
// the NBT field of the layouts below 766.
#include <utility>

#include "item_data.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace {

constexpr std::int16_t kPotion = 373;
constexpr std::int16_t kSplashPotion = 438;

// Absent items, ids of 0 or less and counts of 0 or less all count as empty. The encoder branches
// from 1.9 up test this before they dereference the item.
bool is_empty(const OptionalItem& item) {
    return !item || item->item_id <= 0 || item->count <= 0;
}

// Big-endian; going through the unsigned type makes -1 come out as FF FF, the empty-slot marker of
// the older layouts.
void put_i16(Bytes& out, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u));
}

ProtocolResult<void> eof_if(bool short_buffer) {
    if (short_buffer) return fail(ProtocolError::UnexpectedEof{});
    return {};
}

ProtocolResult<void> nbt_error(std::string text) {
    return fail(ProtocolError::InvalidNbt{std::move(text)});
}

// Reads n bytes and requires them to be modified UTF-8. It serves entry names and string payloads
// alike; the decoded text is thrown away because only validity matters here.
ProtocolResult<void> check_name(PacketReader& reader, std::size_t n) {
    auto bytes = reader.read_bytes(n);
    if (!bytes) return fail(bytes.error());
    if (auto text = decode_modified_utf8(*bytes); !text) return nbt_error(text.error());
    return {};
}

ProtocolResult<void> skip(PacketReader& reader, std::size_t n) {
    if (auto b = reader.read_bytes(n); !b) return fail(b.error());
    return {};
}

// A protocol-47 slot read with the caller's budget charged for its NBT.
ProtocolResult<OptionalItem> read_native_slot(PacketReader& reader, NbtBudget& budget) {
    // read_slot knows nothing of the budget, so the NBT is charged afterwards from the distance
    // the reader moved.
    const std::size_t start = reader.pos();
    auto item = read_slot(reader);
    if (!item) return fail(item.error());
    const std::size_t consumed = reader.pos() - start;
    // Id, count and damage take 5 bytes and an absent NBT one more. An empty result that took more
    // than 6 bytes therefore carried NBT, which must be paid for although it is dropped: 40 bytes
    // consumed charge 35.
    if (!*item && consumed > 6) {
        if (auto c = budget.charge_bytes(consumed - 5); !c) return fail(c.error());
    } else if (*item && (*item)->nbt) {
        if (auto c = budget.charge_bytes((*item)->nbt->size()); !c) return fail(c.error());
    }
    return std::move(*item);
}

}  // namespace

// Maps an id and damage to the id a client of this version knows. From 1.9 to 1.12 just the splash
// bit matters: potion 373 with damage 0x4005 becomes 438, with 0x2001 it stays 373. From 1.13 on
// the damage helps to pick the id in the table lookup.
std::int32_t translate_item_id(std::int16_t item_id, std::int16_t damage, std::int32_t protocol) {
    if (protocol < v1_9) return item_id;
    if (protocol < v1_13) {
        if (item_id == kPotion && (damage & 0x4000) != 0) return kSplashPotion;
        return item_id;
    }
    return item_to_wire(protocol, item_id, damage);
}

// Goes back from a wire id to id and damage. Below 1.13 a splash potion yields just the 0x4000
// bit, and the other damage bits are not recovered here; other ids get damage 0.
std::pair<std::int16_t, std::int16_t> reverse_item_id(std::int32_t wire_id, std::int32_t protocol) {
    if (protocol < v1_13) {
        if (protocol >= v1_9 && wire_id == kSplashPotion) return {kPotion, 0x4000};
        return {static_cast<std::int16_t>(wire_id), 0};
    }
    const auto [id, damage] = wire_to_item(protocol, wire_id);
    return {id, static_cast<std::int16_t>(damage)};
}

// Appends the item to out in the layout of the given version. The item holds the old numeric id
// and damage, and each branch translates them along with the NBT. The branches run from the oldest
// layout up, so each condition relies on the earlier ones having returned.
void encode_slot(Bytes& out, const OptionalItem& item, std::int32_t protocol) {
    if (protocol < v1_9) {
        PacketWriter w;
        // Lends the caller's buffer to the writer, so the slot is appended behind what out already
        // holds without a copy. The second swap must follow, or out would be left empty.
        std::swap(w.bytes_mut(), out);
        write_slot(w, item);
        std::swap(w.bytes_mut(), out);
        return;
    }
    if (protocol < v1_13) {
        // The two bytes of -1 are the complete empty slot; no count or NBT follows.
        if (is_empty(item)) return put_i16(out, -1);
        const types::ItemStack legacy = legacy_item_for_slot(*item, protocol);
        put_i16(out, legacy.item_id);
        out.push_back(static_cast<std::uint8_t>(legacy.count));
        put_i16(out, legacy.damage);
        write_legacy_nbt_for_slot(out, legacy.nbt, false);
        return;
    }
    // The id is still 16 bits wide, but there is no damage field any more: the damage goes into
    // the choice of the id and the NBT translation instead.
    if (protocol <= v1_13_1) {
        if (is_empty(item)) return put_i16(out, -1);
        put_i16(out,
                static_cast<std::int16_t>(item_to_wire(protocol, item->item_id, item->damage)));
        out.push_back(static_cast<std::uint8_t>(item->count));
        write_legacy_nbt_for_slot(out, translate_nbt_1_13_to_1_20_4(*item, protocol), false);
        return;
    }
    // A presence byte now marks empty slots and the id is a varint. From 1.20.2 on the NBT root is
    // written without a name.
    if (protocol < v1_20_5) {
        if (is_empty(item)) {
            out.push_back(0);
            return;
        }
        out.push_back(1);
        append_varint(out, item_to_wire(protocol, item->item_id, item->damage));
        out.push_back(static_cast<std::uint8_t>(item->count));
        write_legacy_nbt_for_slot(out, translate_nbt_1_13_to_1_20_4(*item, protocol),
                                  protocol >= v1_20_2);
        return;
    }
    // The count comes first and a zero count is the empty marker, so empty items must leave before
    // the count is written. One item with wire id 5 starts 01 05, followed by its components.
    if (is_empty(item)) {
        out.push_back(0);
        return;
    }
    append_varint(out, item->count);
    append_varint(out, item_to_wire(protocol, item->item_id, item->damage));
    encode_1_20_5_components(out, *item, protocol);
}

// Reads what encode_slot writes and turns it back into the old id and damage form. The budget is
// passed by reference, so a caller can let several slots draw on the same allowance. On an error
// the reader stays wherever the failing read left it.
ProtocolResult<OptionalItem> decode_slot_with_budget(PacketReader& reader, std::int32_t protocol,
                                                     NbtBudget& budget) {
    if (protocol < v1_9) return read_native_slot(reader, budget);
    if (protocol < v1_13) {
        auto item = read_native_slot(reader, budget);
        if (!item) return fail(item.error());
        if (!*item || (*item)->item_id < 1 || (*item)->count < 1) return OptionalItem();
        return OptionalItem(reverse_slot_1_9_to_1_12(std::move(**item), protocol));
    }
    if (protocol <= v1_13_1) {
        auto id = reader.read_i16();
        if (!id) return fail(id.error());
        // A negative id is the whole slot, so nothing more may be read.
        if (*id < 0) return OptionalItem();
        auto count = reader.read_i8();
        if (!count) return fail(count.error());
        // The NBT is read before the item is judged empty. Returning earlier for a zero count
        // would leave the reader inside the slot, and the next field would be read from NBT bytes.
        auto nbt = read_slot_nbt(reader, false, budget);
        if (!nbt) return fail(nbt.error());
        const auto [legacy, damage] = reverse_item_id(*id, protocol);
        // An id whose old form comes out below 1 is treated as an empty slot and not as an error.
        if (*count < 1 || *id == 0 || legacy < 1) return OptionalItem();
        return reverse_nbt_1_13_to_1_20_4(legacy, *count, damage, std::move(*nbt), protocol);
    }
    if (protocol < v1_20_5) {
        auto present = reader.read_u8();
        if (!present) return fail(present.error());
        if (*present == 0) return OptionalItem();
        auto id = reader.read_varint();
        if (!id) return fail(id.error());
        auto count = reader.read_i8();
        if (!count) return fail(count.error());
        // The root name disappears at 1.20.2, the same boundary the encoder uses; a mismatch would
        // take the first entry for a name length.
        auto nbt = read_slot_nbt(reader, protocol >= v1_20_2, budget);
        if (!nbt) return fail(nbt.error());
        const auto [legacy, damage] = reverse_item_id(*id, protocol);
        if (*count < 1 || *id < 1 || legacy < 1) return OptionalItem();
        return reverse_nbt_1_13_to_1_20_4(legacy, *count, damage, std::move(*nbt), protocol);
    }
    return decode_1_20_5_slot_inner(reader, protocol, false, 0, budget);
}

ProtocolResult<OptionalItem> decode_untrusted_slot_with_budget(PacketReader& reader,
                                                               std::int32_t protocol,
                                                               NbtBudget& budget) {
    // Just the layouts from 1.21.5 on differ for untrusted slots, so older versions share the
    // ordinary decoder.
    if (protocol >= v1_21_5) return decode_1_20_5_slot_inner(reader, protocol, true, 0, budget);
    return decode_slot_with_budget(reader, protocol, budget);
}

ProtocolResult<OptionalItem> decode_slot(PacketReader& reader, std::int32_t protocol) {
    // Each call starts a fresh budget. Code that reads many slots under one limit needs the
    // variant that takes a budget.
    NbtBudget budget = NbtBudget::standard();
    return decode_slot_with_budget(reader, protocol, budget);
}

ProtocolResult<OptionalItem> decode_untrusted_slot(PacketReader& reader, std::int32_t protocol) {
    NbtBudget budget = NbtBudget::standard();
    return decode_untrusted_slot_with_budget(reader, protocol, budget);
}

// Checks the compound by walking over it, then copies its raw bytes; no tree is built. A leading 0
// means no NBT and costs nothing. The result starts with 0A and a name length whatever the wire
// form was, which lets the later translation code expect one shape.
ProtocolResult<std::optional<Bytes>> read_slot_nbt(PacketReader& reader, bool nameless,
                                                   NbtBudget& budget) {
    const std::size_t start = reader.pos();
    auto tag = reader.read_u8();
    if (!tag) return fail(tag.error());
    if (*tag == 0) return std::optional<Bytes>();
    if (*tag != kTagCompound)
        return fail(ProtocolError::InvalidNbt{
            fmt::format("expected 0x00 or 0x0A for slot NBT, got 0x{:02X}", *tag)});
    if (auto c = budget.charge_bytes(1); !c) return fail(c.error());
    if (!nameless) {
        auto len = reader.read_u16();
        if (!len) return fail(len.error());
        // Charged before the name is read, so an overlong length fails on the budget first. The 2
        // stands for the length field itself.
        if (auto c = budget.charge_bytes(std::uint64_t{*len} + 2); !c) return fail(c.error());
        if (auto n = check_name(reader, *len); !n) return fail(n.error());
    }
    if (auto s = skip_nbt_compound_inline(reader, 0, budget); !s) return fail(s.error());
    // The stored form is always named: a nameless compound gets the empty name.
    const std::size_t end = reader.pos();
    // A copy of the reader is rewound to just after the tag, while the caller's reader stays at
    // the end of the NBT. The unchecked read cannot run short, because the same range was just
    // walked.
    PacketReader whole(reader);
    whole.set_pos(start + 1);
    const ByteView body = *whole.read_bytes(end - start - 1);
    Bytes out;
    out.reserve(body.size() + 3);
    out.push_back(kTagCompound);
    // A nameless empty compound 0A 00 is stored as 0A 00 00 00: tag, empty name, end tag.
    if (nameless) out.insert(out.end(), {0, 0});
    out.insert(out.end(), body.begin(), body.end());
    return std::optional<Bytes>(std::move(out));
}

// Walks entries until the end tag, calling the payload skipper, which calls back here for nested
// compounds. The root has depth 0 and depth 128 is refused, so at most 128 levels nest, which
// bounds the recursion.
ProtocolResult<void> skip_nbt_compound_inline(PacketReader& reader, std::size_t depth,
                                              NbtBudget& budget) {
    if (depth >= 128) return nbt_error("NBT depth exceeded");
    // A nested compound costs two nodes, one here and one in the payload skipper; the root costs
    // one.
    if (auto c = budget.charge_nodes(1); !c) return c;
    for (;;) {
        // Testing for the end of input first is what allows the unchecked dereference on the next
        // line.
        if (auto e = eof_if(reader.empty()); !e) return e;
        const std::uint8_t tag = *reader.read_u8();
        if (auto c = budget.charge_bytes(1); !c) return c;
        if (tag == kTagEnd) return {};
        auto len = reader.read_u16();
        if (!len) return fail(len.error());
        if (auto c = budget.charge_bytes(std::uint64_t{*len} + 2); !c) return c;
        if (auto n = check_name(reader, *len); !n) return n;
        if (auto p = skip_nbt_payload_inline_with_budget(reader, tag, depth + 1, budget); !p)
            return p;
    }
}

// Steps over one value whose tag is already known. Sizes are charged to the budget before the
// bytes are skipped, so a huge declared length is refused by the limit and not by the attempt to
// read it.
ProtocolResult<void> skip_nbt_payload_inline_with_budget(PacketReader& reader, std::uint8_t tag,
                                                         std::size_t depth, NbtBudget& budget) {
    if (depth > 128) return nbt_error("NBT depth exceeded");
    // The end tag is refused too, as it has no payload; compounds handle it before calling.
    if (tag < 1 || tag > 12) return nbt_error("unknown tag " + std::to_string(tag));
    if (auto c = budget.charge_nodes(1); !c) return c;
    const auto fixed = [&](std::size_t n) -> ProtocolResult<void> {
        if (auto c = budget.charge_bytes(n); !c) return c;
        return skip(reader, n);
    };
    switch (tag) {
        case kTagByte:
            return fixed(1);
        case kTagShort:
            return fixed(2);
        case kTagInt:
        case kTagFloat:
            return fixed(4);
        case kTagLong:
        case kTagDouble:
            return fixed(8);
        case kTagByteArray:
        case kTagIntArray:
        case kTagLongArray: {
            auto n = reader.read_i32();
            if (!n) return fail(n.error());
            const std::size_t width = tag == kTagByteArray ? 1 : tag == kTagIntArray ? 4 : 8;
            if (*n < 0)
                return nbt_error(tag == kTagByteArray  ? "negative ByteArray"
                                 : tag == kTagIntArray ? "negative IntArray"
                                                       : "negative LongArray");
            // Widened to 64 bits before multiplying: the largest count, 2147483647, times 8 is
            // 17179869176 and would not fit in 32 bits.
            const std::uint64_t bytes = std::uint64_t(*n) * width;
            if (auto c = budget.charge_bytes(bytes + 4); !c) return c;
            return skip(reader, bytes);
        }
        case kTagString: {
            auto len = reader.read_u16();
            if (!len) return fail(len.error());
            if (auto c = budget.charge_bytes(std::uint64_t{*len} + 2); !c) return c;
            return check_name(reader, *len);
        }
        case kTagList: {
            // One byte of element type and four of count.
            if (auto c = budget.charge_bytes(5); !c) return c;
            auto element = reader.read_u8();
            if (!element) return fail(element.error());
            auto n = reader.read_i32();
            if (!n) return fail(n.error());
            if (*element > 12)
                return nbt_error(
                    fmt::format("invalid TAG_List element type {} (count={})", *element, *n));
            if (*n < 0) return nbt_error("negative List");
            // An empty list may name any type up to 12, including the end tag; with elements, the
            // end tag is an error.
            if (*n == 0) return {};
            if (*element == kTagEnd)
                return nbt_error(fmt::format(
                    "invalid non-empty TAG_List element type {} (count={})", *element, *n));
            // Each element costs at least one node, so a count above the remaining nodes is bound
            // to fail. Checking here avoids walking up to that point; the nodes themselves are
            // charged in the loop.
            if (budget.nodes_left < static_cast<std::uint64_t>(*n))
                return nbt_error("NBT node budget exceeded");
            // List elements carry neither tag nor name, so the payload skipper is called directly.
            for (std::int32_t i = 0; i < *n; ++i)
                if (auto p =
                        skip_nbt_payload_inline_with_budget(reader, *element, depth + 1, budget);
                    !p)
                    return p;
            return {};
        }
        default:
            // After the range check only the compound tag is left. The depth is passed on
            // unchanged because the caller has already counted this level.
            return skip_nbt_compound_inline(reader, depth, budget);
    }
}

// Accepts stored NBT with or without a root name and writes the form the client expects. Missing
// or empty NBT, including the bare 0A 00, becomes a single 0 byte.
void write_legacy_nbt_for_slot(Bytes& out, const std::optional<Bytes>& nbt, bool nameless) {
    if (!nbt || nbt->empty() || (nbt->size() == 2 && (*nbt)[0] == 0x0A && (*nbt)[1] == 0)) {
        out.push_back(0);
        return;
    }
    const Bytes& b = *nbt;
    if (b.size() >= 3 && b[0] == 0x0A && b[1] == 0 && b[2] == 0 &&
        is_valid_named_root_compound(b)) {
        // The empty name occupies bytes 1 and 2, so the nameless form keeps the tag and resumes at
        // offset 3.
        if (nameless) {
            out.push_back(0x0A);
            out.insert(out.end(), b.begin() + 3, b.end());
        } else {
            out.insert(out.end(), b.begin(), b.end());
        }
        return;
    }
    // Nameless input. The named form needs two zero bytes after the tag: 0A 01 ... becomes 0A 00
    // 00 01 ... This test precedes the one for non-empty names, so bytes that fit both readings
    // count as nameless.
    if (b[0] == 0x0A && is_valid_network_root_compound(b)) {
        if (nameless) {
            out.insert(out.end(), b.begin(), b.end());
        } else {
            out.insert(out.end(), {0x0A, 0, 0});
            out.insert(out.end(), b.begin() + 1, b.end());
        }
        return;
    }
    if (is_valid_named_root_compound(b)) {
        if (nameless) {
            // A root starting 0A 00 04 has a 4-byte name, so its entries begin at offset 7.
            const std::size_t name_len = std::size_t(b[1]) << 8 | b[2];
            out.push_back(0x0A);
            out.insert(out.end(), b.begin() + 3 + static_cast<std::ptrdiff_t>(name_len), b.end());
        } else {
            out.insert(out.end(), b.begin(), b.end());
        }
        return;
    }
    // NBT that fits none of the forms is replaced by "no NBT", which keeps the slot readable but
    // loses the data.
    out.push_back(0);
}

// Tries the named form first, then the nameless one. An attempt succeeds only if it uses up all
// bytes, so a wrong reading that stops early is rejected. Nullopt means neither fits.
std::optional<NbtEntries> parse_named_root_compound(ByteView bytes) {
    if (bytes.empty() || bytes[0] != 0x0A) return std::nullopt;
    if (bytes.size() >= 3) {
        const std::size_t len = std::size_t(bytes[1]) << 8 | bytes[2];
        // The length test must come before subspan, which has undefined behaviour past the end.
        if (3 + len <= bytes.size() && decode_modified_utf8(bytes.subspan(3, len))) {
            PacketReader r(bytes);
            r.set_pos(3 + len);
            NbtBudget budget = NbtBudget::standard();
            auto entries = read_compound_entries_with_budget(r, 0, budget);
            if (entries && r.empty()) return std::move(*entries);
        }
    }
    PacketReader r(bytes);
    r.set_pos(1);
    // The second attempt gets its own budget, so whatever the failed first one spent does not
    // count against it.
    NbtBudget budget = NbtBudget::standard();
    auto entries = read_compound_entries_with_budget(r, 0, budget);
    if (entries && r.empty()) return std::move(*entries);
    return std::nullopt;
}

}  // namespace orvane::protocol::multiversion
