#!/bin/sh
# The anticheat's CPU share: the load driver with survival bots, the
# anticheat on and then off (`enabled = false`) back to back, REPEATS times
# for each bot count; prints per pair the server's steady CPU, the ratio,
# warnings (each violation is one), kicks and the machine's load. ACTIONS
# (e.g. fight,place) makes the bots play besides walking.
#   [ACTIONS=fight,place] [WALK=seconds] bench/anticheat_cpu.sh SERVER [REPEATS] [BOTS...]
set -eu
server=${1:?give the orvane-server program}
repeats=${2:-3}
shift $(($# < 2 ? $# : 2))
counts=${*:-100 300}
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
actions=${ACTIONS:+--actions $ACTIONS}
for bots in $counts; do
  r=1
  while [ "$r" -le "$repeats" ]; do
    for mode in on off; do
      flag=; [ "$mode" = off ] && flag=--no-anticheat
      # shellcheck disable=SC2086
      node "$root/bench/server_load.js" --server "$server" --bots "$bots" --walk "${WALK:-40}" \
        --gamemode survival $actions $flag --json "$dir/$bots-$r-$mode.json" >"$dir/$bots-$r-$mode.txt" 2>&1 ||
        echo "run $bots-$r-$mode failed: $dir/$bots-$r-$mode.txt"
    done
    r=$((r + 1))
  done
done
node -e '
const fs = require("fs");
const path = require("path");
const dir = process.argv[1];
const read = (f) => { try { return JSON.parse(fs.readFileSync(path.join(dir, f), "utf8")); } catch { return null; } };
const pairs = {};
for (const f of fs.readdirSync(dir).filter((f) => f.endsWith(".json"))) {
  const [bots, rep, mode] = f.replace(".json", "").split("-");
  (pairs[`${bots}-${rep}`] = pairs[`${bots}-${rep}`] || { bots: Number(bots), rep: Number(rep) })[mode] = read(f);
}
const cores = (r) => r && r.rounds[0].steady ? r.rounds[0].steady.cores : NaN;
const all = Object.values(pairs).sort((a, b) => a.bots - b.bots || a.rep - b.rep);
console.log("bots rep  on cores  off cores  ratio  warnings on/off  kicked on/off  tick p99 on/off  load on/off");
const ratios = {};
for (const p of all) {
  const ratio = cores(p.on) / cores(p.off);
  (ratios[p.bots] = ratios[p.bots] || []).push(ratio);
  const f = (r, g) => (r ? g(r) : "-");
  console.log(`${String(p.bots).padEnd(5)}${String(p.rep).padEnd(5)}${cores(p.on).toFixed(3).padEnd(10)}${cores(p.off).toFixed(3).padEnd(11)}` +
    `${ratio.toFixed(2).padEnd(7)}${(f(p.on, (r) => r.warningCount) + "/" + f(p.off, (r) => r.warningCount)).padEnd(17)}` +
    `${(f(p.on, (r) => r.rounds[0].kicked) + "/" + f(p.off, (r) => r.rounds[0].kicked)).padEnd(15)}` +
    `${(f(p.on, (r) => r.tick.p99.toFixed(1)) + "/" + f(p.off, (r) => r.tick.p99.toFixed(1))).padEnd(17)}` +
    `${f(p.on, (r) => r.rounds[0].loadavg.split(" ")[0])}/${f(p.off, (r) => r.rounds[0].loadavg.split(" ")[0])}`);
}
for (const [bots, rs] of Object.entries(ratios)) {
  const s = [...rs].sort((a, b) => a - b);
  console.log(`${bots} bots: ratio mean ${(rs.reduce((a, b) => a + b, 0) / rs.length).toFixed(2)}, median ${s[Math.floor(s.length / 2)].toFixed(2)}, range ${s[0].toFixed(2)}-${s[s.length - 1].toFixed(2)}`);
}
for (const p of all) for (const m of ["on", "off"]) if (p[m]) for (const w of p[m].warnings.slice(0, 3)) console.log(`${p.bots}-${p.rep}-${m}: ${w}`);
' "$dir"
echo "runs: $dir"
