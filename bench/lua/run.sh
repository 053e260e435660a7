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

# Runs a program once and prints its processor time in milliseconds; its
# output (newlines as spaces) goes to the file named by $2.
time_once() {
  local interp=$1 outfile=$2 script=$3
  local TIMEFORMAT='%3U %3S'
  { time "$interp" "$script" >"$tmp/raw" 2>&1; } 2>"$tmp/times"
  tr '\n' ' ' <"$tmp/raw" >"$outfile"
  awk '{ printf "%d", ($1 + $2) * 1000 }' "$tmp/times"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-12s %10s %10s %7s  %s\n' program "qmlua ms" "lua5.1 ms" ratio output
for script in "$here"/*.lua; do
  name=$(basename "$script" .lua)
  bq="" br=""
  # The two interpreters take turns, so changing load on the machine hits both alike.
  for _ in $(seq "$runs"); do
    t=$(time_once "$qmlua" "$tmp/outq" "$script")
    if [ -z "$bq" ] || [ "$t" -lt "$bq" ]; then bq=$t; fi
    if [ -x "$ref" ]; then
      t=$(time_once "$ref" "$tmp/outr" "$script")
      if [ -z "$br" ] || [ "$t" -lt "$br" ]; then br=$t; fi
    fi
  done
  if [ -x "$ref" ]; then
    ratio=$(awk -v a="$bq" -v b="$br" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    check=$(cmp -s "$tmp/outq" "$tmp/outr" && echo "same" || echo "DIFFERS: [$(cat "$tmp/outq")] vs [$(cat "$tmp/outr")]")
    printf '%-12s %10s %10s %7s  %s\n' "$name" "$bq" "$br" "$ratio" "$check"
  else
    printf '%-12s %10s %10s %7s  %s\n' "$name" "$bq" - - "$(cat "$tmp/outq")"
  fi
done
