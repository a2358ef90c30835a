// The `performance` and `multiversion` tables of server.toml.
#pragma once

#include <cstdint>

#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::types::config {

struct PerformanceConfig {
    std::uint32_t tps = 20;                 // validated > 0
    std::uint64_t worker_threads = 0;       // 0: the runtime's default
    std::uint64_t chunk_load_threads = 2;   // 0 means 2; validated 0..=64
    std::uint64_t max_chunks_per_tick = 8;  // 0: no limit
    double entity_activation_range = 32.0;  // blocks; validated finite and > 0

    friend bool operator==(const PerformanceConfig&, const PerformanceConfig&) = default;
};

struct MultiVersionConfig {
    bool enabled = true;
    std::int32_t min_protocol = versions::v1_8;  // validated > 0 and <= max_protocol
    std::int32_t max_protocol = versions::kNewestListedProtocol;
    bool allow_future_protocols = true;
    bool legacy_pvp_1_8 = true;

    friend bool operator==(const MultiVersionConfig&, const MultiVersionConfig&) = default;
};

}  // namespace orvane::types::config
