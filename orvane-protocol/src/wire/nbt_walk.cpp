// The budgeted NBT walker and the stored-NBT validity tests.
#include <fmt/format.h>

#include <vector>

#include "orvane/protocol/slot.hpp"

namespace orvane::protocol {

namespace {

// Walks binary NBT without building a tree, checking structure, string encoding, nesting depth and
// two budgets: bytes counted from a start offset, and nodes visited. skip_nbt_compound does the
// walk with its own stack of frames, drawing on the SlotNbtBudget it is given, and on success
// leaves the reader just past the compound's end tag. The caller must consume the root's type
// byte, and its name if it has one, before calling. The two root tests do this for stored bytes
// and also require that nothing follows the root.
ProtocolError budget_exceeded() {
    return ProtocolError::InvalidNbt{"slot NBT byte budget exceeded"};
}

// One open container on the walker's stack. The default values describe a compound, which ends at
// its end tag and so needs no count.
struct SkipFrame {
    bool is_list = false;
    std::uint8_t element_type = 0;  // lists only
    std::int32_t remaining = 0;     // lists only: elements still to visit
};

}  // namespace

// A budget of n nodes lets n charges through and refuses the next, so the counter cannot wrap
// below zero.
ProtocolResult<void> SlotNbtBudget::charge_node() {
    if (nodes_left == 0) return fail(ProtocolError::InvalidNbt{"slot NBT node budget exceeded"});
    --nodes_left;
    return {};
}

ProtocolResult<void> SlotNbtBudget::check_bytes(std::size_t pos) const {
    // A position before start counts as zero bytes used instead of wrapping to a huge unsigned
    // value.
    const std::size_t used = pos > start ? pos - start : 0;
    if (used > max_bytes) return fail(budget_exceeded());
    return {};
}

ProtocolResult<void> SlotNbtBudget::check_additional_bytes(std::size_t pos, std::size_t n) const {
    const std::size_t used = pos > start ? pos - start : 0;
    // The first test catches wrap-around of used + n, which would otherwise look like a small
    // total.
    if (used + n < used || used + n > max_bytes) return fail(budget_exceeded());
    return {};
}

// An explicit stack replaces recursion, so deep input costs vector entries, not call stack. The
// root is not charged as a node here: read_slot charges it beforehand, the root tests do not. On
// failure the reader stays where the walk stopped.
ProtocolResult<void> skip_nbt_compound(PacketReader& r, SlotNbtBudget& budget) {
    // Every byte-budget test comes before the read it guards.
    auto need = [&](std::size_t n) -> bool {
        const std::size_t used = r.pos() > budget.start ? r.pos() - budget.start : 0;
        return used + n >= used && used + n <= budget.max_bytes;
    };
    auto skip_mutf8 = [&](std::size_t n) -> ProtocolResult<void> {
        auto bytes = r.read_bytes(n);
        if (!bytes) return fail(bytes.error());
        if (auto err = common::mutf8::validate(*bytes))
            return fail(ProtocolError::InvalidNbt{modified_utf8_error_text(*err)});
        return {};
    };

    std::vector<SkipFrame> frames;
    frames.reserve(8);
    frames.push_back({});
    while (true) {
        // Taken afresh on each pass, because a push_back further down may reallocate the vector
        // and leave the old reference dangling.
        SkipFrame& top = frames.back();
        std::uint8_t type;
        if (!top.is_list) {
            const std::size_t used = r.pos() > budget.start ? r.pos() - budget.start : 0;
            // The type takes one byte, so a budget that is used up exactly already fails here.
            if (used >= budget.max_bytes) return fail(budget_exceeded());
            auto t = r.read_u8();
            if (!t) return fail(t.error());
            if (*t == 0) {
                frames.pop_back();
                if (frames.empty()) return {};
                continue;
            }
            type = *t;
            if (!need(2)) return fail(budget_exceeded());
            auto len = r.read_u16();
            if (!len) return fail(len.error());
            if (!need(*len)) return fail(budget_exceeded());
            if (auto ok = skip_mutf8(*len); !ok) return ok;
        } else {
            if (top.remaining == 0) {
                frames.pop_back();
                if (frames.empty()) return {};
                continue;
            }
            // Counted down before the element is visited, so that the list resumes at the right
            // element once a nested container is popped. List elements carry neither a type nor a
            // name of their own.
            --top.remaining;
            type = top.element_type;
        }
        // The root counts as one frame, and the test covers scalars as well as containers.
        if (frames.size() > kNbtMaxDepth)
            return fail(ProtocolError::InvalidNbt{"NBT nesting depth exceeded"});
        if (auto ok = budget.charge_node(); !ok) return ok;

        switch (type) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6: {
                static constexpr std::size_t sizes[] = {0, 1, 2, 4, 8, 4, 8};
                if (!need(sizes[type])) return fail(budget_exceeded());
                if (auto b = r.read_bytes(sizes[type]); !b) return fail(b.error());
                break;
            }
            case 7:
            case 11:
            case 12: {
                if (!need(4)) return fail(budget_exceeded());
                auto n = r.read_i32();
                if (!n) return fail(n.error());
                if (*n < 0) {
                    const char* name = type == 7    ? "Byte_Array"
                                       : type == 11 ? "Int_Array"
                                                    : "Long_Array";
                    return fail(ProtocolError::InvalidNbt{
                        fmt::format("negative TAG_{} length {}", name, *n)});
                }
                const std::size_t width = type == 7 ? 1 : type == 11 ? 4 : 8;
                // Widened before multiplying: the largest count, 2147483647, times 8 does not fit
                // in 32 bits.
                const std::size_t bytes = static_cast<std::size_t>(*n) * width;
                if (!need(bytes)) return fail(budget_exceeded());
                if (auto b = r.read_bytes(bytes); !b) return fail(b.error());
                break;
            }
            case 8: {
                if (!need(2)) return fail(budget_exceeded());
                auto n = r.read_u16();
                if (!n) return fail(n.error());
                if (!need(*n)) return fail(budget_exceeded());
                if (auto ok = skip_mutf8(*n); !ok) return ok;
                break;
            }
            case 9: {
                if (!need(5)) return fail(budget_exceeded());
                auto t = r.read_u8();
                if (!t) return fail(t.error());
                auto n = r.read_i32();
                if (!n) return fail(n.error());
                if (*t > 12)
                    return fail(ProtocolError::InvalidNbt{
                        fmt::format("invalid TAG_List element type {}", *t)});
                if (*n < 0)
                    return fail(
                        ProtocolError::InvalidNbt{fmt::format("negative TAG_List length {}", *n)});
                // An empty list may name any element type from 0 to 12 and needs no frame; type 0
                // is refused only with a positive count.
                if (*n == 0) break;
                if (*t == 0)
                    return fail(ProtocolError::InvalidNbt{
                        fmt::format("invalid TAG_List element type {} with count {}", *t, *n)});
                // Refused before any element is read; each is charged when visited.
                if (static_cast<std::size_t>(*n) > budget.nodes_left)
                    return fail(ProtocolError::InvalidNbt{"slot NBT node budget exceeded"});
                frames.push_back({true, *t, *n});
                break;
            }
            case 10:
                frames.push_back({});
                break;
            default:
                return fail(
                    ProtocolError::InvalidNbt{fmt::format("unknown NBT tag type {}", type)});
        }
    }
}

bool is_valid_named_root_compound(ByteView bytes) {
    if (bytes.size() <= 2 || bytes[0] != 0x0A) return false;
    // The name length is big-endian: 0x01 0x02 gives 258, so the body starts at offset 261.
    const std::size_t name_len = (std::size_t{bytes[1]} << 8) | bytes[2];
    if (bytes.size() < name_len + 3) return false;
    // validate returns the error, so a value here means a bad name.
    if (common::mutf8::validate(bytes.subspan(3, name_len))) return false;
    SlotNbtBudget budget{0, kSlotNbtMaxBytes, kStoredNbtMaxNodes};
    if (name_len + 3 > budget.max_bytes) return false;
    PacketReader r(bytes);
    r.set_pos(name_len + 3);
    // The walk stops at the root's end tag, so r.empty() is what rejects leftover bytes.
    return skip_nbt_compound(r, budget).has_value() && r.empty();
}

// The body begins right after the type byte, so the smallest accepted input is 0x0A 0x00.
bool is_valid_network_root_compound(ByteView bytes) {
    if (bytes.size() <= 1 || bytes[0] != 0x0A) return false;
    SlotNbtBudget budget{0, kSlotNbtMaxBytes, kStoredNbtMaxNodes};
    PacketReader r(bytes);
    r.set_pos(1);
    return skip_nbt_compound(r, budget).has_value() && r.empty();
}

}  // namespace orvane::protocol
