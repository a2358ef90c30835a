// The lobby NPCs: spawning and despawning the set, hologram lines with their
// live count, head turns toward the nearest player and the hologram refresh.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/npc_skins.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/npc.hpp"
#include "texts.hpp"

namespace orvane::lobby {

// Builds the visible NPC set from the config and keeps it current through the shared list `npcs`.
// A spawn first removes the old set, renders each NPC's lines from its templates, spawns body and
// hologram, then publishes the finished records in one write. The look and hologram updates work
// on those records and compare with the last sent state, so unchanged NPCs cost no server update.
// `npc_lock` keeps whole spawns and despawns from overlapping; the two periodic updates take just
// the list's own write access.
std::vector<std::string> render_npc_hologram_lines(const std::vector<std::string>& templates,
                                                   std::string_view action,
                                                   dizeraz_api::DizerazApi* dizeraz, bool english) {
    const ServerLanguage language = english ? ServerLanguage::En : ServerLanguage::Zh;
    std::vector<std::string> lines = templates;
    // Without the API the count stays 0 and the line is still added, so a missing service shows as
    // nobody playing.
    std::size_t count = 0;
    if (const auto mode = mode_for_join_action_localized(action, false)) {
        if (dizeraz != nullptr) count = dizeraz->online_in_mode(mode->first);
    } else if (action == "quick_join") {
        if (dizeraz != nullptr) count = dizeraz->total_playing();
    } else {
        // An action that is neither a mode join nor `quick_join` has no count, so its templates
        // come back unchanged.
        return lines;
    }
    lines.push_back(texts::text("npc.playing").format(language, count));
    return lines;
}

void LobbyRuntime::spawn_all_npcs(plugin::ServerHandle& server,
                                  const plugin::ServiceRegistry& services) {
    common::MutexLock lock(npc_lock);
    spawn_all_npcs_locked(server, services);
}

// The caller must already hold `npc_lock`, because removing the old set and publishing the new one
// have to count as one step.
void LobbyRuntime::spawn_all_npcs_locked(plugin::ServerHandle& server,
                                         const plugin::ServiceRegistry& services) {
    // The list is empty from here until the final write, so a reader sees no NPCs rather than a
    // half-built set.
    despawn_all_npcs_locked(server);
    const LobbyConfig cfg = config.copy();
    const bool english = server.language() == ServerLanguage::En;
    const DizerazHandle dizeraz = find_dizeraz(services);
    std::vector<SpawnedLobbyNpc> spawned;
    spawned.reserve(cfg.npcs.size());
    for (const LobbyNpcConfig& npc : cfg.npcs) {
        std::vector<std::string> lines =
            render_npc_hologram_lines(npc.hologram_lines, npc.action, dizeraz.get(), english);
        ResolvedSkin skin =
            resolve_lobby_npc_skin(npc.id, npc.skin_name, npc.skin_value, npc.skin_signature);
        const Location at{npc.x, npc.y, npc.z, npc.yaw, npc.pitch, true};
        types::NpcSpec shown = types::NpcSpec::create(npc.id, npc.name, cfg.world_name, at);
        shown.hologram_lines = lines;
        shown.skin_value = std::move(skin.value);
        shown.skin_signature = std::move(skin.signature);
        shown.look_at_players = npc.look_at_players;
        const EntityId entity = server.spawn_npc(std::move(shown));
        // The hologram is an entity group of its own, 2.2 above the NPC's position: an NPC at y 64
        // gets its lines at 66.2.
        std::vector<EntityId> holo = server.spawn_hologram(types::HologramSpec::create(
            fmt::format("lobby_holo_{}", npc.id), cfg.world_name,
            Location{npc.x, npc.y + 2.2, npc.z, 0.0F, 0.0F, false}, lines));
        SpawnedLobbyNpc record;
        record.id = npc.id;
        record.name = npc.name;
        record.action = npc.action;
        // Templates are kept apart from the rendered lines because rendering appends a count line;
        // rendering from the last result would add one more at each refresh.
        record.hologram_templates = npc.hologram_lines;
        record.hologram_entity_ids = std::move(holo);
        record.rendered_lines = std::move(lines);
        record.location = at;
        record.entity_id = entity;
        record.look_at_players = npc.look_at_players;
        // Seeded from the configured angles, so a first look that rounds to the same bytes sends
        // nothing.
        record.last_yaw_byte = angle_byte(npc.yaw);
        record.last_pitch_byte = angle_byte(npc.pitch);
        spawned.push_back(std::move(record));
    }
    npcs.write([&](auto& list) { list = std::move(spawned); });
}

void LobbyRuntime::despawn_all_npcs(plugin::ServerHandle& server) {
    common::MutexLock lock(npc_lock);
    despawn_all_npcs_locked(server);
}

void LobbyRuntime::despawn_all_npcs_locked(plugin::ServerHandle& server) {
    // Taking the list out while emptying it means a second despawn finds nothing to remove, and
    // the server calls run after the write has ended.
    std::vector<SpawnedLobbyNpc> gone =
        npcs.write([](auto& list) { return std::exchange(list, {}); });
    for (const SpawnedLobbyNpc& npc : gone) {
        server.despawn_npc(npc.entity_id);
        if (!npc.hologram_entity_ids.empty()) server.despawn_hologram(npc.hologram_entity_ids);
    }
}

void LobbyRuntime::update_npc_looks(plugin::ServerHandle& server) {
    const std::vector<plugin::PlayerSnapshot> players =
        server.online_players_in_world(world_name());
    // With nobody in the world the heads keep their last direction.
    if (players.empty()) return;
    npcs.write([&](std::vector<SpawnedLobbyNpc>& list) {
        for (SpawnedLobbyNpc& npc : list) {
            if (!npc.look_at_players) continue;
            const plugin::PlayerSnapshot* nearest = nullptr;
            double best = 0.0;
            for (const auto& p : players) {
                const double dx = p.location.x - npc.location.x;
                const double dy = p.location.y - npc.location.y;
                const double dz = p.location.z - npc.location.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                // The limit is 10 blocks, compared squared to save a root. The negated test also
                // drops a NaN distance.
                if (!(d2 <= 100.0)) continue;
                // The strict comparison keeps the earlier player on a tie.
                if (nearest == nullptr || d2 < best) {
                    nearest = &p;
                    best = d2;
                }
            }
            if (nearest == nullptr) continue;
            const double dx = nearest->location.x - npc.location.x;
            const double dy = nearest->location.y - npc.location.y;
            const double dz = nearest->location.z - npc.location.z;
            const double horizontal = std::max(std::sqrt(dx * dx + dz * dz), 0.000001);
            constexpr double deg = 180.0 / std::numbers::pi;
            // Yaw 0 faces +z. A player 5 blocks toward +x gives atan2(-5, 0), which is -90
            // degrees; one 5 across and 5 higher gives pitch -45, as looking up is negative.
            const auto yaw = static_cast<float>(std::atan2(-dx, dz) * deg);
            const auto pitch = static_cast<float>(-std::atan2(dy, horizontal) * deg);
            const std::uint8_t yb = angle_byte(yaw);
            const std::uint8_t pb = angle_byte(pitch);
            // One byte step is about 1.4 degrees, so smaller movements within a step send no
            // update.
            if (yb == npc.last_yaw_byte && pb == npc.last_pitch_byte) continue;
            npc.last_yaw_byte = yb;
            npc.last_pitch_byte = pb;
            server.update_npc_look(npc.entity_id, yaw, pitch);
        }
    });
}

void LobbyRuntime::refresh_holograms(plugin::ServerHandle& server,
                                     const plugin::ServiceRegistry& services) {
    const bool english = server.language() == ServerLanguage::En;
    const DizerazHandle dizeraz = find_dizeraz(services);
    npcs.write([&](std::vector<SpawnedLobbyNpc>& list) {
        for (SpawnedLobbyNpc& npc : list) {
            if (npc.hologram_entity_ids.empty()) continue;
            std::vector<std::string> lines = render_npc_hologram_lines(
                npc.hologram_templates, npc.action, dizeraz.get(), english);
            // Sending is skipped while the text, count included, is the same as last time.
            if (lines == npc.rendered_lines) continue;
            server.update_hologram(npc.hologram_entity_ids, lines);
            npc.rendered_lines = std::move(lines);
        }
    });
}

}  // namespace orvane::lobby
