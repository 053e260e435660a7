#!/usr/bin/env bash
# Runs the benchmark of the dearest real JPEG 2000 pictures of each side limit
# (made by make-jpeg2000-pictures.sh) on a busy machine: twice as many busy
# programs as the machine has cores run beside it, half of them loops and
# half of them writing through 16 MB of memory again and again, which empties
# the caches as a build does (a decode takes more CPU time beside those than
# beside loops alone). Each picture must cost at most half of each bound of its side limit
# here too (the counters cpu_share and memory_share). Further arguments go to
# the benchmark, for example --benchmark_filter='BM_Jpeg2000DearestApart/./0/'
# (the benchmark's arguments are the progression order, then the kind of
# picture: here the first kind, in every order).
#
#   bench/render/jpeg2000-busy.sh [benchmark arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/release/bench/bench_render
if [ ! -x "$bench" ]; then
  "$root/tools/build.sh" release bench_render > /dev/null
fi
loops=()
stop() {
  if [ ${#loops[@]} -gt 0 ]; then
    kill "${loops[@]}" 2> /dev/null || true
  fi
}
trap stop EXIT
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
  dd if=/dev/zero of=/dev/null bs=16M count=100000000 2> /dev/null &
  loops+=($!)
done
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  args=(--benchmark_filter=BM_Jpeg2000DearestApart)
fi
"$bench" "${args[@]}"
