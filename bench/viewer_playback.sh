#!/usr/bin/env bash
# Pennshow's playback speed, measured from outside: a large stroke file played
# unpaced (steps a second, from the final caption's milliseconds), then a file played
# with "Playing slowly", which must take at least 8 ms a step. Prints the numbers;
# the one check is the slow pacing's lower bound. With BRISOLAN_SCREENS set, a
# screenshot of the viewer in the middle of the stroke file is saved there.
#   BRISOLAN_VIEWER_BENCH_STROKES, BRISOLAN_VIEWER_BENCH_POINTS: the stroke file's size
#   (default 40 strokes of 500 points, about 20,000 steps).
#
# Run it by hand, on any X server, once scripts/test (or a build of build/win) has built
# the programs and the probe:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/viewer_playback.sh
# BRISOLAN_BUILD (default build/) names the build folder; BRISOLAN_BIN and BRISOLAN_SRC
# default to its Windows build and to this source tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BRISOLAN_SRC=${BRISOLAN_SRC:-$root}
export BRISOLAN_BIN=${BRISOLAN_BIN:-${BRISOLAN_BUILD:-$root/build}/win}
source "$BRISOLAN_SRC/tests/e2e/helpers.bash"
exec 9>"$BRISOLAN_BIN/pennshow-e2e.lock"
flock -w 600 9

pennshow=$BRISOLAN_BIN/viewer/Pennshow.exe
wpe() { python3 "$BRISOLAN_SRC/tests/e2e/viewer_wpe.py" "$@"; }
use_scratch
ms_of() { sed -n 's/.*<Exit file play   : \([0-9]*\)\[ms\]>.*/\1/p' <<<"$1"; }

strokes=${BRISOLAN_VIEWER_BENCH_STROKES:-40}
points=${BRISOLAN_VIEWER_BENCH_POINTS:-500}
steps=$(wpe strokes "$work/strokes.wpe" 800 600 "$strokes" "$points")
slow_steps=$(wpe rects "$work/slow.wpe" 120 90 200)

run "$pennshow" "$(winpath "$work/strokes.wpe")" &
pid=$!
if [ -n "${BRISOLAN_SCREENS:-}" ]; then
  # Half way through, for a look at the viewer while it plays.
  half_way() {
    local percent
    percent=$(run "$probe" text TForm1 | sed -n 's/.*<Playing at     :\([0-9]*\)\[%\].*/\1/p')
    [ -n "$percent" ] && [ "$percent" -ge 50 ]
  }
  wait_for 60 half_way || true
  import -window root -depth 8 "$BRISOLAN_SCREENS/viewer-strokes-playing.png"
fi
caption=$(run "$probe" wait-text TForm1 "Exit file play" 600000) || fail "no end: '$caption'"
ms=$(ms_of "$caption")
echo "unpaced: $steps steps in $ms ms = $(( steps * 1000 / (ms > 0 ? ms : 1) )) steps/s"

run "$probe" click-text TForm2 "Playing slowly" || fail "no slow check box"
timeout 30 "$BRISOLAN_SRC/scripts/wine-run" "$pennshow" "$(winpath "$work/slow.wpe")" ||
  fail "the second start did not end"
caption=$(run "$probe" wait-text TForm1 '120*90 : 100% : <Exit file play' 60000) ||
  fail "the slow file did not end: '$caption'"
ms=$(ms_of "$caption")
# The first step runs when the file opens; each later one waits 8 ms for its turn.
min=$(( (slow_steps - 1) * 8 ))
echo "playing slowly: $slow_steps steps in $ms ms ($(( ms * 100 / slow_steps )) hundredths of a ms a step; at least $min ms)"
[ "$ms" -ge "$min" ] || fail "slow playback took $ms ms, less than 8 ms a step"
run "$probe" close TForm1
ends "$pid" || fail "Pennshow did not end after its close"
wait "$pid" || fail "Pennshow ended with an error"
pid=
