#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and starts the game on
# the sample content. Arguments go to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" release
exe="$root/build/release/game/tavelin-hallix"
if [ ! -x "$exe" ]; then
  echo "The game executable is not built yet." >&2
  exit 1
fi
exec "$exe" "$@"
