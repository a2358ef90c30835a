// Item data of 1.20.5 and later: items travel plain to these clients; components a client
// sends are checked and passed over.
#include "item_data.hpp"

#include "orvane/protocol/writer.hpp"

namespace orvane::protocol::multiversion {

namespace {
// The limit applies to the added and the removed count separately, and 512 itself still passes.
constexpr std::int32_t kMaxComponents = 512;
}

// Writes an added count of 0 and a removed count of 0, so nothing of the stack's NBT goes out.
void encode_1_20_5_components(Bytes& out, const types::ItemStack&, std::int32_t) {
    append_varint(out, 0);
    append_varint(out, 0);
}

ProtocolResult<OptionalItem> decode_1_20_5_slot_inner(PacketReader& reader, std::int32_t protocol,
                                                      bool delimited, std::size_t,
                                                      NbtBudget& budget) {
    auto count = reader.read_varint();
    if (!count) return fail(count.error());
    if (*count == 0) return OptionalItem();
    auto id = reader.read_varint();
    if (!id) return fail(id.error());
    auto added = reader.read_varint();
    if (!added) return fail(added.error());
    auto removed = reader.read_varint();
    if (!removed) return fail(removed.error());
    if (*added < 0) return fail(ProtocolError::NegativeLength{*added});
    if (*removed < 0) return fail(ProtocolError::NegativeLength{*removed});
    // Both counts come from the client, so they are bounded before either loop runs.
    if (*added > kMaxComponents || *removed > kMaxComponents)
        return fail(ProtocolError::InvalidNbt{"too many item data components"});
    for (std::int32_t i = 0; i < *added; ++i) {
        auto type = reader.read_varint();
        if (!type) return fail(type.error());
        // Without a length prefix the end of a component can't be found, so one added component
        // fails the slot. An undelimited slot with none added still decodes.
        if (!delimited)
            return fail(ProtocolError::InvalidNbt{"item data components are not read yet"});
        auto len = reader.read_varint();
        if (!len) return fail(len.error());
        if (*len < 0) return fail(ProtocolError::NegativeLength{*len});
        // The declared length is charged first, so an exhausted budget stops the read.
        if (auto c = budget.charge_bytes(static_cast<std::uint64_t>(*len)); !c)
            return fail(c.error());
        if (auto b = reader.read_bytes(static_cast<std::size_t>(*len)); !b) return fail(b.error());
    }
    // A removed component is a type id alone, with no length or payload.
    for (std::int32_t i = 0; i < *removed; ++i)
        if (auto type = reader.read_varint(); !type) return fail(type.error());
    // Tested only now, so that the reader already stands past the whole slot when the item turns
    // out to be empty.
    if (*count < 1 || *id < 1) return OptionalItem();
    const auto [legacy, damage] = reverse_item_id(*id, protocol);
    if (legacy < 1) return OptionalItem();
    return OptionalItem(types::ItemStack{
        legacy, static_cast<std::int8_t>(*count > 127 ? 127 : *count), damage, std::nullopt});
}

}  // namespace orvane::protocol::multiversion
