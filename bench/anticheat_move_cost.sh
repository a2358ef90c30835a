#!/bin/sh
# The move path's cost per packet, counted rather than timed: the prediction
# benchmarks of bench_anticheat run under callgrind, which counts only inside
# the replayer's feed of one move. Prints per packet the instructions, the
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
for bm in $benches; do
  valgrind --tool=callgrind --cache-sim=yes \
    --toggle-collect='orvane::anticheat::testing::TraceReplayer::feed(*' \
    --callgrind-out-file="$dir/$bm.out" "$bin" --benchmark_filter="^$bm\$" \
    --benchmark_min_time="${MIN_TIME:-0.5}" >/dev/null 2>&1 &
done
wait
for bm in $benches; do
  callgrind_annotate --inclusive=yes --tree=caller "$dir/$bm.out" 2>/dev/null | python3 -c '
import re, sys
bm = sys.argv[1]
lines = sys.stdin.read().split("\n")
for i, line in enumerate(lines):
    if re.search(r"\*  \S*TraceReplayer::feed\(", line):
        ir, _, _, i1, d1r, d1w, il, dlr, dlw = [int(x.replace(",", "")) for x in re.findall(r"([\d,]+) \(", line)][:9]
        calls = sum(int(c) for c in re.findall(r"\((\d+)x\)", "\n".join(lines[max(0, i - 6):i])))
        est = ir + 10 * (i1 + d1r + d1w) + 100 * (il + dlr + dlw)
        print(f"{bm:28} packets {calls:5}  instructions {ir / calls:8.0f}  L1 data misses {(d1r + d1w) / calls:7.1f}  est. cycles {est / calls:8.0f}")
        break
else:
    print(f"{bm:28} no feed calls counted")
' "$bm"
done
rm -rf "$dir"
