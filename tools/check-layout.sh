#!/usr/bin/env bash
# Keeps the tree's shape: only compat/ knows SDL2, libcurl, X11 and the
# POSIX-only headers, and the lower engine folders never reach up into app/.
# Prints each offending include and exits non-zero when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

platform='(SDL[^/]*\.h|SDL2/|curl/|X11/|unistd\.h|sys/|pthread\.h|fcntl\.h|dirent\.h|dlfcn\.h|netinet/|arpa/|poll\.h|pwd\.h|grp\.h|netdb\.h|termios\.h|syslog\.h|spawn\.h|semaphore\.h|sched\.h)'
if found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$platform" qmlib/src game \
             --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' | grep -v '^qmlib/src/compat/'); then
  echo "Platform headers included outside qmlib/src/compat/:"
  echo "$found"
  status=1
fi

if found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/' \
             qmlib/src/base qmlib/src/files qmlib/src/data qmlib/src/lua); then
  echo "Lower engine folders (base, files, data, lua) include app/:"
  echo "$found"
  status=1
fi

[ "$status" -eq 0 ] && echo "layout check: clean"
exit "$status"
