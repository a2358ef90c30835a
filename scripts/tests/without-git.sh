#!/usr/bin/env bash
# The format checks in a tree without git, as a source archive unpacks: they
# list the sources themselves, skip what .gitignore names and pass on
# formatted sources. Run from anywhere; works on a copy in a temporary folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/orvane
mkdir -p "$tree/orvane-common/src/platform" "$tree/orvane-common/include/orvane/common" \
  "$tree/orvane-protocol/src/generated" "$tree/build-asan/gen" "$tree/run" \
  "$tree/tests/peers/node_modules/pkg"
cp -r "$top/scripts" "$top/.clang-format" "$tree/"
cp "$top/orvane-common/src/platform/files.cpp" "$tree/orvane-common/src/platform/"
cp "$top/orvane-common/include/orvane/common/platform.hpp" "$tree/orvane-common/include/orvane/common/"
# Not sources of the tree: never looked at, however they are written.
for f in orvane-protocol/src/generated/table.cpp build-asan/gen/x.cpp run/x.cpp \
  tests/peers/node_modules/pkg/x.h; do
  printf 'int   main( ){co_await  f(X{1});}\n' >"$tree/$f"
done
export GIT_CEILING_DIRECTORIES=$tmp
cd "$tree"
listed=$(scripts/source-files.sh)
want=$'orvane-common/include/orvane/common/platform.hpp\norvane-common/src/platform/files.cpp'
if [[ $listed != "$want" ]]; then
  printf 'without-git: listed\n%s\nwanted\n%s\n' "$listed" "$want"
  exit 1
fi
checked=$(scripts/format.sh --check)
if [[ $checked != "format: 2 files formatted" ]]; then
  printf 'without-git: %s\n' "$checked"
  exit 1
fi
python3 scripts/coawait-check.py
