// Chunk lighting: full sky and block-light recomputation and the incremental
// update after one block changed. Light never crosses the chunk's borders.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvane/world/block.hpp"
#include "orvane/world/chunk.hpp"

namespace orvane::world {
namespace {

// First-in first-out ring buffer that keeps its storage between operations.
template <class T>
class Fifo {
public:
    explicit Fifo(std::size_t cap) : buf_(cap) {}
    void clear() { head_ = count_ = 0; }
    bool empty() const { return count_ == 0; }
    void push(const T& v) {
        if (count_ == buf_.size()) grow();
        buf_[(head_ + count_) % buf_.size()] = v;
        ++count_;
    }
    T pop() {
        T v = buf_[head_];
        head_ = (head_ + 1) % buf_.size();
        --count_;
        return v;
    }
    void shrink(std::size_t above, std::size_t to) {
        if (buf_.size() > above) {
            std::vector<T>(to).swap(buf_);
            head_ = count_ = 0;
        }
    }

private:
    void grow() {
        std::vector<T> next(buf_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) next[i] = buf_[(head_ + i) % buf_.size()];
        buf_.swap(next);
        head_ = 0;
    }
    std::vector<T> buf_;
    std::size_t head_ = 0, count_ = 0;
};

struct SkylightScratch {
    std::vector<std::uint8_t> opacity = std::vector<std::uint8_t>(65536, 0);
    std::vector<std::uint8_t> light = std::vector<std::uint8_t>(65536, 15);
    Fifo<std::uint32_t> queue{512};
    bool borrowed = false;
};

struct BlocklightScratch {
    std::vector<std::uint8_t> light = std::vector<std::uint8_t>(65536, 0);
    Fifo<std::uint32_t> queue{256};
    bool borrowed = false;
};

struct Removal {
    std::uint8_t x, y, z, level;
};
struct Add {
    std::uint8_t x, y, z;
};

struct IncrementalLightScratch {
    Fifo<Removal> removal{256};
    Fifo<Add> add{256};
    // Column-rule values per column, valid while stamp[col] == epoch.
    std::vector<std::uint8_t> columns = std::vector<std::uint8_t>(65536, 0);
    std::array<std::uint32_t, 256> stamp{};
    std::uint32_t epoch = 0;
    bool borrowed = false;
};

thread_local SkylightScratch t_sky;
thread_local BlocklightScratch t_block;
thread_local IncrementalLightScratch t_inc;

// Exclusive use of one thread's scratch record; nesting is a programming error.
template <class S>
class Borrow {
public:
    explicit Borrow(S& s) : s_(s) {
        if (s_.borrowed) std::abort();
        s_.borrowed = true;
    }
    ~Borrow() { s_.borrowed = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    S* operator->() { return &s_; }

private:
    S& s_;
};

constexpr std::uint32_t pack(unsigned level, unsigned px, unsigned y, unsigned pz) {
    return (level << 16) | (y << 8) | (pz << 4) | px;
}

inline std::uint8_t op_of(std::uint16_t state) { return light_opacity(state >> 4); }
inline std::uint8_t em_of(std::uint16_t state) { return light_emission(state >> 4); }
inline int cost(std::uint8_t op) { return op < 1 ? 1 : op; }

struct Offset {
    int dx, dy, dz;
};
// +x, -x, +y, -y, +z, -z
constexpr Offset kNeighbours[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                   {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

inline bool inside(int px, int y, int pz) {
    return px >= 0 && px < 16 && pz >= 0 && pz < 16 && y >= 0 && y < 256;
}

void pack_nibbles(NibbleArray& dst, const std::uint8_t* src) {
    for (std::size_t i = 0; i < 2048; ++i)
        dst.bytes[i] = static_cast<std::uint8_t>((src[2 * i] & 15) | ((src[2 * i + 1] & 15) << 4));
}

// The column rule for every y of one column, written into out[0..255].
void column_rule(const Chunk& c, unsigned lx, unsigned lz, std::uint8_t* out) {
    int level = 15;
    for (int y = 255; y >= 0; --y) {
        const auto& sec = c.sections[static_cast<std::size_t>(y) >> 4];
        if (!sec) {
            if (level != 15) level = std::max(level - 1, 0);
        } else {
            int op = op_of(sec->states[section_index(lx, static_cast<unsigned>(y), lz)]);
            level = level == 15 ? std::max(15 - op, 0) : std::max(level - cost(op), 0);
        }
        out[y] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace

std::uint8_t Chunk::column_skylight_from_above(unsigned lx, unsigned y, unsigned lz) const {
    if (lx > 15 || lz > 15 || y > 255) return 15;
    int level = 15;
    for (int yy = 255; yy >= static_cast<int>(y); --yy) {
        const auto& sec = sections[static_cast<std::size_t>(yy) >> 4];
        if (!sec) {
            if (level != 15) level = std::max(level - 1, 0);
        } else {
            int op = op_of(sec->states[section_index(lx, static_cast<unsigned>(yy), lz)]);
            level = level == 15 ? std::max(15 - op, 0) : std::max(level - cost(op), 0);
        }
        if (level == 0) return 0;
    }
    return static_cast<std::uint8_t>(level);
}

ChunkSection& Chunk::fresh_section(std::size_t index) {
    sections[index] = std::make_unique<ChunkSection>();
    return *sections[index];
}

ChunkSection& Chunk::ensure_section_for_block_light(std::size_t index) {
    if (index >= kSectionCount) std::abort();
    if (sections[index]) return *sections[index];
    bool above = false;
    for (std::size_t s = index + 1; s < kSectionCount; ++s)
        if (sections[s]) above = true;
    auto sec = std::make_unique<ChunkSection>();
    if (above) {
        const unsigned bottom_above = static_cast<unsigned>(index + 1) * 16;
        for (unsigned pz = 0; pz < 16; ++pz)
            for (unsigned px = 0; px < 16; ++px) {
                int level = column_skylight_from_above(px, bottom_above, pz);
                for (int ly = 15; ly >= 0; --ly) {
                    if (level != 15) level = std::max(level - 1, 0);
                    sec->sky_light.set(section_index(px, static_cast<unsigned>(ly), pz),
                                       static_cast<std::uint8_t>(level));
                }
            }
    }
    sections[index] = std::move(sec);
    return *sections[index];
}

void Chunk::recalculate_skylight_inner(bool relight_block) {
    int top = -1;
    for (int s = 15; s >= 0; --s)
        if (sections[static_cast<std::size_t>(s)]) {
            top = s;
            break;
        }
    if (top < 0) return;
    const int top_y = top * 16 + 15;
    const std::size_t nbytes = static_cast<std::size_t>(std::min(top * 16 + 16, 255) + 1) * 256;
    bool shaded = false;
    {
        Borrow sc(t_sky);
        std::uint8_t* op = sc->opacity.data();
        std::uint8_t* light = sc->light.data();
        std::memset(op, 0, nbytes);
        std::array<int, 256> highest;
        highest.fill(-1);
        for (int s = 0; s <= top; ++s) {
            const auto& sec = sections[static_cast<std::size_t>(s)];
            if (!sec || sec->non_air == 0) continue;
            for (std::size_t i = 0; i < kSectionBlocks; ++i) {
                std::uint16_t st = sec->states[i];
                if (st == 0) continue;
                std::uint8_t o = op_of(st);
                if (o == 0) continue;
                const int y = s * 16 + static_cast<int>(i >> 8);
                const std::size_t col = i & 255;
                op[static_cast<std::size_t>(y) * 256 + col] = o;
                highest[col] = std::max(highest[col], y);
                shaded = true;
            }
        }
        if (shaded) {
            std::memset(light, 15, nbytes);
            for (std::size_t col = 0; col < 256; ++col) {
                if (highest[col] < 0) continue;
                int level = 15;
                for (int y = highest[col]; y >= 0; --y) {
                    const std::size_t i = static_cast<std::size_t>(y) * 256 + col;
                    level = level == 15 ? std::max(15 - op[i], 0) : std::max(level - cost(op[i]), 0);
                    light[i] = static_cast<std::uint8_t>(level);
                }
            }
            auto& q = sc->queue;
            q.clear();
            auto lit = [&](int px, int y, int pz) -> std::uint8_t& {
                return light[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(pz) * 16 +
                             static_cast<std::size_t>(px)];
            };
            auto opac = [&](int px, int y, int pz) {
                return op[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(pz) * 16 +
                          static_cast<std::size_t>(px)];
            };
            for (int pz = 0; pz < 16; ++pz)
                for (int px = 0; px < 16; ++px) {
                    const int col = pz * 16 + px;
                    int v = -1;
                    if (highest[static_cast<std::size_t>(col)] >= 0)
                        v = std::min({highest[static_cast<std::size_t>(col)] + 1, top_y + 1, 255});
                    const int nx[4] = {px - 1, px + 1, px, px};
                    const int nz[4] = {pz, pz, pz - 1, pz + 1};
                    for (int k = 0; k < 4; ++k) {
                        if (nx[k] < 0 || nx[k] > 15 || nz[k] < 0 || nz[k] > 15) continue;
                        int h = highest[static_cast<std::size_t>(nz[k] * 16 + nx[k])];
                        if (h >= 0) v = std::max(v, h);
                    }
                    if (v < 0) continue;
                    for (int y = 0; y <= v; ++y) {
                        const int L = lit(px, y, pz);
                        if (L <= 1) continue;
                        for (const auto& d : kNeighbours) {
                            int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
                            if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < 0 || ay > top_y)
                                continue;
                            if (lit(ax, ay, az) < L - cost(opac(ax, ay, az))) {
                                q.push(pack(static_cast<unsigned>(L), static_cast<unsigned>(px),
                                            static_cast<unsigned>(y), static_cast<unsigned>(pz)));
                                break;
                            }
                        }
                    }
                }
            while (!q.empty()) {
                const std::uint32_t e = q.pop();
                const int L = static_cast<int>(e >> 16);
                if (L <= 1) continue;
                const int px = static_cast<int>(e & 15), pz = static_cast<int>((e >> 4) & 15),
                          y = static_cast<int>((e >> 8) & 255);
                for (const auto& d : kNeighbours) {
                    int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
                    if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < 0 || ay > top_y) continue;
                    const int cand = std::max(L - cost(opac(ax, ay, az)), 0);
                    std::uint8_t& cur = lit(ax, ay, az);
                    if (cur < cand) {
                        cur = static_cast<std::uint8_t>(cand);
                        if (cand > 1)
                            q.push(pack(static_cast<unsigned>(cand), static_cast<unsigned>(ax),
                                        static_cast<unsigned>(ay), static_cast<unsigned>(az)));
                    }
                }
            }
            q.shrink(8192, 2048);
        }
    }
    if (relight_block) recalculate_blocklight_impl(false);
    {
        Borrow sc(t_sky);
        for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
            auto& sec = sections[static_cast<std::size_t>(s)];
            if (!sec) continue;
            if (shaded && s <= top)
                pack_nibbles(sec->sky_light, sc->light.data() + static_cast<std::size_t>(s) * 4096);
            else
                sec->sky_light = NibbleArray::filled(15);
        }
    }
    bump_revision();
}

void Chunk::recalculate_blocklight_impl(bool create_sections) {
    Borrow sc(t_block);
    auto& q = sc->queue;
    q.clear();
    int lowest = -1, highest = -1;
    for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
        auto& sec = sections[static_cast<std::size_t>(s)];
        if (!sec) continue;
        sec->block_light = NibbleArray{};
        if (sec->non_air == 0) continue;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            std::uint16_t st = sec->states[i];
            if (st == 0) continue;
            std::uint8_t e = em_of(st);
            if (e == 0) continue;
            const unsigned y = static_cast<unsigned>(s) * 16 + static_cast<unsigned>(i >> 8);
            if (e >= 2)
                q.push(pack(e, static_cast<unsigned>(i & 15), y, static_cast<unsigned>((i >> 4) & 15)));
            else
                sec->block_light.set(i, 1);
            if (lowest < 0) lowest = s;
            highest = s;
        }
    }
    if (lowest < 0) {
        for (auto& sec : sections)
            if (sec && sec->non_air == 0) sec.reset();
        bump_revision();
        return;
    }
    const int lo = lowest > 0 ? lowest - 1 : 0;
    const int hi = std::min(highest + 1, 15);
    std::uint8_t* light = sc->light.data();
    std::memset(light + static_cast<std::size_t>(lo) * 4096, 0,
                static_cast<std::size_t>(hi - lo + 1) * 4096);
    for (int s = lowest; s <= highest; ++s) {
        const auto& sec = sections[static_cast<std::size_t>(s)];
        if (!sec || sec->non_air == 0) continue;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            std::uint8_t e = em_of(sec->states[i]);
            if (e) light[static_cast<std::size_t>(s) * 4096 + i] = e;
        }
    }
    const int ylo = lo * 16, yhi = (hi + 1) * 16 - 1;
    while (!q.empty()) {
        const std::uint32_t e = q.pop();
        const int L = static_cast<int>(e >> 16);
        if (L <= 1) continue;
        const int px = static_cast<int>(e & 15), pz = static_cast<int>((e >> 4) & 15),
                  y = static_cast<int>((e >> 8) & 255);
        for (const auto& d : kNeighbours) {
            int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
            if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < ylo || ay > yhi) continue;
            const auto& sec = sections[static_cast<std::size_t>(ay) >> 4];
            const std::size_t li = section_index(static_cast<unsigned>(ax), static_cast<unsigned>(ay),
                                                 static_cast<unsigned>(az));
            const int cand = sec ? std::max(L - cost(op_of(sec->states[li])), 0) : L - 1;
            std::uint8_t& cur = light[static_cast<std::size_t>(ay >> 4) * 4096 + li];
            if (cur < cand) {
                cur = static_cast<std::uint8_t>(cand);
                if (cand > 1)
                    q.push(pack(static_cast<unsigned>(cand), static_cast<unsigned>(ax),
                                static_cast<unsigned>(ay), static_cast<unsigned>(az)));
            }
        }
    }
    q.shrink(4096, 1024);
    for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
        auto& sec = sections[static_cast<std::size_t>(s)];
        if (s < lo || s > hi) {
            if (sec && sec->non_air == 0) sec.reset();
            continue;
        }
        const std::uint8_t* buf = light + static_cast<std::size_t>(s) * 4096;
        const bool any = std::any_of(buf, buf + 4096, [](std::uint8_t b) { return b != 0; });
        if (!any) {
            if (sec) {
                if (sec->non_air == 0)
                    sec.reset();
                else
                    sec->block_light = NibbleArray{};
            }
            continue;
        }
        ChunkSection& target = sec ? *sec
                               : create_sections
                                   ? ensure_section_for_block_light(static_cast<std::size_t>(s))
                                   : fresh_section(static_cast<std::size_t>(s));
        pack_nibbles(target.block_light, buf);
    }
    bump_revision();
}

void Chunk::update_lighting_at(unsigned lx, unsigned y, unsigned lz, std::uint16_t old_state,
                               std::uint16_t new_state) {
    if (lx > 15 || lz > 15 || y > 255) return;
    const std::uint8_t old_op = op_of(old_state), new_op = op_of(new_state);
    const std::uint8_t old_em = em_of(old_state), new_em = em_of(new_state);
    if (old_op == new_op && old_em == new_em) return;
    if (old_op != new_op) {
        const unsigned ys = y >> 4;
        bool gap = false, below = sections[0] != nullptr;
        for (unsigned s = 1; s < ys; ++s) {
            if (!sections[s] && below) {
                gap = true;
                break;
            }
            if (sections[s]) below = true;
        }
        if (gap) {
            if (old_em != 0 || new_em != 0) {
                recalculate_skylight_inner(true);
                return;
            }
            recalculate_skylight_inner(false);
        } else {
            bool any = false;
            for (const auto& s : sections) any = any || s != nullptr;
            if (any) incremental_sky(lx, y, lz, old_op, new_op);
        }
    }
    incremental_block(lx, y, lz, old_op, new_op, old_em, new_em);
}

void Chunk::incremental_sky(unsigned lx, unsigned y, unsigned lz, std::uint8_t old_op,
                            std::uint8_t new_op) {
    Borrow sc(t_inc);
    auto& rem = sc->removal;
    auto& add = sc->add;
    rem.clear();
    add.clear();
    if (++sc->epoch == 0) {
        sc->stamp.fill(0);
        sc->epoch = 1;
    }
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
            if ((static_cast<unsigned>(yy) >> 4) == own && own != 0) {
                yy = static_cast<int>(own) * 16 - 1;
                continue;
            }
            break;
        }
        const std::size_t i = idx(X, yy, Z);
        const int stored = s->sky_light.get(i);
        const int t = rule(X, yy, Z);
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
        if (yy < Y && op_of(s->states[i]) == 15) break;
        --yy;
    }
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
                if (nl >= r.level) add.push({u8(ax), u8(ay), u8(az)});
                continue;
            }
            if (nl >= r.level) {
                add.push({u8(ax), u8(ay), u8(az)});
                continue;
            }
            const int c = rule(ax, ay, az);
            if (c < nl) {
                s->sky_light.set(idx(ax, ay, az), u8(c));
                if (c > 0) add.push({u8(ax), u8(ay), u8(az)});
                if (nl != 1) rem.push({u8(ax), u8(ay), u8(az), u8(nl)});
            } else {
                add.push({u8(ax), u8(ay), u8(az)});
            }
        }
    }
    while (!add.empty()) {
        const Add a = add.pop();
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
    if (cur == 0 && old_em == 0 && new_em == 0) {
        bool lit = false;
        for (const auto& d : kNeighbours) {
            int ax = X + d.dx, ay = Y + d.dy, az = Z + d.dz;
            if (inside(ax, ay, az) && bl_at(ax, ay, az) != 0) lit = true;
        }
        if (!lit) return;
    }
    Borrow sc(t_inc);
    auto& rem = sc->removal;
    auto& add = sc->add;
    rem.clear();
    add.clear();
    std::uint16_t touched = static_cast<std::uint16_t>(1u << (y >> 4));
    auto touch = [&](int yy) { touched = static_cast<std::uint16_t>(touched | (1u << (yy >> 4))); };
    auto push_lit_neighbours = [&] {
        for (const auto& d : kNeighbours) {
            int ax = X + d.dx, ay = Y + d.dy, az = Z + d.dz;
            if (!inside(ax, ay, az) || !sec_at(ay)) continue;
            if (bl_at(ax, ay, az) > 1) add.push({u8(ax), u8(ay), u8(az)});
        }
    };
    if (cur < new_em) {
        ensure_section_for_block_light(y >> 4).block_light.set(idx(X, Y, Z), new_em);
        add.push({u8(X), u8(Y), u8(Z)});
    } else if (cur == new_em) {
        if (new_op < old_op) push_lit_neighbours();
    } else {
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
