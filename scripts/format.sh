#!/usr/bin/env bash
# Formats the C++ sources with the committed .clang-format (clang-format 19).
# "scripts/format.sh" rewrites files in place; "scripts/format.sh --check" lists
# unformatted files and fails if there are any. Generated files are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format-19}
command -v "$fmt" >/dev/null || { echo "format: $fmt not found (run scripts/setup.sh)"; exit 1; }
mapfile -t files < <(scripts/source-files.sh)
if [[ ${1:-} == --check ]]; then
  bad=()
  for f in "${files[@]}"; do
    if ! "$fmt" --style=file "$f" | cmp -s - "$f"; then bad+=("$f"); fi
  done
  if ((${#bad[@]})); then
    printf 'format: not formatted: %s\n' "${bad[@]}"
    echo "format: run 'make format'"
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$fmt" --style=file -i
fi
