#!/usr/bin/env bash
# The idle game's share of a core under a real X server (Xvfb at 1024x768x24),
# beside a bare SDL event loop in the same run. Each case starts the release game
# on a fresh user folder with an input script that goes to its screen and waits
# there; once the script reports the screen reached, the process's CPU time
# (each thread's run time in /proc/<pid>/task/*/schedstat, in nanoseconds) is
# read over a few seconds, in all and per thread.
#
#   bench/idle/idlecpu.sh [game executable] [seconds]
#
# Cases, each windowed (800x600) and full screen (the picture scaled to the
# 1024x768 screen): the sample hidden-object level, the main menu, the city
# map, the case file over the map and the hidden-object level paused; then the
# bare loop windowed and full screen, and the bare loop waiting 1 ms a turn
# with a plain sleep, as the game's event loop turns (the floor such a wait
# sets). Sound goes to SDL's dummy driver, so that the figures do not depend on
# a sound card. Goals: a playing level under
# 20 %, a static screen (menu, map, case file, paused level) under 2 %.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
game=${1:-$root/build/release/game/tavelin-hallix}
seconds=${2:-8}
bare=$root/build/release/bench/bench_bareloop
if [ ! -x "$game" ] || [ ! -x "$bare" ]; then
  "$root/tools/build.sh" release tavelin-hallix bench_bareloop >/dev/null
fi
work=$(mktemp -d /tmp/qmidleXXXXXX)
trap 'rm -rf "$work"' EXIT

# The menu's own buttons (drawn by its view): options, and play. The choice of
# a window is made in a first run on the same user folder (the game keeps it),
# so that the measured run starts as a player's would. A fresh user folder has
# no player: the menu first asks for one.
to_menu='level scripts/mainmenu.lua'
first_player='wait chooseplayer
type Ada
click ok'
windowed="$to_menu
$first_player
click view 210 427
wait fullscreen
click fullscreen
sleep 500"
# The screens are reached through the level select, which the menu's bottom
# right corner opens in developer mode ("cheatmode"): one link per level of
# the chapter's flow, in columns of 12 cells of 150 x 40 (the map is the thirteenth).
to_select='click view 790 590
level scripts/demomenu.lua'
# A fresh hidden-object scene opens with two lessons; each takes a click.
to_level="$to_select
click view 75 100
level hog_ginjointalley01
click view 180 586
sleep 100
click view 180 586
sleep 500"
# Losing the focus pauses the level; the pause screen stays once it is back.
paused="$to_level
deactivate
wait resume
activate
sleep 500"
to_map="$to_select
click view 225 20
level map_city01
sleep 500"
# The case file: the HUD's recap button, drawn by the map's view.
casefile="$to_map
click view 678 555
sleep 500"

# A thread's run time in microseconds (the scheduler's own count, finer than
# the 10 ms ticks of /proc/<pid>/stat).
runtime() { awk '{printf "%d\n", $1 / 1000}' "$1/schedstat"; }

# measure NAME PIDFILE LOG [stop]: waits until the input script in LOG is done
# (no LOG: a fixed wait), then prints the share of a core over $seconds, and
# per thread; with "stop", ends the program instead once its script is done.
measure() {
  local name=$1 pidfile=$2 log=$3 pid="" i
  for i in $(seq 100); do
    [ -s "$pidfile" ] && pid=$(cat "$pidfile") && [ -d "/proc/$pid" ] && break
    sleep 0.2
  done
  if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then
    echo "$name: did not start"
    return
  fi
  if [ -n "$log" ]; then
    for i in $(seq 300); do
      grep -q "Input script: done" "$log" 2>/dev/null && break
      sleep 0.2
    done
  fi
  if [ ! -d "/proc/$pid" ]; then
    echo "$name: ended before the measurement (its input script failed?)"
    return
  fi
  if [ "${4:-}" = stop ]; then
    sleep 0.5
    kill "$pid" 2>/dev/null || true
    for i in $(seq 50); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
    return
  fi
  # Settling: a screen's first pictures are loaded and decoded as they are
  # first shown (the menu's movie takes one round of about 8 s to be all
  # loaded); idle is what comes after.
  sleep 10
  if [ ! -d "/proc/$pid" ]; then
    echo "$name: ended before the measurement"
    return
  fi
  declare -A before=()
  local t
  for t in /proc/$pid/task/*; do before[$t]=$(runtime "$t" 2>/dev/null || echo 0); done
  sleep "$seconds"
  local threads="" total=0
  for t in /proc/$pid/task/*; do
    local now
    now=$(runtime "$t" 2>/dev/null || echo 0)
    local used=$(( now - ${before[$t]:-0} ))
    total=$(( total + used ))
    [ "$used" -gt 0 ] && threads+=" $(cat "$t/comm" 2>/dev/null):$(awk -v u="$used" -v s="$seconds" 'BEGIN {printf "%.2f", u / (1e4 * s)}')%"
  done
  awk -v n="$name" -v u="$total" -v s="$seconds" -v th="$threads" \
    'BEGIN {printf "%-28s %5.1f %% of a core  (threads:%s)\n", n, u / (1e4 * s), th}'
  kill "$pid" 2>/dev/null || true
  for i in $(seq 50); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
}

# run DIR STEPS: the game on DIR's user folder through STEPS, in the background.
run() {
  local dir=$1
  rm -f "$dir/pid"
  printf '%s\n' "$2" > "$dir/steps.txt"
  (cd "$root" && XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    sh -c 'echo $$ > "$0"; exec "$1" -inputscript="$2" options=cheatmode=1' "$dir/pid" "$game" "$dir/steps.txt" \
    > "$dir/out.txt" 2>&1 &)
}

# game_case NAME WINDOWED STEPS: the game on a fresh user folder, in a window
# when WINDOWED is 1, going from the main menu through STEPS (the player is
# made in the first run).
game_case() {
  local name=$1 dir
  dir=$(mktemp -d "$work/caseXXXX")
  mkdir -p "$dir/data" "$dir/runtime"
  chmod 700 "$dir/runtime"
  local log=$dir/data/Quillmoor/tavelin-hallix/logfile.txt
  if [ "$2" = 1 ]; then
    run "$dir" "$windowed"
    measure "(choosing a window)" "$dir/pid" "$log" stop
    rm -f "$log"
    run "$dir" "$to_menu
$3"
  else
    run "$dir" "$to_menu
$first_player
$3"
  fi
  measure "$name" "$dir/pid" "$log"
}

bare_case() {
  local name=$1 full=$2 wait=${3:-0} dir
  dir=$(mktemp -d "$work/caseXXXX")
  (xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'echo $$ > "$0"; exec "$1" "$2" "$3"' "$dir/pid" "$bare" "$full" "$wait" \
    > "$dir/out.txt" 2>&1 &)
  measure "$name" "$dir/pid" ""
}

echo "idle CPU over ${seconds} s, Xvfb 1024x768x24, game: $game"
game_case "level, windowed" 1 "$to_level"
game_case "level, full screen" 0 "$to_level"
game_case "main menu, windowed" 1 "sleep 500"
game_case "main menu, full screen" 0 "sleep 500"
game_case "map, windowed" 1 "$to_map"
game_case "map, full screen" 0 "$to_map"
game_case "case file, windowed" 1 "$casefile"
game_case "case file, full screen" 0 "$casefile"
game_case "paused level, windowed" 1 "$paused"
game_case "paused level, full screen" 0 "$paused"
bare_case "bare event loop, windowed" 0
bare_case "bare event loop, full screen" 1
bare_case "bare loop, 1 ms wait a turn" 0 1
