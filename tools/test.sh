#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test tree, runs every test
# through CTest, then builds the fuzz targets and replays their corpora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
# The tree's shape: platform headers only in compat/, no lower folder reaching app/.
"$root/tools/check-layout.sh"
# Every relative link of README.md and docs/ leads to a file and, with "#", a heading.
"$root/tools/check-links.sh"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)
# The disk the trees are built on: a full disk shows here before it fails a build.
df -h "$root" | tail -n 1

"$root/tools/build.sh" test
# Fuzz corpora replay: every input of fuzz/corpus/<name>/ runs once. A target
# shows its last line; one that fails (a crash, a leak, undefined behaviour)
# shows its whole report and fails the command once every corpus has run.
if compgen -G "$root/fuzz/*.cpp" > /dev/null; then
  "$root/tools/build.sh" fuzz
  replay_log=$(mktemp)
  trap 'rm -f "$replay_log"' EXIT
  replay_failed=()
  for f in "$root"/fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    corpus="$root/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz replay: $name"
    if "$root/build/fuzz/fuzz/fuzz_$name" -runs=0 "$corpus" > "$replay_log" 2>&1; then
      tail -n 1 "$replay_log"
    else
      cat "$replay_log"
      replay_failed+=("$name")
    fi
  done
  if [ ${#replay_failed[@]} -gt 0 ]; then
    echo "fuzz replay failed: ${replay_failed[*]}" >&2
    exit 1
  fi
fi

cd "$root/build/test"
# The real-window checks (skipped headless) run once under a virtual X server.
if command -v xvfb-run > /dev/null; then
  for t in "tests/test_compat:*Real*" "tests/test_win32:DisplayTest.WindowShowsTheDrawnFrame:CursorTest.RealWindowShowsTheCursorUnderThePointer" \
           "tests/test_render:MiniVecDrawTest.RealWindowShowsAParagraph"; do
    echo "real window: ${t%%:*} ${t#*:}"
    xvfb-run -a -s "-screen 0 1280x1024x24" env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 \
      "./${t%%:*}" --gtest_brief=1 --gtest_filter="${t#*:}"
  done
fi
status=0
ctest --output-on-failure -j "$jobs" --timeout 600 || status=$?
echo "build trees: $(du -sh "$root/build" | cut -f1); $(df -h "$root" | tail -n 1)"
exit $status
