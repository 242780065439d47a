#!/usr/bin/env bash
# Pennaro fed by the stand-in tablet library at 200 packets a second: one stroke of
# BRISOLAN_TABLET_BENCH_PACKETS packets (default 1000) across the canvas. Prints the
# packets still queued when the last was sent and the longest time from a packet's
# posting to the program's fetching it; checks that no backlog builds and that the
# longest wait stays under 20 ms.
#
# Run it by hand, on any X server, once scripts/test (or a build of build/win) has built
# the programs, the probe and the library:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/pennaro_tablet.sh
# BRISOLAN_BUILD (default build/) names the build folder; BRISOLAN_BIN and BRISOLAN_SRC
# default to its Windows build and to this source tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BRISOLAN_SRC=${BRISOLAN_SRC:-$root}
export BRISOLAN_BIN=${BRISOLAN_BIN:-${BRISOLAN_BUILD:-$root/build}/win}
source "$BRISOLAN_SRC/tests/e2e/helpers.bash"
packets=${BRISOLAN_TABLET_BENCH_PACKETS:-1000}
use_scratch
quit() {
  run "$probe" close TBsMain >/dev/null 2>&1 || true
  for question in "Are you sure to close?" "アプリケーションを終了しますか"; do
    run "$probe" box-text "$question" 3000 >/dev/null 2>&1 && run "$probe" box-press "$question" 6 >/dev/null 2>&1 && break
  done
  if ! ends "$pid" 10; then  # the copy started here, found by its scratch folder
    for p in $(pgrep -f "$work/bin/Pennaro.exe"); do kill "$p"; done
  fi
  rm -rf "$work"
}
trap quit EXIT

mkdir "$work/bin"
cp "$BRISOLAN_BIN/app/Pennaro.exe" "$BRISOLAN_BIN/tests/tablet_stub/WinTab32.dll" "$work/bin/"
export BRISOLAN_TABLET_SCRIPT BRISOLAN_TABLET_LOG
BRISOLAN_TABLET_SCRIPT=$(winpath "$work/script")
BRISOLAN_TABLET_LOG=$(winpath "$work/tablet.log")
export WINEDLLOVERRIDES="mscoree,mshtml=;wintab32=n,b"
run "$BRISOLAN_BIN/tests/wpb_fixture.exe" "$(winpath "$work/canvas.wpb")" 640 480 || fail "fixture"
run "$work/bin/Pennaro.exe" "$(winpath "$work/canvas.wpb")" >/dev/null 2>&1 &
pid=$!
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "no drawing window"
done_lines() { [ "$(grep -c '^done' "$work/tablet.log" 2>/dev/null || true)" -ge "$1" ]; }
wait_for 20 grep -q '^open' "$work/tablet.log" || fail "no tablet context opened"
sleep 1
read -r cx cy cw ch _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
xdotool mousemove $((cx + cw / 2)) $((cy + ch / 2)) click 1
sleep 0.3
echo "prox 1" >"$work/script"
wait_for 20 done_lines 1 || fail "the tablet script was not played"
xdotool mousemove $((cx + 20)) $((cy + ch / 2)) mousedown 1
printf 'gap 5\nline %d %d %d %d %d 512\npacket %d %d 0\nprox 0\n' $((cx + 20)) $((cy + ch / 2)) \
  $((cx + cw - 40)) $((cy + ch / 2 + 30)) "$packets" $((cx + cw - 40)) $((cy + ch / 2 + 30)) >"$work/script"
wait_for $((packets / 50 + 30)) done_lines 2 || fail "the stroke was not played"
xdotool mouseup 1
read -r _ backlog latency < <(grep '^done' "$work/tablet.log" | tail -n 1)
echo "tablet: $packets packets at 200/s: backlog $backlog, longest wait $latency ms"
[ "$backlog" -eq 0 ] || fail "a backlog of $backlog packets built up"
[ "$latency" -lt 20 ] || fail "a packet waited $latency ms"
