#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the library and program sources that
# build-asan compiles. Tests and generated tables are left out: with them the
# run would take twice as long in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=${RUN_CLANG_TIDY:-run-clang-tidy-19}
command -v "$tidy" >/dev/null || { echo "tidy: $tidy not found (run scripts/setup.sh)"; exit 1; }
[[ -f build-asan/compile_commands.json ]] || { echo "tidy: no build-asan (make build-asan)"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$SECONDS
if ! "$tidy" -p build-asan -quiet -j "${JOBS:-$(nproc)}" '^(?!.*/(tests|generated)/).*\.cpp$' \
  >"$log" 2>&1; then
  grep -E -A3 '(warning|error):' "$log" || tail -40 "$log"
  echo "tidy: faults found (see .clang-tidy)"
  exit 1
fi
echo "tidy: $(grep -c '^\[' "$log") files checked in $((SECONDS - start)) s"
