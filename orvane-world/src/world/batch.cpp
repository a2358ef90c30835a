// Batch writes grouped per chunk (one lock and at most one light pass per
// chunk), and the world-wide edits: relight everything, set one biome.
#include <unordered_map>

#include "orvane/common/log.hpp"
#include "orvane/world/block.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

// Sorts block and block entity changes into groups by chunk, then applies a group under its
// chunk's lock. The public batch calls share apply_batch and differ in the callback they hand it:
// one collects the previous states, the other counts the changes that altered a block. A chunk
// that fails to load loses its group without stopping the others, and the loss is tallied in
// BatchFailures. The world-wide edits walk a snapshot of the loaded chunks and lock them one at a
// time.
constexpr common::log::Logger kLog{"orvane_world::world"};

struct ChunkBatch {
    std::vector<BlockChange> blocks;
    std::vector<BlockEntityChange> entities;
};

// The low four bits are shifted away, so ids are compared and metadata is ignored: 416 and 419
// both give 26 and need no light work.
bool light_relevant(std::uint16_t previous, std::uint16_t state) {
    if (previous == state) return false;
    const std::uint16_t a = previous >> 4, b = state >> 4;
    return light_opacity(a) != light_opacity(b) || light_emission(a) != light_emission(b);
}

}  // namespace

// The callback runs while the chunk's lock is held, so it must not lock that chunk again. Groups
// come out of an unordered map: changes keep their given order within a chunk, but not between
// chunks.
template <class Report>
void World::apply_batch(const std::vector<BlockChange>& changes,
                        const std::vector<BlockEntityChange>* entities, Report&& report,
                        BatchFailures* failures) {
    std::unordered_map<types::ChunkPos, ChunkBatch> groups;
    for (const auto& c : changes) {
        // A negative y turns into a huge unsigned value, so one comparison rejects both ends of
        // the range. Such changes are skipped without being counted as dropped.
        if (static_cast<std::uint32_t>(c.pos.y) > 255) continue;
        // The shift rounds down for negative coordinates: x = -1 belongs to chunk -1, and x & 15
        // below places it in column 15.
        groups[{c.pos.x >> 4, c.pos.z >> 4}].blocks.push_back(c);
    }
    if (entities)
        for (const auto& e : *entities) {
            if (static_cast<std::uint32_t>(e.pos.y) > 255) continue;
            groups[{e.pos.x >> 4, e.pos.z >> 4}].entities.push_back(e);
        }
    BatchFailures local;
    for (auto& [cp, batch] : groups) {
        for (;;) {
            auto cell = get_or_load_chunk(cp.x, cp.z);
            if (!cell) {
                local.dropped_changes += batch.blocks.size() + batch.entities.size();
                if (!local.first_error) local.first_error = std::move(cell.error());
                break;
            }
            common::MutexLock lock((*cell)->lock);
            Chunk& c = (*cell)->chunk;
            // The chunk was unloaded between the lookup and the lock. Writing here would change a
            // cell the map no longer holds, so the lookup is repeated.
            if (c.unloaded) continue;
            c.refresh_access();
            bool full = false;
            int relevant = 0;
            unsigned rx = 0, ry = 0, rz = 0;
            std::uint16_t rprev = 0, rnew = 0;
            for (const auto& ch : batch.blocks) {
                const unsigned x = static_cast<unsigned>(ch.pos.x & 15);
                const unsigned y = static_cast<unsigned>(ch.pos.y);
                const unsigned z = static_cast<unsigned>(ch.pos.z & 15);
                SetBlockResult r = c.set_block_raw(x, y, z, ch.state);
                full = full || r.needs_full_relight;
                if (light_relevant(r.previous, ch.state)) {
                    // The single-block light update can describe one position and one pair of
                    // states. A second relevant change, even at the same position, therefore
                    // switches to the full pass.
                    if (++relevant == 1) {
                        rx = x, ry = y, rz = z, rprev = r.previous, rnew = ch.state;
                    } else {
                        full = true;
                    }
                }
                report(ch.pos, r.previous, ch.state);
            }
            if (!batch.blocks.empty()) note_blocks_changed();
            // Entities follow the blocks under the same lock, so no other holder of the lock sees
            // the new blocks without them. An empty entity means removal.
            for (auto& e : batch.entities) {
                if (e.entity) {
                    c.set_block_entity(std::move(*e.entity));
                } else {
                    (void)c.remove_block_entity(e.pos.x, e.pos.y, e.pos.z);
                }
            }
            // Light waits until the whole group is written, so that either pass works on the final
            // blocks.
            if (full)
                c.recalculate_skylight_inner(true);
            else if (relevant == 1)
                c.update_lighting_at(rx, ry, rz, rprev, rnew);
            break;
        }
    }
    if (local.dropped_changes > 0) {
        // The error is set whenever something was dropped, because a group exists only once it
        // holds a change.
        const std::string err = local.first_error->message();
        kLog.warn("block batch could not load every chunk; their changes were not applied",
                  {{"world", name_}, {"dropped", local.dropped_changes}, {"error", err}});
    }
    if (failures) {
        // Counts add up if the caller passes the same object to several calls, while the earliest
        // error is kept. A null pointer loses only this report, not the warning above.
        failures->dropped_changes += local.dropped_changes;
        if (!failures->first_error && local.first_error)
            failures->first_error = std::move(local.first_error);
    }
}

// The result follows the order of application, not that of the input, and leaves out changes with
// y out of range or in chunks that failed to load.
std::vector<AppliedChange> World::set_blocks_batch_with_prev(
    const std::vector<BlockChange>& changes, BatchFailures* failures) {
    std::vector<AppliedChange> out;
    if (changes.empty()) return out;
    out.reserve(changes.size());
    apply_batch(
        changes, nullptr,
        [&](const types::BlockPos& p, std::uint16_t prev, std::uint16_t now) {
            out.push_back({p, prev, now});
        },
        failures);
    return out;
}

std::size_t World::set_blocks_and_entities_batch(const std::vector<BlockChange>& changes,
                                                 const std::vector<BlockEntityChange>& entities,
                                                 BatchFailures* failures) {
    if (changes.empty() && entities.empty()) return 0;
    std::size_t count = 0;
    apply_batch(
        changes, &entities,
        [&](const types::BlockPos&, std::uint16_t prev, std::uint16_t now) {
            // Counts steps, not positions: a block changed from A to B and back to A in one batch
            // adds two.
            count += prev != now;
        },
        failures);
    return count;
}

std::size_t World::set_blocks_batch(const std::vector<BlockChange>& changes,
                                    BatchFailures* failures) {
    // The empty entity list is a temporary that lives until this call has returned, so the pointer
    // apply_batch receives to it stays valid.
    return set_blocks_and_entities_batch(changes, {}, failures);
}

void World::recalculate_all_lighting() {
    for (auto& [pos, cell] : chunks_.snapshot()) {
        common::MutexLock lock(cell->lock);
        Chunk& c = cell->chunk;
        bool any = false;
        for (const auto& s : c.sections) any = any || s != nullptr;
        // A chunk without any section is skipped and not marked dirty.
        if (!any) continue;
        c.recalculate_skylight_inner(true);
        c.dirty = true;
    }
}

void World::fill_biome(std::uint8_t biome) {
    for (auto& [pos, cell] : chunks_.snapshot()) {
        common::MutexLock lock(cell->lock);
        cell->chunk.biomes.fill(biome);
        cell->chunk.dirty = true;
        cell->chunk.bump_revision();
    }
}

// States are id * 16 + metadata, with 8 added for the head half. Facing east gives 416 + 3 = 419
// at the foot and 427 at the head, one block towards +x.
void place_bed_blocks(World& world, const types::BlockPos& foot, types::Direction facing) {
    std::uint16_t meta = 0;
    types::BlockPos head = foot.offset(0, 0, 1);
    switch (facing) {
        case types::Direction::North:
            meta = 2, head = foot.offset(0, 0, -1);
            break;
        case types::Direction::West:
            meta = 1, head = foot.offset(-1, 0, 0);
            break;
        case types::Direction::East:
            meta = 3, head = foot.offset(1, 0, 0);
            break;
        default:
            break;  // down, up and south: metadata 0, head towards +z
    }
    (void)world.set_block(foot, static_cast<std::uint16_t>(416 + meta));
    (void)world.set_block(head, static_cast<std::uint16_t>(416 + 8 + meta));
}

}  // namespace orvane::world
