// The world a player's moves read their blocks from, looked up in the world
// manager again only when the manager's worlds or the player's world name
// changed: each lookup takes the manager's shard lock and counts a reference
// on the one world every connection thread shares, both on every move.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvane::world {
class World;
class WorldManager;
}  // namespace orvane::world

namespace orvane::server::anticheat_bridge {

// Used by the one task that handles a player's packets, never at once.
class HeldWorld {
public:
    // The manager's world named `name`, null when it has none: the same world
    // `worlds->get_world(name)` answers. It stays alive until the next call
    // with another answer, or until this goes.
    world::World* resolve(const world::WorldManager* worlds, const std::string& name);

private:
    const world::WorldManager* worlds_ = nullptr;
    std::uint64_t version_ = 0;
    std::string name_;
    std::shared_ptr<world::World> world_;
};

}  // namespace orvane::server::anticheat_bridge
