// Bed pairing, the choice of one bed per team, and team colours from the
// coloured blocks around each bed.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "detail.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::map_importer {
namespace {

// Turns raw bed feet into foot and head pairs, thins them to one per team, and gives the chosen
// beds colours by the coloured blocks around them. The three stages share the DetectedBed type, so
// the list one returns can be passed to the next. Pairing and colouring read the World through
// detail::block_at, which reports air for a chunk that isn't loaded, so the chunks must be loaded
// beforehand.
bool is_bed_head(std::uint16_t state) {
    return (state >> 4) == 26 && (state & 8) != 0;
}

// Colour index (table order) a coloured block's metadata counts for; -1 for none.
constexpr std::array<std::array<int, 2>, 8> kColorMetas{
    {{14, -1}, {11, -1}, {5, 13}, {4, -1}, {3, 9}, {0, -1}, {2, 6}, {7, 8}}};

// Weight 0 makes assign_team_colors skip the block; a larger weight makes one block count for
// more.
int weight_of(std::uint16_t id) {
    switch (id) {
        case 35:
            return 10;
        case 171:
            return 5;
        case 95:
            return 4;
        case 160:
            return 3;
        case 159:
            return 2;
        default:
            return 0;
    }
}

// Gives each row of cells a different column so that the sum is highest, by depth-first search
// with pruning. cells and bound are references and must outlive the search; current and used must
// be sized before dfs runs.
struct ColorSearch {
    const std::vector<std::vector<std::int64_t>>& cells;
    const std::vector<std::int64_t>& bound;
    std::size_t colors;
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    std::vector<std::size_t> current, best_assignment;
    std::vector<bool> used;

    void dfs(std::size_t depth, std::int64_t total) {
        if (depth == cells.size()) {
            // Strictly greater, so among equal totals the first one found wins, which is the one
            // with the lower colour index at the earliest bed where they differ.
            if (total > best) {
                best = total;
                best_assignment = current;
            }
            return;
        }
        // bound[depth] is the most the remaining rows could add, so a branch that can't beat best
        // is cut.
        if (total + bound[depth] <= best) return;
        for (std::size_t c = 0; c < colors; ++c) {
            if (used[c]) continue;
            used[c] = true;
            current[depth] = c;
            dfs(depth + 1, total + cells[depth][c]);
            used[c] = false;
        }
    }
};

}  // namespace

std::vector<DetectedBed> pair_beds(World& world, std::span<const RawBed> raw) {
    static constexpr int kDx[] = {0, -1, 0, 1};
    static constexpr int kDz[] = {1, 0, -1, 0};
    std::vector<DetectedBed> out;
    for (const RawBed& r : raw) {
        const int f = r.meta & 3;
        // The low two bits of meta give the expected head direction, 0 being +z and 1 being -x;
        // the four sides are tried after that. A foot with no head beside it is dropped.
        std::array<BlockPos, 5> tries{r.foot.offset(kDx[f], 0, kDz[f]), r.foot.offset(0, 0, -1),
                                      r.foot.offset(0, 0, 1), r.foot.offset(1, 0, 0),
                                      r.foot.offset(-1, 0, 0)};
        for (const BlockPos& p : tries)
            if (is_bed_head(detail::block_at(world, p))) {
                out.push_back({r.foot, p});
                break;
            }
    }
    return out;
}

double median_f64(std::vector<double> values) {
    if (values.empty()) return 0.0;
    // Puts NaN after the numbers; a plain < would not be a valid ordering for std::sort if one
    // occurred.
    std::sort(values.begin(), values.end(), [](double a, double b) {
        return std::isless(a, b) || (!std::isnan(a) && std::isnan(b));
    });
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<DetectedBed> select_team_beds(std::span<const DetectedBed> beds, std::size_t teams) {
    std::vector<DetectedBed> kept;
    for (const DetectedBed& b : beds) {
        bool near = false;
        for (const DetectedBed& k : kept) {
            const std::int64_t dx = std::int64_t{b.foot.x} - k.foot.x;
            const std::int64_t dz = std::int64_t{b.foot.z} - k.foot.z;
            const std::int64_t dy = std::int64_t{b.foot.y} - k.foot.y;
            // Closer than 12 blocks across (12 * 12 = 144) and at most 8 in height counts as a
            // duplicate, and the earlier bed in the input is kept.
            if (dx * dx + dz * dz <= 143 && std::abs(dy) <= 8) near = true;
        }
        if (!near) kept.push_back(b);
    }
    if (kept.size() <= teams) return kept;
    std::vector<double> xs, zs, ys;
    for (const auto& b : kept) {
        xs.push_back(b.foot.x);
        zs.push_back(b.foot.z);
        ys.push_back(b.foot.y);
    }
    const double mx = median_f64(xs), mz = median_f64(zs), my = median_f64(ys);
    std::vector<double> dist;
    for (const auto& b : kept) dist.push_back(std::hypot(b.foot.x - mx, b.foot.z - mz));
    const double md = median_f64(dist);
    // Low scores mark typical beds: one 2 blocks off the median height and 3 off the median radius
    // gets 2.5 * 2 + 3 = 8.
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < kept.size(); ++i)
        scored.emplace_back(2.5 * std::abs(kept[i].foot.y - my) + std::abs(dist[i] - md), i);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.first, b.first) < 0;
    });
    std::vector<DetectedBed> out;
    // kept holds more than teams beds here, so the index is in range. The result is in score
    // order, not input order.
    for (std::size_t i = 0; i < teams; ++i) out.push_back(kept[scored[i].second]);
    return out;
}

std::vector<std::string> assign_team_colors(World& world, std::span<const DetectedBed> beds,
                                            std::size_t teams) {
    const std::size_t colors = std::min<std::size_t>(teams, 8);
    std::vector<std::vector<std::int64_t>> cells(beds.size(), std::vector<std::int64_t>(colors, 0));
    for (std::size_t b = 0; b < beds.size(); ++b) {
        const BlockPos& f = beds[b].foot;
        for (int dx = -18; dx <= 18; ++dx)
            for (int dy = -6; dy <= 10; ++dy)
                for (int dz = -18; dz <= 18; ++dz) {
                    const std::uint16_t s = detail::block_at(world, f.offset(dx, dy, dz));
                    const int w = weight_of(static_cast<std::uint16_t>(s >> 4));
                    if (w == 0) continue;
                    const int meta = s & 15;
                    // meta is 0 to 15, so the -1 entries in the table never match.
                    for (std::size_t c = 0; c < colors; ++c)
                        if (kColorMetas[c][0] == meta || kColorMetas[c][1] == meta)
                            cells[b][c] += w;
                }
    }
    for (std::size_t c = 0; c < colors; ++c) {
        std::int64_t lo = std::numeric_limits<std::int64_t>::max();
        for (const auto& row : cells) lo = std::min(lo, row[c]);
        if (cells.empty()) break;
        // Takes out the amount of a colour found around every bed, so that only differences count:
        // 9 and 8 become 1 and 0.
        for (auto& row : cells) row[c] -= lo;
    }
    std::vector<std::int64_t> bound(beds.size() + 1, 0);
    // Filled from the end because each entry builds on the next; the extra last entry stays 0.
    for (std::size_t i = beds.size(); i-- > 0;) {
        std::int64_t top = 0;
        for (std::int64_t v : cells[i]) top = std::max(top, v);
        bound[i] = bound[i + 1] + top;
    }
    ColorSearch search{cells, bound, colors, std::numeric_limits<std::int64_t>::min(), {}, {}, {}};
    search.current.assign(beds.size(), 0);
    search.used.assign(colors, false);
    search.dfs(0, 0);
    std::vector<std::string> out;
    // With more beds than colours the search can't reach full depth, so best_assignment stays
    // empty and colours repeat in table order.
    for (std::size_t i = 0; i < beds.size(); ++i)
        out.emplace_back(i < search.best_assignment.size() ? kTeamColors[search.best_assignment[i]]
                                                           : kTeamColors[i % 8]);
    return out;
}

}  // namespace orvane::world::map_importer
