// What a protocol, world or combat check reports before the engine turns it
// into a violation: the check, the amount and the text in both languages.
#pragma once

#include <string>

#include "orvane/anticheat/check.hpp"

namespace orvane::anticheat {

struct WorldFinding {
    std::string english_detail;
    std::string chinese_detail;
    double vl_amount = 0.0;
    // The action is cancelled even when the configured action only alerts.
    bool force_cancel = false;
    CheckType check = CheckType::BadPackets;
};

// The combat checks' finding; recorded exactly like a WorldFinding.
using CombatFinding = WorldFinding;

}  // namespace orvane::anticheat
