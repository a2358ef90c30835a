// Parsing and re-encoding of an item's stored NBT, the readers and the builders.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "orvane/nbt/io.hpp"
#include "orvane/types/item.hpp"

namespace orvane::types {
namespace {

using nbt::NbtCompound;
using nbt::NbtList;
using nbt::NbtTag;

// Reads and rewrites the NBT bytes that an ItemStack carries. The readers parse those bytes anew
// on each call and pick values out of a temporary compound. The try_ builders that change a tag go
// through edit(), which parses, applies the change and encodes into a new stack, so the source
// stack is never modified. Their counterparts without the prefix return a plain copy where the
// try_ form reports an error; with_nbt alone stores bytes directly. Each parse attempt starts with
// a full budget of its own, whatever an earlier attempt used up.
nbt::NbtReadBudget fresh_budget() {
    return {kItemNbtByteBudget, kItemNbtNodeBudget};
}

// Named root first; then, on an error or bytes left over, the nameless network root.
// Each attempt must end exactly at the last byte.
common::Result<NbtCompound> parse_item_nbt(std::span<const std::uint8_t> bytes) {
    // Kept past the first attempt so that the final error can report why each of the two forms
    // failed.
    std::string named_fault;
    {
        nbt::NbtCursor cursor{bytes, 0};
        nbt::NbtReadBudget budget = fresh_budget();
        auto named = nbt::read_named_tag_with_budget(cursor, budget);
        // A root that ends early is refused even though it was read without error, since the
        // leftover bytes suggest the other form.
        if (named && cursor.pos == bytes.size()) return std::move(named->second);
        named_fault =
            named ? fmt::format("{} bytes after the root compound", bytes.size() - cursor.pos)
                  : named.error().message();
    }
    // The second attempt starts again at byte 0 with a new cursor and budget.
    nbt::NbtCursor cursor{bytes, 0};
    nbt::NbtReadBudget budget = fresh_budget();
    auto network = nbt::read_network_tag_with_budget(cursor, budget);
    if (network && cursor.pos == bytes.size()) return std::move(*network);
    const std::string network_fault =
        network ? fmt::format("{} bytes after the root compound", bytes.size() - cursor.pos)
                : network.error().message();
    return common::fail(
        fmt::format("item NBT does not parse (as a named root: {}; as a nameless root: {})",
                    named_fault, network_fault));
}

// An absent value and an empty byte vector both count as having no NBT.
bool has_bytes(const ItemStack& s) {
    return s.nbt.has_value() && !s.nbt->empty();
}

// The shared write pattern: parse (no bytes: an empty compound), change, then encode
// under the empty root name, or drop the NBT when nothing is left.
template <class Change>
common::Result<ItemStack> edit(const ItemStack& stack, Change&& change) {
    NbtCompound root;
    if (has_bytes(stack)) {
        auto parsed = parse_item_nbt(*stack.nbt);
        // NBT that does not parse ends the edit before the change runs, so unreadable data is
        // reported and not replaced by a new compound.
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        root = std::move(*parsed);
    }
    change(root);
    ItemStack out{stack.item_id, stack.count, stack.damage, std::nullopt};
    // A change that removes the last tag gives a stack without NBT, not one that stores an encoded
    // empty compound.
    if (root.empty()) return out;
    // The bytes are written afresh, so a nameless root comes back as a named one and the result
    // may differ from the input even where the content is the same.
    auto bytes = nbt::to_bytes("", root);
    if (!bytes) {
        return common::fail(fmt::format("item NBT cannot be encoded: {}", bytes.error().message()));
    }
    out.nbt = std::move(*bytes);
    return out;
}

// The lenient builders keep the stack as it was on either failure.
ItemStack or_unchanged(const ItemStack& stack, common::Result<ItemStack> result) {
    // The error text is dropped here; callers that need to know of a failure use the try_ form.
    if (result) return std::move(*result);
    return stack;
}

// Touches only Name and Lore, so other display tags, such as the leather colour, stay.
void set_display(NbtCompound& root, std::string_view name, std::span<const std::string_view> lore) {
    NbtCompound& display = ensure_display_compound(root);
    display.insert("Name", NbtTag::from(name));
    // Empty lore means no lore: lines from before are removed and no empty list is stored.
    if (lore.empty()) {
        display.remove("Lore");
        return;
    }
    NbtList lines;
    lines.reserve(lore.size());
    for (std::string_view line : lore) lines.push_back(NbtTag::from(line));
    display.insert("Lore", std::move(lines));
}

// The views point into the given strings, which must outlive the returned vector.
std::vector<std::string_view> views_of(std::span<const std::string> lines) {
    return {lines.begin(), lines.end()};
}

NbtTag encode_potion_effects(std::span<const CustomPotionEffect> effects) {
    NbtList list;
    list.reserve(effects.size());
    for (const CustomPotionEffect& e : effects) {
        NbtCompound c;
        c.insert("Id", static_cast<std::int8_t>(e.id));
        c.insert("Amplifier", static_cast<std::int8_t>(e.amplifier));
        c.insert("Duration", e.duration);
        // NBT has no boolean type, so both flags are stored as a byte of 1 or 0.
        c.insert("Ambient", static_cast<std::int8_t>(e.ambient ? 1 : 0));
        c.insert("ShowParticles", static_cast<std::int8_t>(e.show_particles ? 1 : 0));
        list.emplace_back(std::move(c));
    }
    return NbtTag(std::move(list));
}

// The int form wins and the byte form is the fallback, widened to int.
std::optional<std::int32_t> read_hide_flags(const NbtCompound& root) {
    if (auto v = root.get_int("HideFlags")) return v;
    if (auto b = root.get_byte("HideFlags")) return std::int32_t{*b};
    return std::nullopt;
}

}  // namespace

// ---- compound operations ----

NbtCompound& ensure_display_compound(NbtCompound& root) {
    // Creates the compound on demand, so the lookup below has something to find. The reference
    // points into root and is meant for use before root changes again.
    if (root.get_compound("display") == nullptr) root.insert("display", NbtCompound{});
    return *root.get_compound_mut("display");
}

void prune_empty_display(NbtCompound& root) {
    const NbtCompound* display = root.get_compound("display");
    // An empty display would keep the root from being empty, and edit() would then store NBT that
    // says nothing.
    if (display != nullptr && display->empty()) root.remove("display");
}

// Keeps the order of the list and any repeated ids. Elements that are not compounds, or have no
// readable id, are skipped without an error.
std::vector<EnchantPair> extract_enchants_from_compound(const NbtCompound& root) {
    std::vector<EnchantPair> out;
    const auto list = root.get_list("ench");
    if (!list) return out;
    for (const NbtTag& element : *list) {
        const NbtCompound* e = element.as_compound();
        if (e == nullptr) continue;
        std::optional<std::int16_t> id = e->get_short("id");
        if (!id) {
            // An int id is cut to its low 16 bits: 65552 becomes 16.
            if (auto wide = e->get_int("id")) id = static_cast<std::int16_t>(*wide);
        }
        // Some writers store the id as a byte; every reader of the list takes it.
        if (!id) {
            if (auto narrow = e->get_byte("id")) id = *narrow;
        }
        if (!id) continue;
        // An enchantment without a readable level counts as level 1; the widths are tried in the
        // same order as for the id.
        std::int16_t level = 1;
        if (auto s = e->get_short("lvl")) {
            level = *s;
        } else if (auto i = e->get_int("lvl")) {
            level = static_cast<std::int16_t>(*i);
        } else if (auto b = e->get_byte("lvl")) {
            level = *b;
        }
        out.emplace_back(*id, level);
    }
    return out;
}

// Whatever width an id or level was read from, it is written in the width of the pair's own
// fields.
NbtTag encode_ench_list_tag(std::span<const EnchantPair> pairs) {
    NbtList list;
    list.reserve(pairs.size());
    for (const auto& [id, level] : pairs) {
        NbtCompound c;
        c.insert("id", id);
        c.insert("lvl", level);
        list.emplace_back(std::move(c));
    }
    return NbtTag(std::move(list));
}

// ---- readers ----

std::optional<NbtCompound> ItemStack::nbt_compound() const {
    // No NBT and broken NBT look the same to the caller here; nbt_compound_checked tells them
    // apart.
    if (!has_bytes(*this)) return std::nullopt;
    auto parsed = parse_item_nbt(*nbt);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

common::Result<std::optional<NbtCompound>> ItemStack::nbt_compound_checked() const {
    // Three outcomes: an empty optional for no bytes, a compound for good bytes, an error for
    // bytes that do not parse.
    if (!has_bytes(*this)) return std::optional<NbtCompound>{};
    auto parsed = parse_item_nbt(*nbt);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return std::optional<NbtCompound>(std::move(*parsed));
}

std::optional<std::string> ItemStack::display_name() const {
    const auto root = nbt_compound();
    if (!root) return std::nullopt;
    const NbtCompound* display = root->get_compound("display");
    if (display == nullptr) return std::nullopt;
    // Copied into a string because the parsed compound is gone once the method returns.
    if (auto name = display->get_str("Name")) return std::string(*name);
    return std::nullopt;
}

std::vector<std::string> ItemStack::lore() const {
    std::vector<std::string> out;
    const auto root = nbt_compound();
    if (!root) return out;
    const NbtCompound* display = root->get_compound("display");
    if (display == nullptr) return out;
    const auto lines = display->get_list("Lore");
    if (!lines) return out;
    for (const NbtTag& line : *lines) {
        // Elements that are not strings are left out, so a position in the result can differ from
        // the position in the stored list.
        if (const std::string* s = line.as_string()) out.push_back(*s);
    }
    return out;
}

std::optional<std::int32_t> ItemStack::leather_color() const {
    const auto root = nbt_compound();
    if (!root) return std::nullopt;
    const NbtCompound* display = root->get_compound("display");
    if (display == nullptr) return std::nullopt;
    return display->get_int("color");
}

std::optional<std::int32_t> ItemStack::hide_flags() const {
    const auto root = nbt_compound();
    if (!root) return std::nullopt;
    return read_hide_flags(*root);
}

bool ItemStack::is_unbreakable() const {
    const auto root = nbt_compound();
    if (!root) return false;
    // A byte tag decides on its own, even when it is 0; the int form is read only when there is no
    // byte. Any value other than 0 means true.
    if (auto b = root->get_byte("Unbreakable")) return *b != 0;
    if (auto i = root->get_int("Unbreakable")) return *i != 0;
    return false;
}

std::vector<EnchantPair> ItemStack::enchants() const {
    const auto root = nbt_compound();
    if (!root) return {};
    return extract_enchants_from_compound(*root);
}

bool ItemStack::can_stack_with(const ItemStack& other) const {
    // Ids of 0 or below, and counts of 0 or below on either side, never stack. Whether the sum
    // fits max_stack_size is not looked at here.
    if (item_id != other.item_id || item_id <= 0) return false;
    if (count <= 0 || other.count <= 0) return false;
    if (damage != other.damage) return false;

    // Stands in for absent NBT, so that both sides can be bound by reference without copying the
    // bytes.
    static const std::vector<std::uint8_t> kNone;
    const std::vector<std::uint8_t>& a = nbt ? *nbt : kNone;
    const std::vector<std::uint8_t>& b = other.nbt ? *other.nbt : kNone;
    // Equal bytes settle the question without a parse; the code below deals only with bytes that
    // differ.
    if (a == b) return true;

    // Absent, empty or an empty compound all mean "no NBT"; unparsable bytes never stack.
    enum class Kind { None, Compound, Broken };
    // Fills parsed only for Kind::Compound, so the optionals may be dereferenced only when that
    // kind was returned.
    const auto classify = [](const std::vector<std::uint8_t>& bytes,
                             std::optional<NbtCompound>& parsed) {
        if (bytes.empty()) return Kind::None;
        auto r = parse_item_nbt(bytes);
        if (!r) return Kind::Broken;
        if (r->empty()) return Kind::None;
        parsed = std::move(*r);
        return Kind::Compound;
    };
    std::optional<NbtCompound> ca;
    std::optional<NbtCompound> cb;
    const Kind ka = classify(a, ca);
    const Kind kb = classify(b, cb);
    if (ka == Kind::Broken || kb == Kind::Broken) return false;
    if (ka == Kind::None && kb == Kind::None) return true;
    // Compares the parsed content, not the encoding, so a nameless root can match a named one.
    if (ka == Kind::Compound && kb == Kind::Compound) return *ca == *cb;
    return false;
}

// ---- checked builders ----

common::Result<ItemStack> ItemStack::try_with_display(
    std::string_view name, std::span<const std::string_view> lore) const {
    return edit(*this, [&](NbtCompound& root) { set_display(root, name, lore); });
}

common::Result<ItemStack> ItemStack::try_with_display(
    std::string_view name, std::initializer_list<std::string_view> lore) const {
    return try_with_display(name, std::span<const std::string_view>(lore.begin(), lore.size()));
}

common::Result<ItemStack> ItemStack::try_with_display(std::string_view name,
                                                      std::span<const std::string> lore) const {
    // The vector is a local that lives until the inner call has returned, which is as long as the
    // views are needed.
    const auto views = views_of(lore);
    return try_with_display(name, std::span<const std::string_view>(views));
}

common::Result<ItemStack> ItemStack::try_with_hide_flags(std::int32_t flags) const {
    return edit(*this, [&](NbtCompound& root) {
        // Zero removes the tag instead of storing 0, so a stack with no other tags ends up without
        // NBT.
        if (flags != 0) {
            root.insert("HideFlags", flags);
        } else {
            root.remove("HideFlags");
        }
    });
}

common::Result<ItemStack> ItemStack::try_add_hide_flags(std::int32_t flags) const {
    if (flags == 0) return *this;  // not even re-encoded
    return edit(*this, [&](NbtCompound& root) {
        // Joins the new bits to the old ones: 1 in the stack and 4 given make 5. A value found as
        // a byte is written back as an int.
        root.insert("HideFlags", flags | read_hide_flags(root).value_or(0));
    });
}

common::Result<ItemStack> ItemStack::try_with_unbreakable(bool unbreakable) const {
    return edit(*this, [&](NbtCompound& root) {
        // False is expressed by the absence of the tag, which lets edit() drop the NBT when
        // nothing else is in it.
        if (unbreakable) {
            root.insert("Unbreakable", std::int8_t{1});
        } else {
            root.remove("Unbreakable");
        }
    });
}

common::Result<ItemStack> ItemStack::try_with_leather_color(std::int32_t color) const {
    return edit(*this, [&](NbtCompound& root) {
        // Keeps the low 24 bits, one byte each for red, green and blue: -1 is stored as 16777215.
        ensure_display_compound(root).insert("color", color & 0xFFFFFF);
    });
}

// Replaces the whole list and writes the pairs as given, repeated ids included; an empty span
// removes the list.
common::Result<ItemStack> ItemStack::try_with_enchants(std::span<const EnchantPair> pairs) const {
    return edit(*this, [&](NbtCompound& root) {
        if (pairs.empty()) {
            root.remove("ench");
        } else {
            root.insert("ench", encode_ench_list_tag(pairs));
        }
    });
}

common::Result<ItemStack> ItemStack::try_with_merged_enchants(
    std::span<const EnchantPair> pairs) const {
    // Nothing to merge leaves the stack as it is, unparsed, whereas an empty span in
    // try_with_enchants clears the list.
    if (pairs.empty()) return *this;
    return edit(*this, [&](NbtCompound& root) {
        std::vector<EnchantPair> merged = extract_enchants_from_compound(root);
        // A known id gets the new level in place and a new id goes to the end: (16,1), (34,2)
        // merged with (16,5), (19,1) gives (16,5), (34,2), (19,1). When pairs repeats an id, its
        // last level wins.
        for (const EnchantPair& pair : pairs) {
            auto it = std::find_if(merged.begin(), merged.end(), [&](const EnchantPair& have) {
                return have.first == pair.first;
            });
            if (it != merged.end()) {
                it->second = pair.second;
            } else {
                merged.push_back(pair);
            }
        }
        // The list is rebuilt from id and level alone, so elements that the extraction skipped are
        // not written back.
        root.insert("ench", encode_ench_list_tag(merged));
    });
}

common::Result<ItemStack> ItemStack::try_with_custom_potion_effects(
    std::span<const CustomPotionEffect> effects) const {
    // Replaces the effects as a whole, without merging; an empty span removes the tag.
    return edit(*this, [&](NbtCompound& root) {
        if (effects.empty()) {
            root.remove("CustomPotionEffects");
        } else {
            root.insert("CustomPotionEffects", encode_potion_effects(effects));
        }
    });
}

// ---- lenient builders ----

ItemStack ItemStack::with_nbt(std::optional<std::vector<std::uint8_t>> bytes) const {
    // The bytes are not parsed here, so a malformed value shows up only when a reader or a try_
    // builder parses it.
    return ItemStack{item_id, count, damage, std::move(bytes)};
}

ItemStack ItemStack::with_display(std::string_view name,
                                  std::initializer_list<std::string_view> lore) const {
    return or_unchanged(*this, try_with_display(name, lore));
}
ItemStack ItemStack::with_display(std::string_view name,
                                  std::span<const std::string_view> lore) const {
    return or_unchanged(*this, try_with_display(name, lore));
}
ItemStack ItemStack::with_display(std::string_view name, std::span<const std::string> lore) const {
    return or_unchanged(*this, try_with_display(name, lore));
}
ItemStack ItemStack::with_hide_flags(std::int32_t flags) const {
    return or_unchanged(*this, try_with_hide_flags(flags));
}
ItemStack ItemStack::add_hide_flags(std::int32_t flags) const {
    return or_unchanged(*this, try_add_hide_flags(flags));
}
ItemStack ItemStack::with_unbreakable(bool unbreakable) const {
    return or_unchanged(*this, try_with_unbreakable(unbreakable));
}
ItemStack ItemStack::with_leather_color(std::int32_t color) const {
    return or_unchanged(*this, try_with_leather_color(color));
}
ItemStack ItemStack::with_enchants(std::initializer_list<EnchantPair> pairs) const {
    // The list forms only wrap their elements in a span, so the work stays in one overload; the
    // elements outlive the call.
    return with_enchants(std::span<const EnchantPair>(pairs.begin(), pairs.size()));
}
ItemStack ItemStack::with_enchants(std::span<const EnchantPair> pairs) const {
    return or_unchanged(*this, try_with_enchants(pairs));
}
ItemStack ItemStack::with_merged_enchants(std::initializer_list<EnchantPair> pairs) const {
    return with_merged_enchants(std::span<const EnchantPair>(pairs.begin(), pairs.size()));
}
ItemStack ItemStack::with_merged_enchants(std::span<const EnchantPair> pairs) const {
    // The copy returned after a failed merge holds the old enchantments and none of the new ones.
    return or_unchanged(*this, try_with_merged_enchants(pairs));
}
ItemStack ItemStack::with_custom_potion_effects(
    std::initializer_list<CustomPotionEffect> effects) const {
    return with_custom_potion_effects(
        std::span<const CustomPotionEffect>(effects.begin(), effects.size()));
}
ItemStack ItemStack::with_custom_potion_effects(std::span<const CustomPotionEffect> effects) const {
    return or_unchanged(*this, try_with_custom_potion_effects(effects));
}

}  // namespace orvane::types
