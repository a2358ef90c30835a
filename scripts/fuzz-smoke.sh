#!/usr/bin/env bash
# Runs every libFuzzer binary briefly on its seed corpus, several at once; any crash fails.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-10}
# Each fuzzer is one process on one core.
parallel=${FUZZ_JOBS:-$(nproc)}
list=$build/fuzzers.txt
[[ -f $list ]] || { echo "no fuzzers listed in $list"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local name=$1 seeds=$2 corpus=$work/$1
  mkdir -p "$corpus"
  [[ -d $seeds ]] && cp -r "$seeds"/. "$corpus"/
  if "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=0 "$corpus" > "$work/$name.log" 2>&1; then
    echo "fuzz: $name ran clean (${seconds}s)"
  else
    tail -50 "$work/$name.log"
    echo "fuzz: $name FAILED"
    return 1
  fi
}

pids=() names=() failed=0 count=0
while IFS='|' read -r name seeds; do
  [[ -n $name ]] || continue
  while (( $(jobs -rp | wc -l) >= parallel )); do sleep 0.5; done
  run_one "$name" "$seeds" &
  pids+=($!) names+=("$name")
  count=$((count + 1))
done < "$list"
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=$((failed + 1))
done
echo "fuzz: $((count - failed)) passed, $failed failed"
(( failed == 0 ))
