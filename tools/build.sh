#!/usr/bin/env bash
# Configures and builds one of the project's build trees:
#   release  optimised, for running the game and the benchmarks (build/release)
#   test     AddressSanitizer and UndefinedBehaviorSanitizer, for the tests (build/test)
#   fuzz     clang with libFuzzer, for the fuzz targets (build/fuzz)
# Further arguments go to the build tool (for example a target name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-release}
shift || true

# Lets ccache hit across clones of the project in different folders.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Kept small: the cache shares the disk with the build trees.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-2G}
if command -v ccache > /dev/null; then
  ccache --cleanup > /dev/null 2>&1 || true
fi

case "$tree" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG") ;;
  # The test and fuzz trees keep line tables only (-g1): enough for the
  # sanitizers' stack traces, a fraction of full debug information on disk.
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1") ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                 -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1") ;;
  *) echo "usage: $0 release|test|fuzz [target...]" >&2; exit 2 ;;
esac

dir="$root/build/$tree"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}"
fi
cmake --build "$dir" -- "$@"
