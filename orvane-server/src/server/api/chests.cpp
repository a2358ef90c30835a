// Chest-shaped windows: plug-in menus, world chests and ender chests opened,
// refreshed and closed; deposits into the server's containers.
#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;
using types::ItemStack;
using Slot = std::optional<ItemStack>;

namespace {

std::vector<std::pair<std::size_t, ItemStack>> item_pairs(std::span<const ChestSlot> items) {
    std::vector<std::pair<std::size_t, ItemStack>> out;
    out.reserve(items.size());
    for (const auto& i : items) out.emplace_back(i.slot, i.item);
    return out;
}

// The player's own ender chest when that is what he has open.
std::optional<std::uint8_t> own_ender_chest_window(const ConnectedPlayer& player) {
    const auto open = open_container_of(player);
    const auto* ender = open ? open->as_ender_chest() : nullptr;
    // A player may be looking at someone else's ender chest; that one does not count, as its
    // contents belong to another owner.
    if (!ender || ender->owner != player.uuid()) return std::nullopt;
    return ender->window_id;
}

}  // namespace

namespace api {

// Id 0 stands for whatever window is open. An id that is not the open one leaves the window state
// alone, but the item in use is still cleared, the cursor item returned and the close packet sent.
void close_window(SimContext& ctx, const PlayerPtr& player, std::uint8_t window_id) {
    ctx.hooks.clear_active_item_use(player);
    if (window_id == 0 || window_id == player->open_window_id.load(std::memory_order_acquire)) {
        player->open_window_id.store(0, std::memory_order_release);
        set_player_open_container(ctx, player, std::nullopt);
        {
            auto g = player->chest_gui_items.lock();
            g->reset();
        }
        // The epoch moves on after the id, the container and the menu items have been cleared, and
        // not at all for an id that did not match.
        player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    }
    return_cursor_item(ctx, player);
    player->send(cb::CloseWindow{window_id});
}

bool update_chest_gui(SimContext& /*ctx*/, const PlayerPtr& player, std::uint8_t window_id,
                      std::uint8_t rows, std::span<const ChestSlot> items) {
    // Id 0 means that no window is open, so it cannot be refreshed. Any other id must be the one
    // now open, or a late update would overwrite a newer window.
    if (window_id == 0 || player->open_window_id.load(std::memory_order_acquire) != window_id)
        return false;
    // 0 rows still give one row of 9 slots, 3 rows give 27, and anything above 6 is cut to 54.
    const std::size_t count = rows == 0 ? 9 : std::min<std::size_t>(rows, 6) * 9;
    // The list replaces the whole window: slots it does not name become empty, slots past the end
    // are skipped, and for a slot named twice the later item wins.
    std::vector<Slot> slots(count);
    for (const auto& i : items)
        if (i.slot < count) slots[i.slot] = i.item;
    {
        // The stored copy is written before the packet goes out; the packet then takes the vector
        // by move, so this order cannot be turned round.
        auto g = player->chest_gui_items.lock();
        *g = slots;
    }
    player->send(cb::WindowItems{window_id, std::move(slots)});
    return true;
}

// Returns what did not fit.
std::optional<ItemStack> deposit_to_chest(SimContext& ctx, const std::string& world,
                                          types::BlockPos pos, const ItemStack& item) {
    auto chest = chest_container_arc(ctx, world, pos);
    std::optional<ItemStack> left;
    ContainerSlots copy;
    {
        common::MutexLock g(chest->mutex);
        left = deposit_into_container_slots(chest->slots, item);
        // The contents are copied while the lock is held, so the broadcast shows the state right
        // after this deposit and sends without keeping the chest locked.
        copy = chest->slots;
    }
    broadcast_chest_viewers(ctx, world, pos, copy, std::nullopt);
    return left;
}

std::optional<ItemStack> deposit_to_ender_chest(SimContext& ctx, const common::Uuid& owner,
                                                const ItemStack& item) {
    auto chest = ender_chest_arc(ctx, owner);
    std::optional<ItemStack> left;
    ContainerSlots copy;
    {
        common::MutexLock g(chest->mutex);
        left = deposit_into_container_slots(chest->slots, item);
        copy = chest->slots;
    }
    // The deposit is already done at this point. An owner who is offline, or has no view of this
    // chest open, just gets no packet.
    if (auto player = online_player(ctx.server, owner)) {
        if (auto window = own_ender_chest_window(*player)) {
            player->send(cb::WindowItems{*window, {copy.begin(), copy.end()}});
            Slot cursor;
            {
                auto g = player->cursor_item.lock();
                cursor = *g;
            }
            // The full refresh is followed by the cursor item, if there is one. In the protocol,
            // window -1 with slot -1 addresses the cursor.
            if (cursor) player->send(cb::SetSlot{-1, -1, std::move(cursor)});
        }
    }
    return left;
}

void clear_player_ender_chest(SimContext& ctx, const common::Uuid& owner) {
    if (auto player = online_player(ctx.server, owner)) {
        // The owner's window is closed before the entry is erased, so that he is not left clicking
        // in a chest the map no longer holds.
        if (auto window = own_ender_chest_window(*player))
            close_player_window(ctx, player, *window);
    }
    ctx.containers.ender_chests.erase(owner);
}

}  // namespace api

namespace {
// The pointer leads into the server object, so callers must keep their `s` alive for as long as
// they use it.
SimContext* sim_of(const std::shared_ptr<ServerInner>& s) {
    return s && s->game ? &s->game->sim : nullptr;
}
}  // namespace

bool ServerApi::open_chest_gui(const Uuid& player, std::uint8_t window_id,
                               const types::ChatComponent& title, std::uint8_t rows,
                               std::span<const ChestSlot> items) {
    auto s = lock();
    auto* ctx = sim_of(s);
    // The last argument is empty because a plug-in menu has no container behind it; its items come
    // from the caller's list.
    return ctx && open_chest_gui_with_container(*ctx, player, window_id, title, rows,
                                                item_pairs(items), std::nullopt);
}

bool ServerApi::update_chest_gui(const Uuid& player, std::uint8_t window_id, std::uint8_t rows,
                                 std::span<const ChestSlot> items) {
    // Turned away before the server is even looked up; the function in `api` checks again for its
    // other callers.
    if (window_id == 0) return false;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p && api::update_chest_gui(*ctx, p, window_id, rows, items);
}

void ServerApi::close_window(const Uuid& player, std::uint8_t window_id) {
    auto s = lock();
    auto* ctx = sim_of(s);
    // A missing server, a missing game or an offline player ends the call silently.
    if (auto p = ctx ? online_player(*s, player) : nullptr) close_player_window(*ctx, p, window_id);
}

bool ServerApi::open_world_chest(const Uuid& player, std::string_view world, types::BlockPos pos) {
    auto s = lock();
    auto* ctx = sim_of(s);
    if (!ctx) return false;
    const auto title = types::ChatComponent::text(texts::text("api.chest").in(s->config.language));
    // The qualifier is needed: inside this class the bare name would find the member function
    // itself, not the free one.
    return server::open_world_chest(*ctx, player, std::string(world), pos, title);
}

bool ServerApi::open_ender_chest(const Uuid& player) {
    auto s = lock();
    auto* ctx = sim_of(s);
    return ctx && open_ender_chest_at(*ctx, player, std::nullopt);
}

Slot ServerApi::deposit_to_chest(std::string_view world, types::BlockPos pos, ItemStack item) {
    auto s = lock();
    auto* ctx = sim_of(s);
    // With no simulation the whole item comes back, which reads as "nothing was deposited", so the
    // caller does not lose it. The ender chest version does the same.
    if (!ctx) return item;
    return api::deposit_to_chest(*ctx, std::string(world), pos, item);
}

Slot ServerApi::deposit_to_ender_chest(const Uuid& player, ItemStack item) {
    auto s = lock();
    auto* ctx = sim_of(s);
    if (!ctx) return item;
    return api::deposit_to_ender_chest(*ctx, player, item);
}

void ServerApi::clear_player_ender_chest(const Uuid& player) {
    auto s = lock();
    // The owner need not be online; his stored contents are erased either way.
    if (auto* ctx = sim_of(s)) api::clear_player_ender_chest(*ctx, player);
}

}  // namespace orvane::server
