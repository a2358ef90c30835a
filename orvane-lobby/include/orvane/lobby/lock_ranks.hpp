// The lobby's lock ranks. Their levels and their place among the other
// components' are in the one list of every rank, orvane/common/lock_ranks.hpp.
#pragma once

#include "orvane/common/lock_ranks.hpp"

namespace orvane::lobby::ranks {

using namespace common::ranks::lobby;

}  // namespace orvane::lobby::ranks
