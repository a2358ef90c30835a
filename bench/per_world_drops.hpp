// A recording fake that counts drops from a list per world, as the server
// keeps them; the plain fake scans every entity of every world for each count.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz {

class PerWorldDrops : public testkit::FakeServer {
public:
    types::EntityId spawn_dropped_item(std::string_view world, const types::Location& at,
                                       types::ItemStack item) override {
        const types::EntityId id = FakeServer::spawn_dropped_item(world, at, item);
        std::lock_guard lock(mutex);
        drops[std::string(world)].push_back({at, item});
        return id;
    }
    std::uint32_t count_dropped_items_near(std::string_view world, const types::Location& c,
                                           double radius, std::int16_t item_id) const override {
        std::lock_guard lock(mutex);
        const auto it = drops.find(std::string(world));
        if (it == drops.end()) return 0;
        std::uint32_t n = 0;
        for (const auto& [at, item] : it->second) {
            const double dx = at.x - c.x, dy = at.y - c.y, dz = at.z - c.z;
            if (item.item_id == item_id && dx * dx + dy * dy + dz * dz <= radius * radius)
                n += static_cast<std::uint32_t>(std::max<int>(item.count, 0));
        }
        return n;
    }

private:
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::pair<types::Location, types::ItemStack>>>
        drops;
};

}  // namespace orvane::dizeraz
