#!/usr/bin/env bash
# The game command builds only the game target and starts it. The script runs
# in a scratch copy of the project whose install and build steps only record
# their arguments.
set -euo pipefail
play=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools"
cp "$play" "$scratch/tools/play.sh"
for step in install-deps build; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s/steps"\n' "$step" "$scratch" > "$scratch/tools/$step.sh"
  chmod +x "$scratch/tools/$step.sh"
done
fail() { echo "FAIL: $*" >&2; exit 1; }

# Exactly the game target is built, then the missing executable is reported.
if out=$(bash "$scratch/tools/play.sh" 2>&1); then fail "succeeded without an executable"; fi
expected=$'install-deps \nbuild release tavelin-hallix'
[ "$(cat "$scratch/steps")" = "$expected" ] || fail "steps were: $(cat "$scratch/steps")"
grep -q "was not built" <<< "$out" || fail "no message: $out"

# The executable is started with the arguments given.
mkdir -p "$scratch/build/release/game"
printf '#!/usr/bin/env bash\necho "game $*"\n' > "$scratch/build/release/game/tavelin-hallix"
chmod +x "$scratch/build/release/game/tavelin-hallix"
out=$(bash "$scratch/tools/play.sh" --multiple 2>&1) || fail "game did not start: $out"
[ "$out" = "game --multiple" ] || fail "game output: $out"
echo "play.sh checks passed"
