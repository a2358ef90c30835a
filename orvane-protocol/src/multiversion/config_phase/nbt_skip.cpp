// Walks one nameless network-NBT tag of untrusted bytes under a budget,
// without building it, and hands back its bytes.
#include <fmt/format.h>

#include "orvane/protocol/multiversion/config_phase.hpp"

namespace orvane::protocol::multiversion::config_phase {

namespace {

// Wraps the text in the NBT error kind, so that every malformed tag is reported alike.
ProtocolError invalid(std::string text) {
    return ProtocolError::InvalidNbt{std::move(text)};
}

// Reads the bytes only to move the reader on; a short input comes back as the reader's error.
ProtocolResult<void> skip(PacketReader& r, std::size_t n) {
    auto bytes = r.read_bytes(n);
    if (!bytes) return fail(bytes.error());
    return {};
}

// A 32-bit length counts; read with read_i32, never through a float.
ProtocolResult<std::int32_t> read_length(PacketReader& r) {
    // Rejecting negative values here lets callers widen the result to unsigned without it turning
    // into a huge number.
    auto n = r.read_i32();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    return *n;
}

ProtocolResult<void> skip_array(PacketReader& r, NbtBudget& budget, std::uint64_t width) {
    auto n = read_length(r);
    if (!n) return fail(n.error());
    // Multiplied in 64 bits: 2147483647 longs need 17179869176 bytes, which would overflow 32
    // bits.
    const std::uint64_t bytes = static_cast<std::uint64_t>(*n) * width;
    // Charged before anything is skipped, so a refused length ends the walk first. The extra 4 are
    // the length field itself.
    if (auto c = budget.charge_bytes(bytes + 4); !c) return fail(c.error());
    return skip(r, static_cast<std::size_t>(bytes));
}

}  // namespace

ProtocolResult<void> skip_payload_inner(PacketReader& r, std::uint8_t tag, std::size_t depth,
                                        NbtBudget& budget) {
    // Checked before any work, which bounds the recursion and so the stack. The root is depth 0,
    // so the deepest tag allowed is at the limit minus one.
    if (depth >= kNbtReadDepthLimit) return fail(invalid("NBT depth exceeded"));
    // Every tag costs one node, list elements and compound entries included.
    if (auto c = budget.charge_nodes(1); !c) return fail(c.error());
    const auto fixed = [&](std::size_t n) -> ProtocolResult<void> {
        if (auto c = budget.charge_bytes(n); !c) return fail(c.error());
        return skip(r, n);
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
            return skip_array(r, budget, 1);
        case kTagIntArray:
            return skip_array(r, budget, 4);
        case kTagLongArray:
            return skip_array(r, budget, 8);
        case kTagString: {
            // String lengths are unsigned 16-bit, so there is no negative case; the 2 added below
            // is the length field.
            auto n = r.read_u16();
            if (!n) return fail(n.error());
            if (auto c = budget.charge_bytes(std::uint64_t{*n} + 2); !c) return fail(c.error());
            return skip(r, *n);
        }
        case kTagList: {
            // One byte of element type and four of count.
            if (auto c = budget.charge_bytes(5); !c) return fail(c.error());
            auto element = r.read_u8();
            if (!element) return fail(element.error());
            auto count = r.read_i32();
            if (!count) return fail(count.error());
            // Tested even when the count is 0, so an empty list must still name a known element
            // type or End.
            if (*element > kTagLongArray)
                return fail(invalid(fmt::format("invalid TAG_List element type: {}", *element)));
            if (*count < 0) return fail(ProtocolError::NegativeLength{*count});
            // End has no payload, so a list of it may only be empty.
            if (*element == kTagEnd && *count > 0)
                return fail(
                    invalid(fmt::format("invalid non-empty TAG_List element type: {}", *element)));
            // A count above the remaining nodes could never be paid for, so it fails at once: a
            // claimed 1000000 does not first walk thousands of elements.
            if (static_cast<std::uint64_t>(*count) > budget.nodes_left)
                return fail(invalid("NBT node budget exceeded"));
            // Elements have neither type nor name of their own, so the list's type is passed down
            // for each.
            for (std::int32_t i = 0; i < *count; ++i)
                if (auto e = skip_payload_inner(r, *element, depth + 1, budget); !e) return e;
            return {};
        }
        case kTagCompound:
            // The loop ends at an End tag or at the first error; each round reads at least one
            // byte, so it cannot run forever on finite input.
            for (;;) {
                auto type = r.read_u8();
                if (!type) return fail(type.error());
                if (auto c = budget.charge_bytes(1); !c) return fail(c.error());
                if (*type == kTagEnd) return {};
                auto n = r.read_u16();
                if (!n) return fail(n.error());
                if (auto c = budget.charge_bytes(std::uint64_t{*n} + 2); !c) return fail(c.error());
                if (auto s = skip(r, *n); !s) return s;
                // An unknown entry type is not tested here; the call reaches the default case and
                // fails there.
                if (auto e = skip_payload_inner(r, *type, depth + 1, budget); !e) return e;
            }
        default:
            return fail(invalid(fmt::format("unknown tag {}", tag)));
    }
}

ProtocolResult<Bytes> skip_single_nameless_nbt_tag(PacketReader& r) {
    const std::size_t start = r.pos();
    auto type = r.read_u8();
    if (!type) return fail(type.error());
    // End is refused as a root too, so an absent tag written as a single 0 byte has to be handled
    // by the caller.
    if (*type < 1 || *type > 12)
        return fail(invalid(
            fmt::format("expected valid nameless NBT root tag (1..=12), got 0x{:02X}", *type)));
    NbtBudget budget;
    // A fresh budget for each call: 2097151 bytes, one less than 2 MiB, and 32768 nodes, of which
    // the root takes one. The root's type byte is read beforehand and not charged.
    budget.bytes_left = 2097151;
    budget.nodes_left = 32768;
    budget.chat_components_left = 1024;
    if (auto s = skip_payload_inner(r, *type, 0, budget); !s) return fail(s.error());
    const std::size_t end = r.pos();
    // Goes back to the start to read the whole tag in one piece, type byte included, which leaves
    // the reader just behind it. After an error the position is not restored.
    r.set_pos(start);
    auto bytes = r.read_bytes(end - start);
    if (!bytes) return fail(bytes.error());
    // Copied, so the result does not depend on the reader's buffer.
    return Bytes(bytes->begin(), bytes->end());
}

}  // namespace orvane::protocol::multiversion::config_phase
