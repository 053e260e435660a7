#!/usr/bin/env bash
# Times the script benchmarks with the project's runner (release tree) and,
# when it is installed, with Debian's lua5.1 on the same programs.
#   bench/lua/run.sh [runs]      (default 3 runs; the best wall time is kept)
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

# Sets best_ms to the best wall time of $runs runs in milliseconds and
# last_out to the output of the last run (newlines as spaces).
time_runs() {
  best_ms=""
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    last_out=$("$@" 2>&1 | tr '\n' ' ')
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
}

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
