// Every arena file of the built-in maps read back by the DizEraz arena reader
// and by smol-toml, against the built map's own records.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "map_subset.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/original_maps/numbers.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

using nlohmann::json;
namespace dz = dizeraz_api;

// Tagged "f" so that a whole number such as 0 stays distinct from an integer in the comparison.
// The value is rounded to a tenth because the parsed file must match it exactly.
json f(double v) {
    return json{{"f", round_tenth(v)}};
}
// Integers are tagged "i" and carried as text, so 8 becomes {"i":"8"} and a 64-bit value need not
// fit a JavaScript number.
json i(std::int64_t v) {
    return json{{"i", std::to_string(v)}};
}
// Only the yaw comes from the point; the file must state a pitch of 0.
json facing(const primitives::FacingPoint& p) {
    return {{"x", f(p.x)}, {"y", f(p.y)}, {"z", f(p.z)}, {"yaw", f(p.yaw)}, {"pitch", f(0)}};
}
json cell(const types::BlockPos& p) {
    return {{"x", i(p.x)}, {"y", i(p.y)}, {"z", i(p.z)}};
}
json point(const Point3& p) {
    return {{"x", f(p.x)}, {"y", f(p.y)}, {"z", f(p.z)}};
}

// The document smol-toml must read from an arena file.
json expected_document(const OriginalWorldSpec& map_row, const ArenaFileHeader& h,
                       const BuiltArenaWorld& w) {
    json doc{{"id", h.id},
             {"display_name", h.display_name},
             {"mode", h.mode},
             {"min_players", i(static_cast<std::int64_t>(h.min_players))},
             {"max_players", i(static_cast<std::int64_t>(h.max_players))},
             {"team_size", i(static_cast<std::int64_t>(h.team_size))},
             {"world_name", h.world_name},
             {"world_dir", fmt::format("maps/arenas/{}", map_row.slug)},
             {"void_y", f(w.void_y)},
             {"waiting_lobby", point(w.waiting_lobby)},
             {"spectator_spawn",
              {{"x", f(w.spectator_spawn.x)},
               {"y", f(w.spectator_spawn.y)},
               {"z", f(w.spectator_spawn.z)},
               {"yaw", f(w.spectator_spawn.yaw)},
               {"pitch", f(w.spectator_spawn.pitch)}}},
             {"bounds_min", cell(w.bounds_min)},
             {"bounds_max", cell(w.bounds_max)}};
    // point gives x, y and z only, so both angles are added here as 0. The spectator spawn above
    // carries the built map's own angles instead.
    doc["waiting_lobby"]["yaw"] = f(0);
    doc["waiting_lobby"]["pitch"] = f(0);
    // JSON arrays compare in order, so the file must list its teams in the built map's order.
    json teams = json::array();
    for (const auto& t : w.teams) {
        teams.push_back({{"color", std::string(t.color)},
                         {"spawn", facing(t.spawn)},
                         {"bed_foot", cell(t.bed_foot)},
                         {"bed_head", cell(t.bed_head)},
                         {"forge", point(t.forge)},
                         {"shop_npc", facing(t.shop_npc)},
                         {"upgrade_npc", facing(t.upgrade_npc)}});
    }
    doc["teams"] = teams;
    // Started as arrays because a default json is null, which would not equal an empty list.
    json diamonds = json::array(), emeralds = json::array();
    for (const auto& p : w.diamond_generators) diamonds.push_back(point(p));
    for (const auto& p : w.emerald_generators) emeralds.push_back(point(p));
    doc["diamond_generators"] = diamonds;
    doc["emerald_generators"] = emeralds;
    return doc;
}

// Angles are rounded as doubles first and narrowed to float last, so the expected float comes from
// the rounded tenth and can be compared for equality.
dz::LocConfig loc(double x, double y, double z, double yaw, double pitch) {
    return {round_tenth(x), round_tenth(y), round_tenth(z), static_cast<float>(round_tenth(yaw)),
            static_cast<float>(round_tenth(pitch))};
}
dz::Vec3Config vec(const types::BlockPos& p) {
    return {p.x, p.y, p.z};
}

// The record the DizEraz arena reader must make of an arena file.
dz::ArenaConfig expected_config(const OriginalWorldSpec& map_row, const ArenaFileHeader& h,
                                const BuiltArenaWorld& w) {
    dz::ArenaConfig c;
    c.id = h.id;
    c.display_name = h.display_name;
    c.mode = dz::DizerazMode::from_str_name(h.mode);
    c.min_players = h.min_players;
    c.max_players = h.max_players;
    c.team_size = h.team_size;
    c.world_name = h.world_name;
    c.world_dir = fmt::format("maps/arenas/{}", map_row.slug);
    c.waiting_lobby = loc(w.waiting_lobby.x, w.waiting_lobby.y, w.waiting_lobby.z, 0, 0);
    c.spectator_spawn = loc(w.spectator_spawn.x, w.spectator_spawn.y, w.spectator_spawn.z,
                            w.spectator_spawn.yaw, w.spectator_spawn.pitch);
    c.bounds_min = vec(w.bounds_min);
    c.bounds_max = vec(w.bounds_max);
    c.void_y = round_tenth(w.void_y);
    // expected_document has no such key, so the reader itself has to supply true when the file
    // leaves it out.
    c.enabled = true;
    for (const auto& t : w.teams) {
        // An unknown colour is recorded as a failure, and Red then stands in so that the remaining
        // fields can still be compared without reading an empty optional.
        auto color = dz::TeamColor::from_name(t.color);
        EXPECT_TRUE(color.has_value()) << t.color;
        c.teams.push_back(
            {color.value_or(dz::TeamColor::Red),
             loc(t.spawn.x, t.spawn.y, t.spawn.z, t.spawn.yaw, 0), vec(t.bed_foot), vec(t.bed_head),
             loc(t.forge.x, t.forge.y, t.forge.z, 0, 0),
             loc(t.shop_npc.x, t.shop_npc.y, t.shop_npc.z, t.shop_npc.yaw, 0),
             loc(t.upgrade_npc.x, t.upgrade_npc.y, t.upgrade_npc.z, t.upgrade_npc.yaw, 0)});
    }
    // The trailing {} leaves the fourth member at its empty value, as the file gives only x, y and
    // z for a generator.
    for (const auto& p : w.diamond_generators)
        c.diamond_generators.push_back({round_tenth(p.x), round_tenth(p.y), round_tenth(p.z), {}});
    for (const auto& p : w.emerald_generators)
        c.emerald_generators.push_back({round_tenth(p.x), round_tenth(p.y), round_tenth(p.z), {}});
    return c;
}

// The same rendered text goes to both readers: to the DizEraz reader at once, and to smol-toml in
// a single Node run after all files are written. Both expectations come from the built map, so an
// error in the rendering shows even when the two readers agree with each other.
TEST(ArenaReadBack, EveryArenaFileReadsEqualWithTheDizErazReaderAndSmolToml) {
    testkit::TempDir dir;
    std::vector<std::string> args;
    json expected = json::object();
    std::size_t files = 0;
    for (const auto& map_row : original_world_rows()) {
        // One build serves every header of the map, since its arena files differ only in what the
        // header holds.
        auto w = build_raw_world_data(map_row.slug);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        for (const auto& h : arena_headers_for(map_row)) {
            const std::string text = render_arena_toml(map_row, h, *w);
            auto read = dz::ArenaConfig::deserialize(text);
            ASSERT_TRUE(read.has_value()) << h.id << ": " << read.error().message();
            EXPECT_EQ(*read, expected_config(map_row, h, *w)) << h.id;
            // This name is also the key under which the Node script must report the document. Ids
            // have to be unique across maps, or a later file would replace both an earlier file
            // and its expectation.
            const std::string name = h.id + ".toml";
            testkit::write_file(dir / name, text);
            args.push_back((dir / name).string());
            expected[name] = expected_document(map_row, h, *w);
            ++files;
        }
    }
    // Two modes for each of the fourteen 8- and 4-team maps, one for each
    // 2-team map, and the four rush arenas.
    EXPECT_EQ(files, 36U);
    const auto peer = testkit::run_node("maps-arena-files.js", args);
    // Stops here on a failed run, because its output could not be relied on to parse as JSON.
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const json got = json::parse(peer.out);
    // The presence check has to come first: got is const, and operator[] on a const json has no
    // defined result for a missing key.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ASSERT_TRUE(got.contains(it.key())) << it.key();
        EXPECT_EQ(got[it.key()], it.value()) << it.key() << "\n"
                                             << got[it.key()].dump() << "\n"
                                             << it.value().dump();
    }
}

}  // namespace
}  // namespace orvane::world::original_maps
