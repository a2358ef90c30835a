// One simulated client tick against prismarine-physics at 1.8: from every
// state of the library's 200-tick runs over small worlds, the displacement
// of simulate_candidate with the same input.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/testkit/peers.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::state_of;
using testing::VoxelWorld;

// Corners are inclusive on both sides: kFloor runs from y 63 to 63 and is one block thick. Fills
// are applied in list order, so a later one overwrites an earlier one where they overlap.
struct Fill {
    int x0, y0, z0, x1, y1, z1;
    std::uint16_t id;
    std::uint8_t meta;
};

// Input held for a run of ticks. A course's phases must add up to at least the 200 ticks that
// to_json asks for: walk has 40 + 20 + 30 + 20 + 10 + 80 = 200, sneak comes to 220.
struct Phase {
    int ticks;
    float yaw, pitch;
    int forward, strafe;  // strafe positive = left
    bool jump, sprint, sneak;
};

// The same fills build both worlds, the library's through to_json and ours in the test. The
// strings in needs must match the keys counted in the test's tick loop ("hcol", "climb", "on 88");
// a misspelt one counts as 0 and fails the course.
struct Course {
    const char* name;
    std::vector<Fill> fills;
    std::array<double, 3> start;
    std::vector<Phase> phases;
    std::vector<std::pair<std::string, int>> needs;  // ticks each course must show
};

constexpr std::uint16_t kStone = 1, kWater = 9, kLava = 11, kWeb = 30, kLadder = 65, kIce = 79,
                        kSoulSand = 88, kSlime = 165, kPackedIce = 174, kSlab = 44;

// Its top is at y 64, the start height of the courses that begin standing. It reaches to z 70
// because yaw 0 walks towards positive z. Courses put ice, slime or soul sand in its place with a
// later fill.
const Fill kFloor{-12, 63, -12, 12, 63, 70, kStone, 0};

// A pool over soul sand in a stone basin, entered from above and swum
// through: the water and lava courses differ only in the fluid.
Course fluid_pool(const char* name, std::uint16_t fluid,
                  std::vector<std::pair<std::string, int>> needs) {
    // The order carves the pool out of a solid block: stone first, then the soul sand bottom for z
    // up to 2, the fluid in y 59 to 63, and last air at y 64, which opens the top and leaves a
    // stone rim. Put the stone last and nothing would be left to swim in.
    return {name,
            {{-6, 58, -6, 6, 64, 5, kStone, 0},
             {-5, 58, -5, 5, 58, 2, kSoulSand, 0},
             {-5, 59, -5, 5, 63, 4, fluid, 0},
             {-5, 64, -5, 5, 64, 4, 0, 0}},
            {0.5, 66, 0.5},
            {{40, 0, 0, 0, 0, false, false, false},
             {20, 0, 0, 1, 1, false, false, false},
             {60, 0, 0, 1, 0, true, false, false},
             {30, 0, 0, 0, 0, false, false, false},
             {30, 180, 0, 1, 1, true, false, false},
             {20, 0, 0, 1, 0, false, true, false}},
            std::move(needs)};
}

// The geometry is picked so that the needs can be met. Under the water at y 66 a standing player
// ends at 64 + 1.8 = 65.8, so it takes a jump to touch it; the ladder has stone behind it at z 3,
// which gives the push that climbs. Changes must also respect the uncorrected entries of
// kDeviations: no ceiling over a step, no walls near a sneaking edge, sprinting forward only.
std::vector<Course> courses() {
    return {
        {"walk",
         {kFloor, {-12, 64, 14, 12, 66, 14, kStone, 0}},
         {0.5, 64, 0.5},
         {{40, 0, 0, 1, 0, false, false, false},
          {20, 0, 0, 0, 1, false, false, false},
          {30, 30, 0, 1, -1, false, false, false},
          {20, 30, 0, -1, 0, false, false, false},
          {10, 0, 0, 0, 0, false, false, false},
          {80, 0, 0, 1, 0, false, false, false}},
         {{"hcol", 20}, {"on 1", 150}}},
        {"sprint",
         {kFloor},
         {0.5, 64, 0.5},
         {{50, 0, 0, 1, 0, false, true, false},
          {30, 90, 0, 1, 0, false, true, false},
          {30, -135, 0, 1, 0, false, true, false},
          {60, 10, 0, 1, 0, true, true, false},
          {30, -20.5F, 0, 1, 0, false, false, false}},
         {{"on 1", 100}, {"jumped", 3}}},
        {"jump",
         {kFloor,
          {-12, 64, 6, 12, 64, 6, kSlab, 0},
          {-12, 64, 10, 12, 64, 11, kStone, 0},
          {-12, 65, 11, 12, 65, 11, kStone, 0}},
         {0.5, 64, 0.5},
         {{70, 0, 0, 1, 0, true, false, false},
          {30, 180, 0, 1, 0, false, false, false},
          {40, 0, 0, 1, 1, true, false, false},
          {60, 45, 0, 1, 0, true, false, false}},
         {{"jumped", 10}, {"hcol", 3}}},
        {"fall",
         {kFloor, {-12, 64, 3, 12, 64, 4, kSlab, 8}},
         {0.5, 100, 0.5},
         {{70, 0, 0, 0, 0, false, false, false},
          {30, 0, 0, 1, 0, false, false, false},
          {100, 0, 0, -1, 0, true, false, false}},
         {{"fall", 10}, {"on 1", 30}}},
        fluid_pool("water", kWater, {{"water", 150}, {"hcol", 5}, {"on 88", 10}}),
        fluid_pool("lava", kLava, {{"lava", 150}}),
        {"ladder",
         {kFloor, {-3, 64, 3, 3, 80, 3, kStone, 0}, {0, 64, 2, 0, 74, 2, kLadder, 2}},
         {0.5, 64, 0.5},
         {{80, 0, 0, 1, 0, false, false, false},
          {20, 0, 0, 0, 0, false, false, true},
          {20, 0, 0, 0, 0, false, false, false},
          {40, 0, 0, 1, 0, false, false, false},
          {40, 0, 0, -1, 0, false, false, false}},
         {{"climb", 50}, {"hcol", 50}}},
        {"web",
         {kFloor, {-1, 64, 3, 1, 65, 6, kWeb, 0}},
         {0.5, 64, 0.5},
         {{60, 0, 0, 1, 0, false, false, false},
          {40, 0, 0, 1, 0, true, false, false},
          {40, 180, 0, 1, 0, false, false, false},
          {60, 0, 0, 1, 1, true, false, false}},
         {{"web", 100}}},
        {"soul sand",
         {kFloor, {-12, 63, -12, 12, 63, 12, kSoulSand, 0}},
         {0.5, 64, 0.5},
         {{50, 0, 0, 1, 0, false, false, false},
          {50, 0, 0, 1, 0, false, true, false},
          {50, 0, 0, 1, 0, true, true, false},
          {50, 180, 0, 1, 0, true, false, false}},
         {{"on 88", 80}}},
        {"ice",
         {kFloor, {-12, 63, -12, 12, 63, 30, kIce, 0}, {-12, 63, 31, 12, 63, 70, kPackedIce, 0}},
         {0.5, 64, 0.5},
         {{50, 0, 0, 1, 0, false, true, false},
          {30, 0, 0, 0, 0, false, false, false},
          {50, 20, 0, 1, 0, true, true, false},
          {40, 100, 0, 0, 0, false, false, false},
          {30, 0, 0, 0, 1, false, false, false}},
         {{"on 79", 50}, {"on 174", 5}}},
        {"slime",
         {kFloor, {-12, 63, -12, 12, 63, 30, kSlime, 0}},
         {0.5, 80, 0.5},
         {{90, 0, 0, 0, 0, false, false, false},
          {40, 0, 0, 1, 0, false, false, false},
          {40, 0, 0, 1, 0, true, false, false},
          {30, 180, 0, 1, 0, false, false, true}},
         {{"bounce", 3}}},
        {"slime walk",
         {kFloor, {-12, 63, -12, 12, 63, 30, kSlime, 0}},
         {0.5, 64, 0.5},
         {{60, 0, 0, 1, 0, false, false, false},
          {40, 60, 0, 1, 0, false, true, false},
          {40, 0, 0, 0, 1, false, false, false},
          {60, 200, 0, 1, 0, false, false, false}},
         {{"on 165", 50}}},
        {"ladder from the side",
         {kFloor, {-6, 64, 3, 6, 80, 3, kStone, 0}, {2, 64, 2, 2, 74, 2, kLadder, 2}},
         {0.5, 64, 1.3},
         {{80, -45, 0, 1, 0, false, false, false},
          {40, 90, 0, 1, 0, false, false, false},
          {80, -45, 0, 1, 0, false, false, false}},
         {{"climb", 5}}},
        {"water above",
         {kFloor, {-12, 66, -12, 12, 66, 12, kWater, 0}},
         {0.5, 64, 0.5},
         {{100, 0, 0, 1, 0, true, false, false}, {100, 180, 0, 1, 0, false, false, false}},
         {{"water", 5}}},
        {"sneak",
         {{-1, 63, -1, 1, 63, 1, kStone, 0}, {-12, 58, -12, 12, 58, 12, kStone, 0}},
         {0.5, 64, 0.5},
         {{30, 0, 0, 1, 0, false, false, true},
          {20, 0, 0, 1, 0, true, false, true},
          {20, 0, 0, 0, 1, false, false, true},
          {20, 45, 0, 1, 0, false, false, true},
          {20, 180, 0, 1, 0, false, false, true},
          {30, 0, 0, 1, 0, false, false, false},
          {80, 0, 0, 0, 0, false, false, false}},
         {{"sneak", 60}}},
    };
}

nlohmann::json to_json(const std::vector<Course>& rs) {
    nlohmann::json out;
    for (const Course& r : rs) {
        // The tick count is the one the test asserts for each run; change both together.
        nlohmann::json j{{"name", r.name}, {"start", r.start}, {"ticks", 200}};
        // A missing key starts as null and turns into an array on the first push_back, so a course
        // without fills would send no "fills" key at all.
        for (const Fill& f : r.fills)
            j["fills"].push_back({f.x0, f.y0, f.z0, f.x1, f.y1, f.z1, f.id, f.meta});
        for (const Phase& p : r.phases)
            j["phases"].push_back({{"ticks", p.ticks},
                                   {"yaw", p.yaw},
                                   {"pitch", p.pitch},
                                   {"forward", p.forward},
                                   {"strafe", p.strafe},
                                   {"jump", p.jump},
                                   {"sprint", p.sprint},
                                   {"sneak", p.sneak}});
        // Runs go out in course order, and the test matches the answers to the courses by index
        // alone.
        out["runs"].push_back(j);
    }
    return out;
}

// The position is the middle of the feet: {0.5, 64, 0.5} gives x and z from 0.2 to 0.8 and y from
// 64 to 65.8. Sneaking does not shrink the box at 1.8.
Aabb box_at(const std::array<double, 3>& p) {
    return {p[0] - 0.3, p[1], p[2] - 0.3, p[0] + 0.3, p[1] + 1.8, p[2] + 0.3};
}

std::array<double, 3> vec(const nlohmann::json& j) {
    return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}

// The 1.8 ladder's thin box, which the prediction adds beside the block shapes.
void add_ladders(const LocalWorldCache& cache, const Aabb& q, CollisionBoxList& out) {
    // Visits each cell the query touches, the one starting exactly at its upper edge included. An
    // extra box there does no harm, since it lies at or beyond the edge of the query.
    for (int y = floor_cell(q.min_y); y <= floor_cell(q.max_y); ++y)
        for (int z = floor_cell(q.min_z); z <= floor_cell(q.max_z); ++z)
            for (int x = floor_cell(q.min_x); x <= floor_cell(q.max_x); ++x) {
                const std::uint16_t s = cache.get_or_air({x, y, z});
                if (block_id(s) != kLadder) continue;
                const double bx = x, by = y, bz = z, t = 0.125;
                // Only the low three bits choose the side, so meta 10 acts like 2, and whatever is
                // not 2, 3 or 4 falls to the default. Meta 2 in the cell at z 2 gives a box from z
                // 2.875 to 3, flush with the ladder course's wall at z 3.
                switch (block_meta(s) & 7) {
                    case 2:
                        out.push({bx, by, bz + 1 - t, bx + 1, by + 1, bz + 1});
                        break;
                    case 3:
                        out.push({bx, by, bz, bx + 1, by + 1, bz + t});
                        break;
                    case 4:
                        out.push({bx + 1 - t, by, bz, bx + 1, by + 1, bz + 1});
                        break;
                    default:
                        out.push({bx, by, bz, bx + t, by + 1, bz + 1});
                        break;
                }
            }
}

// What one tick gives on our side, with the extra values the corrections and the counts of seen
// ticks need.
struct Ours {
    SimResult sim;
    MediumInfo med;
    std::array<double, 3> base{};  // the velocity the tick starts from
    std::uint16_t landing = 0;     // the block id 0.2 under the moved box's centre
};

// Replays one tick from the library's own position and velocity before it, not from our previous
// result. Errors therefore cannot add up over a run, and a mismatch points at the tick that causes
// it.
Ours simulate_tick(const VoxelWorld& world, const nlohmann::json& t) {
    const auto p = vec(t["p"]), p2 = vec(t["p2"]);
    auto v = vec(t["v"]);
    // The library's own start of tick: components under 0.003 dropped.
    for (double& c : v)
        if (std::fabs(c) < 0.003) c = 0.0;
    const Aabb start = box_at(p), end = box_at(p2);
    // Covers the box before and after the library's move, so the sampled blocks include the whole
    // way between the two.
    Aabb swept{std::min(start.min_x, end.min_x), std::min(start.min_y, end.min_y),
               std::min(start.min_z, end.min_z), std::max(start.max_x, end.max_x),
               std::max(start.max_y, end.max_y), std::max(start.max_z, end.max_z)};
    Ours o;
    const LocalWorldCache cache = LocalWorldCache::sample(world, "dz_arena", swept);
    const bool ground = t["ground"].get<bool>();
    o.med = detect_medium(cache, start, ground, 47);
    // The swept box ends where the library was stopped, so the block that stopped it may lie
    // outside. The margin adds the speed on each axis within limits: a velocity of (0.1, -1.2, 0)
    // gives 0.6, 1.2 and 0.6. The lower limit of 0.8 upwards also leaves room for a jump of 0.42
    // that the velocity does not show yet.
    const double gx = std::clamp(std::fabs(v[0]), 0.6, 4.0),
                 gy = std::clamp(std::fabs(v[1]), 0.8, 4.0),
                 gz = std::clamp(std::fabs(v[2]), 0.6, 4.0);
    const Aabb query{swept.min_x - gx, swept.min_y - gy, swept.min_z - gz,
                     swept.max_x + gx, swept.max_y + gy, swept.max_z + gz};
    CollisionBoxList boxes;
    collect_collision_boxes(cache, query, 47, boxes);
    add_ladders(cache, query, boxes);
    SimContext ctx;
    ctx.box = start;
    // Taken after the ladders are added, so that they are part of the view. The context only
    // refers to boxes and cache, which must both outlive the simulation call.
    ctx.boxes = boxes.view();
    ctx.friction = o.med.surface.friction;
    ctx.cache = &cache;
    ctx.water_depth = o.med.water_depth;
    // The fluid flags come from the library, not from detect_medium. The motion is then compared
    // under equal conditions, while the test checks our own detection separately.
    ctx.in_water = t["water"].get<bool>();
    ctx.in_lava = t["lava"].get<bool>();
    ctx.on_climbable = o.med.on_climbable;
    ctx.eyes_in_water = o.med.eyes_in_water;
    ctx.yaw = t["yaw"].get<float>();
    ctx.pitch = t["pitch"].get<float>();
    ctx.protocol = 47;
    ctx.on_ground = ground;
    ctx.sneaking = t["sneak"].get<bool>();
    ctx.sprinting = ctx.was_sprinting = t["sprint"].get<bool>();
    o.base = v;
    // Takes whether the library really jumped, not whether the key was held: a held jump key does
    // nothing in mid-air.
    o.sim = simulate_candidate(ctx, v[0], v[1], v[2], t["forward"].get<double>(),
                               t["strafe"].get<double>(), t["sprint"].get<bool>(),
                               t["jumped"].get<bool>(), 0, t["web"].get<bool>(), 0);
    const Aabb& e = o.sim.collision.aabb;
    // Looks 0.2 below the feet so that lower tops still find their own block: on stone 63.8 falls
    // in cell 63, on soul sand, whose top is at 63.875, 63.675 does too. Only the centre counts,
    // so a player standing on an edge with the centre past it gets the block beyond, possibly air.
    o.landing = block_id(
        world.get_block("dz_arena", {floor_cell((e.min_x + e.max_x) / 2), floor_cell(e.min_y - 0.2),
                                     floor_cell((e.min_z + e.max_z) / 2)}));
    return o;
}

// Where prismarine-physics is not the 1.8 client. Corrected ones change the
// library's velocity after a tick to what the client carries, exactly; the
// others the courses leave out or both sides are given alike.
struct Deviation {
    // An entry with a null correct only documents a difference. A correct function returns true
    // only if it has changed vel, because the test counts those returns.
    const char* difference;
    const char* why;
    bool (*correct)(const nlohmann::json& t, const Ours& o, std::array<double, 3>& vel);
};
const Deviation kDeviations[] = {
    {"x and z velocity times 0.4 + |vy| * 0.2 after a tick that ends on a slime block with "
     "|vy| < 0.1, not sneaking",
     "the library has no slime walking slowdown; the 1.8 slime block slows whoever walks on it",
     [](const nlohmann::json& t, const Ours& o, std::array<double, 3>& vel) {
         // The speed before the tick is used, since the bounce only turns its sign. Landings at
         // 0.1 or faster are left alone, as the 1.8 block does.
         const double vy0 = o.base[1];
         if (!o.sim.collision.on_ground || t["sneak"].get<bool>() || std::fabs(vy0) >= 0.1 ||
             o.landing != kSlime)
             return false;
         // Standing on slime the fall speed is about 0.0784, so the factor is 0.4 + 0.0784 * 0.2 =
         // 0.41568 and a carried 0.1 becomes about 0.0416. The vertical speed stays as the library
         // gave it.
         vel[0] *= 0.4 + std::fabs(vy0) * 0.2;
         vel[2] *= 0.4 + std::fabs(vy0) * 0.2;
         return true;
     }},
    {"the ladder's box is 1/8 thick, not 3/16",
     "minecraft-data's 1.8 ladder is the 1.9 one: the "
     "library gets the 1.8 box, which the prediction adds beside the block shapes",
     nullptr},
    {"velocity components under 0.003 dropped at the start of a tick, not under 0.005",
     "the library's threshold; the prediction drops the 1.8 client's before the simulation, so "
     "the simulation starts from the library's dropped velocity",
     nullptr},
    {"0.1627714 for 0.16277136, 0.04 and 0.05 for their 32-bit floats, a 64-bit 0.546 for the "
     "32-bit one",
     "under 3e-8 a tick, inside the tolerance", nullptr},
    {"sneaking keeps the player where any block lies in the cells of its box or under it",
     "1.8 tests the box lowered by 1 against the boxes; the courses keep walls away from edges",
     nullptr},
    {"a step's ceiling test sweeps the collided, not the requested, distance; the air sprint "
     "bonus without forward input",
     "the courses build no ceiling over a step and sprint forward only", nullptr},
};

// Every course has its subject in enough ticks.
int count(const std::map<std::string, int>& seen, const std::string& k) {
    // A subject that never came up has no entry and reads as 0, which makes the check on needs
    // fail instead of passing unnoticed.
    const auto it = seen.find(k);
    return it == seen.end() ? 0 : it->second;
}

TEST(PhysicsPeer, OneTickAgreesWithPrismarinePhysics) {
    // Without the peer the test fails and stops here; it does not skip.
    if (auto missing = testkit::peers_missing()) FAIL() << *missing;
    const std::vector<Course> rs = courses();
    nlohmann::json req = to_json(rs);
    // Sends the library the ladder boxes made by add_ladders itself, one list per meta from 0 to
    // 15, so both sides collide with the same shape. The one-cell cache and a query from 0 to 0.5
    // let the function see just that cell.
    for (int m = 0; m < 16; ++m) {
        CollisionBoxList one;
        LocalWorldCache cell;
        cell.size_x = cell.size_y = cell.size_z = 1;
        cell.states[0] = state_of(kLadder, static_cast<std::uint8_t>(m));
        add_ladders(cell, {0, 0, 0, 0.5, 0.5, 0.5}, one);
        nlohmann::json boxes = nlohmann::json::array();
        for (const Aabb& b : one.view())
            boxes.push_back({b.min_x, b.min_y, b.min_z, b.max_x, b.max_y, b.max_z});
        // The position in the list is the meta, so the loop must run upwards without gaps. The key
        // is the text form of kLadder.
        req["shapes"]["65"].push_back(boxes);
    }
    const auto r = testkit::run_node("physics-runs.js", {}, req.dump());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Parsing with exceptions off turns bad output into a discarded value; the next check then
    // fails and shows the start of what the script printed.
    const auto theirs = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(theirs.is_object()) << r.out.substr(0, 200);
    ASSERT_EQ(theirs["runs"].size(), rs.size());
    // Shared by all courses, because a correction needs to be met only once in the whole test.
    std::map<const Deviation*, int> used;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        VoxelWorld world;
        for (const Fill& f : rs[i].fills)
            world.fill(f.x0, f.y0, f.z0, f.x1, f.y1, f.z1, state_of(f.id, f.meta));
        const auto& ticks = theirs["runs"][i];
        ASSERT_EQ(ticks.size(), 200U);
        std::map<std::string, int> seen;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const auto& t = ticks[k];
            const Ours o = simulate_tick(world, t);
            const auto p = vec(t["p"]), p2 = vec(t["p2"]);
            auto v2 = vec(t["v2"]);
            for (const char* f : {"water", "lava", "web", "jumped", "hcol"})
                if (t[f].get<bool>()) ++seen[f];
            // Needs upward speed after the tick, so sliding down or hanging on a ladder does not
            // count as climbing.
            if (o.med.on_climbable && v2[1] > 0) ++seen["climb"];
            if (t["sneak"].get<bool>() && t["ground"].get<bool>()) ++seen["sneak"];
            if (o.sim.collision.on_ground) ++seen[fmt::format("on {}", o.landing)];
            // From rest in air, gravity takes seven ticks to pass 0.5 (0.447 after six, 0.517
            // after seven), so ordinary steps down do not count.
            if (o.base[1] < -0.5) ++seen["fall"];
            // The 0.1 limit sets real bounces apart from walking on slime, where the speed is
            // about 0.0784 and the slowdown above applies instead.
            if (o.landing == kSlime && o.base[1] < -0.1 && v2[1] > 0) ++seen["bounce"];
            // Must run before the comparison, as it brings v2 to what the 1.8 client carries. It
            // changes x and z only, so the counts above that read the vertical speed are not
            // affected.
            for (const auto& d : kDeviations)
                if (d.correct && d.correct(t, o, v2)) ++used[&d];
            const std::array<double, 3> ours_move{o.sim.collision.dx, o.sim.collision.dy,
                                                  o.sim.collision.dz};
            const std::array<double, 3> ours_vel{o.sim.vx, o.sim.vy, o.sim.vz};
            bool ok =
                o.med.in_water == t["water"].get<bool>() && o.med.in_lava == t["lava"].get<bool>();
            for (int a = 0; a < 3; ++a) {
                const auto ai = static_cast<std::size_t>(a);
                // The position change is a difference of two larger numbers and the two sides
                // differ slightly in their constants; 1e-6 absorbs both, yet is far below any real
                // difference in movement rules.
                ok = ok && std::fabs(ours_move[ai] - (p2[ai] - p[ai])) <= 1e-6 &&
                     std::fabs(ours_vel[ai] - v2[ai]) <= 1e-6;
            }
            // Does not stop the test, so one run lists each tick that disagrees together with its
            // full input.
            if (!ok)
                ADD_FAILURE() << fmt::format(
                    "{} tick {}: {}; ours moved ({}, {}, {}) carrying ({}, {}, {}), water {} lava "
                    "{}",
                    rs[i].name, k, t.dump(), ours_move[0], ours_move[1], ours_move[2], ours_vel[0],
                    ours_vel[1], ours_vel[2], o.med.in_water, o.med.in_lava);
        }
        // Agreement proves little if a course misses its subject, for example when a changed fill
        // keeps the player out of the water. The limits are inclusive.
        for (const auto& [what, least] : rs[i].needs)
            EXPECT_GE(count(seen, what), least) << rs[i].name << " has too few ticks: " << what;
    }
    // A correction that no tick needed fails the test, which keeps outdated exceptions from
    // staying in the table. Entries without a function have nothing to count.
    for (const auto& d : kDeviations) {
        if (d.correct) {
            EXPECT_GT(used[&d], 0) << "never met: " << d.difference;
        }
    }
}

}  // namespace
}  // namespace orvane::anticheat
