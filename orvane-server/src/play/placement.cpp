// The block placement packet: right clicks on blocks and in the air. Chests
// open, doors and gates are shown closed again, held items start their use,
// or one block is placed; whatever the client drew and the server refused is
// put right, and positions that may show a ghost block go to the anticheat.
#include <cmath>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/play/placement_rules.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "texts.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;
using types::BlockPos;
using types::GameMode;
using Stack = std::optional<types::ItemStack>;

// Reach limits are squared so no root is needed: 42.25 is 6.5 blocks and 56.25 is 7.5, measured by
// dist_sq from the player's eye to the block. The 64.0 below is 8 blocks and only decides whether
// a cell the server cannot read is still worth correcting.
constexpr double kReachSq = 42.25;
constexpr double kCreativeReachSq = 56.25;
constexpr double kChestReachSq = 42.25;
constexpr double kNearUnloadedSq = 64.0;

bool in_height(const BlockPos& p) {
    return p.y >= 0 && p.y <= 255;
}

// An optional that holds a value may still be no usable stack, so id and count must both be at
// least 1.
bool is_stack(const Stack& s) {
    return s && s->item_id >= 1 && s->count >= 1;
}

// Floors before shifting, so negative positions land in the right chunk: -0.5 becomes block -1 and
// chunk -1, while 17.9 becomes 17 and chunk 1.
std::int32_t chunk_coord(double c) {
    return common::saturating_floor_i32(c) >> 4;
}

// One right click, with what it has read so far.
struct Click {
    // The player is kept by reference, so a Click must not outlive the caller's shared_ptr. The
    // world name is copied here, and later steps compare it with the player's current world to
    // notice a move made while events ran.
    Click(ServerInner& s, const std::shared_ptr<ConnectedPlayer>& p, const BlockPos& at,
          std::uint8_t f)
        : server(s), player(p), pos(at), face(f), world_name(p->current_world()) {}

    ServerInner& server;
    const std::shared_ptr<ConnectedPlayer>& player;
    BlockPos pos;
    std::uint8_t face;
    std::string world_name;
    std::shared_ptr<world::World> world;
    GameMode mode = GameMode::Survival;
    Stack held;
    bool sneaking = false;
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    double eye_y = 0;
    // Stays empty for face 255 and for faces 6 to 254, where there is no side to point at.
    std::optional<anticheat::PlaceCursor> cursor;
    std::uint8_t cursor_y = 0;  // sixteenths, as sent

    std::uint64_t now() const { return server.engine_ms(); }
    // Uses eye_y, so it is meaningful only after the handler has set the eye height.
    double dist_sq(const BlockPos& b) const { return block_center_dist_sq(x, eye_y, z, b); }
    // The value packs the block id above four data bits, so id 54 with data 2 reads as 866 and 866
    // >> 4 gives 54 back. No value means no world, a height outside 0 to 255, or a cell the world
    // could not answer for; callers must not take that as air.
    std::optional<std::uint16_t> read(const BlockPos& p) const {
        if (!world || !in_height(p)) return std::nullopt;
        return world->get_block_if_loaded_or_empty(p);
    }
    // Sends nothing when the cell cannot be read. Callers that must answer anyway use send_state
    // with a fallback.
    void resend(const BlockPos& p) const {
        if (auto s = read(p)) player->send(cb::BlockChange{p, types::BlockState(*s)});
    }
    void send_state(const BlockPos& p, std::uint16_t state) const {
        player->send(cb::BlockChange{p, types::BlockState(state)});
    }
    void ghost(const BlockPos& p) const {
        if (server.anticheat) server.anticheat->on_cancelled_block_place(player->uuid(), p, now());
    }
    // Refused without the checks, against a block the server no longer holds.
    void refused_unjudged(const BlockPos& target) const {
        if (!server.anticheat) return;
        const anticheat_bridge::SingleWorldBlockLookup lookup(world_name, server.worlds.get());
        server.anticheat->on_refused_unjudged_place(player->uuid(), world_name, target, face,
                                                    lookup, now());
    }
    void resync() const { resync_held_slot(*player, mode); }
    // The verdict is the caller's to obey. An accepted block is reported separately by place, once
    // the event and the stock have let it through. With no engine a default verdict comes back.
    anticheat_bridge::BridgeVerdict check(const BlockPos& target, std::uint8_t f, bool replace,
                                          std::optional<anticheat::PlaceCursor> c) const {
        if (!server.anticheat) return {};
        const anticheat_bridge::SingleWorldBlockLookup lookup(world_name, server.worlds.get());
        auto findings = server.anticheat->check_block_place_with_cursor_no_record(
            player->uuid(), world_name, target, f, replace, c, lookup, now());
        return anticheat_bridge::process_violations(server, player, std::move(findings));
    }
};

// The client may have drawn a block for this stack.
bool may_draw(const Stack& s) {
    return is_stack(s) && (s->item_id < 256 || is_client_predicted_placeable_item(
                                                   static_cast<std::uint16_t>(s->item_id)));
}

bool placeable(const Stack& s) {
    return s && is_placeable_item(s->item_id, s->count);
}

// The clicked block either gives way or can be built against.
bool clicked_usable(std::uint16_t state) {
    const std::uint16_t id = state >> 4;
    return is_replaceable_clicked_block(id) || supports_placement(id);
}

// Used while the player still has a teleport outstanding: no event fires and nothing is placed.
// Which cell the client drew in is not worked out, so both the clicked cell and its neighbour are
// corrected.
void pending_teleport(Click& c, bool drawn) {
    if (c.face == 255) return;
    if (!c.world) {
        c.resync();
        return;
    }
    bool usable = false;
    if (auto s = c.read(c.pos)) {
        usable = clicked_usable(*s);
        // A toggled block is put back by its own helper and is not reported as a ghost. The
        // neighbour below is still handled as usual.
        if (is_client_toggleable_block(*s >> 4)) {
            revert_client_toggleable_block(c.server, c.player, *c.world, c.pos, *s, c.now());
        } else {
            c.send_state(c.pos, *s);
            if (drawn && usable) c.ghost(c.pos);
        }
    }
    const BlockPos adj = adjacent_position(c.pos, c.face);
    if (in_height(adj)) {
        c.resend(adj);
        if (drawn && usable) c.ghost(adj);
    }
    c.resync();
}

// The click is refused whatever happens here. The target is worked out as place would do it, but
// without the slab merge, so that the right cell is corrected.
void too_far(Click& c, bool drawn) {
    const auto s = c.read(c.pos);
    if (!c.world || !s) {
        c.resync();
        return;
    }
    const bool replace = is_replaceable_clicked_block(*s >> 4);
    const BlockPos target = replace ? c.pos : adjacent_position(c.pos, c.face);
    if (!replace) drawn = drawn && supports_placement(*s >> 4);
    // A state of 16 or more means an id of at least 1, so air is left out. The verdict is dropped
    // because the refusal is already settled; the call is made for the violations it processes.
    if (c.mode == GameMode::Survival && *s >= 16 && is_stack(c.held) && target.y <= 255 &&
        c.held->item_id <= 255)
        (void)c.check(target, c.face, replace, c.cursor);
    if (in_height(target)) {
        c.resend(target);
        if (drawn) c.ghost(target);
    }
    c.resync();
}

void interact_cancelled(Click& c, bool drawn) {
    if (c.face == 255 || !c.world) {
        c.resync();
        return;
    }
    BlockPos target = adjacent_position(c.pos, c.face);
    if (auto s = c.read(c.pos)) {
        if (is_client_toggleable_block(*s >> 4))
            revert_client_toggleable_block(c.server, c.player, *c.world, c.pos, *s, c.now());
        // A slab that would merge goes into the clicked cell, just like a block that replaces what
        // was clicked, so the correction moves there from the neighbour.
        if (slab_merge_state(*s, c.face, c.held) || is_replaceable_clicked_block(*s >> 4)) {
            target = c.pos;
        } else {
            drawn = drawn && supports_placement(*s >> 4);
        }
    } else {
        drawn = false;
    }
    // Falls back to 0, which is air, when the target cannot be read. This also covers a target
    // above or below the world.
    c.send_state(target, c.read(target).value_or(0));
    if (drawn) c.ghost(target);
    c.resync();
}

// Everything after the interaction event went through, face 0 to 5.
void place(Click& c) {
    {
        // Event handlers have run since the first snapshot, so the held stack and the game mode
        // are read again. Position and look stay as they were when the click arrived.
        auto s = c.player->state.read();
        const auto& inv = s->inventory;
        c.held = inv.slots[36 + std::min<std::size_t>(inv.held_slot, 8)];
        c.mode = s->gamemode;
    }
    if (c.mode == GameMode::Spectator) return;
    const bool a = placeable(c.held);
    if (c.face == 255) {
        try_start_active_item_use(c.server, c.player, c.held, static_cast<std::uint8_t>(c.mode));
        return;
    }
    if (!c.world) return;
    const BlockPos adj = adjacent_position(c.pos, c.face);
    const auto clicked = c.read(c.pos);
    if (!clicked) {
        // The clicked block has become unreadable, yet the neighbour may still show a drawn block.
        // It is corrected only when near and inside a chunk this player has loaded.
        if (a && adj.y <= 255 && c.dist_sq(adj) <= kNearUnloadedSq) {
            const auto loaded = c.player->state.read()->loaded_chunks.contains(
                types::ChunkPos{adj.x >> 4, adj.z >> 4});
            if (loaded) c.send_state(adj, c.read(adj).value_or(0));
        }
        c.resync();
        return;
    }
    const std::uint16_t cid = *clicked >> 4;
    const bool empty_hand = !is_stack(c.held);
    // Sneaking with something in hand skips the interaction, which is how a block gets placed
    // against a chest or door. An empty hand interacts even while sneaking.
    if (empty_hand || !c.sneaking) {
        if (cid == 54 || cid == 146 || cid == 130) {
            // This limit is tighter than the creative one: at a squared distance of 50 a creative
            // click gets this far, but the chest stays shut and the click still ends here.
            if (c.dist_sq(c.pos) <= kChestReachSq && c.server.game) {
                if (cid == 130) {
                    (void)open_ender_chest_at(c.server.game->sim, c.player->uuid(),
                                              ChestKey{c.world_name, c.pos});
                } else {
                    const auto title = types::ChatComponent::text(
                        texts::text("api.chest").in(c.server.config.language));
                    (void)open_world_chest(c.server.game->sim, c.player->uuid(), c.world_name,
                                           c.pos, title);
                }
            }
            // An empty hand cannot have drawn a block, so there is nothing to take back.
            if (empty_hand) return;
            if (in_height(adj)) {
                c.resend(adj);
                if (a) c.ghost(adj);
            }
            c.resync();
            return;
        }
        if (is_right_click_interactable_block(cid)) {
            if (is_client_toggleable_block(cid))
                revert_client_toggleable_block(c.server, c.player, *c.world, c.pos, *clicked,
                                               c.now());
            if (empty_hand) return;
            if (in_height(adj)) {
                c.resend(adj);
                if (a) c.ghost(adj);
            }
            c.resync();
            return;
        }
    }
    std::optional<std::uint16_t> merged;
    if (c.held) merged = slab_merge_state(*clicked, c.face, c.held);
    // By default the block goes into the neighbour: the top face of a block at y 64 gives y 65. A
    // slab merge or a replaceable block moves the target into the clicked cell, and then no
    // support is needed.
    BlockPos target = adj;
    bool replace = false, v = supports_placement(cid);
    if (merged || is_replaceable_clicked_block(cid)) {
        target = c.pos;
        replace = true;
        v = true;
    }
    // Reached at the edges of the world, for instance by clicking the top face at y 255, which
    // gives y 256. No block can be there, so the client is told air.
    if (!in_height(target)) {
        c.send_state(target, 0);
        c.resync();
        if (a && v) c.ghost(target);
        return;
    }
    const auto t = c.read(target);
    // The clicked block was readable but its neighbour is not, as can happen at a chunk border.
    if (!t) {
        const bool loaded = c.player->state.read()->loaded_chunks.contains(
            types::ChunkPos{target.x >> 4, target.z >> 4});
        if (c.dist_sq(target) <= kNearUnloadedSq || loaded) {
            c.send_state(target, 0);
            if (a && v) c.ghost(target);
        }
        c.resync();
        return;
    }
    const std::uint16_t tstate = *t;
    if (c.mode == GameMode::Adventure) {
        c.send_state(target, tstate);
        if (a && v) c.ghost(target);
        return;
    }
    if (!c.held) {
        c.send_state(target, tstate);
        c.resync();
        return;
    }
    // Copied so that the slot can be compared with it later, after the event has run.
    const types::ItemStack stack = *c.held;
    // Ids above 255 are items, not blocks. Some of them the client still draws as blocks at once,
    // and those cells are put back before the item's own use is tried.
    if (stack.item_id < 1 || stack.item_id > 255 || stack.count < 1) {
        const auto item = static_cast<std::uint16_t>(stack.item_id);
        if (stack.item_id >= 1 && is_client_predicted_placeable_item(item)) {
            c.send_state(target, tstate);
            if (v) c.ghost(target);
            // A door is drawn two cells high, so the upper cell needs the same correction, except
            // at y 255 where there is none.
            if (is_door_item(item) && target.y != 255) {
                c.resend(target.offset(0, 1, 0));
                if (v) c.ghost(target.offset(0, 1, 0));
            }
            if (item == 355) {
                // The second half of a bed lies one step away in a direction taken from the
                // player's yaw.
                const auto [dx, dz] = bed_head_offset(c.yaw);
                c.resend(target.offset(dx, 0, dz));
                if (v) c.ghost(target.offset(dx, 0, dz));
            }
            c.resync();
        }
        try_start_active_item_use(c.server, c.player, c.held, static_cast<std::uint8_t>(c.mode));
        return;
    }
    // Shared way out for refusals from here on. The target is read afresh because a handler may
    // have changed it, and the earlier state serves when it can no longer be read.
    const auto refuse = [&](bool ghost_it) {
        c.send_state(target, c.read(target).value_or(tstate));
        if (ghost_it) c.ghost(target);
        c.resync();
    };
    // A merge is exempt because its target already holds the slab it joins.
    if (!merged && !is_replaceable_target(tstate >> 4)) {
        refuse(a && v);
        return;
    }
    const auto held_id = static_cast<std::uint16_t>(stack.item_id);
    if (!is_non_colliding_block(held_id)) {
        const double bx = target.x, by = target.y, bz = target.z;
        // The player's own box is shrunk to 0.15 either side and 0.45 to 1.55 above the feet,
        // which allows building underfoot in a jump. For a block at y 64, feet at 64.0 collide
        // since 65 > 64.45, but feet at 64.6 do not since 65 > 65.05 fails.
        bool hit = bx < c.x + 0.15 && bx + 1 > c.x - 0.15 && by < c.y + 1.55 &&
                   by + 1 > c.y + 0.45 && bz < c.z + 0.15 && bz + 1 > c.z - 0.15;
        bool other_in_cell = false;
        if (!hit) {
            for (const auto& other : players_in_world(c.server, c.world_name)) {
                if (other->uuid() == c.player->uuid() || other->dead.load()) continue;
                auto s = other->state.read();
                if (s->gamemode == GameMode::Spectator) continue;
                const auto& l = s->location;
                // Other bodies count at full size, 0.3 either side and 1.8 high. Comparisons are
                // strict, so merely touching is no hit.
                if (bx < l.x + 0.3 && bx + 1 > l.x - 0.3 && by < l.y + 1.8 && by + 1 > l.y &&
                    bz < l.z + 0.3 && bz + 1 > l.z - 0.3) {
                    hit = other_in_cell = true;
                    break;
                }
            }
        }
        if (hit) {
            // The client judges the cell by its own older view of the other
            // body, and may have drawn the block against a support it had
            // not heard was gone: the checks hear of it, without judging it.
            if (other_in_cell && !v) c.refused_unjudged(target);
            refuse(v);
            return;
        }
    }
    const auto verdict = c.check(target, c.face, replace, c.cursor);
    // Nothing more is sent to a player the verdict has removed.
    if (verdict.removed) return;
    bool refused = verdict.cancel;
    // Nothing is built against air or a liquid.
    if (!replace && (cid == 0 || (cid >= 8 && cid <= 11))) {
        v = v && verdict.cancel;
        refused = true;
    }
    if (refused) {
        refuse(v);
        return;
    }
    std::uint16_t state =
        merged ? *merged
               : placed_block_state(held_id, static_cast<std::uint16_t>(stack.damage), c.face,
                                    c.cursor_y, c.yaw, c.pitch);
    plugin::BlockPlaceEvent event;
    event.uuid = c.player->uuid();
    event.pos = target;
    event.against = c.pos;
    event.block = types::BlockState(state);
    c.server.event_bus->fire(event);
    // A handler may have moved the player to another world, where a correction for this target
    // would show up in the wrong place.
    if (c.player->current_world() != c.world_name) return;
    if (event.cancelled) {
        refuse(true);
        return;
    }
    // Handlers may swap the block, so the event's state is the one stored and sent.
    state = event.block.raw();
    std::optional<types::ItemStack> left;
    std::size_t slot = 36;
    if (c.mode == GameMode::Survival) {
        bool taken = false;
        {
            auto s = c.player->state.lock();
            slot = 36 + s->inventory.held_slot;
            auto& now = s->inventory.slots[slot];
            // The lock was free while handlers ran, so the slot must still hold the same item,
            // damage and data as the stack that was judged. Otherwise the block would be placed
            // without being paid for.
            if (s->inventory.held_slot < 9 && is_stack(now) && now->item_id == stack.item_id &&
                now->damage == stack.damage && now->nbt == stack.nbt) {
                left = *now;
                left->count = static_cast<std::int8_t>(left->count - 1);
                // A last item goes from 1 to 0 and leaves the slot empty instead of holding a
                // stack of zero.
                if (left->count < 1) left.reset();
                s->inventory.set_slot(slot, left);
                taken = true;
            }
        }
        if (!taken) {
            refuse(true);
            return;
        }
    }
    if (c.server.anticheat) {
        const BlockPos placed[] = {target};
        c.server.anticheat->record_recent_block_places(c.world_name, placed);
    }
    c.world->set_block(target, state);
    const types::ChunkPos tchunk{target.x >> 4, target.z >> 4};
    for (const auto& viewer : players_in_world(c.server, c.world_name)) {
        bool sees = viewer->uuid() == c.player->uuid();
        if (!sees) {
            auto s = viewer->state.read();
            const std::int32_t view = std::clamp<std::int32_t>(s->view_distance, 2, 16);
            // A viewer gets the change if the chunk is loaded for them or lies within their view
            // distance on both axes: with a view of 10, a chunk 10 away counts and 11 does not.
            // The subtraction is done in 64 bits because saturated coordinates could overflow 32.
            sees = s->loaded_chunks.contains(tchunk) ||
                   std::max(std::abs(std::int64_t{tchunk.x} - chunk_coord(s->location.x)),
                            std::abs(std::int64_t{tchunk.z} - chunk_coord(s->location.z))) <= view;
        }
        if (sees) viewer->send(cb::BlockChange{target, types::BlockState(state)});
    }
    if (c.mode == GameMode::Survival) {
        // An empty value clears the slot on the client. Only survival takes from the stack, so
        // other modes skip this.
        c.player->send(cb::SetSlot{0, static_cast<std::int16_t>(slot), left});
        if (c.server.game)
            record_player_equipment_change(c.server.game->tracking, *c.player, c.world_name, 0,
                                           left);
    }
}

}  // namespace

// Survival is the only mode in which place uses up the stack, so it is the only one where the
// shown count is sent again.
void resync_held_slot(ConnectedPlayer& player, types::GameMode mode) {
    if (mode != GameMode::Survival) return;
    resend_held_slot(player);
}

// Works as a row of gates, each ending the click in its own way: unusable face, outstanding
// teleport, height, reach, unreadable block, then the event. Only a click that passes them all
// reaches place.
void handle_block_placement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                            const BlockPos& position, std::uint8_t face, std::uint8_t cursor_x,
                            std::uint8_t cursor_y, std::uint8_t cursor_z) {
    if (player->dead.load(std::memory_order_acquire)) return;
    // Counted before the other gates, so refused clicks count too.
    if (server.anticheat) server.anticheat->record_right_click(player->uuid());
    Click c(server, player, position, face);
    {
        // One read lock covers the whole snapshot, so position, look and held stack belong
        // together. It is released before any packet is sent or event fired.
        auto s = player->state.read();
        const auto& inv = s->inventory;
        c.held = inv.slots[36 + std::min<std::size_t>(inv.held_slot, 8)];
        c.mode = s->gamemode;
        c.sneaking = s->sneaking;
        c.x = s->location.x, c.y = s->location.y, c.z = s->location.z;
        c.yaw = s->location.yaw, c.pitch = s->location.pitch;
    }
    if (c.mode == GameMode::Spectator) return;
    c.world = server.worlds->get_world(c.world_name);
    // Sides are 0 to 5 and 255 means a click in the air. Other values name no side, so the click
    // is only shown to the checks and ends here.
    if (face >= 6 && face <= 254) {
        (void)c.check(position, face, false, std::nullopt);
        return;
    }
    c.cursor_y = cursor_y;
    if (face < 6)
        c.cursor =
            anticheat::PlaceCursor{cursor_x * 0.0625F, cursor_y * 0.0625F, cursor_z * 0.0625F};
    c.eye_y = c.y + eye_height(c.sneaking, player->protocol_version);
    const bool drawn = may_draw(c.held);
    if (server.anticheat && server.anticheat->has_pending_teleport(player->uuid())) {
        pending_teleport(c, drawn);
        return;
    }
    if (face != 255) {
        if (!in_height(position)) {
            c.resync();
            return;
        }
        const double limit = c.mode == GameMode::Creative ? kCreativeReachSq : kReachSq;
        // Written as a negation so that a NaN distance, for which every comparison is false,
        // counts as too far.
        if (!(c.dist_sq(position) <= limit)) {
            too_far(c, drawn);
            return;
        }
        if (!c.world || !c.read(position)) {
            c.resync();
            return;
        }
    }
    plugin::PlayerInteractEvent event;
    event.item = c.held;
    if (face != 255) event.block = position;
    event.uuid = player->uuid();
    event.right_click = true;
    event.face = face;
    server.event_bus->fire(event);
    if (event.cancelled) {
        interact_cancelled(c, drawn);
        return;
    }
    // Handlers may have killed the player or moved them elsewhere, and then the click no longer
    // applies.
    if (player->dead.load(std::memory_order_acquire) || player->current_world() != c.world_name)
        return;
    place(c);
}

}  // namespace orvane::server::play::handler
