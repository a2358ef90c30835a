// Container windows: open containers and viewer sets, lid animations,
// contents refreshes, closing windows of vanished chests, cursor returns.
#include "orvane/server/sim/containers.hpp"

#include <cmath>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::server {

using namespace types::versions;

namespace cb = protocol::packets::play::clientbound;
using Container = containers::OpenContainer;

namespace {

// Moves players between container windows, keeps each player's open container in step with the
// store's viewer sets, and shows the result through lid animations and contents refreshes. Changes
// of window go through set_player_open_container, which updates the viewer set before the lid
// state is computed from it. Lid and contents updates share one scheme: the first change of a
// chest goes out at once, and repeats wait for the matching flush, which sends only the latest
// state. Contents live in shared containers in the store, apart from the windows that display
// them, until eviction, world clearing or pruning removes them.
constexpr std::int32_t kChestBlock = 54;
constexpr std::int32_t kTrappedChestBlock = 146;
constexpr std::int32_t kEnderChestBlock = 130;

bool is_lid_block(std::int32_t id) {
    return id == kChestBlock || id == kTrappedChestBlock || id == kEnderChestBlock;
}

std::mt19937_64& rng() {
    // One generator per thread, so drawing a number needs no lock.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    return gen;
}

float uniform_inclusive(float lo, float hi) {
    // The distribution excludes its upper bound, so the bound is moved up by one representable
    // float to make hi itself reachable.
    std::uniform_real_distribution<float> d(lo, std::nextafter(hi, hi + 1.0F));
    return d(rng());
}

// Stores the new value and hands back the old one under a single lock, so two concurrent changes
// can't both see the same container as the one being left.
std::optional<Container> swap_open_container(ConnectedPlayer& player,
                                             std::optional<Container> next) {
    auto g = player.open_container.lock();
    return std::exchange(*g, std::move(next));
}

std::optional<std::int32_t> lid_block_at(SimContext& ctx, const ChestKey& key) {
    auto world = ctx.server.worlds->get_world(key.first);
    if (!world) return std::nullopt;
    // The low four bits of a block state hold metadata and the rest the id: state 866 is 54 * 16 +
    // 2, so the shift yields 54.
    const std::int32_t id = world->get_block(key.second) >> 4;
    if (!is_lid_block(id)) return std::nullopt;
    return id;
}

void remove_viewer(ContainerStore& store, const ChestKey& key, const common::Uuid& uuid) {
    auto g = store.chest_viewers.lock();
    auto it = g->find(key);
    if (it == g->end()) return;
    it->second.erase(uuid);
    // The entry goes away with its last viewer, so chests that nobody watches don't pile up in the
    // map.
    if (it->second.empty()) g->erase(it);
}

void add_viewer(ContainerStore& store, const ChestKey& key, const common::Uuid& uuid) {
    auto g = store.chest_viewers.lock();
    (*g)[key].insert(uuid);
}

// Counts items rather than slots: a stack of 64 and a stack of 3 give 67. Slots with an invalid id
// or count add nothing.
std::size_t occupied(const ContainerSlots& slots) {
    std::size_t n = 0;
    for (const auto& s : slots)
        n += (s && s->item_id > 0 && s->count > 0) ? static_cast<std::size_t>(s->count) : 0;
    return n;
}

}  // namespace

std::optional<Container> open_container_of(const ConnectedPlayer& player) {
    auto g = player.open_container.lock();
    return *g;
}

// Records the player's new container, then moves him from the old chest's viewer set to the new
// one's. Passing nullopt closes whatever was open. No window packets are sent here; callers handle
// those themselves.
void set_player_open_container(SimContext& ctx, const PlayerPtr& player,
                               std::optional<Container> next) {
    auto old = swap_open_container(*player, next);
    if (old == next) return;
    const auto old_key = old ? old->chest_key() : std::nullopt;
    const auto new_key = next ? next->chest_key() : std::nullopt;
    if (!old_key && !new_key) return;
    // Reopening the same chest keeps the viewer entry as it is; otherwise the lid would be seen to
    // close and open again.
    if (old_key && new_key && *old_key == *new_key) return;
    if (old) {
        // The viewer must leave the set before the broadcast, which counts that set: the last one
        // to leave has to produce a count of 0 for the lid to close.
        if (old_key) remove_viewer(ctx.containers, *old_key, player->uuid());
        broadcast_container_lid_state(ctx, *old, false);
    }
    if (next) {
        // Added before the broadcast for the same reason, so that the first viewer is counted as 1
        // and triggers the opening sound.
        if (new_key) add_viewer(ctx.containers, *new_key, player->uuid());
        broadcast_container_lid_state(ctx, *next, true);
    }
}

// Sends the lid state directly if the chest has had no emission since the last flush, and
// otherwise only marks it pending. Containers without a chest key, and positions that no longer
// hold a lid block, are ignored.
void broadcast_container_lid_state(SimContext& ctx, const Container& container, bool opening) {
    const auto key = container.chest_key();
    if (!key) return;
    const auto block = lid_block_at(ctx, *key);
    if (!block) return;
    const auto count = static_cast<std::uint32_t>(ctx.containers.viewer_count(*key));
    auto& store = ctx.containers;
    {
        common::MutexLock g(store.container_lid_sync);
        // Set even when the state goes out directly, because the next flush has to run in order to
        // clear the emitted entry; without that, later changes would stay deferred.
        store.container_lids_dirty.store(true, std::memory_order_release);
        if (store.lid_sync.emitted.contains(*key)) {
            store.lid_sync.pending.insert(*key);
            return;
        }
        // The count is remembered so that the flush can tell whether the clients' picture is still
        // right.
        store.lid_sync.emitted.emplace(*key, count);
    }
    std::optional<std::string_view> sound;
    // Sounds mark only the edges. A second viewer raises the count to 2 and updates the block
    // without a sound, and so does one of two viewers leaving.
    if (opening && count == 1) sound = "random.chestopen";
    if (!opening && count == 0) sound = "random.chestclosed";
    emit_container_lid_state(ctx, key->first, key->second, *block, count, sound);
}

void emit_container_lid_state(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                              std::int32_t block_id, std::uint32_t viewer_count,
                              std::optional<std::string_view> sound) {
    // Block action 1 on a chest carries the number of viewers, and 0 closes the lid. The count is
    // capped because the field is one byte: 300 would otherwise wrap to 44.
    broadcast_world(
        ctx.server, world,
        cb::BlockAction{pos, 1,
                        static_cast<std::uint8_t>(std::min<std::uint32_t>(viewer_count, 255)),
                        block_id});
    if (sound) {
        // Half a block is added on each axis so that the sound comes from the centre of the block,
        // not its corner.
        ctx.hooks.play_sound_world(world, *sound, pos.x + 0.5, pos.y + 0.5, pos.z + 0.5, 0.5F,
                                   uniform_inclusive(0.9F, 1.0F));
    }
}

// Settles the lid changes that were deferred since the previous flush. However often a chest was
// opened and closed in between, it gets at most one packet here, built from the current viewer
// count.
void flush_dirty_container_lids(SimContext& ctx) {
    auto& store = ctx.containers;
    // The flag is cleared before the state is taken, so a change that arrives during the flush
    // raises it again and is not lost.
    if (!store.container_lids_dirty.exchange(false, std::memory_order_acq_rel)) return;
    ContainerLidSyncState taken;
    {
        common::MutexLock g(store.container_lid_sync);
        // Taking the whole state also empties the emitted map, which lets the next change of a
        // chest go out directly again.
        taken = std::exchange(store.lid_sync, ContainerLidSyncState{});
    }
    std::vector<std::pair<ChestKey, std::uint32_t>> emitted;
    for (const auto& key : taken.pending) {
        const auto block = lid_block_at(ctx, key);
        if (!block) continue;
        const auto count = static_cast<std::uint32_t>(store.viewer_count(key));
        std::optional<std::string_view> sound;
        if (auto it = taken.emitted.find(key); it != taken.emitted.end()) {
            // The count is back at what was last sent. If a chest was emitted at 1, then closed
            // and reopened, it still shows 1 and nothing needs sending.
            if (it->second == count) continue;
            // The sound follows from the last emitted count, not from the steps in between: 0 to 2
            // plays the opening sound once, and 1 to 2 plays none.
            if (it->second == 0 && count > 0) sound = "random.chestopen";
            if (it->second > 0 && count == 0) sound = "random.chestclosed";
        } else {
            if (count == 0) continue;
            sound = "random.chestopen";
        }
        emit_container_lid_state(ctx, key.first, key.second, *block, count, sound);
        emitted.emplace_back(key, count);
    }
    if (emitted.empty()) return;
    common::MutexLock g(store.container_lid_sync);
    // A chest sent by this flush counts as emitted for the coming interval too, so a rapidly
    // changing lid stays limited to one update per flush. try_emplace leaves an entry alone if a
    // direct broadcast recorded one in the meantime.
    for (auto& [key, count] : emitted) store.lid_sync.emitted.try_emplace(std::move(key), count);
    // Raised again so that the next flush clears these entries. The chain ends with a flush that
    // sends nothing and returns early.
    store.container_lids_dirty.store(true, std::memory_order_release);
}

// Shows the given contents to the chest's viewers, at once for the first change since the last
// flush and deferred after that. leave_out names a player who is skipped in the direct send.
void broadcast_chest_viewers(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                             const ContainerSlots& slots, std::optional<common::Uuid> leave_out) {
    const ChestKey key{world, pos};
    const auto viewers = ctx.containers.viewers_of(key);
    if (viewers.empty()) return;
    // When the only viewer is the one left out, there is nobody to send to, and the chest is not
    // marked as refreshed.
    if (leave_out && std::none_of(viewers.begin(), viewers.end(),
                                  [&](const auto& u) { return u != *leave_out; })) {
        return;
    }
    auto& store = ctx.containers;
    {
        common::MutexLock g(store.chest_viewer_sync);
        store.chest_viewers_dirty.store(true, std::memory_order_release);
        if (store.viewer_sync.refreshed.contains(key)) {
            // Only the key is queued, not the slots or leave_out. The flush reads the contents
            // afresh and sends them to all viewers, including the player left out here.
            store.viewer_sync.pending.insert(key);
            return;
        }
        store.viewer_sync.refreshed.insert(key);
    }
    send_chest_snapshot_to_viewers(ctx, world, pos, slots, leave_out);
}

// Returns how many players were sent the contents, which the flush uses to decide whether the
// chest counts as refreshed.
std::size_t send_chest_snapshot_to_viewers(SimContext& ctx, const std::string& world,
                                           const types::BlockPos& pos, const ContainerSlots& slots,
                                           std::optional<common::Uuid> leave_out) {
    const auto viewers = ctx.containers.viewers_of(ChestKey{world, pos});
    std::size_t counted = 0;
    for (const auto& uuid : viewers) {
        if (leave_out && uuid == *leave_out) continue;
        auto player = online_player(ctx.server, uuid);
        if (!player) continue;
        const auto open = open_container_of(*player);
        const auto* chest = open ? open->as_world_chest() : nullptr;
        // The viewer list is a copy and may be outdated by now, so the player's own open container
        // decides. Without this check the slots could be written into a different window.
        if (!chest || chest->world != world || chest->position != pos) continue;
        player->send(cb::WindowItems{chest->window_id, {slots.begin(), slots.end()}});
        {
            auto g = player->cursor_item.lock();
            // The window contents don't include the stack held on the cursor. Window -1 with slot
            // -1 addresses the cursor, so the client's picture of it is corrected as well.
            if (*g) player->send(cb::SetSlot{-1, -1, *g});
        }
        ++counted;
    }
    return counted;
}

// Sends the latest contents of chests that changed again after their direct refresh. As with the
// lids, the flag is cleared first so that a change arriving during the flush raises it again.
void flush_dirty_chest_viewers(SimContext& ctx) {
    auto& store = ctx.containers;
    if (!store.chest_viewers_dirty.exchange(false, std::memory_order_acq_rel)) return;
    std::unordered_set<ChestKey, ChestKeyHash> pending;
    {
        common::MutexLock g(store.chest_viewer_sync);
        store.viewer_sync.refreshed.clear();
        pending.swap(store.viewer_sync.pending);
    }
    std::vector<ChestKey> sent;
    for (const auto& key : pending) {
        auto contents = store.world_chests.get(key);
        // The chest may have been removed from the store since it was queued, in which case there
        // is nothing to show.
        if (!contents || !*contents) continue;
        // Works on a copy, so the contents are not locked while packets are sent to each viewer.
        const ContainerSlots slots = (*contents)->copy();
        if (send_chest_snapshot_to_viewers(ctx, key.first, key.second, slots, std::nullopt) > 0)
            sent.push_back(key);
    }
    if (sent.empty()) return;
    common::MutexLock g(store.chest_viewer_sync);
    // Chests that reached at least one player stay marked for the next interval, and the flag is
    // raised so that the following flush lifts the mark.
    for (auto& key : sent) store.viewer_sync.refreshed.insert(std::move(key));
    store.chest_viewers_dirty.store(true, std::memory_order_release);
}

// Creates an empty container on first access. The caller receives shared ownership, so the
// contents stay valid for him even if the chest is removed from the store meanwhile.
ContainerRef chest_container_arc(SimContext& ctx, const std::string& world,
                                 const types::BlockPos& pos) {
    return ctx.containers.world_chests.with_value_or_insert(
        ChestKey{world, pos}, [] { return std::make_shared<ContainerContents>(); },
        [](ContainerRef& c) { return c; });
}

ContainerRef ender_chest_arc(SimContext& ctx, const common::Uuid& owner) {
    return ctx.containers.ender_chests.with_value_or_insert(
        owner, [] { return std::make_shared<ContainerContents>(); },
        [](ContainerRef& c) { return c; });
}

// Drops the leaving player's ender chest if it is empty. If the store is still above its limit, it
// also removes a bounded batch of chests whose owners are offline, together with any items in
// them. Returns the number of chests removed.
std::size_t release_ender_chest_on_disconnect(SimContext& ctx, const common::Uuid& owner) {
    std::size_t removed = 0;
    if (auto own = ctx.containers.ender_chests.get(owner); own && occupied((*own)->copy()) == 0) {
        removed += ctx.containers.ender_chests.erase(owner) ? 1 : 0;
    }
    if (ctx.containers.ender_chests.size() <= kEnderChestKeepLimit) return removed;
    std::vector<common::Uuid> offline;
    for (const auto& key : ctx.containers.ender_chests.keys()) {
        // Bounds the work done in one disconnect; a larger surplus shrinks over several calls.
        if (offline.size() >= kEnderChestPruneBatch) break;
        if (!online_player(ctx.server, key)) offline.push_back(key);
    }
    for (const auto& key : offline) {
        auto chest = ctx.containers.ender_chests.remove(key);
        // The keys were collected earlier, so a chest may already be gone; it is then neither
        // counted nor logged.
        if (!chest) continue;
        ++removed;
        if (const std::size_t items = *chest ? occupied((*chest)->copy()) : 0; items > 0) {
            common::log::info("Ender chest pruned; its stored items were discarded",
                              {{"owner", key.to_string()}, {"items", items}});
        }
    }
    return removed;
}

// Opens a chest window and fills it. Without a container the items exist only in the player's
// chest_gui_items; with one, the container is the source and that copy is cleared. Returns false,
// before changing anything, for window 0 or a player who is not online.
bool open_chest_gui_with_container(
    SimContext& ctx, const common::Uuid& uuid, std::uint8_t window_id,
    const types::ChatComponent& title, std::uint8_t rows,
    const std::vector<std::pair<std::size_t, types::ItemStack>>& items,
    std::optional<Container> container) {
    // Window 0 is the player's own inventory and can't be opened as a chest.
    if (window_id == 0) return false;
    auto player = online_player(ctx.server, uuid);
    if (!player) return false;
    // Zero rows are treated as one and more than six as six, so the size lies between 9 and 54.
    // Items with an index beyond it are skipped.
    const std::size_t count = rows == 0 ? 9 : std::min<std::size_t>(rows, 6) * 9;
    std::vector<std::optional<types::ItemStack>> slots(count);
    for (const auto& [index, item] : items) {
        if (index < count) slots[index] = item;
    }
    ctx.hooks.clear_active_item_use(player);
    // A stack still on the cursor from the previous window is put back before the new window
    // replaces it.
    return_cursor_item(ctx, player);
    {
        auto g = player->chest_gui_items.lock();
        if (container) {
            g->reset();
        } else {
            *g = slots;
        }
    }
    player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    player->open_window_id.store(window_id, std::memory_order_release);
    player->send(
        cb::OpenWindow{window_id, "minecraft:chest", title, static_cast<std::uint8_t>(count), 0});
    // The slots are moved away here, so chest_gui_items had to take its copy earlier.
    player->send(cb::WindowItems{window_id, std::move(slots)});
    // Also needed when container is empty: it takes the player out of the viewer set of the chest
    // he had open before.
    set_player_open_container(ctx, player, std::move(container));
    return true;
}

namespace {
// Keeps the slot index beside each item, because empty slots are left out. The lock covers the
// whole walk, so the list shows one consistent moment.
std::vector<std::pair<std::size_t, types::ItemStack>> occupied_items(
    const ContainerContents& contents) {
    std::vector<std::pair<std::size_t, types::ItemStack>> items;
    common::MutexLock g(contents.mutex);
    for (std::size_t i = 0; i < contents.slots.size(); ++i) {
        if (contents.slots[i]) items.emplace_back(i, *contents.slots[i]);
    }
    return items;
}
}  // namespace

bool open_world_chest(SimContext& ctx, const common::Uuid& uuid, const std::string& world,
                      const types::BlockPos& pos, const types::ChatComponent& title) {
    // Checked before the container is looked up, so that a request for an absent player doesn't
    // create an empty chest in the store.
    if (!online_player(ctx.server, uuid)) return false;
    auto items = occupied_items(*chest_container_arc(ctx, world, pos));
    return open_chest_gui_with_container(ctx, uuid, containers::kWorldChestWindowId, title, 3,
                                         items, Container::world_chest(world, pos));
}

// The contents belong to the player, whichever block he used. The block is optional and is only
// passed along as part of the open container.
bool open_ender_chest_at(SimContext& ctx, const common::Uuid& uuid, std::optional<ChestKey> block) {
    if (!online_player(ctx.server, uuid)) return false;
    auto items = occupied_items(*ender_chest_arc(ctx, uuid));
    auto title =
        types::ChatComponent::text(texts::text("game.ender_chest").in(ctx.server.config.language));
    return open_chest_gui_with_container(ctx, uuid, containers::kEnderChestWindowId, title, 3,
                                         items, Container::ender_chest(std::move(block), uuid));
}

void close_player_window(SimContext& ctx, const PlayerPtr& player, std::uint8_t window_id) {
    if (ctx.hooks.close_window) {
        ctx.hooks.close_window(player, window_id);
    } else {
        api::close_window(ctx, player, window_id);
    }
}

void close_viewers_of_world_chest(SimContext& ctx, const std::string& world,
                                  const types::BlockPos& pos) {
    const ChestKey key{world, pos};
    // Iterates over a copy of the viewer set, since closing a window can change the set itself.
    for (const auto& uuid : ctx.containers.viewers_of(key)) {
        auto player = online_player(ctx.server, uuid);
        if (!player) continue;
        const auto open = open_container_of(*player);
        // The player may have switched to another container since the copy was taken, and that
        // window must stay open.
        if (!open || open->chest_key() != key) continue;
        close_player_window(ctx, player, open->window_id());
    }
}

// Closes the windows of players looking at world chests in this world. The ids are gathered under
// the lock and the closing happens after its release, because closing a window updates the same
// viewer map.
void close_viewers_of_world_containers(SimContext& ctx, const std::string& world) {
    std::vector<common::Uuid> uuids;
    {
        auto g = ctx.containers.chest_viewers.lock();
        for (const auto& [key, set] : *g) {
            if (key.first == world) uuids.insert(uuids.end(), set.begin(), set.end());
        }
    }
    for (const auto& uuid : uuids) {
        auto player = online_player(ctx.server, uuid);
        if (!player) continue;
        const auto open = open_container_of(*player);
        const auto* chest = open ? open->as_world_chest() : nullptr;
        if (!chest || chest->world != world) continue;
        close_player_window(ctx, player, chest->window_id);
    }
}

void clear_world_containers(SimContext& ctx, const std::string& world) {
    // Viewers are sent away first, so that their windows don't go on showing chests whose contents
    // are about to be removed.
    close_viewers_of_world_containers(ctx, world);
    ctx.containers.world_chests.remove_if(
        [&](const ChestKey& key, const ContainerRef&) { return key.first == world; });
}

// Reacts to a block change at a chest position by closing its viewers' windows and dropping the
// stored items. Replacing a chest with a trapped chest (54 to 146), or changing only its metadata,
// keeps the contents.
void evict_replaced_chest(SimContext& ctx, const std::string& world, const types::BlockPos& pos,
                          std::uint16_t old_state, std::uint16_t new_state) {
    const int old_id = old_state >> 4;
    const int new_id = new_state >> 4;
    const auto is_chest = [](int id) { return id == kChestBlock || id == kTrappedChestBlock; };
    if (is_chest(old_id) && !is_chest(new_id)) {
        close_viewers_of_world_chest(ctx, world, pos);
        auto removed = ctx.containers.world_chests.remove(ChestKey{world, pos});
        if (removed && *removed) {
            const std::size_t items = occupied((*removed)->copy());
            if (items > 0) {
                common::log::info("Chest replaced; its stored items were discarded",
                                  {{"world", world},
                                   {"position", fmt::format("{},{},{}", pos.x, pos.y, pos.z)},
                                   {"items", items}});
            }
        }
    } else if (old_id == kEnderChestBlock && new_id != kEnderChestBlock) {
        // Only the windows are closed: ender chest contents are stored by owner, not by position,
        // and outlive the block.
        close_viewers_of_world_chest(ctx, world, pos);
    }
}

// Puts the cursor stack back into the inventory and tries to drop what doesn't fit in front of the
// player. It takes the cursor and state locks one after the other and releases each before sending
// packets or calling hooks.
void return_cursor_item(SimContext& ctx, const PlayerPtr& player) {
    std::optional<types::ItemStack> cursor;
    {
        auto g = player->cursor_item.lock();
        // Taking the stack out under the lock ensures that of two concurrent calls only one gets
        // to return it.
        cursor = std::exchange(*g, std::nullopt);
    }
    if (!cursor) return;
    if (cursor->item_id <= 0 || cursor->count <= 0) {
        player->send(cb::SetSlot{-1, -1, std::nullopt});
        return;
    }
    std::optional<types::ItemStack> remainder;
    bool held_changed = false;
    std::optional<types::ItemStack> new_held;
    world::InventorySlots slots;
    types::Location location;
    bool sneaking = false;
    {
        auto lock = player->state.lock();
        auto& inv = lock->inventory;
        const std::uint8_t held = inv.held_slot;
        // The hotbar occupies slots 36 to 44, so held slot 3 is slot 39. A held index above 8 is
        // treated as an empty hand instead of reading past the hotbar.
        const auto before = held <= 8 ? inv.slots[36 + held] : std::nullopt;
        remainder = inv.give_item_detailed(*cursor).leftover;
        const auto after = held <= 8 ? inv.slots[36 + held] : std::nullopt;
        // The returned stack may have landed in the hand, and other players see that item, so they
        // are told only if it changed.
        held_changed = before != after;
        new_held = after;
        slots = inv.slots;
        location = lock->location;
        sneaking = lock->sneaking;
    }
    player->send(cb::WindowItems{0, {slots.begin(), slots.end()}});
    const std::string world = player->current_world();
    if (held_changed) {
        if (ctx.hooks.record_player_equipment_change) {
            ctx.hooks.record_player_equipment_change(player, 0, new_held);
        } else {
            broadcast_world_except(ctx.server, world, player->uuid(),
                                   cb::EntityEquipment{player->entity_id.raw(), 0, new_held});
        }
    }
    if (remainder && remainder->item_id > 0 && remainder->count > 0 &&
        ctx.hooks.can_player_drop_item(player, world)) {
        plugin::PlayerDropItemEvent event{*remainder, player->uuid(), 0, false};
        ctx.server.event_bus->fire(event);
        // The event's item is read again after firing, since a handler may have replaced it or
        // reduced it to nothing.
        if (!event.cancelled && event.item.item_id > 0 && event.item.count > 0 &&
            ctx.hooks.spawn_dropped_item_with_delay) {
            const double eye = !sneaking ? 1.62 : (player->protocol_version < v1_14 ? 1.54 : 1.27);
            constexpr double kRad = 0.017453292519943295;
            const double yaw = location.yaw * kRad;
            const double pitch = location.pitch * kRad;
            const types::Location at{location.x, location.y + eye - 0.3, location.z, 0.0F, 0.0F,
                                     false};
            // Looking level with yaw 0 gives a velocity of (0, 0.1, 0.3): forward along z with a
            // slight lift. Pitch shifts speed from the horizontal axes to the vertical one.
            ctx.hooks.spawn_dropped_item_with_delay(
                world, event.item, at, -std::sin(yaw) * std::cos(pitch) * 0.3,
                -std::sin(pitch) * 0.3 + 0.1, std::cos(yaw) * std::cos(pitch) * 0.3, 20);
        }
    }
    // Tells the client that its cursor is empty, to match the server, which cleared it at the
    // start.
    player->send(cb::SetSlot{-1, -1, std::nullopt});
}

// The nested optional has two kinds of absence: an empty outer value means the held item did not
// change, while an empty inner one means the hand is now empty and others must be shown that.
void sync_player_slot_updates(
    SimContext& ctx, const PlayerPtr& player,
    const std::vector<std::pair<std::int16_t, std::optional<types::ItemStack>>>& changes,
    std::optional<std::optional<types::ItemStack>> new_held_item) {
    for (const auto& [slot, item] : changes) player->send(cb::SetSlot{0, slot, item});
    if (!new_held_item) return;
    ctx.hooks.clear_active_item_use(player);
    broadcast_world_except(ctx.server, player->current_world(), player->uuid(),
                           cb::EntityEquipment{player->entity_id.raw(), 0, *new_held_item});
}

}  // namespace orvane::server
