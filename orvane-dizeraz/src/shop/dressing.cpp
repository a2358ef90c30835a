// One-pass display names, lore and hide flags.
#include "dressing.hpp"

#include "orvane/common/mutf8.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/nbt/io.hpp"

namespace orvane::dizeraz::shop {
namespace {

constexpr std::uint8_t kTagEnd = 0;
constexpr std::uint8_t kTagInt = 3;
constexpr std::uint8_t kTagString = 8;
constexpr std::uint8_t kTagList = 9;
constexpr std::uint8_t kTagCompound = 10;

// High byte first, as NBT requires: 300 is written as 0x01 0x2C. Values above 0xFFFF would lose
// their upper bits, so put_string checks the length before calling.
void put_u16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
    // Shifting the unsigned copy gives the two's complement bytes for negative values too, highest
    // byte first.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(u >> shift));
}

// Writes the tag type, name length and name; the caller must append the matching payload next. The
// name is copied unconverted and its length is not checked, which suits the short ASCII literals
// used here.
void put_name(std::vector<std::uint8_t>& out, std::uint8_t tag, std::string_view name) {
    out.push_back(tag);
    put_u16(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
}

// Valid UTF-8 without NUL and without four-byte characters is its own
// Modified UTF-8.
bool is_plain_mutf8(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0xF0 up start four-byte sequences, which Modified UTF-8 stores as two
        // three-byte surrogates; NUL becomes two bytes. Both need the converting path in
        // put_string.
        if (b == 0 || b >= 0xF0) return false;
    }
    return common::is_valid_utf8(text);
}

// Returns false, with nothing appended, when the encoded text exceeds the 65535 bytes a 16-bit
// length can state. The limit applies to encoded bytes, not characters.
bool put_string(std::vector<std::uint8_t>& out, std::string_view text) {
    if (is_plain_mutf8(text)) {
        if (text.size() > 0xFFFF) return false;
        put_u16(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return true;
    }
    const std::size_t n = common::mutf8::encoded_length(text);
    if (n > 0xFFFF) return false;
    put_u16(out, n);
    // The offset is taken before resize, and the pointer after it, because growing the vector may
    // move its storage.
    const std::size_t at = out.size();
    out.resize(at + n);
    common::mutf8::encode_into(text, out.data() + at);
    return true;
}

// The NBT of an item that had none, written straight out: what the general
// path gives, without building and walking a compound.
std::optional<std::vector<std::uint8_t>> fresh_display(std::string_view name,
                                                       std::span<const std::string> lore,
                                                       std::int32_t hide_bits) {
    std::vector<std::uint8_t> out;
    out.reserve(32 + name.size() + lore.size() * 48);
    // The root is a compound with an empty name, so its length is two zero bytes.
    out.insert(out.end(), {kTagCompound, 0, 0});
    // HideFlags comes before display, and Lore before Name further down. Keep names, types and
    // order in step with dressed, which has to give the same result for an item without NBT.
    if (hide_bits != 0) {
        put_name(out, kTagInt, "HideFlags");
        put_i32(out, hide_bits);
    }
    put_name(out, kTagCompound, "display");
    if (!lore.empty()) {
        put_name(out, kTagList, "Lore");
        // A list states its element type and count once; the lines then follow as bare strings
        // without tag or name.
        out.push_back(kTagString);
        put_i32(out, static_cast<std::int32_t>(lore.size()));
        for (const std::string& line : lore)
            if (!put_string(out, line)) return std::nullopt;
    }
    put_name(out, kTagString, "Name");
    if (!put_string(out, name)) return std::nullopt;
    // The first end tag closes display, the second the root.
    out.push_back(kTagEnd);
    out.push_back(kTagEnd);
    return out;
}

}  // namespace

types::ItemStack dressed(const types::ItemStack& item, std::string_view name,
                         std::span<const std::string> lore, std::int32_t hide_bits) {
    // Without NBT there is nothing to merge, so the bytes are written directly. If a string is too
    // long for fresh_display, control falls through to the general path with an empty root.
    if (!item.nbt || item.nbt->empty()) {
        if (auto bytes = fresh_display(name, lore, hide_bits))
            return types::ItemStack{item.item_id, item.count, item.damage, std::move(*bytes)};
    }
    nbt::NbtCompound root;
    if (item.nbt && !item.nbt->empty()) {
        auto parsed = item.nbt_compound();
        if (!parsed) return item;
        root = std::move(*parsed);
    }
    // The display compound is edited in place inside root, so its other entries and the rest of
    // the item's NBT survive.
    nbt::NbtCompound& display = types::ensure_display_compound(root);
    display.insert("Name", nbt::NbtTag::from(name));
    if (lore.empty()) {
        display.remove("Lore");
    } else {
        nbt::NbtList lines;
        lines.reserve(lore.size());
        for (const std::string& line : lore) lines.push_back(nbt::NbtTag::from(line));
        display.insert("Lore", std::move(lines));
    }
    if (hide_bits != 0) {
        std::int32_t flags = 0;
        // Existing flags may be stored as an int or a byte. Either is widened and written back as
        // an int, so a byte 1 combined with hide_bits 2 becomes the int 3.
        if (auto v = root.get_int("HideFlags")) {
            flags = *v;
        } else if (auto b = root.get_byte("HideFlags")) {
            flags = *b;
        }
        root.insert("HideFlags", flags | hide_bits);
    }
    auto bytes = nbt::to_bytes("", root);
    // If encoding fails, the caller gets the item undressed instead of one with partial NBT.
    if (!bytes) return item;
    types::ItemStack out{item.item_id, item.count, item.damage, std::move(*bytes)};
    return out;
}

}  // namespace orvane::dizeraz::shop
