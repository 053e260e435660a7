#!/usr/bin/env bash
# Installs what is missing, builds the game executable in the optimised tree
# (only what it needs: no tests, no benchmarks) and starts it. Arguments go to
# the game. With --headless first, the game runs under SDL's dummy video and
# audio drivers (no window, no sound), as the tests run it.
set -euo pipefail
if [ "${1:-}" = "--headless" ]; then
  shift
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fi
root=$(cd "$(dirname "$0")/.." && pwd)
target=tavelin-hallix
"$root/tools/install-deps.sh"
"$root/tools/build.sh" release "$target"
exe="$root/build/release/game/$target"
if [ ! -x "$exe" ]; then
  echo "The game executable was not built: $exe is missing." >&2
  exit 1
fi
exec "$exe" "$@"
