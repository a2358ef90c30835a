// The incremental light update after one block changed: a column walk and
// removal and add spreads for sky light, then the same for block light.
#include "light_internal.hpp"

namespace orvane::world {

using namespace light;

// Adjusts stored light around one changed block, falling back to the full sky pass when the column
// has a hole that the incremental walk cannot cross. The new state must already be in its section,
// because the walks read opacity from the stored states. Sky light is handled first when opacity
// changed, then block light; each borrows the same scratch record in turn. Both first take away
// light that may have depended on the old block, gathering the bordering cells that still hold
// light of their own, and then spread again from those cells. Coordinates outside the chunk, and
// changes that alter neither opacity nor emission, do nothing.
void Chunk::update_lighting_at(unsigned lx, unsigned y, unsigned lz, std::uint16_t old_state,
                               std::uint16_t new_state) {
    if (lx > 15 || lz > 15 || y > 255) return;
    const std::uint8_t old_op = op_of(old_state), new_op = op_of(new_state);
    const std::uint8_t old_em = em_of(old_state), new_em = em_of(new_state);
    if (old_op == new_op && old_em == new_em) return;
    if (old_op != new_op) {
        const unsigned ys = y >> 4;
        // Looks for a missing section below the changed one that has a present section somewhere
        // under it. The column walk stops at a missing section and would leave the lower one
        // outdated. For y 100, with sections 0 and 3 present and 1 missing, the loop finds the gap
        // at s 1.
        bool gap = false, below = sections[0] != nullptr;
        for (unsigned s = 1; s < ys; ++s) {
            if (!sections[s] && below) {
                gap = true;
                break;
            }
            if (sections[s]) below = true;
        }
        if (gap) {
            // With emission involved the full pass rebuilds block light as well, so nothing
            // remains to be done. Otherwise just the sky is rebuilt, and block light still gets
            // its incremental update below.
            if (old_em != 0 || new_em != 0) {
                recalculate_skylight_inner(true);
                return;
            }
            recalculate_skylight_inner(false);
        } else {
            // With no sections there is no stored sky light to correct.
            bool any = false;
            for (const auto& s : sections) any = any || s != nullptr;
            if (any) incremental_sky(lx, y, lz, old_op, new_op);
        }
    }
    // Runs for a pure opacity change too, since that can open or close a path for light from other
    // blocks.
    incremental_block(lx, y, lz, old_op, new_op, old_em, new_em);
}

// Corrects the changed column first, then removes sideways light that depended on it, then spreads
// from the remaining sources. Sections are neither created nor dropped here.
void Chunk::incremental_sky(unsigned lx, unsigned y, unsigned lz, std::uint8_t old_op,
                            std::uint8_t new_op) {
    Borrow sc(inc_scratch());
    auto& rem = sc->removal;
    auto& add = sc->add;
    rem.clear();
    add.clear();
    // A new epoch makes all cached columns outdated without touching them. When the counter wraps
    // to 0 the stamps are cleared, so a very old stamp cannot match by chance.
    if (++sc->epoch == 0) {
        sc->stamp.fill(0);
        sc->epoch = 1;
    }
    // Computes all 256 values of a column on first request and reuses them. This holds for the
    // whole call because block states and sections do not change during it.
    auto rule = [&](int px, int yy, int pz) -> std::uint8_t {
        const std::size_t col = static_cast<std::size_t>(pz) * 16 + static_cast<std::size_t>(px);
        std::uint8_t* vals = sc->columns.data() + col * 256;
        if (sc->stamp[col] != sc->epoch) {
            column_rule(*this, static_cast<unsigned>(px), static_cast<unsigned>(pz), vals);
            sc->stamp[col] = sc->epoch;
        }
        return vals[yy];
    };
    auto sec_at = [&](int yy) -> ChunkSection* {
        return sections[static_cast<std::size_t>(yy) >> 4].get();
    };
    auto idx = [](int px, int yy, int pz) {
        return section_index(static_cast<unsigned>(px), static_cast<unsigned>(yy),
                             static_cast<unsigned>(pz));
    };
    // Stored sky light, or the column rule's value where the section is missing.
    auto level_at = [&](int px, int yy, int pz) -> int {
        ChunkSection* s = sec_at(yy);
        return s ? s->sky_light.get(idx(px, yy, pz)) : rule(px, yy, pz);
    };
    auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };

    const int X = static_cast<int>(lx), Y = static_cast<int>(y), Z = static_cast<int>(lz);
    const bool more_opaque = new_op > old_op;
    const unsigned own = y >> 4;
    for (int yy = Y;;) {
        ChunkSection* s = sec_at(yy);
        if (!s) {
            // If the changed block's own section is missing, the walk resumes at the top of the
            // section below. For own 5 that is y 79. A second missing section ends it.
            if ((static_cast<unsigned>(yy) >> 4) == own && own != 0) {
                yy = static_cast<int>(own) * 16 - 1;
                continue;
            }
            break;
        }
        const std::size_t i = idx(X, yy, Z);
        const int stored = s->sky_light.get(i);
        const int t = rule(X, yy, Z);
        // A darker column is cut down to the rule, and the old level goes to the removal queue so
        // that cells lit from here can be found. What remains above 0 is still a source.
        if (more_opaque) {
            if (t < stored) {
                s->sky_light.set(i, u8(t));
                rem.push({u8(X), u8(yy), u8(Z), u8(stored)});
                if (t > 0) add.push({u8(X), u8(yy), u8(Z)});
            }
        } else if (stored < t) {
            s->sky_light.set(i, u8(t));
            add.push({u8(X), u8(yy), u8(Z)});
        }
        if (yy == 0) break;
        // Below a fully opaque block the column rule gives 0 both before and after the change. The
        // changed block itself is exempt, as its opacity is what differs.
        if (yy < Y && op_of(s->states[i]) == 15) break;
        --yy;
    }
    // Light around the block may now enter it or must be spread through it again. A block that
    // became fully opaque lets nothing in, so this is skipped.
    if (!more_opaque || new_op < 15) {
        for (const auto& d : kNeighbours) {
            int ax = X + d.dx, ay = Y + d.dy, az = Z + d.dz;
            if (!inside(ax, ay, az)) continue;
            if (level_at(ax, ay, az) > 1) add.push({u8(ax), u8(ay), u8(az)});
        }
    }
    while (!rem.empty()) {
        const Removal r = rem.pop();
        for (const auto& d : kNeighbours) {
            int ax = r.x + d.dx, ay = r.y + d.dy, az = r.z + d.dz;
            if (!inside(ax, ay, az)) continue;
            ChunkSection* s = sec_at(ay);
            const int nl = s ? s->sky_light.get(idx(ax, ay, az)) : rule(ax, ay, az);
            if (nl == 0) continue;
            if (!s) {
                // A missing section has no stored value to lower, but its light by the column rule
                // can still feed its neighbours.
                if (nl >= r.level) add.push({u8(ax), u8(ay), u8(az)});
                continue;
            }
            // Light passed on from the removed cell would be at least 1 lower than it, so an equal
            // or higher neighbour has another source. Next to a removed 9, an 8 is in doubt and a
            // 9 is not.
            if (nl >= r.level) {
                add.push({u8(ax), u8(ay), u8(az)});
                continue;
            }
            // The neighbour falls back to what its own column gives, not to 0. With a stored 8 and
            // a rule value of 3 it is set to 3, queued as a source, and queued for removal with
            // its old 8.
            const int c = rule(ax, ay, az);
            if (c < nl) {
                s->sky_light.set(idx(ax, ay, az), u8(c));
                if (c > 0) add.push({u8(ax), u8(ay), u8(az)});
                // A level of 1 cannot have lit anything, so its removal ends here.
                if (nl != 1) rem.push({u8(ax), u8(ay), u8(az), u8(nl)});
            } else {
                add.push({u8(ax), u8(ay), u8(az)});
            }
        }
    }
    while (!add.empty()) {
        const Add a = add.pop();
        // The level is read now and not when the cell was queued, because the removal loop may
        // have lowered it in between.
        const int L = level_at(a.x, a.y, a.z);
        if (L < 2) continue;
        for (const auto& d : kNeighbours) {
            int ax = a.x + d.dx, ay = a.y + d.dy, az = a.z + d.dz;
            if (!inside(ax, ay, az)) continue;
            ChunkSection* s = sec_at(ay);
            if (!s) continue;
            const std::size_t i = idx(ax, ay, az);
            const int cand = std::max(L - cost(op_of(s->states[i])), 0);
            if (s->sky_light.get(i) < cand) {
                s->sky_light.set(i, u8(cand));
                if (cand > 1) add.push({u8(ax), u8(ay), u8(az)});
            }
        }
    }
    rem.shrink(4096, 1024);
    add.shrink(4096, 1024);
    bump_revision();
}

// The changed cell is set to its new emission or left as it is, depending on how its stored level
// compares; removal and spread then settle the surroundings. Sections can be created on the way
// and dropped at the end.
void Chunk::incremental_block(unsigned lx, unsigned y, unsigned lz, std::uint8_t old_op,
                              std::uint8_t new_op, std::uint8_t old_em, std::uint8_t new_em) {
    auto sec_at = [&](int yy) -> ChunkSection* {
        return sections[static_cast<std::size_t>(yy) >> 4].get();
    };
    auto idx = [](int px, int yy, int pz) {
        return section_index(static_cast<unsigned>(px), static_cast<unsigned>(yy),
                             static_cast<unsigned>(pz));
    };
    auto bl_at = [&](int px, int yy, int pz) -> int {
        ChunkSection* s = sec_at(yy);
        return s ? s->block_light.get(idx(px, yy, pz)) : 0;
    };
    auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    const int X = static_cast<int>(lx), Y = static_cast<int>(y), Z = static_cast<int>(lz);

    const int cur = bl_at(X, Y, Z);
    // A dark cell among dark neighbours, with no emission before or after, has no light to pass or
    // block. This exit leaves the revision unchanged.
    if (cur == 0 && old_em == 0 && new_em == 0) {
        bool lit = false;
        for (const auto& d : kNeighbours) {
            int ax = X + d.dx, ay = Y + d.dy, az = Z + d.dz;
            if (inside(ax, ay, az) && bl_at(ax, ay, az) != 0) lit = true;
        }
        if (!lit) return;
    }
    Borrow sc(inc_scratch());
    auto& rem = sc->removal;
    auto& add = sc->add;
    rem.clear();
    add.clear();
    // One bit per section whose block light may have changed; y 100 sets bit 6. The changed
    // block's section is marked from the start, so it is checked for removal in any case.
    std::uint16_t touched = static_cast<std::uint16_t>(1u << (y >> 4));
    auto touch = [&](int yy) { touched = static_cast<std::uint16_t>(touched | (1u << (yy >> 4))); };
    auto push_lit_neighbours = [&] {
        for (const auto& d : kNeighbours) {
            int ax = X + d.dx, ay = Y + d.dy, az = Z + d.dz;
            if (!inside(ax, ay, az) || !sec_at(ay)) continue;
            if (bl_at(ax, ay, az) > 1) add.push({u8(ax), u8(ay), u8(az)});
        }
    };
    // Light that passed through this cell was weaker than the new emission, so the spread covers
    // it and no removal is needed.
    if (cur < new_em) {
        ensure_section_for_block_light(y >> 4).block_light.set(idx(X, Y, Z), new_em);
        add.push({u8(X), u8(Y), u8(Z)});
    } else if (cur == new_em) {
        // The level is explained by the block's own emission. Lower opacity may let in something
        // brighter from the neighbours.
        if (new_op < old_op) push_lit_neighbours();
    } else {
        // The cell drops to its emission and its old level is removed around it, even if that
        // light came from a neighbour. A cell at 10 beside an 11 that changes to opacity 2 goes to
        // 0 and is then refilled with 9.
        if (new_em > 0)
            ensure_section_for_block_light(y >> 4).block_light.set(idx(X, Y, Z), new_em);
        else if (ChunkSection* s = sec_at(Y))
            s->block_light.set(idx(X, Y, Z), 0);
        rem.push({u8(X), u8(Y), u8(Z), u8(cur)});
        if (new_em > 0) add.push({u8(X), u8(Y), u8(Z)});
        if (new_op < 15) push_lit_neighbours();
    }
    while (!rem.empty()) {
        const Removal r = rem.pop();
        for (const auto& d : kNeighbours) {
            int ax = r.x + d.dx, ay = r.y + d.dy, az = r.z + d.dz;
            if (!inside(ax, ay, az)) continue;
            ChunkSection* s = sec_at(ay);
            if (!s) continue;
            const std::size_t i = idx(ax, ay, az);
            const int nl = s->block_light.get(i);
            if (nl == 0) continue;
            if (nl >= r.level) {
                add.push({u8(ax), u8(ay), u8(az)});
                continue;
            }
            // An emitter does not fall below its own emission. A stored 9 over an emission of 7
            // becomes 7, is queued as a source, and passes its old 9 on for removal.
            const int e = em_of(s->states[i]);
            if (e == 15) {
                add.push({u8(ax), u8(ay), u8(az)});
            } else if (e > 0 && nl > e) {
                s->block_light.set(i, u8(e));
                touch(ay);
                add.push({u8(ax), u8(ay), u8(az)});
                rem.push({u8(ax), u8(ay), u8(az), u8(nl)});
            } else if (e > 0) {
                add.push({u8(ax), u8(ay), u8(az)});
            } else {
                s->block_light.set(i, 0);
                touch(ay);
                if (nl != 1) rem.push({u8(ax), u8(ay), u8(az), u8(nl)});
            }
        }
    }
    while (!add.empty()) {
        const Add a = add.pop();
        const int L = bl_at(a.x, a.y, a.z);
        if (L < 2) continue;
        for (const auto& d : kNeighbours) {
            int ax = a.x + d.dx, ay = a.y + d.dy, az = a.z + d.dz;
            if (!inside(ax, ay, az)) continue;
            ChunkSection* s = sec_at(ay);
            const std::size_t i = idx(ax, ay, az);
            int cand;
            if (!s) {
                // Missing sections count as air, and the write below creates them.
                cand = L - 1;
                if (cand <= 0) continue;
            } else {
                cand = std::max(L - cost(op_of(s->states[i])), 0);
                if (cand <= s->block_light.get(i)) continue;
            }
            ensure_section_for_block_light(static_cast<std::size_t>(ay) >> 4)
                .block_light.set(i, u8(cand));
            touch(ay);
            if (cand > 1) add.push({u8(ax), u8(ay), u8(az)});
        }
    }
    // Waits until both queues are empty, since a section darkened by the removal may have been lit
    // again by the spread.
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        if (!(touched & (1u << s))) continue;
        auto& sec = sections[s];
        if (sec && sec->non_air == 0 && !sec->has_block_light()) sec.reset();
    }
    rem.shrink(4096, 1024);
    add.shrink(4096, 1024);
    bump_revision();
}

}  // namespace orvane::world
