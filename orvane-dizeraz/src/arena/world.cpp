// Loading the arena world on demand and making its furniture: team records
// with the beds read from the map, the shop and upgrade NPCs with their
// captions, and the shared generators with theirs.
#include <algorithm>

#include "orvane/dizeraz/arena/second_tick.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

// Asks the server on each call, so a language change shows at once. `server` must be set.
bool ArenaContext::english() const {
    return is_english(*server);
}

namespace {

// `name` serves both as the NPC's own name and as the upper caption line; `line2` is the line
// below it.
struct NpcTexts {
    types::LocalText name, line2;
};
constexpr NpcTexts kShopTexts{texts::text("arena.world.shop_name"),
                              texts::text("arena.world.shop_line")};
constexpr NpcTexts kUpgradeTexts{texts::text("arena.world.upgrades_name"),
                                 texts::text("arena.world.upgrades_line")};

types::Location raised(types::Location at, double dy) {
    at.y += dy;
    return at;
}

}  // namespace

// Runs in three stages: drop a stale world, load the map if needed, then build the furniture once.
// A call on a finished arena only resets `idle_ticks`.
common::Result<void> ArenaRuntime::ensure_world_ready(const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    idle_ticks = 0;
    // The flags and records are reset only after the unload succeeds. If it fails, `world_stale`
    // stays set and the next call tries the reload again.
    if (world_stale) {
        // The last rollback failed: start again from the untouched map.
        despawn_static_entities(server);
        if (!server.unload_world(config.world_name))
            return common::fail(
                fmt_text("arena world '{}' could not be unloaded for a reload", config.world_name));
        teams.clear();
        generators.clear();
        npcs.clear();
        npc_holograms.clear();
        world_loaded = false;
        world_stale = false;
    }
    if (!world_loaded) {
        const auto names = server.world_names();
        // A world the server already holds under this name is adopted without loading it a second
        // time.
        if (std::ranges::find(names, config.world_name) == names.end()) {
            const std::filesystem::path dir(config.world_dir);
            const std::filesystem::path path = dir.is_absolute() ? dir : ctx.base_dir / dir;
            if (auto loaded = server.load_world_readonly(config.world_name, path, "empty"); !loaded)
                return loaded;
        }
        world_loaded = true;
    }
    // A filled `teams` doubles as the mark that the furniture exists. Without this return, each
    // call would spawn the NPCs and captions again.
    if (!teams.empty()) return {};

    for (const auto& team : config.teams) {
        // The bed blocks come from the loaded map, so this must follow the load above.
        const auto foot = server.get_block_in(config.world_name, team.bed_foot.to_block_pos());
        const auto head = server.get_block_in(config.world_name, team.bed_head.to_block_pos());
        teams.insert_or_assign(team.color, TeamRuntime::from_config(team, foot.raw(), head.raw()));
        const types::ServerLanguage language = ctx.srv().language();
        // The name is taken with a fixed argument and not the server language, so the ids built
        // from it do not change with the language.
        const std::string zh_team(team.color.team_name(false));
        auto spawn_pair = [&](const NpcTexts& npc_texts, std::string_view kind,
                              std::string_view holo, const types::Location& at, ArenaNpcRole role) {
            const std::string name(npc_texts.name.in(language));
            types::NpcSpec npc = types::NpcSpec::create(
                fmt_text("dz:{}:{}:{}", config.id, kind, zh_team), name, config.world_name, at);
            const EntityId id = server.spawn_npc(std::move(npc));
            // Keyed by the raw entity id, which is what npc_info looks up.
            npcs[id.raw()] = {role, at};
            // The caption floats 2.2 blocks above the NPC's position. Its line ids are kept so
            // that despawn_static_entities can remove it.
            auto lines = server.spawn_hologram(types::HologramSpec::create(
                fmt_text("dz:{}:{}:{}", config.id, holo, zh_team), config.world_name,
                raised(at, 2.2), {name, std::string(npc_texts.line2.in(language))}));
            if (!lines.empty()) npc_holograms.push_back(std::move(lines));
        };
        spawn_pair(kShopTexts, "shop", "shop_holo", team.shop_npc.to_location(),
                   ArenaNpcRole::Shop);
        spawn_pair(kUpgradeTexts, "upgrade", "upgrade_holo", team.upgrade_npc.to_location(),
                   ArenaNpcRole::Upgrades);
    }

    const bool en = ctx.english();
    generators.clear();
    auto add_generators = [&](const std::vector<dizeraz_api::GeneratorPointConfig>& points,
                              GeneratorType kind, std::string_view label) {
        // The index keeps ids apart within one kind: the first two diamond points of arena "a"
        // become "dz:a:diamond:0" and "dz:a:diamond:1".
        for (std::size_t i = 0; i < points.size(); ++i) {
            DiamondEmeraldGenRuntime g = DiamondEmeraldGenRuntime::from_config(points[i], kind);
            auto lines = generator_hologram_lines(kind, g.tier, g.seconds_to_drop, en);
            g.hologram_lines = server.spawn_hologram(types::HologramSpec::create(
                fmt_text("dz:{}:{}:{}", config.id, label, i), config.world_name,
                raised(g.location, 2.2), {std::move(lines[0]), std::move(lines[1])}));
            generators.push_back(std::move(g));
        }
    };
    add_generators(config.diamond_generators, GeneratorType::Diamond, "diamond");
    add_generators(config.emerald_generators, GeneratorType::Emerald, "emerald");
    // From here snapshot() reads the runtime teams instead of the configured ones, so an earlier
    // snapshot is out of date.
    snapshot_dirty = true;
    return {};
}

// Removes NPCs and captions but leaves `teams` and the generator records in place. A caller that
// wants the furniture built again must also clear `teams`, as the stale branch of
// ensure_world_ready does.
void ArenaRuntime::despawn_static_entities(plugin::ServerHandle& server) {
    for (const auto& [id, npc] : npcs)
        if (id != 0) server.despawn_npc(EntityId(id));
    npcs.clear();
    for (const auto& lines : std::exchange(npc_holograms, {}))
        if (!lines.empty()) server.despawn_hologram(lines);
    for (auto& g : generators) {
        if (!g.hologram_lines.empty()) server.despawn_hologram(g.hologram_lines);
        g.hologram_lines.clear();
    }
}

void ArenaRuntime::record_spawned_entities(const std::vector<EntityId>& ids) {
    // Raw id 0 stands for no entity and is not recorded.
    for (EntityId id : ids)
        if (id.raw() != 0) spawned_drops.insert(id.raw());
}

}  // namespace orvane::dizeraz
