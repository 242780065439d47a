#!/usr/bin/env bash
# Pennaro's playback of an imported event file, measured from outside: a large stroke
# file played unpaced (steps a second, from the end caption's milliseconds), then a
# small one played with the wait between steps, which must take at least 8 ms a step.
# Prints the numbers; the one check is the wait's lower bound. The unpaced rate is read
# against the core's replay of the same file (BM_ReplayFile of core_bench, which keeps
# the preview image as the program does): target at least 0.6 of it.
#   BRISOLAN_PENNARO_BENCH_STROKES, BRISOLAN_PENNARO_BENCH_POINTS: the stroke file's size
#   (default 40 strokes of 500 points, about 20,000 steps).
# With -report N CORE (scripts/bench-report runs it so) only the unpaced playback runs,
# N times, each time followed by the core's replay of the same file, both pinned to
# CORE; it prints "pennaro SECONDS STEPS" and "core SECONDS STEPS", one line a run.
#
# Run it by hand, on any X server, once the Windows build has built Pennaro and the probe:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/pennaro_playback.sh
# BRISOLAN_BUILD (default build/) names the build folder; BRISOLAN_BIN and BRISOLAN_SRC
# default to its Windows build and to this source tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BRISOLAN_SRC=${BRISOLAN_SRC:-$root}
export BRISOLAN_BIN=${BRISOLAN_BIN:-${BRISOLAN_BUILD:-$root/build}/win}
source "$BRISOLAN_SRC/tests/e2e/helpers.bash"

pennaro=$BRISOLAN_BIN/app/Pennaro.exe
key='Software\Stellwane\Brisolan'
wpe() { python3 "$BRISOLAN_SRC/tests/e2e/viewer_wpe.py" "$@"; }
use_scratch
# Presses OK in the import-size dialog until it has gone (a click that arrives while the
# dialog is still being shown can be lost).
press_ok() {
  run "$probe" click-text TFormEventMul "OK" >/dev/null 2>&1 || true
  run "$probe" gone TFormEventMul 1000 >/dev/null
}
ms_of() { sed -n 's/.*<Imported : \([0-9]*\)\[ms\]>.*/\1/p' <<<"$1"; }
caption() { run "$probe" children TBsMain TDrawWindow | head -n 1 | cut -f 2; }
ended() { caption | grep -q '<Imported : '; }
# Waits up to SECONDS for the end caption, looking once a second: each look starts a
# Windows process, which would take the CPU from the playback being measured.
ended_within() {
  local deadline=$(($(date +%s) + $1))
  until ended; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 1
  done
}
report=
if [ "${1:-}" = -report ]; then
  report=$2 pin=$3
fi
# Starts Pennaro with an event file and answers the import-size dialog (default size).
play() {
  ${report:+taskset -c "$pin"} "$BRISOLAN_SRC/scripts/wine-run" "$pennaro" "$(winpath "$1")" &
  pid=$!
  run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog"
  wait_for 20 press_ok || fail "the import-size dialog did not close with OK"
}
quit() {
  run "$probe" close TBsMain
  run "$probe" box-text "Are you ready to close" 10000 >/dev/null || fail "no close question"
  run "$probe" box-press "Are you ready to close" 6
  ends "$pid" || fail "Pennaro did not end"
  pid=
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; run "$probe" reg-delete-value "$key" EventWait || true; run "$probe" reg-delete-value "$key" Japanese || true' EXIT

strokes=${BRISOLAN_PENNARO_BENCH_STROKES:-40}
points=${BRISOLAN_PENNARO_BENCH_POINTS:-500}
steps=$(wpe strokes "$work/strokes.wpe" 800 600 "$strokes" "$points")
slow_steps=$(wpe rects "$work/slow.wpe" 120 90 200)
run "$probe" reg-dword "$key" Japanese 0

run "$probe" reg-dword "$key" EventWait 0
if [ -n "$report" ]; then
  bench=${BRISOLAN_BUILD:-$root/build}/native/bench/core_bench
  for _ in $(seq "$report"); do
    play "$work/strokes.wpe"
    ended_within 600 || fail "no end: '$(caption)'"
    echo "pennaro $(ms_of "$(caption)" | awk '{print $1 / 1000}') $steps"
    quit
    BRISOLAN_REPLAY_FILE=$work/strokes.wpe taskset -c "$pin" "$bench" --benchmark_filter=BM_ReplayFile \
      --benchmark_format=json 2>/dev/null |
      python3 -c 'import json, sys; b = json.load(sys.stdin)["benchmarks"][0]; print("core", b["real_time"] / 1000, int(b["steps"]))'
  done
  exit 0
fi
play "$work/strokes.wpe"
ended_within 600 || fail "no end: '$(caption)'"
ms=$(ms_of "$(caption)")
echo "unpaced: $steps steps in $ms ms = $(( steps * 1000 / (ms > 0 ? ms : 1) )) steps/s"
quit

run "$probe" reg-dword "$key" EventWait 1
play "$work/slow.wpe"
wait_for 60 ended || fail "the slow file did not end: '$(caption)'"
ms=$(ms_of "$(caption)")
# The import applies the first record; each later step waits 8 ms for its turn.
min=$(( (slow_steps - 2) * 8 ))
echo "with the wait: $slow_steps steps in $ms ms ($(( ms * 100 / slow_steps )) hundredths of a ms a step; at least $min ms)"
[ "$ms" -ge "$min" ] || fail "the paced playback took $ms ms, less than 8 ms a step"
quit
