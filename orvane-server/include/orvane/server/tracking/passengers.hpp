// Passenger links: one player riding on another's head. Keeps the two link
// maps consistent when either side leaves, moves the passenger with its
// vehicle, tells clients with AttachEntity, and answers whether another
// entity stands close enough to push a player.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

// A carried passenger stands this far above its vehicle's position.
inline constexpr double kPassengerHeight = 1.5;
inline constexpr double kPushRadius = 1.85;
inline constexpr double kPushHalfHeight = 1.95;

// Removes every link the player takes part in, as vehicle and as passenger.
void detach_all_links(const TrackingContext& ctx, const common::Uuid& player);

// Caller holds passengers.passenger_lock. Returns the former passenger, also
// when it is offline.
std::optional<common::Uuid> eject_passenger_locked(const TrackingContext& ctx,
                                                   const common::Uuid& vehicle);

// After a move of the vehicle was accepted or rolled back: the passenger follows.
void sync_carried_passenger(const TrackingContext& ctx, const common::Uuid& vehicle,
                            const std::string& world, const types::Location& vehicle_location);

// vehicle_id -1 detaches. Goes to the players of the world that know the rider
// (and, for an attach, the vehicle).
void broadcast_attach_to_world(const TrackingContext& ctx, const std::string& world,
                               std::int32_t rider_id, std::int32_t vehicle_id);

// Every link of the world whose two players the viewer sees.
void send_world_passenger_links_to(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                   const std::string& world);

// The links the player takes part in; the caller has just decided the viewer sees the player.
void send_passenger_links_for_player(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                     const ConnectedPlayer& player);

// Sends the viewer, whose full queue lost an attach of the rider, what he
// rides now (or that he rides nothing); gives the `missed_kind::passenger` bit
// while it is still to be sent. Caller holds viewer.tracking_lock.
std::uint16_t resend_passenger_link(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                    const ConnectedPlayer& rider);

bool has_nearby_push_entity(const TrackingContext& ctx, const std::string& world,
                            const common::Uuid& player, const types::Location& position);

}  // namespace orvane::server
