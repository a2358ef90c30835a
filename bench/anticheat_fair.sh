#!/bin/sh
# The anticheat's long fair-play run: PAIRS duelling pairs, BRIDGERS bridgers
# and DIGGERS bed breakers (mineflayer; by turns direct, at 100 ms and at
# 300 +- 50 ms; the duellists 1.8.9, 1.12.2 and 1.20.4 by turns of three
# pairs, or the versions ORVANE_AC_FAIR_VERSIONS lists) play for SECONDS;
# prints bot-hours, what each bot did, the
# event-loop stalls and every finding (the test fails on any).
#   bench/anticheat_fair.sh BUILD_DIR [PAIRS] [BRIDGERS] [DIGGERS] [SECONDS]
set -eu
build=${1:?give the build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
ORVANE_AC_FAIR_PAIRS=${2:-8} ORVANE_AC_FAIR_BRIDGERS=${3:-8} ORVANE_AC_FAIR_DIGGERS=${4:-4} \
  ORVANE_AC_FAIR_SECONDS=${5:-1200} ORVANE_AC_FAIR_VERSIONS="${ORVANE_AC_FAIR_VERSIONS:-1.8.9,1.12.2,1.20.4}" \
  ORVANE_PEERS_DIR="${ORVANE_PEERS_DIR:-$root/tests/peers}" \
  exec "$build/bin/orvane_server_simlive_tests" \
  --gtest_filter='AnticheatFairPlayLive.DuellistsBridgersAndBedBreakersAreNeverFlagged'
