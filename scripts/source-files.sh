#!/usr/bin/env bash
# Lists the C++ sources of the tree that the format checks look at, one a line,
# relative to the top folder, generated files left out. In a git work tree
# these are git's tracked and untracked, not ignored files; in a tree without
# git (a source archive) the same files are found by walking the folders.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' '*.h'
else
  # The folders .gitignore names.
  find . \( -path ./.git -o -path './build*' -o -path ./run -o -name node_modules \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort
fi | grep -v '/generated/' | while read -r f; do if [[ -f $f ]]; then echo "$f"; fi; done
