// The anti-reskin check: base and diamond-island voxels compared as
// intersection over union between maps with the same number of teams.
#include <algorithm>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

// Voxels at or above this height are ignored, which keeps the waiting lobby out of the comparison.
// A lobby at y 100 gives 96, so 95 is the highest level read. The subtraction is done in 64 bits
// so that a saturated height cannot wrap.
std::int64_t height_limit(const BuiltArenaWorld& w) {
    return std::int64_t{saturate_i32(w.waiting_lobby.y)} - 4;
}

// The highest overlap seen so far and the slugs of the two maps. The names are views, so a record
// must not outlive the worlds it was taken from.
struct BestPair {
    double iou = 0.0;
    std::string_view a, b;
};

}  // namespace

std::size_t VoxelHash::operator()(
    const std::tuple<std::int32_t, std::int32_t, std::int32_t>& v) const {
    return std::hash<types::BlockPos>{}({std::get<0>(v), std::get<1>(v), std::get<2>(v)});
}

// Samples the first team's base only, in that team's local frame, so bases that face different
// ways line up without being turned. Only occupied cells are kept, not their materials: the same
// shape in other blocks counts as identical.
VoxelSet extract_base_arch_voxels(const BuiltArenaWorld& w) {
    VoxelSet out;
    if (w.teams.empty() || w.canvas.empty()) return out;
    const auto& f = w.teams.front().frame;
    const std::int64_t limit = height_limit(w);
    for (std::int32_t lx = -13; lx <= 13; ++lx)
        for (std::int32_t lz = -13; lz <= 13; ++lz)
            for (std::int32_t ly = 1; ly <= 26; ++ly) {
                const auto p = f.to_world(lx, ly, lz);
                if (p.y >= limit) continue;
                if (p.y >= 0 && p.y <= 255 && w.canvas.get_pos(p) >= 16) out.emplace(lx, ly, lz);
            }
    return out;
}

// Samples around the first diamond generator along the world axes. There is no frame to undo the
// island's orientation, which is why voxel_iou_rot_max tries the turns later.
VoxelSet extract_dia_arch_voxels(const BuiltArenaWorld& w) {
    VoxelSet out;
    if (w.diamond_generators.empty() || w.canvas.empty()) return out;
    const auto& d = w.diamond_generators.front();
    const std::int64_t px = floor_i32(d.x), py = floor_i32(d.y), pz = floor_i32(d.z);
    const std::int64_t limit = height_limit(w);
    for (std::int32_t dx = -8; dx <= 8; ++dx)
        for (std::int32_t dz = -8; dz <= 8; ++dz)
            for (std::int32_t dy = 1; dy <= 22; ++dy) {
                // dy 1 is the generator's own level: with py 70, dy 1 to 22 covers y 70 to 91.
                const std::int64_t y = py - 1 + dy;
                if (y >= limit || y < 0 || y > 255) continue;
                if (w.canvas.get(clamp_i64(px + dx), static_cast<std::int32_t>(y),
                                 clamp_i64(pz + dz)) >= 16)
                    out.emplace(dx, dy, dz);
            }
    return out;
}

// Shared voxels divided by the union, where the union is both sizes less the shared count. Sets of
// 4 and 6 voxels with 2 in common give 2 / 8 = 0.25. Walking the smaller set keeps the lookups
// few.
double voxel_iou(const VoxelSet& a, const VoxelSet& b) {
    const VoxelSet& small = a.size() <= b.size() ? a : b;
    const VoxelSet& large = a.size() <= b.size() ? b : a;
    std::size_t count = 0;
    for (const auto& v : small) count += large.contains(v) ? 1 : 0;
    const std::size_t total = a.size() + b.size();
    // Equal only when both sets are empty, which would otherwise divide zero by zero. Two empty
    // shapes therefore count as different.
    if (count == total) return 0.0;
    return static_cast<double>(count) / static_cast<double>(total - count);
}

// Compares a with b in its four quarter turns about the vertical axis and keeps the best. The
// voxel (1, y, 0) goes to (0, y, 1), (-1, y, 0) and (0, y, -1). The sampled square is symmetric
// about the centre, so a turned set still fits it.
double voxel_iou_rot_max(const VoxelSet& a, const VoxelSet& b) {
    double best = 0.0;
    for (int k = 0; k < 4; ++k) {
        VoxelSet turned;
        turned.reserve(b.size());
        for (const auto& [x, y, z] : b) {
            switch (k) {
                case 0:
                    turned.emplace(x, y, z);
                    break;
                case 1:
                    turned.emplace(-z, y, x);
                    break;
                case 2:
                    turned.emplace(-x, y, -z);
                    break;
                default:
                    turned.emplace(z, y, -x);
                    break;
            }
        }
        best = std::max(best, voxel_iou(a, turned));
    }
    return best;
}

// Extracts each world's shapes once, then compares every pair with equal team counts. It fails if
// any pair exceeds a limit.
AnvilResult<void> validate_cross_world_diversity(std::span<const BuiltArenaWorld> worlds,
                                                 std::string* summary) {
    std::vector<VoxelSet> bases, dias;
    for (const auto& w : worlds) bases.push_back(extract_base_arch_voxels(w));
    for (const auto& w : worlds) dias.push_back(extract_dia_arch_voxels(w));
    // For each team count, the closest base pair and then the closest diamond pair.
    std::map<std::size_t, std::pair<BestPair, BestPair>> best;
    std::vector<std::string> violations;
    for (std::size_t i = 0; i < worlds.size(); ++i)
        for (std::size_t j = i + 1; j < worlds.size(); ++j) {
            const std::size_t teams = worlds[i].teams.size();
            if (teams != worlds[j].teams.size()) continue;
            auto& record = best[teams];
            const double base = voxel_iou(bases[i], bases[j]);
            // A tie keeps the earlier pair. If no pair overlaps at all, the score stays 0 and the
            // names stay empty.
            if (base > record.first.iou) record.first = {base, worlds[i].slug, worlds[j].slug};
            // The limits are exclusive: exactly 0.45 passes here, as does exactly 0.50 below.
            if (base > 0.45)
                violations.push_back(fmt::format("BaseArch3D IoU {} vs {} = {:.3f} (> 0.45)",
                                                 worlds[i].slug, worlds[j].slug, base));
            const double dia = voxel_iou_rot_max(dias[i], dias[j]);
            if (dia > record.second.iou) record.second = {dia, worlds[i].slug, worlds[j].slug};
            if (dia > 0.50)
                violations.push_back(fmt::format("DiaArch3D IoU {} vs {} = {:.3f} (> 0.50)",
                                                 worlds[i].slug, worlds[j].slug, dia));
        }
    std::string lines;
    // Fixes the order of the summary. Other team counts are still checked for violations but get
    // no line.
    for (std::size_t teams : {8u, 4u, 2u}) {
        auto it = best.find(teams);
        if (it == best.end()) continue;
        const auto& [b, d] = it->second;
        lines += fmt::format(
            "Diversity [{}T]: max BaseArch3D IoU = {:.3f} ({} vs {}) | max DiaArch3D IoU = {:.3f} "
            "({} "
            "vs {})\n",
            teams, b.iou, b.a, b.b, d.iou, d.a, d.b);
    }
    // The summary goes out before the verdict, so the caller has it on failure too. It is appended
    // to whatever the string already holds.
    if (summary)
        *summary += lines;
    else
        std::fputs(lines.c_str(), stderr);
    if (violations.empty()) return {};
    // Violations are gathered into one error, so a single run names every offending pair.
    std::string report = "Anti-reskin IoU violations:\n    * ";
    for (std::size_t i = 0; i < violations.size(); ++i) {
        if (i) report += "\n    * ";
        report += violations[i];
    }
    return std::unexpected(AnvilError::corrupt(report));
}

}  // namespace orvane::world::original_maps
