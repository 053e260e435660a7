#!/usr/bin/env bash
# Installs what is missing, builds the game executable in the optimised tree
# (only what it needs: no tests, no benchmarks) and starts it. Arguments go to
# the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=tavelin-hallix
if [ ! -f "$root/game/CMakeLists.txt" ]; then
  echo "The game executable does not exist yet: there is no game/ folder to build." >&2
  exit 1
fi
"$root/tools/install-deps.sh"
"$root/tools/build.sh" release "$target"
exe="$root/build/release/game/$target"
if [ ! -x "$exe" ]; then
  echo "The game executable was not built: $exe is missing." >&2
  exit 1
fi
exec "$exe" "$@"
