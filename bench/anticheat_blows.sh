#!/bin/sh
# The anticheat's long run of blows to a player standing still on flat
# ground: ROUNDS rounds of six hits by two fighters of his version (1.12.2
# direct, 1.20.4 behind 100 ms), walking, sprinting and jumping in, with the
# bots' process stalling now and then; the test fails on any finding on him.
#   bench/anticheat_blows.sh BUILD_DIR [ROUNDS]
# ORVANE_ANTICHEAT_TRACE=/abs/path.jsonl keeps the moves for the replayer.
set -eu
build=${1:?give the build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
ORVANE_AC_BLOWS_ROUNDS=${2:-60} ORVANE_AC_BLOWS_STALLS=1 \
  ORVANE_PEERS_DIR="${ORVANE_PEERS_DIR:-$root/tests/peers}" \
  exec "$build/bin/orvane_server_simlive_tests" --gtest_filter='Versions/AnticheatBlowsLive.*'
