#!/usr/bin/env bash
# Runs the benchmark programs on this runtime (bench_lua, release tree) and on the stock
# lua5.1 interpreter, alternating the two, and prints the median of five wall-clock times
# in milliseconds for each. Then runs the printing programs (bench/lua/*.lua) once on the
# project's runner and on lua5.1 and shows whether their outputs are the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/release/bench/bench_lua"
prelude='cfunc = tonumber co_create = coroutine.create co_resume = coroutine.resume co_yield = coroutine.yield'
median() { sort -n | sed -n 3p; }
printf "%-10s %12s %12s\n" program qmlua_ms lua5.1_ms
for prog in calls loop tables cclosure coroutine methods closures; do
  case $prog in
    calls) bm=BM_Calls ;; loop) bm=BM_NumericLoop ;; tables) bm=BM_Tables ;;
    cclosure) bm=BM_CClosureCalls ;; coroutine) bm=BM_CoroutineResumeYield ;;
    methods) bm=BM_MethodCalls ;; closures) bm=BM_Closures ;;
  esac
  ours=() theirs=()
  for i in 1 2 3 4 5; do
    ours+=("$("$bench" --benchmark_filter="^$bm\$" --benchmark_min_time=0 --benchmark_format=csv 2>/dev/null \
      | awk -F, -v b="\"$bm\"" '$1 == b { print $3 }')")
    s=$(date +%s%N); lua5.1 -e "$prelude" "$root/bench/lua/programs/$prog.lua"; e=$(date +%s%N)
    theirs+=($(( (e - s) / 1000000 )))
  done
  printf "%-10s %12.0f %12s\n" "$prog" "$(printf '%s\n' "${ours[@]}" | median)" \
    "$(printf '%s\n' "${theirs[@]}" | median)"
done
qmlua="$root/build/release/tools/qmlua/qmlua"
if [ -x "$qmlua" ]; then
  printf "\n%-10s %s\n" program output
  for script in "$root"/bench/lua/*.lua; do
    ours=$("$qmlua" "$script" 2>&1 || true)
    theirs=$(lua5.1 "$script" 2>&1 || true)
    if [ "$ours" = "$theirs" ]; then check=same; else check="DIFFERS: [$ours] vs [$theirs]"; fi
    printf "%-10s %s\n" "$(basename "$script" .lua)" "$check"
  done
fi
