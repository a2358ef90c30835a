// State the plug-in, its listeners and the skin command share: request
// numbers, cooldowns, pre-login decisions and the worker slot.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/skins/lock_ranks.hpp"
#include "orvane/skins/worker.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::skins {

using Clock = std::chrono::steady_clock;

struct PreLoginDecision {
    enum class Kind : std::uint8_t { KeepExisting, Applied, NoSkin, FetchAtJoin };
    Kind kind = Kind::NoSkin;
    std::string skin_name;  // FetchAtJoin only
    bool fallback_to_default = false;
    bool default_applied = false;
    friend bool operator==(const PreLoginDecision&, const PreLoginDecision&) = default;
};

struct RecordedDecision {
    PreLoginDecision decision;
    Clock::time_point at;
};

using DecisionMap = common::ShardedMap<Uuid, RecordedDecision>;
using CooldownMap = common::ShardedMap<Uuid, Clock::time_point>;

inline constexpr std::size_t decision_prune_threshold = 4096;
inline constexpr auto decision_lifetime = std::chrono::seconds(60);

struct WorkerSlot {
    mutable common::RankedSharedMutex mutex{ranks::worker_slot};
    std::shared_ptr<SkinFetchWorker> worker ORVANE_GUARDED_BY(mutex);
};

struct ConfigPathSlot {
    mutable common::RankedSharedMutex mutex{ranks::settings_path};
    std::optional<std::filesystem::path> path ORVANE_GUARDED_BY(mutex);
    std::optional<std::filesystem::path> get() const {
        common::ReaderLock lock(mutex);
        return path;
    }
    void set(std::optional<std::filesystem::path> p) {
        common::MutexLock lock(mutex);
        path = std::move(p);
    }
};

// Takes the next process-wide request number and records it as the player's newest.
std::uint64_t bump_seq(SeqMap& fetch_seq, const Uuid& player);
// Replaces every "textures" property by one carrying the texture.
void inject_textures_property(std::vector<types::ProfileProperty>& properties,
                              const SkinTexture& texture);
// Stores a decision, first dropping old ones once the map is full.
void record_pre_login_decision(DecisionMap& decisions, const Uuid& player,
                               PreLoginDecision decision);
// Whole seconds since `at`.
std::uint64_t whole_secs_since(Clock::time_point at, Clock::time_point now = Clock::now());

}  // namespace orvane::skins
