// The creative inventory's slot packet: any item id and damage, but a count of
// at most 64 and NBT within limits that keep every later receiver safe.
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/nbt/io.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "window_answer.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;
constexpr common::log::Logger logger{"orvane_server::play::handler"};

// Length is counted in bytes, not characters, and a tag that is not a string fails like one that
// is too long. Empty text passes.
bool plain_text_within(const nbt::NbtTag& tag) {
    const std::string* text = tag.as_string();
    if (!text || text->size() > kCreativeTextMaxBytes) return false;
    for (const char ch : *text) {
        // Plain char may be signed, and then the UTF-8 byte 0xC3 would be -61 and count as a
        // control character. As unsigned it is 195 and passes.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Sums over the whole tree, not over one compound. Two nested compounds that each stay under the
// page limit still fail when their pages together exceed it, so tree_within hands the same object
// to each call.
struct PageTotals {
    std::size_t pages = 0;
    std::size_t bytes = 0;
};

// One compound's own keys; nested compounds are walked by the caller.
bool compound_within(const nbt::NbtCompound& c, PageTotals& totals) {
    // A missing key is fine, but a key of the wrong type fails the whole tag, so receivers that
    // expect a compound, list or string here find one.
    if (const nbt::NbtTag* display = c.get("display")) {
        const nbt::NbtCompound* d = display->as_compound();
        if (!d) return false;
        if (const nbt::NbtTag* name = d->get("Name"); name && !plain_text_within(*name))
            return false;
        if (const nbt::NbtTag* lore = d->get("Lore")) {
            const nbt::NbtList* lines = lore->as_list();
            if (!lines || lines->size() > kCreativeLoreMaxLines) return false;
            for (const auto& line : *lines)
                if (!plain_text_within(line)) return false;
        }
    }
    if (const nbt::NbtTag* pages = c.get("pages")) {
        const nbt::NbtList* list = pages->as_list();
        if (!list) return false;
        for (const auto& page : *list) {
            const std::string* text = page.as_string();
            if (!text) return false;
            totals.bytes += text->size();
        }
        totals.pages += list->size();
        if (totals.pages > kCreativeMaxPages || totals.bytes > kCreativePageTextMaxBytes)
            return false;
    }
    return true;
}

// Every compound of the tree, inside compounds and lists at any depth, without recursion.
bool tree_within(const nbt::NbtCompound& root) {
    PageTotals totals;
    // Both stacks hold pointers into root, so the tree must stay unchanged during the walk.
    // Explicit stacks let deep nesting cost heap memory instead of call stack.
    std::vector<const nbt::NbtCompound*> compounds{&root};
    std::vector<const nbt::NbtList*> lists;
    auto visit = [&](const nbt::NbtTag& tag) {
        if (const auto* c = tag.as_compound()) {
            compounds.push_back(c);
        } else if (const auto* l = tag.as_list()) {
            lists.push_back(l);
        }
    };
    // Pending compounds are emptied before the next list is opened. The order does not affect the
    // verdict, since the totals are plain sums and one failure ends the walk.
    while (!compounds.empty() || !lists.empty()) {
        if (!compounds.empty()) {
            const nbt::NbtCompound* c = compounds.back();
            compounds.pop_back();
            if (!compound_within(*c, totals)) return false;
            for (const auto& [key, tag] : *c) visit(tag);
        } else {
            const nbt::NbtList* l = lists.back();
            lists.pop_back();
            for (const auto& tag : *l) visit(tag);
        }
    }
    return true;
}

// Logs first, because the length is gone after the reset. Id, damage and count survive, so the
// player keeps a plain item. The flag is only ever raised here, which preserves a change noted
// earlier.
void strip(types::ItemStack& item, bool& changed, std::string_view why) {
    logger.debug(why, {{"item_id", static_cast<std::int64_t>(item.item_id)},
                       {"nbt_len", static_cast<std::uint64_t>(item.nbt ? item.nbt->size() : 0)}});
    item.nbt.reset();
    changed = true;
}

constexpr std::string_view kInvalid =
    "stripped oversized or invalid CreativeInventoryAction item NBT";
constexpr std::string_view kWireCap =
    "stripped oversized CreativeInventoryAction item NBT exceeding wire cap";

// The checked and re-encoded NBT, or none when it must go.
std::optional<std::vector<std::uint8_t>> checked_nbt(const std::vector<std::uint8_t>& bytes,
                                                     bool& reencoded) {
    if (bytes.empty() || bytes.size() > kCreativeNbtMaxBytes) return std::nullopt;
    nbt::NbtCursor at{bytes, 0};
    nbt::NbtReadBudget budget{kCreativeNbtMaxBytes, kCreativeNbtMaxNodes};
    auto parsed = nbt::read_named_tag_with_budget(at, budget);
    // The root tag must use up the input exactly; bytes left over after it make the NBT invalid.
    if (!parsed || at.pos != bytes.size()) return std::nullopt;
    if (!tree_within(parsed->second)) return std::nullopt;
    auto encoded = nbt::to_bytes("", parsed->second);
    if (!encoded || encoded->size() > kCreativeNbtMaxBytes) return std::nullopt;
    // With an empty root name and an equal length the client's own bytes are kept and reencoded
    // stays false, so no correction is sent for this. A root named "tag" is written back with an
    // empty name, which counts as a change.
    if (encoded->size() == bytes.size() && parsed->first.empty()) return bytes;
    reencoded = true;
    return std::move(*encoded);
}

}  // namespace

bool encoded_creative_slot_exceeds_cap(const types::ItemStack& item) {
    // Newer clients get the item translated (legacy names become JSON text),
    // which can be far longer than what the creative client sent.
    for (const std::int32_t version : {578, 754}) {
        protocol::Bytes out;
        protocol::multiversion::encode_slot(out, item, version);
        if (out.size() > kCreativeWireCapBytes) return true;
    }
    return false;
}

// The flag says whether the result differs from what the client sent. No item gives none and
// false; an item with id 0 or count 0 gives none and true; a count of 100 becomes 64 and true. Bad
// NBT is dropped whole, not trimmed.
std::pair<OptionalItem, bool> sanitize_creative_item(OptionalItem item) {
    if (!item) return {std::nullopt, false};
    if (item->item_id < 1 || item->count < 1) return {std::nullopt, true};
    bool changed = false;
    if (item->count > 64) {
        item->count = 64;
        changed = true;
    }
    if (!item->nbt) return {std::move(item), changed};
    bool reencoded = false;
    auto nbt = checked_nbt(*item->nbt, reencoded);
    if (!nbt) {
        strip(*item, changed, kInvalid);
        return {std::move(item), changed};
    }
    item->nbt = std::move(nbt);
    changed = changed || reencoded;
    // Measured last, on the NBT that will really be stored, since re-encoding may have altered its
    // length.
    if (encoded_creative_slot_exceeds_cap(*item)) strip(*item, changed, kWireCap);
    return {std::move(item), changed};
}

void handle_creative_inventory_action(ServerInner& server,
                                      const std::shared_ptr<ConnectedPlayer>& player,
                                      std::int16_t slot, OptionalItem packet_item) {
    using namespace window_answer;
    if (player->dead.load(std::memory_order_acquire)) return;
    // Takes the read lock and gives it back on return, so no state lock is held while NBT is
    // parsed. The mode can change in between, which is why it is tested again before anything is
    // dropped or stored.
    auto creative = [&] {
        auto s = player->state.read();
        return s->gamemode == types::GameMode::Creative;
    };
    if (!creative()) return;
    auto [item, changed] = sanitize_creative_item(std::move(packet_item));
    if (slot == -1) {
        if (!creative() || !item || !server.game) return;
        const std::string world = player->current_world();
        if (!can_player_drop_item(server.game->world_sim, *player, world)) return;
        plugin::PlayerDropItemEvent event{*item, player->uuid(), 0, false};
        server.event_bus->fire(event);
        // Handlers may rewrite the item in the event, so id and count are tested again, and the
        // event's item is dropped rather than the one from the packet.
        if (event.cancelled || event.item.item_id < 1 || event.item.count < 1) return;
        drop_item_from_player(server, player, world, event.item);
        return;
    }
    std::optional<std::int16_t> equipment;
    OptionalItem current;
    bool misfit = false;
    {
        auto s = player->state.lock();
        // Tested under the write lock that also covers the store, so the mode cannot change
        // between the two. Slots 0 to 4 and those above 44 are ignored without an answer.
        if (slot < 5 || slot > 44 || s->gamemode != types::GameMode::Creative) return;
        auto& inv = s->inventory;
        const auto at = static_cast<std::size_t>(slot);
        if (item && !armor_fits_slot(slot, *item)) {
            misfit = true;
            // The slot keeps its item. A copy is taken under the lock and sent after it is
            // released, which undoes what the client shows.
            current = inv.slots[at];
        } else {
            const OptionalItem old = inv.slots[at];
            inv.set_slot(at, item);
            if (old != item) {
                if (slot <= 8) {
                    // Armour slots run opposite to the equipment numbers: slot 5 gives 4 and slot
                    // 8 gives 1. Number 0 is the held item.
                    equipment = static_cast<std::int16_t>(9 - slot);
                } else if (inv.held_slot <= 8 && at == 36u + inv.held_slot) {
                    equipment = 0;
                }
            }
        }
    }
    if (misfit) {
        player->send(cb::SetSlot{0, slot, std::move(current)});
        return;
    }
    if (changed) player->send(cb::SetSlot{0, slot, item});
    if (!equipment || !server.game) return;
    const std::string world = player->current_world();
    if (*equipment == 0) {
        stop_item_use(server, *player);
    } else if (player->invisible.load(std::memory_order_acquire)) {
        // For an invisible player an armour change is stored but not recorded for the trackers; a
        // change of the held item still is.
        return;
    }
    record_player_equipment_change(server.game->tracking, *player, world, *equipment, item);
}

}  // namespace orvane::server::play::handler
