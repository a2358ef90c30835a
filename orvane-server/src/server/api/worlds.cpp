// Worlds beside the default one: loading maps (also read-only), saving,
// moving players between worlds, world spawns, clearing a world's chests, and
// unloading a world with everything the server still holds for it.
#include <system_error>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/transfer.hpp"
#include "orvane/world/anvil.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace fs = std::filesystem;

namespace {

// Turns calls on ServerApi into work on the server record. The methods at the end take the record
// through lock() and pass it to the functions in api, or answer with a quiet default when there is
// none: success for loading and saving, false or nothing otherwise. Loading classifies the path,
// builds a generator and then lets the world manager open the world, or assembles and registers
// one itself when saving is off. Unloading removes the world from the manager first, and only
// after that succeeds does it drop what other parts of the server keep under that world's name.
enum class PathKind { missing, directory, other };

PathKind kind_of(const fs::path& p) {
    std::error_code ec;
    const auto st = fs::status(p, ec);
    // A path that cannot be queried counts as missing, the same as one that does not exist.
    // Symbolic links are followed, so a link to a folder is a directory here.
    if (ec || st.type() == fs::file_type::not_found) return PathKind::missing;
    return st.type() == fs::file_type::directory ? PathKind::directory : PathKind::other;
}

common::Error missing_directory(bool en, const fs::path& p) {
    const auto language = texts::language_of(en);
    return common::Error(texts::text("api.world_directory_does_not").format(language, p.string()));
}

common::Error not_a_directory(bool en, const fs::path& p) {
    const auto language = texts::language_of(en);
    return common::Error(texts::text("api.world_path_not_directory").format(language, p.string()));
}

// Everything the server keeps for a world that is gone, in a fixed order.
void forget_world(ServerInner& server, const std::string& name) {
    // The player map goes only if it is empty; one that still holds somebody stays in place.
    server.players_by_world.remove_if([&](const std::string& key, auto& map) {
        if (key != name) return false;
        return map->players.read()->empty();
    });
    if (server.chunk_wire_cache) server.chunk_wire_cache->invalidate_world(name);
    if (!server.game) return;
    auto& e = server.game->entities;
    const auto in_world = [&](const types::EntityId&, const auto& entry) {
        return entry.world == name;
    };
    // NPC entries carry their world inside the definition, so the shared in_world test does not
    // fit them.
    e.npcs.remove_if([&](const types::EntityId&, const entities::NpcEntry& n) {
        return n.definition.world == name;
    });
    e.holograms.remove_if(in_world);
    e.dropped_items.remove_if(in_world);
    server.game->dropped_items.remove_if(
        [&](const std::string& key, std::shared_ptr<WorldItemIds>& ids) {
            if (key != name) return false;
            common::MutexLock lock(ids->mutex);
            // Whoever still holds this shared set can tell from the flag, read under the same
            // mutex, that it no longer belongs to the map.
            ids->retired = true;
            return true;
        });
    // Previous mob locations are erased by id alone, so the ids are gathered while the mobs are
    // removed and used once that pass is over.
    std::vector<types::EntityId> mobs;
    e.mobs.remove_if([&](const types::EntityId& id, const entities::MobEntry& m) {
        if (m.world != name) return false;
        mobs.push_back(id);
        return true;
    });
    for (const auto& id : mobs) e.mob_prev_locations.erase(id);
    e.objects.remove_if(in_world);
    e.arrows.remove_if(in_world);
    auto& store = server.game->containers;
    store.world_chests.remove_if(
        [&](const ChestKey& key, const ContainerRef&) { return key.first == name; });
    auto g = store.chest_viewers.lock();
    // Both chest stores use keys whose first half is the world name, hence the double first: map
    // entry, then key.
    std::erase_if(*g, [&](const auto& kv) { return kv.first.first == name; });
}

}  // namespace

namespace api {

common::Result<void> load_world(ServerInner& server, std::string_view name_view,
                                const fs::path& directory, std::string_view generator_name,
                                bool read_only) {
    const std::string name(name_view);
    // A name already loaded is a success and the other arguments are ignored: asking for a
    // read-only load of a world that is open for writing leaves it writable.
    if (server.worlds->get_world(name)) return {};
    const bool en = server.english();
    const PathKind kind = kind_of(directory);
    if (kind == PathKind::other) return std::unexpected(not_a_directory(en, directory));
    // Only a read-only load insists on an existing directory. A writable one goes on without it,
    // while a path to something else, such as a plain file, was refused above for both.
    if (read_only && kind == PathKind::missing)
        return std::unexpected(missing_directory(en, directory));
    const auto& cfg = server.config.world;
    auto generator = build_world_generator(generator_name, cfg.seed, cfg.generate_structures);
    if (server.save_enabled) {
        if (read_only) {
            (void)server.worlds->get_or_load_anvil_world_readonly(
                name, directory, std::move(generator), cfg.difficulty, types::Dimension::Overworld);
        } else {
            (void)server.worlds->get_or_load_anvil_world(
                name, directory, std::move(generator), cfg.difficulty, types::Dimension::Overworld);
        }
        return {};
    }
    std::optional<world::AnvilStorage> storage;
    // With saving off, the folder is attached only if it exists; otherwise the world has a
    // generator and no storage.
    if (kind == PathKind::directory) storage.emplace(directory);
    auto world = world::World::create(name, std::move(generator), std::move(storage),
                                      cfg.difficulty, types::Dimension::Overworld);
    // Set before registration, so nobody can get the world from the manager while it is still
    // writable.
    if (read_only) world->set_read_only(true);
    if (auto ok = server.worlds->register_world(name, std::move(world)); !ok)
        return std::unexpected(common::Error(ok.error().message()));
    return {};
}

bool unload_world(ServerInner& server, std::string_view name_view) {
    const std::string name(name_view);
    if (name == server.default_world_name) return false;
    // This early save runs before registry_lock is taken, so its disk work does not hold up others
    // waiting for that lock.
    if (auto w = server.worlds->get_world(name);
        w && !w->is_read_only() && w->storage() && world_player_count(server, name) == 0) {
        (void)w->save_all_dirty();  // the final save below decides
    }
    std::lock_guard registry(server.registry_lock);
    // Counted again under the lock, because a player may have entered since the check above. The
    // lookup that follows likewise covers a world that another caller has unloaded meanwhile.
    if (world_player_count(server, name) > 0) return false;
    if (!server.worlds->get_world(name)) return false;
    auto removed = server.worlds->unload_world(name);
    // An error and a plain false both end here, before any of the world's leftovers are touched.
    if (!removed || !*removed) return false;
    forget_world(server, name);
    return true;
}

common::Result<void> save_world(ServerInner& server) {
    if (!server.save_enabled) return {};
    auto saved = server.worlds->save_all();
    if (!saved) return std::unexpected(common::Error(saved.error().message()));
    return {};
}

}  // namespace api

common::Result<void> ServerApi::save_world() {
    auto s = lock();
    return s ? api::save_world(*s) : common::Result<void>{};
}

common::Result<void> ServerApi::load_world(std::string_view name, const fs::path& directory,
                                           std::string_view generator) {
    auto s = lock();
    return s ? api::load_world(*s, name, directory, generator, false) : common::Result<void>{};
}

common::Result<void> ServerApi::load_world_readonly(std::string_view name,
                                                    const fs::path& directory,
                                                    std::string_view generator) {
    auto s = lock();
    return s ? api::load_world(*s, name, directory, generator, true) : common::Result<void>{};
}

bool ServerApi::unload_world(std::string_view name) {
    auto s = lock();
    return s && api::unload_world(*s, name);
}

bool ServerApi::transfer_player_world(const Uuid& player, std::string_view world,
                                      const types::Location& target) {
    auto s = lock();
    // Coordinates that are not finite are turned away before they reach the simulation.
    if (!s || !s->game || !api::is_finite_location(target)) return false;
    return transfer_player_world_internal(s->game->sim, player, std::string(world), target, false);
}

std::optional<types::Location> ServerApi::world_spawn_location(std::string_view world) const {
    auto s = lock();
    if (!s) return std::nullopt;
    auto w = s->worlds->get_world(world);
    if (!w) return std::nullopt;
    return w->spawn_location();
}

void ServerApi::set_world_spawn_location(std::string_view world, const types::Location& location) {
    auto s = lock();
    if (!s || !api::is_finite_location(location)) return;
    if (auto w = s->worlds->get_world(world)) w->set_spawn_location(location);
}

void ServerApi::clear_world_containers(std::string_view world) {
    auto s = lock();
    // The server:: prefix is needed: inside this member an unqualified name would find the member
    // itself, not the free function.
    if (s && s->game) server::clear_world_containers(s->game->sim, std::string(world));
}

}  // namespace orvane::server
