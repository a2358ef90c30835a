#!/bin/sh
# The anticheat's long honest run: N mineflayer bots (a third each direct, at
# 100 ms and at 300 +- 50 ms; 1.8.9, 1.12.2 and 1.20.4 by turns of three, or
# the versions ORVANE_AC_LEGIT_VERSIONS lists) walk the movement courses and
# the shapes course (slabs, stairs in every facing, carpets, snow, fence and
# wall edges; walked, sprinted and sprint-jumped) for M seconds, use
# items and a chest, take plug-in potions, velocities and blasts; prints
# violations by bot and check, the longest wait for a round trip, packets by
# path (full check, tracking only, unloaded), moves the search left
# unexplained, spent budgets and the bots' event-loop stalls.
#   bench/anticheat_legit.sh BUILD_DIR [BOTS] [SECONDS]
# ORVANE_ANTICHEAT_TRACE=file keeps every judged move as a JSON line.
set -eu
build=${1:?give the build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
ORVANE_AC_LEGIT_BOTS=${2:-30} ORVANE_AC_LEGIT_SECONDS=${3:-1200} ORVANE_AC_LEGIT_SHAPES=1 \
  ORVANE_AC_LEGIT_VERSIONS="${ORVANE_AC_LEGIT_VERSIONS:-1.8.9,1.12.2,1.20.4}" \
  ORVANE_PEERS_DIR="${ORVANE_PEERS_DIR:-$root/tests/peers}" \
  exec "$build/bin/orvane_server_simlive_tests" \
  --gtest_filter='AnticheatLive.HonestBotsOnTheCoursesAreNeverFlagged'
