#!/usr/bin/env bash
# Two Pennaro programs share a canvas on 127.0.0.1 and draw on it, driven by real input
# (xdotool): one hosts, one joins, each draws a line, and both save their composed
# canvases (quick save to a bitmap). The two bitmaps must be the same and hold both
# lines. A running Pennaro owns its Wine prefix (one instance per prefix), so the guest
# runs in a second prefix copied once from the first under the build folder; the lobby
# stand-in starts each side.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
lobby='Software\Stellwane\Vantorel\BsConfig'
key='Software\Stellwane\Brisolan'
YES=6 OK=1
first=${WINEPREFIX:-${BRISOLAN_BUILD:-$BRISOLAN_SRC/build}/wineprefix}
second=$BRISOLAN_BIN/e2e-second-prefix
use_scratch
guest_pid=

[ -f "$second/system.reg" ] || "$BRISOLAN_SRC/scripts/copy-wine-prefix" "$first" "$second"
run2() { WINEPREFIX=$second "$BRISOLAN_SRC/scripts/wine-run" "$@"; }
WINEPREFIX=$second wineserver -p </dev/null >/dev/null 2>&1 || true  # may run already
WINEPREFIX=$second wine wineboot </dev/null >/dev/null 2>&1 || true
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  [ -n "$guest_pid" ] && kill_program "$guest_pid"
  WINEPREFIX=$second wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
  # The first prefix is every script's: the values set here go.
  run "$probe" reg-delete "$lobby" || true
  for name in Japanese Maximized WinLeft WinTop WinWidth WinHeight Path; do
    run "$probe" reg-delete-value "$key" $name || true
  done
}
trap cleanup EXIT

setup() {  # runner is-server left folder: the lobby's values and the main window's place
  local r=$1
  lobby_values "$r" IsServer="$2" User="$([ "$2" = 1 ] && echo HOST || echo GUEST)" Password=pw \
    X=320 Y=240 Port="$port" MaxConnections=4 Layer=0 IPAddress=127.0.0.1
  $r "$probe" reg-dword "$key" Japanese 1
  place_main_window "$r" "$3"
  $r "$probe" reg-sz "$key" Path "$(winpath "$4")\\"
}
# A drag with the left button along the screen points "x,y x,y ...".
drag() {
  local first=$1
  xdotool mousemove "${first%,*}" "${first#*,}" mousedown 1
  for p in "$first" "$@"; do xdotool mousemove "${p%,*}" "${p#*,}"; done
  xdotool mouseup 1
}
# An inactive program's tick stops: what came meanwhile is replayed (and what it drew
# last is sent) once it is active again. A click on a main window's empty client area
# makes that program (runner, its main window's left edge) the active one.
activate() {
  xdotool mousemove $(($2 + 320)) 600 click 1
  $1 "$probe" wait-foreground TBsMain 10000 || fail "the program at $2 did not become active"
}
area() { $1 "$probe" child-rect TBsMain TDrawWindow | tr -d '\r' | awk '{print $3 "x" $4 "+" $1 "+" $2}'; }
# Whether both canvases show the same pixels on the screen.
same_on_screen() {
  import -window root -depth 8 "$work/screen.png"
  convert "$work/screen.png" -crop "$host_area" +repage "$work/host.png"
  convert "$work/screen.png" -crop "$guest_area" +repage "$work/guest.png"
  [ "$(compare -metric AE "$work/host.png" "$work/guest.png" null: 2>&1)" = 0 ]
}
# Each program active in turn until both show the same canvas.
exchanged() {
  activate run2 640
  activate run 0
  same_on_screen
}
joined() { run2 "$probe" edit-text TChatWindow 0 2>/dev/null | grep -q "<接続完了>"; }
line() {  # runner dy: a line across the middle of the canvas, dy below its centre
  local cx cy cw ch mx my points=()
  read -r cx cy cw ch _ < <($1 "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
  mx=$((cx + cw / 2)) my=$((cy + ch / 2 + $2))
  xdotool mousemove "$mx" "$my" click 1  # the drawing window takes the input
  for i in $(seq 0 20); do points+=("$((mx - 100 + 10 * i)),$my"); done
  drag "${points[@]}"
}
quick_save() {  # runner folder: the composed canvas as a bitmap; prints its path
  $1 "$probe" command TBsMain cmQuickSaveBitmap
  $1 "$probe" box-text "" 10000 >/dev/null || fail "no word from the quick save"
  $1 "$probe" box-press "" $OK || fail "could not answer the quick save"
  ls "$2"/*.bmp
}

port=$((20000 + RANDOM % 20000))
mkdir -p "$work/host" "$work/guest"
setup run 1 0 "$work/host"
setup run2 0 640 "$work/guest"

# Started without a shell in between, so that $! is the program itself.
(exec "$BRISOLAN_SRC/scripts/wine-run" "$pennaro" >/dev/null 2>&1) &
pid=$!
(WINEPREFIX=$second exec "$BRISOLAN_SRC/scripts/wine-run" "$pennaro" >/dev/null 2>&1) &
guest_pid=$!
run "$probe" wait TBsMain 30000 >/dev/null || fail "no host"
run2 "$probe" wait TBsMain 30000 >/dev/null || fail "no guest"

run "$probe" lobby "$(winpath "$work/lobby-host.log")" 0 >/dev/null || fail "host's lobby"
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "the host has no canvas"
run2 "$probe" lobby "$(winpath "$work/lobby-guest.log")" 0 >/dev/null || fail "guest's lobby"
wait_for 20 run2 "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "the guest has no canvas"
# What the host draws before the guest's join has finished would not reach the guest.
wait_for 30 joined || fail "the guest's join did not finish: $(run2 "$probe" edit-text TChatWindow 0)"
host_area=$(area run) guest_area=$(area run2)
line run -40
line run2 40
wait_for 60 exchanged ||
  fail "the canvases differ on the screen: $(compare -metric AE "$work/host.png" "$work/guest.png" null: 2>&1) pixels"
shot shared-drawing.png
# The host's Network menu while the canvas is shared (Finish Networking enabled).
if [ -n "${BRISOLAN_SCREENS:-}" ]; then
  xdotool key F10 Right Right Right Right Down
  run "$probe" wait-menu || fail "the Network menu did not open"
  shot network-menu.png
  xdotool key Escape Escape
  run "$probe" menu-gone || fail "the Network menu did not close"
fi

host_bmp=$(quick_save run "$work/host")
guest_bmp=$(quick_save run2 "$work/guest")
python3 - "$host_bmp" "$guest_bmp" <<'PY' || fail "the canvases differ"
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    return width, abs(height), bits, data[offset:]
host, guest = pixels(sys.argv[1]), pixels(sys.argv[2])
assert host[:3] == guest[:3] == (320, 240, 24), (host[:3], guest[:3])
stride = (320 * 3 + 3) & ~3
dark = lambda row: sum(1 for x in range(320) if sum(host[3][row * stride + 3 * x:][:3]) < 300)
# Bottom-up rows: the host's line is above the centre, the guest's below.
inked = [row for row in range(240) if dark(row) > 100]
assert any(row > 120 for row in inked) and any(row < 120 for row in inked), inked
if host[3] != guest[3]:
    diff = sum(1 for a, b in zip(host[3], guest[3]) if a != b)
    sys.exit("%d bytes differ" % diff)
PY

kill "$guest_pid" 2>/dev/null || true
WINEPREFIX=$second wineserver -k </dev/null >/dev/null 2>&1 || true
guest_pid=
run "$probe" command TBsMain cmFinishNetwork
answer "" $YES
run "$probe" cancel-file-dialog 20000 || fail "no save offer"
wait_for 20 no_canvas || fail "the shared canvas stayed"
close_pennaro
echo "shared drawing: both lines on both canvases, the saved bitmaps equal"
