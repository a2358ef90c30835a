// What the anticheat's live tests share: what the anticheat told the
// plug-ins, the cell a location stands in, a block set and shown to every
// client, and the players of one peer run spawned, put on their spots and
// handed their blocks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/world/world.hpp"

namespace orvane::anticheat_live {

// What the anticheat told the plug-ins, by player: each violation (with the
// wall-clock ms it came at) and each punishment.
struct Verdicts {
    struct Violation {
        std::int64_t at_ms;
        std::string check, detail;
    };
    std::mutex m;
    std::map<std::string, std::vector<Violation>> violations;
    std::map<std::string, std::vector<std::string>> punishments;  // "check action"

    // The first violation whose detail holds `tell`.
    std::optional<Violation> first(const std::string& player, const std::string& tell) {
        std::lock_guard l(m);
        for (const auto& v : violations[player])
            if (v.detail.find(tell) != std::string::npos) return v;
        return std::nullopt;
    }
    // When the first violation came whose check or detail holds `text`.
    std::optional<std::int64_t> first_mention(const std::string& player, const std::string& text) {
        std::lock_guard l(m);
        for (const auto& v : violations[player])
            if ((v.check + ": " + v.detail).find(text) != std::string::npos) return v.at_ms;
        return std::nullopt;
    }
    std::string all(const std::string& player) {
        std::lock_guard l(m);
        std::string out;
        for (const auto& v : violations[player]) out += v.check + ": " + v.detail + "; ";
        for (const auto& p : punishments[player]) out += p + "; ";
        return out;
    }
    std::vector<std::string> punished(const std::string& player) {
        std::lock_guard l(m);
        return punishments[player];
    }
};

inline std::shared_ptr<Verdicts> record_verdicts(server::ServerInner& srv) {
    auto seen = std::make_shared<Verdicts>();
    srv.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "orvane-watch", plugin::EventPriority::Monitor, [seen](plugin::AnticheatViolationEvent& e) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::lock_guard l(seen->m);
            seen->violations[e.player_name].push_back({now, e.check, e.detail});
        });
    srv.event_bus->register_listener<plugin::AnticheatPunishEvent>(
        "orvane-watch", plugin::EventPriority::Monitor, [seen](plugin::AnticheatPunishEvent& e) {
            std::lock_guard l(seen->m);
            seen->punishments[e.player_name].push_back(e.check + " " + e.action);
        });
    return seen;
}

inline types::BlockPos cell_of(const types::Location& l) {
    return {static_cast<std::int32_t>(std::floor(l.x)), static_cast<std::int32_t>(std::floor(l.y)),
            static_cast<std::int32_t>(std::floor(l.z))};
}

// Standing spots on the level of cell `s`, by player: the x and z offsets
// from the cell's centre, and the yaw.
inline std::map<std::string, types::Location> spots_around(
    types::BlockPos s, const std::map<std::string, std::array<double, 3>>& places) {
    std::map<std::string, types::Location> spots;
    for (const auto& [n, at] : places)
        spots[n] = {s.x + 0.5 + at[0],
                    static_cast<double>(s.y),
                    s.z + 0.5 + at[1],
                    static_cast<float>(at[2]),
                    0.0F,
                    true};
    return spots;
}

// Sets a block of the default world and sends it to everyone there.
inline void show_block(server::ServerInner& srv, types::BlockPos at, std::uint16_t id,
                       std::uint8_t meta = 0) {
    namespace cb = protocol::packets::play::clientbound;
    const auto state = types::BlockState::from_id_meta(id, meta);
    srv.worlds->get_world(srv.default_world_name)->set_block(at, state.raw());
    server::broadcast_world(srv, srv.default_world_name, cb::BlockChange{at, state});
}

using Players = std::map<std::string, server::PlayerRef>;

// Each of `names` once it spawned; false at the first that never did.
inline bool join_all(testkit::LiveServer& live, testkit::PeerRun& run,
                     const std::vector<std::string>& names, Players& into,
                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    for (const auto& n : names) {
        into[n] = live.wait_for_spawn(run, n, limit);
        if (into[n] == nullptr) return false;
    }
    return true;
}

// Every player teleported to its spot, then there with no teleport pending.
inline ::testing::AssertionResult place_all(server::ServerInner& srv,
                                            anticheat::CheckEngine& engine, Players& p,
                                            const std::map<std::string, types::Location>& spots) {
    for (const auto& [n, to] : spots)
        if (!srv.handle->teleport_player(p[n]->uuid(), to).has_value())
            return ::testing::AssertionFailure() << n << " could not be teleported";
    for (const auto& [n, to] : spots)
        if (auto at = testkit::wait_until(n + " at its spot", std::chrono::seconds(10),
                                          [&, &n = n, &to = to] {
                                              const auto l = p[n]->state.read()->location;
                                              return std::abs(l.x - to.x) < 0.01 &&
                                                     std::abs(l.z - to.z) < 0.01 &&
                                                     !engine.has_pending_teleport(p[n]->uuid());
                                          });
            !at)
            return at;
    return ::testing::AssertionSuccess();
}

// `item` in the first hotbar slot of each, held, and sent to its client.
inline void hand(Players& p, const std::vector<std::string>& names, const types::ItemStack& item) {
    namespace cb = protocol::packets::play::clientbound;
    for (const auto& n : names) {
        {
            auto lock = p[n]->state.lock();
            lock->inventory.slots[36] = item;
            lock->inventory.held_slot = 0;
        }
        p[n]->send(cb::SetSlot{0, 36, item});
    }
}

}  // namespace orvane::anticheat_live
