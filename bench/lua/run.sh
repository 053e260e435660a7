#!/usr/bin/env bash
# Times the script benchmarks with the project's runner (release tree) and,
# when it is installed, with Debian's lua5.1 on the same programs.
#   bench/lua/run.sh [runs]      (default 3 runs; the best time is kept)
# Times are processor time (user plus system) in milliseconds, which a machine
# shared with other work disturbs less than wall time.
# QMLUA and REFERENCE_LUA override the two interpreters' paths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-3}
qmlua=${QMLUA:-$root/build/release/tools/qmlua/qmlua}
ref=${REFERENCE_LUA:-/usr/bin/lua5.1}

if [ ! -x "$qmlua" ]; then
  echo "no runner at $qmlua; build it with: tools/build.sh release qmluarun" >&2
  exit 1
fi

# Sets best_ms to the best processor time of $runs runs in milliseconds and
# last_out to the output of the last run (newlines as spaces).
time_runs() {
  best_ms=""
  local out="$tmp/out" times="$tmp/times"
  for _ in $(seq "$runs"); do
    local TIMEFORMAT='%3U %3S'
    { time "$@" >"$out" 2>&1; } 2>"$times"
    local ms
    ms=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$times")
    last_out=$(tr '\n' ' ' <"$out")
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-12s %10s %10s %7s  %s\n' program "qmlua ms" "lua5.1 ms" ratio output
for script in "$here"/*.lua; do
  name=$(basename "$script" .lua)
  time_runs "$qmlua" "$script"
  tq=$best_ms
  outq=$last_out
  if [ -x "$ref" ]; then
    time_runs "$ref" "$script"
    ratio=$(awk -v a="$tq" -v b="$best_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    check=$([ "$outq" = "$last_out" ] && echo "same" || echo "DIFFERS: [$outq] vs [$last_out]")
    printf '%-12s %10s %10s %7s  %s\n' "$name" "$tq" "$best_ms" "$ratio" "$check"
  else
    printf '%-12s %10s %10s %7s  %s\n' "$name" "$tq" - - "$outq"
  fi
done
