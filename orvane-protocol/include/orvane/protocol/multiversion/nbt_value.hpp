// The multi-version layer's own NBT tree, whose compounds keep their entries
// in order, with writers for the named and the nameless network root and a
// reader for untrusted bytes under a budget.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/reader.hpp"

namespace orvane::protocol::multiversion {

class NbtValue;
struct NbtEntry;
using NbtList = std::vector<NbtValue>;
// A compound's entries, in order; names may repeat.
using NbtEntries = std::vector<NbtEntry>;

// The tag id of a value is its variant index plus one.
class NbtValue {
public:
    using Storage = std::variant<std::int8_t,                 // 1 Byte
                                 std::int16_t,                // 2 Short
                                 std::int32_t,                // 3 Int
                                 std::int64_t,                // 4 Long
                                 float,                       // 5 Float
                                 double,                      // 6 Double
                                 std::vector<std::uint8_t>,   // 7 ByteArray
                                 std::string,                 // 8 String
                                 NbtList,                     // 9 List
                                 NbtEntries,                  // 10 Compound
                                 std::vector<std::int32_t>,   // 11 IntArray
                                 std::vector<std::int64_t>>;  // 12 LongArray

    // An empty compound (defined below, where the entry type is complete).
    NbtValue();
    template <class T>
        requires std::is_constructible_v<Storage, T&&>
    NbtValue(T&& v) : value_(std::forward<T>(v)) {}  // NOLINT: implicit by design
    NbtValue(const char* text);                      // NOLINT: implicit by design

    std::uint8_t tag() const { return static_cast<std::uint8_t>(value_.index() + 1); }
    const Storage& value() const { return value_; }
    Storage& value() { return value_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value_);
    }

    friend bool operator==(const NbtValue&, const NbtValue&);

private:
    Storage value_;
};

struct NbtEntry {
    std::string name;
    NbtValue value;
    friend bool operator==(const NbtEntry&, const NbtEntry&) = default;
};

inline NbtValue::NbtValue() : value_(NbtEntries{}) {}
inline NbtValue::NbtValue(const char* text) : value_(std::string(text)) {}

inline constexpr std::uint8_t kTagEnd = 0, kTagByte = 1, kTagShort = 2, kTagInt = 3, kTagLong = 4,
                              kTagFloat = 5, kTagDouble = 6, kTagByteArray = 7, kTagString = 8,
                              kTagList = 9, kTagCompound = 10, kTagIntArray = 11,
                              kTagLongArray = 12;
inline constexpr std::size_t kNbtReadDepthLimit = 128;

// What an untrusted read may still consume. A failed charge changes nothing.
struct NbtBudget {
    std::uint64_t bytes_left = 2097152;
    std::uint64_t nodes_left = 32768;
    std::uint64_t chat_components_left = 1024;

    static NbtBudget standard() { return {}; }
    ProtocolResult<void> charge_bytes(std::uint64_t n);
    ProtocolResult<void> charge_nodes(std::uint64_t n);
    ProtocolResult<void> charge_chat_component();
};

// ---- writers (never fail) ----

// Above 769 the modern encoding of mixed lists and single-entry compounds in lists.
bool modern_lists_for(std::int32_t protocol);
// 0x0A, the NBT string of the name, the entries, 0x00.
Bytes encode_named_compound_for_protocol(std::string_view root_name, const NbtEntries& entries,
                                         std::int32_t protocol);
// 0x0A, the entries, 0x00.
Bytes encode_network_compound_for_protocol(const NbtEntries& entries, std::int32_t protocol);
Bytes encode_named_compound(std::string_view root_name, const NbtEntries& entries);
Bytes encode_network_compound(const NbtEntries& entries);
// The value's tag id, then its payload.
Bytes encode_network_for_protocol(const NbtValue& value, std::int32_t protocol);
Bytes encode_network(const NbtValue& value);
void write_payload(Bytes& out, const NbtValue& value, bool modern_lists);
void write_entries(Bytes& out, const NbtEntries& entries, bool modern_lists);
Bytes encode_heightmaps_nbt(bool nameless, std::span<const std::int64_t> values);

// ---- readers (under a budget; the first error ends the read) ----

ProtocolResult<std::string> read_nbt_str_with_budget(PacketReader& reader, NbtBudget& budget);
ProtocolResult<NbtValue> read_nbt_payload_with_budget(PacketReader& reader, std::uint8_t tag,
                                                      std::size_t depth, NbtBudget& budget);
// The body of a compound whose tag byte (and name) the caller has read, up to its 0x00.
ProtocolResult<NbtEntries> read_compound_entries_with_budget(PacketReader& reader,
                                                             std::size_t depth, NbtBudget& budget);
ProtocolResult<NbtEntries> read_compound_entries(PacketReader& reader, std::size_t depth);

// Shortest decimal text that reads back to the value, never in exponent form;
// "NaN", "inf", "-inf".
std::string nbt_float_text(float v);
std::string nbt_double_text(double v);

}  // namespace orvane::protocol::multiversion
