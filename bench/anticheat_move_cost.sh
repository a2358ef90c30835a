#!/bin/sh
# The move path's cost per packet, counted rather than timed: the prediction
# benchmarks of bench_anticheat run under callgrind, which counts only inside
# the engine's entry of one move: the replayer's feed, or for the creative
# walkers (BM_CreativeWalkers/N) the check_movement_with_ref the server's
# connections call. Prints per packet the instructions, the
# simulated L1 data misses and an estimate in cycles (instructions + 10 per L1
# miss + 100 per last-level miss). Unlike wall or CPU time on a shared
# machine, the counts do not move with the load, so two builds can be told
# apart by a few percent; they do not count what the live server adds
# (its other players' state evicting this one's).
#   bench/anticheat_move_cost.sh BENCH_ANTICHEAT [BENCHMARK...]
set -eu
bin=${1:?give the bench_anticheat program}
shift
benches=${*:-BM_PredictFlat BM_PredictMixed BM_PredictFightSilentYaw BM_PredictFightKeptSprint}
dir=$(mktemp -d)
entry_of() {
  case $1 in
    BM_CreativeWalkers*) echo 'orvane::anticheat::CheckEngine::check_movement_with_ref(' ;;
    *) echo 'orvane::anticheat::testing::TraceReplayer::feed(' ;;
  esac
}
for bm in $benches; do
  valgrind --tool=callgrind --cache-sim=yes --toggle-collect="$(entry_of "$bm")*" \
    --callgrind-out-file="$dir/$(echo "$bm" | tr / _).out" "$bin" --benchmark_filter="^$bm\$" \
    --benchmark_min_time="${MIN_TIME:-0.5}" >/dev/null 2>&1 &
done
wait
for bm in $benches; do
  python3 - "$dir/$(echo "$bm" | tr / _).out" "$bm" "$(entry_of "$bm")" <<'PY'
import re, sys
out, bm, entry = sys.argv[1], sys.argv[2], sys.argv[3]
names, calls, cur, events, totals = {}, 0, None, [], None
for line in open(out):
    m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
    if m:
        if m.group(3): names[m.group(2)] = m.group(3)
        cur = names.get(m.group(2), "") if m.group(1) == "cfn" else None
        continue
    if line.startswith("calls=") and cur and cur.startswith(entry):
        calls += int(line.split("=")[1].split()[0])
    elif line.startswith("events:"):
        events = line.split()[1:]
    elif line.startswith("summary:") or line.startswith("totals:"):
        totals = dict(zip(events, map(int, line.split()[1:])))
if not calls or not totals:
    print(f"{bm:28} no calls of its entry counted")
    sys.exit(0)
g = lambda k: totals.get(k, 0)
est = g("Ir") + 10 * (g("I1mr") + g("D1mr") + g("D1mw")) + 100 * (g("ILmr") + g("DLmr") + g("DLmw"))
print(f"{bm:28} packets {calls:5}  instructions {g('Ir') / calls:8.0f}  "
      f"L1 data misses {(g('D1mr') + g('D1mw')) / calls:7.1f}  est. cycles {est / calls:8.0f}")
PY
done
rm -rf "$dir"
