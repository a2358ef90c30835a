// Item slots of protocol 47, the budgeted NBT walker that checks a slot's
// document without building it, and the protocol's Modified UTF-8 helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/mutf8.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/item.hpp"

namespace orvane::protocol {

inline constexpr std::size_t kSlotNbtMaxBytes = 2097152;  // 2 MiB from the tag byte
inline constexpr std::size_t kSlotNbtMaxNodes = 16384;    // reading a slot; the root takes one
inline constexpr std::size_t kStoredNbtMaxNodes = 16383;  // validating stored NBT; root not charged
inline constexpr std::size_t kNbtMaxDepth = 512;          // open compound/list frames

// Limits of one NBT walk. Invariant: nodes_left only decreases.
struct SlotNbtBudget {
    std::size_t start = 0;  // reader position of the document's tag byte
    std::size_t max_bytes = kSlotNbtMaxBytes;
    std::size_t nodes_left = kSlotNbtMaxNodes;

    ProtocolResult<void> charge_node();
    ProtocolResult<void> check_bytes(std::size_t pos) const;
    ProtocolResult<void> check_additional_bytes(std::size_t pos, std::size_t n) const;
};

// Walks one compound body from the reader's position to its closing 0x00;
// nothing is built. The walk keeps its frames on the heap, never recurses.
ProtocolResult<void> skip_nbt_compound(PacketReader& reader, SlotNbtBudget& budget);

// An optional item: an empty slot, id 0 or a count that is not positive read as none.
ProtocolResult<std::optional<types::ItemStack>> read_slot(PacketReader& reader);
// Never fails: invalid stored NBT is dropped, never sent.
void write_slot(PacketWriter& writer, const std::optional<types::ItemStack>& item);
void write_slot(PacketWriter& writer, const types::ItemStack* item);

bool is_valid_named_root_compound(ByteView bytes);
bool is_valid_network_root_compound(ByteView bytes);

// The protocol's wording of a Modified UTF-8 decoding failure.
std::string modified_utf8_error_text(const common::mutf8::DecodeError& error);

// UTF-8 text, or the error text (callers wrap it in their own error).
std::expected<std::string, std::string> decode_modified_utf8(ByteView bytes);
std::expected<common::mutf8::ThreeByteUnit, std::string> decode_mod_utf8_3byte(ByteView bytes,
                                                                               std::size_t pos);

bool push_modified_utf8_char(Bytes& buffer, char32_t c, std::size_t limit);
// The encoding, or the needed size when it exceeds max_len.
std::expected<Bytes, std::size_t> encode_modified_utf8_exact(std::string_view text,
                                                             std::size_t max_len);

// Appends an NBT string (u16 length, at most 65535 bytes of Modified UTF-8);
// an over-long text is cut at a character boundary.
void write_nbt_str_into(Bytes& out, std::string_view text);
void write_nbt_str_slow(Bytes& out, std::string_view text);

}  // namespace orvane::protocol
