// Native clientbound packets of every kind, for the cross-checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane/protocol/packets/play_clientbound.hpp"

namespace orvane::protocol::multiversion::testing {

// The fields minecraft-protocol must read from the first packet of a fixture, per protocol.
using Expect = std::function<nlohmann::json(std::int32_t protocol)>;

struct Fixture {
    std::string label;
    packets::PlayClientbound packet;
    Expect expect;
};

std::vector<Fixture> clientbound_fixtures();

}  // namespace orvane::protocol::multiversion::testing
