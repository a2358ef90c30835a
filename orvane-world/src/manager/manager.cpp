// The world registry by name: registration, loading region-file worlds,
// unloading and replacing without losing unsaved chunks, saving, ticking.
#include "orvane/world/manager.hpp"

#include "orvane/common/log.hpp"

namespace orvane::world {
namespace {

// Keeps the named worlds in a shared map and makes sure a world is saved before it is replaced or
// unloaded. Operations that change an entry hold a lock chosen by the name's hash from lookup to
// update, so two of them cannot interleave on one name; plain lookups skip that lock. Each change
// to the map is followed by a call to changed(). Saving and ticking walk a snapshot, whose shared
// pointers keep the worlds alive even if they are removed meanwhile.
constexpr common::log::Logger kLog{"orvane_world::manager"};

}  // namespace

// An FNV-1a hash cut to its low 6 bits gives 0 to 63. Different names may share a stripe, so code
// holding one name lock must not take a second.
std::size_t WorldManager::name_stripe(std::string_view name) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    return static_cast<std::size_t>(h & 63);
}

// An unknown name gives a null pointer.
std::shared_ptr<World> WorldManager::get_world(std::string_view name) const {
    return worlds_.get(std::string(name)).value_or(nullptr);
}

std::vector<std::string> WorldManager::world_names() const {
    return worlds_.keys();
}

std::vector<std::shared_ptr<World>> WorldManager::snapshot() const {
    return worlds_.values();
}

AnvilResult<void> WorldManager::register_world(const std::string& name,
                                               std::shared_ptr<World> world) {
    common::MutexLock lock(name_locks_[name_stripe(name)]);
    // Registering the same world again skips the save. If saving a different one fails, the old
    // world stays registered and the caller gets the error.
    if (auto old = get_world(name); old && old != world) {
        // Nothing unsaved is dropped with the replaced world.
        if (auto saved = old->save_all_dirty(); !saved) {
            kLog.warn("register_world kept the registered world: saving it failed",
                      {{"world", name}, {"error", saved.error().message()}});
            return std::unexpected(std::move(saved.error()));
        }
    }
    worlds_.insert_or_assign(name, std::move(world));
    changed();
    return {};
}

std::shared_ptr<World> WorldManager::get_or_load(const std::string& name,
                                                 const std::filesystem::path& folder,
                                                 std::shared_ptr<WorldGenerator> generator,
                                                 types::Difficulty difficulty,
                                                 types::Dimension dimension, bool read_only) {
    // A world that is already loaded is returned in the mode it has; a mismatch is only logged, so
    // callers must check the mode if it matters.
    auto warn = [&](const std::shared_ptr<World>& w) {
        if (read_only && !w->is_read_only())
            kLog.warn("get_or_load_anvil_world_readonly returned an already-loaded writable world",
                      {{"world", name}});
        if (!read_only && w->is_read_only())
            kLog.warn("get_or_load_anvil_world returned an already-loaded read-only world",
                      {{"world", name}});
        return w;
    };
    if (auto w = get_world(name)) return warn(w);
    common::MutexLock lock(name_locks_[name_stripe(name)]);
    // Another thread may have loaded the world while this one waited for the lock; without a
    // second look it would be created twice.
    if (auto w = get_world(name)) return warn(w);
    auto w = World::create(name, std::move(generator), AnvilStorage(folder), difficulty, dimension);
    // Set before the world enters the map, so no other thread can find it while it is still
    // writable.
    if (read_only) w->set_read_only(true);
    worlds_.insert_or_assign(name, w);
    changed();
    return w;
}

std::shared_ptr<World> WorldManager::get_or_load_anvil_world(
    const std::string& name, const std::filesystem::path& folder,
    std::shared_ptr<WorldGenerator> generator, types::Difficulty difficulty,
    types::Dimension dimension) {
    return get_or_load(name, folder, std::move(generator), difficulty, dimension, false);
}

std::shared_ptr<World> WorldManager::get_or_load_anvil_world_readonly(
    const std::string& name, const std::filesystem::path& folder,
    std::shared_ptr<WorldGenerator> generator, types::Difficulty difficulty,
    types::Dimension dimension) {
    return get_or_load(name, folder, std::move(generator), difficulty, dimension, true);
}

// The caller must hold the name lock. The first save runs while the world is still registered, so
// a failure leaves everything in place.
AnvilResult<bool> WorldManager::remove_saved(const std::string& name,
                                             const std::shared_ptr<World>& world) {
    if (auto r = world->save_all_dirty(); !r) return std::unexpected(std::move(r.error()));
    const bool removed =
        worlds_.remove_if([&](const std::string& k, const std::shared_ptr<World>& v) {
            // The pointer is compared too, so a different world under the same name is not
            // removed.
            return k == name && v == world;
        }) > 0;
    if (!removed) return false;
    changed();
    // Holders of the world may have changed it between the first save and the removal. This second
    // save catches that, and on failure the world is put back so its unsaved chunks stay
    // reachable.
    if (auto r = world->save_all_dirty(); !r) {
        worlds_.insert_or_assign(name, world);
        changed();
        return std::unexpected(std::move(r.error()));
    }
    return true;
}

// False means that no such world was registered; a failed save is an error instead.
AnvilResult<bool> WorldManager::unload_world(const std::string& name) {
    common::MutexLock lock(name_locks_[name_stripe(name)]);
    auto world = get_world(name);
    if (!world) return false;
    return remove_saved(name, world);
}

AnvilResult<std::shared_ptr<World>> WorldManager::replace_anvil_world(
    const std::string& name, const std::filesystem::path& folder,
    std::shared_ptr<WorldGenerator> generator, types::Difficulty difficulty,
    types::Dimension dimension, bool read_only) {
    common::MutexLock lock(name_locks_[name_stripe(name)]);
    if (auto old = get_world(name)) {
        // The old world is saved before the new one opens its storage, which may be the same
        // folder. On an error no new world is created.
        if (auto r = remove_saved(name, old); !r) return std::unexpected(std::move(r.error()));
    }
    auto w = World::create(name, std::move(generator), AnvilStorage(folder), difficulty, dimension);
    if (read_only) w->set_read_only(true);
    worlds_.insert_or_assign(name, w);
    changed();
    return w;
}

AnvilResult<std::size_t> WorldManager::save_all() {
    std::size_t total = 0;
    std::optional<AnvilError> first;
    // One failing world does not stop the others from being saved. Only the first error is
    // returned, and the count of saved chunks is then dropped.
    for (const auto& w : snapshot()) {
        auto r = w->save_all_dirty();
        if (r)
            total += *r;
        else if (!first)
            first = std::move(r.error());
    }
    if (first) return std::unexpected(std::move(*first));
    return total;
}

void WorldManager::tick_all() {
    for (const auto& w : snapshot()) w->tick_time();
}

}  // namespace orvane::world
