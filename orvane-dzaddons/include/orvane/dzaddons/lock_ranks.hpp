// The DizEraz add-ons' lock ranks. Their levels and their place among the other
// components' are in the one list of every rank, orvane/common/lock_ranks.hpp.
#pragma once

#include "orvane/common/lock_ranks.hpp"

namespace orvane::dzaddons::ranks {

using namespace common::ranks::dzaddons;

}  // namespace orvane::dzaddons::ranks
