// Reading and changing blocks for plug-ins, singly and in batches: the
// anticheat learns of placements and breaks, replaced chests lose their
// contents and viewers, and every player with the chunk loaded sees the change.
#include <algorithm>
#include <unordered_map>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

bool outside_heights(std::int32_t y) {
    // The cast turns negative heights into huge values, so one comparison covers both ends: -1
    // becomes 4294967295 and is outside, while 0 and 255 are inside.
    return static_cast<std::uint32_t>(y) > 255;
}

// Water and lava are not placements the movement checks need to know of.
bool counts_as_placement(const types::BlockPos& pos, types::BlockState state) {
    if (outside_heights(pos.y) || state.is_air()) return false;
    const auto id = state.id();
    return id < 8 || id > 11;
}

// One such block among a chunk's changes makes send_block_by_block() choose single packets for the
// whole group.
bool is_tile_sensitive(std::uint16_t id) {
    switch (id) {
        case 26:   // bed
        case 54:   // chest
        case 63:   // standing sign
        case 68:   // wall sign
        case 130:  // ender chest
        case 144:  // head
        case 146:  // trapped chest
        case 176:  // standing banner
        case 177:  // wall banner
            return true;
        default:
            return false;
    }
}

bool has_chunk_loaded(ConnectedPlayer& player, const types::ChunkPos& chunk) {
    // The read lock covers just this lookup, so the answer is a snapshot; the player may load or
    // drop the chunk right after.
    auto lock = player.state.read();
    return lock->loaded_chunks.contains(chunk);
}

std::vector<PlayerRef> viewers_of_chunk(std::span<const PlayerRef> players,
                                        const types::ChunkPos& chunk) {
    std::vector<PlayerRef> out;
    for (const auto& p : players)
        if (has_chunk_loaded(*p, chunk)) out.push_back(p);
    return out;
}

}  // namespace

namespace api {

common::Error block_height_error(bool english, std::int32_t y) {
    const auto language = texts::language_of(english);
    return common::Error(texts::text("api.block_y_coordinate_out").format(language, y));
}

bool send_block_by_block(std::span<const types::BlockState> new_states) {
    // A lone change needs no multi-block packet. An empty span gives false, but the batch code
    // below does not ask about empty groups.
    return new_states.size() == 1 ||
           std::any_of(new_states.begin(), new_states.end(),
                       [](types::BlockState s) { return is_tile_sensitive(s.id()); });
}

// False means that nothing was written, either because the height is outside 0 to 255 or because
// the world was not found. Both are checked before the anticheat hears of the change.
bool set_block_in(SimContext& ctx, std::string_view world_name, types::BlockPos pos,
                  types::BlockState state) {
    if (outside_heights(pos.y)) return false;
    auto world = ctx.server.worlds->get_world(world_name);
    if (!world) return false;
    const std::string name(world_name);
    auto* ac = ctx.server.anticheat.get();
    if (ac && counts_as_placement(pos, state)) {
        const types::BlockPos placed[] = {pos};
        // Placements are reported before the write, so the engine already knows the position when
        // the block appears in the world and in the viewers' packets.
        ac->record_recent_block_places(name, placed);
    }
    // The write hands back the state it replaced. Both the break check and the chest eviction need
    // it, so neither can come earlier.
    const std::uint16_t previous = world->set_block(pos, state.raw());
    if (ac && should_record_block_break(previous, state.raw())) {
        const anticheat::BlockBreak broken[] = {{pos, previous}};
        ac->record_recent_block_breaks(name, broken);
    }
    evict_replaced_chest(ctx, name, pos, previous, state.raw());
    // The shift rounds down where a division would round towards zero: x = -1 gives chunk -1, not
    // 0.
    const types::ChunkPos chunk{pos.x >> 4, pos.z >> 4};
    const auto viewers = viewers_of_chunk(players_in_world(ctx.server, name), chunk);
    send_packet_to_viewers(viewers, cb::BlockChange{pos, state});
    return true;
}

// The result counts the entries that the world reports as applied, which is also what breaks,
// evictions and packets are built from. An unknown world gives 0.
std::size_t set_blocks_batch(SimContext& ctx, std::string_view world_name,
                             std::span<const plugin::BlockChange> changes) {
    auto world = ctx.server.worlds->get_world(world_name);
    if (!world) return 0;
    const std::string name(world_name);
    auto* ac = ctx.server.anticheat.get();
    if (ac) {
        std::vector<types::BlockPos> placed;
        for (const auto& c : changes)
            if (counts_as_placement(c.pos, c.state)) placed.push_back(c.pos);
        if (!placed.empty()) ac->record_recent_block_places(name, placed);
    }
    std::vector<world::BlockChange> writes;
    writes.reserve(changes.size());
    for (const auto& c : changes) writes.push_back({c.pos, c.state.raw()});
    // Each applied entry carries the state it replaced, so the loop below can judge breaks and
    // chests without reading the world again.
    const auto applied = world->set_blocks_batch_with_prev(writes);

    std::vector<anticheat::BlockBreak> breaks;
    // Chunks in the order they first appear; records in the order applied.
    std::vector<types::ChunkPos> order;
    // The map has no useful order of its own, so `order` keeps one entry per chunk, added when
    // try_emplace() first creates its group.
    std::unordered_map<types::ChunkPos, std::vector<cb::BlockChangeRecord>> groups;
    for (const auto& a : applied) {
        if (should_record_block_break(a.previous, a.state)) breaks.emplace_back(a.pos, a.previous);
        evict_replaced_chest(ctx, name, a.pos, a.previous, a.state);
        const types::ChunkPos chunk{a.pos.x >> 4, a.pos.z >> 4};
        auto [it, fresh] = groups.try_emplace(chunk);
        if (fresh) order.push_back(chunk);
        // The column is packed into one byte, x in the high four bits and z in the low four. For x
        // = -3, z = 21 the chunk is (-1, 1), the local column is (13, 5) and the byte is 13 * 16 +
        // 5 = 213.
        it->second.push_back(
            cb::BlockChangeRecord{static_cast<std::uint8_t>(((a.pos.x & 15) << 4) | (a.pos.z & 15)),
                                  static_cast<std::uint8_t>(a.pos.y), types::BlockState(a.state)});
    }
    if (ac && !breaks.empty()) ac->record_recent_block_breaks(name, breaks);
    if (order.empty()) return applied.size();

    // The player list is fetched once for the whole batch; who has a chunk loaded is asked anew
    // for each chunk.
    const auto players = players_in_world(ctx.server, name);
    std::vector<types::BlockState> states;
    for (const auto& chunk : order) {
        auto& records = groups[chunk];
        const auto viewers = viewers_of_chunk(players, chunk);
        if (viewers.empty()) continue;
        states.clear();
        for (const auto& r : records) states.push_back(r.block_state);
        if (send_block_by_block(states)) {
            for (const auto& r : records) {
                // Undoes the packing: chunk (-1, 1) with byte 213 gives x = -16 + 13 = -3 and z =
                // 16 + 5 = 21.
                const types::BlockPos at{chunk.x * 16 + (r.horizontal >> 4), r.y,
                                         chunk.z * 16 + (r.horizontal & 15)};
                send_packet_to_viewers(viewers, cb::BlockChange{at, r.block_state});
            }
        } else {
            // The records are moved out. That works because a chunk stands in `order` once, so its
            // emptied group is not read again.
            send_packet_to_viewers(viewers,
                                   cb::MultiBlockChange{chunk.x, chunk.z, std::move(records)});
        }
    }
    return applied.size();
}

}  // namespace api

// Air is also the answer when the server or the default world is gone, so a caller cannot tell
// that from a real air block. No error is returned here.
common::Result<types::BlockState> ServerApi::get_block(types::BlockPos pos) const {
    auto s = lock();
    if (!s) return types::AIR;
    auto w = s->worlds->get_world(s->default_world_name);
    return w ? types::BlockState(w->get_block(pos)) : types::AIR;
}

common::Result<void> ServerApi::set_block(types::BlockPos pos, types::BlockState state) {
    auto s = lock();
    const bool en = s && s->english();
    const auto language = texts::language_of(en);
    // The height is tested before the server and the world, so a bad height gives its own error.
    // When set_block_in() then returns false below, the world is the cause.
    if (outside_heights(pos.y)) return std::unexpected(api::block_height_error(en, pos.y));
    // The default world is never unloaded; should it be gone anyway, say so.
    if (!s || !s->game || !api::set_block_in(s->game->sim, s->default_world_name, pos, state)) {
        return std::unexpected(common::Error(
            texts::text("api.world_not_loaded").format(language, s ? s->default_world_name : "")));
    }
    return {};
}

// As with get_block(), an unknown world reads as air.
types::BlockState ServerApi::get_block_in(std::string_view world, types::BlockPos pos) const {
    auto s = lock();
    if (!s) return types::AIR;
    auto w = s->worlds->get_world(world);
    return w ? types::BlockState(w->get_block(pos)) : types::AIR;
}

// Bad height, unknown world and a server without a running game all come back as the same false;
// set_block() is the one that explains the failure.
bool ServerApi::set_block_in(std::string_view world, types::BlockPos pos, types::BlockState state) {
    auto s = lock();
    return s && s->game && api::set_block_in(s->game->sim, world, pos, state);
}

std::size_t ServerApi::set_blocks_batch(std::string_view world,
                                        std::span<const BlockChange> changes) {
    auto s = lock();
    // Without a game there is no simulation context to work in, so nothing is tried and 0 changes
    // are reported.
    return s && s->game ? api::set_blocks_batch(s->game->sim, world, changes) : 0;
}

}  // namespace orvane::server
