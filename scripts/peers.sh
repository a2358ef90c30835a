#!/usr/bin/env bash
# Installs the node test peers from the committed lock file when missing or stale.
set -euo pipefail
cd "$(dirname "$0")/../tests/peers"
stamp=node_modules/.orvane-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
