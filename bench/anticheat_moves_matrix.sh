#!/bin/sh
# The anticheat's movement cheat matrix: RUNS runs of the live test in which
# raw clients cheat (speed, hover, a jump too high, a jump's first tick
# lifted after a stand, glide, no-fall, step, wall, ignored blast,
# a game at 24 moves a second, a one-second blink, clicks sent after the move,
# a sprint across the look reported in a fight, a sprint kept through hits,
# withheld transaction answers) from varied spots beside legit twins; prints
# per client the detection rate, the packets sent up to the first finding and
# how many of its setbacks put it on a spot where its next moves were taken.
#   bench/anticheat_moves_matrix.sh BUILD_DIR [RUNS]
set -eu
build=${1:?give the build folder}
runs=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
ORVANE_AC_MATRIX_OUT="$out" ORVANE_PEERS_DIR="${ORVANE_PEERS_DIR:-$root/tests/peers}" \
  "$build/bin/orvane_server_simlive_tests" --gtest_repeat="$runs" \
  --gtest_filter='AnticheatLive.MovementCheatsAreFlaggedAndTheirTwinsAreNot' >"$out.log" 2>&1 || true
node -e '
const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
const by = {};
for (const l of lines) for (const [n, r] of Object.entries(l)) (by[n] = by[n] || []).push(r);
console.log(`runs: ${lines.length}`);
for (const [n, rs] of Object.entries(by)) {
  const hit = rs.filter((r) => r.flagged);
  const p = hit.map((r) => r.packets).filter((x) => x !== undefined).sort((a, b) => a - b);
  const med = p.length ? p[Math.floor(p.length / 2)] : "-";
  const sb = rs.filter((r) => r.setback);
  const held = sb.filter((r) => r.held).length;
  console.log(`${n.padEnd(10)} flagged ${hit.length}/${rs.length}` + (p.length ? `  packets to first flag: median ${med}, max ${p[p.length - 1]}` : "") +
    (sb.length ? `  setbacks held ${held}/${sb.length}` : ""));
}' "$out"
echo "log: $out.log"
