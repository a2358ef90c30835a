/*
 * Prints layout figures of built maps for a person to read and asserts nothing: a refused map or a
 * failed diversity check is printed and does not fail the test. One test probes the slugs named in
 * the PROBE environment variable, listing blocks, teams, generators and the validator's figures
 * for each. The other builds all the specified maps, times building and validation apart, and ends
 * with a digest line per map.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include "orvane/world/original_maps/themes.hpp"
using namespace orvane::world::original_maps;
// The slug must name a map that builds, as the result is dereferenced at once.
static void probe(std::string_view slug) {
    auto w = *build_raw_world_data(slug);
    // The limits start inverted, so the first block counted sets both ends of each range.
    std::int32_t minx = 1 << 30, maxx = -(1 << 30), minz = 1 << 30, maxz = -(1 << 30);
    std::map<int, int> ids;
    for (auto& [p, s] : w.canvas.blocks())
        if (p.y <= w.max_arena_y) {
            minx = std::min(minx, p.x);
            maxx = std::max(maxx, p.x);
            minz = std::min(minz, p.z);
            maxz = std::max(maxz, p.z);
            // The shift drops the four metadata bits, so state 1570 counts under id 98.
            ids[s >> 4]++;
        }
    fmt::print("{}: count {} x {}..{} y {}..{} z {}..{} ids {}\n", slug, arena_block_count(w), minx,
               maxx, w.min_island_y, w.max_arena_y, minz, maxz, ids.size());
    std::string idl;
    for (auto [i, n] : ids) idl += fmt::format("{}:{} ", i, n);
    fmt::print("  {}\n", idl);
    for (auto& t : w.teams)
        fmt::print(
            "  {} spawn ({},{},{}) {} shop ({},{},{}) {} up ({},{},{}) {} forge ({},{},{}) foot {} "
            "head {} anchor {}\n",
            t.color, t.spawn.x, t.spawn.y, t.spawn.z, t.spawn.yaw, t.shop_npc.x, t.shop_npc.y,
            t.shop_npc.z, t.shop_npc.yaw, t.upgrade_npc.x, t.upgrade_npc.y, t.upgrade_npc.z,
            t.upgrade_npc.yaw, t.forge.x, t.forge.y, t.forge.z, t.bed_foot, t.bed_head,
            t.approach_end);
    for (auto& d : w.diamond_generators) fmt::print("  dia ({},{},{})\n", d.x, d.y, d.z);
    for (auto& d : w.emerald_generators) fmt::print("  em ({},{},{})\n", d.x, d.y, d.z);
    auto r = validate_built_world(w);
    fmt::print("  valid: {}\n", r ? "ok" : r.error().message());
    // The figures exist only in a successful result. A missing front margin prints as -1.
    if (r)
        fmt::print(
            "  minlight {} arch {} margin {} tm {:.2f}..{:.2f} td {:.2f}..{:.2f} dm {:.2f}..{:.2f} "
            "nb {:.2f}..{:.2f}\n",
            r->min_light, r->base_arch_blocks, r->min_front_margin.value_or(-1),
            r->bridges.team_mid_min, r->bridges.team_mid_max, r->bridges.team_dia_min,
            r->bridges.team_dia_max, r->bridges.dia_mid_min, r->bridges.dia_mid_max,
            r->bridges.neighbor_min, r->bridges.neighbor_max);
}
TEST(Probe, Maps) {
    const char* env = std::getenv("PROBE");
    // For "sunspire,zevivade" the first comma is at 8, so pos moves to 9; the second slug then
    // runs to the end at 17, and pos 18 ends the loop. An empty PROBE probes nothing.
    std::string list = env ? env : "oasis_duel";
    size_t pos = 0;
    while (pos < list.size()) {
        auto e = list.find(',', pos);
        if (e == std::string::npos) e = list.size();
        probe(list.substr(pos, e - pos));
        pos = e + 1;
    }
}
TEST(Probe, Diversity) {
    std::vector<BuiltArenaWorld> worlds;
    auto t0 = std::chrono::steady_clock::now();
    for (auto& s : original_world_specs()) worlds.push_back(*build_raw_world_data(s.slug));
    auto t1 = std::chrono::steady_clock::now();
    for (auto& w : worlds) {
        auto r = validate_built_world(w);
        if (!r) fmt::print("{}\n", r.error().message());
    }
    // Taken before the diversity check, so the validate time covers the per-map validation alone.
    auto t2 = std::chrono::steady_clock::now();
    std::string summary;
    auto r = validate_cross_world_diversity(worlds, &summary);
    fmt::print("{}{}\n", summary, r ? "diversity ok" : r.error().message());
    fmt::print("build {} ms validate {} ms\n",
               std::chrono::duration<double, std::milli>(t1 - t0).count(),
               std::chrono::duration<double, std::milli>(t2 - t1).count());
    for (auto& w : worlds) fmt::print("{} {} {}\n", w.slug, arena_block_count(w), arena_digest(w));
}
