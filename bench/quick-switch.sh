#!/bin/sh
# Keys typed fast into a text box, then a click elsewhere at once, in a bare WebKitGTK
# page (bare_webkit --switch MS): how many of the keys the page had when it handled the
# click, and where the rest went. MS is the script each key costs in the page (0 for
# a bare box; the manager's editor spends a few ms a key). Prints one line a run.
#
#   bench/quick-switch.sh BARE_WEBKIT [runs] [ms...]    (under an X display with a
#                                                        window manager, e.g. openbox)
# KEEP_FOCUS=1 runs the page whose button leaves the focus in the box when pressed.
set -eu
bare=$1
keep=${KEEP_FOCUS:+--keep-focus}
runs=${2:-10}
shift 2 || shift $#
works=${*:-0 5 10}
text=" QUICKSWITCH-A"
for work in $works; do
  run=0
  while [ "$run" -lt "$runs" ]; do
    run=$((run + 1))
    out=$(mktemp)
    "$bare" --switch "$work" $keep >"$out" 2>/dev/null &
    pid=$!
    while ! grep -q READY "$out"; do sleep 0.05; done
    win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
    xdotool windowactivate --sync "$win"
    xdotool mousemove --window "$win" 200 115 click 1
    sleep 0.3
    xdotool type --delay 5 "$text"
    xdotool mousemove --window "$win" 150 220 click 1
    while ! grep -q RESULT "$out"; do sleep 0.05; done
    echo "work ${work} ms, run ${run}: $(grep RESULT "$out" | sed 's/^RESULT //')"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -f "$out"
  done
done
