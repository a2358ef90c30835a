// The kill titles' lock ranks. The listeners run wherever the server or
// another plug-in raises their events, so the store's locks come after every
// other plug-in's (the band ends below the server's 1000): in one thread the
// writer handle, then the save, the kill count, the persisted map; the
// signal and the pending-join queue take nothing under them.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::killtitle::ranks {

using common::LockRank;

inline constexpr LockRank writer_handle{930, "killtitle writer handle"};
inline constexpr LockRank save{931, "killtitle save"};
inline constexpr LockRank kill{932, "killtitle kill count"};
inline constexpr LockRank persisted{933, "killtitle persisted kills"};
inline constexpr LockRank signal{934, "killtitle writer signal"};
inline constexpr LockRank pending_joins{934, "killtitle pending joins"};

}  // namespace orvane::killtitle::ranks
