// PlayerRef: a player's place in an anticheat engine, which the player's
// connection keeps from its join on, so that its per-move calls skip the
// engine's lookup by uuid.
#pragma once

#include <memory>
#include <utility>

namespace orvane::anticheat {

class AnticheatEngine;

// Empty, or made by one engine for one player. A ref whose player the engine has
// dropped since (a quit, or a join again) finds nothing, as a call for an unknown
// player does; an empty ref, or one another engine made, is looked up by uuid.
class PlayerRef {
public:
    PlayerRef() = default;
    explicit operator bool() const { return slot_ != nullptr; }

private:
    friend class AnticheatEngine;
    PlayerRef(std::shared_ptr<void> slot, const AnticheatEngine* owner)
        : slot_(std::move(slot)), owner_(owner) {}
    std::shared_ptr<void> slot_;
    const AnticheatEngine* owner_ = nullptr;
};

}  // namespace orvane::anticheat
