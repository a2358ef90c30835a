#!/usr/bin/env bash
# Runs every libFuzzer binary briefly on its seed corpus; any crash fails.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-15}
list=$build/fuzzers.txt
[[ -f $list ]] || { echo "no fuzzers listed in $list"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=0
while IFS='|' read -r name seeds; do
  [[ -n $name ]] || continue
  corpus=$work/$name
  mkdir -p "$corpus"
  [[ -d $seeds ]] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name (${seconds}s)"
  "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 "$corpus" > "$work/$name.log" 2>&1 || {
      tail -50 "$work/$name.log"; echo "fuzz: $name FAILED"; exit 1; }
  count=$((count + 1))
done < "$list"
echo "fuzz: $count targets ran clean"
