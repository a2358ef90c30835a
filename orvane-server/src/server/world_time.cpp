// The time of day of one named world, read and set for the time command.
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

std::optional<std::int64_t> ServerInner::world_time_in(std::string_view world) const {
    auto found = worlds->get_world(world);
    if (!found) return std::nullopt;
    return found->time_of_day();
}

bool ServerInner::set_world_time_in(std::string_view world, std::int64_t ticks) {
    auto found = worlds->get_world(world);
    if (!found) return false;
    found->set_time_of_day(ticks);
    broadcast_world(
        *this, std::string(world),
        protocol::packets::play::clientbound::TimeUpdate{found->world_age(), found->time_of_day()});
    return true;
}

}  // namespace orvane::server
