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
FINISH=147 QUICK_SAVE=129 YES=6 OK=1 CANCEL=2
first=${WINEPREFIX:-${BRISOLAN_BUILD:-$BRISOLAN_SRC/build}/wineprefix}
second=$BRISOLAN_BIN/e2e-second-prefix
use_scratch
guest_pid=

if [ ! -f "$second/system.reg" ]; then
  rm -rf "$second.part"
  cp -a "$first" "$second.part"
  mv "$second.part" "$second"
fi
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
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && import -window root -depth 8 "$BRISOLAN_SCREENS/$1"; true; }

setup() {  # runner is-server left folder: the lobby's values and the main window's place
  local r=$1
  $r "$probe" reg-delete "$lobby"
  $r "$probe" reg-dword "$lobby" IsServer "$2"
  $r "$probe" reg-sz "$lobby" User "$([ "$2" = 1 ] && echo HOST || echo GUEST)"
  $r "$probe" reg-sz "$lobby" Password pw
  $r "$probe" reg-dword "$lobby" X 320
  $r "$probe" reg-dword "$lobby" Y 240
  $r "$probe" reg-dword "$lobby" Port "$port"
  $r "$probe" reg-dword "$lobby" MaxConnections 4
  $r "$probe" reg-dword "$lobby" Layer 0
  $r "$probe" reg-sz "$lobby" IPAddress 127.0.0.1
  $r "$probe" reg-dword "$key" Japanese 1
  $r "$probe" reg-dword "$key" Maximized 0
  $r "$probe" reg-dword "$key" WinLeft "$3"
  $r "$probe" reg-dword "$key" WinTop 0
  $r "$probe" reg-dword "$key" WinWidth 640
  $r "$probe" reg-dword "$key" WinHeight 700
  $r "$probe" reg-sz "$key" Path "$(winpath "$4")\\"
}
# A drag with the left button along the screen points "x,y x,y ...".
drag() {
  local first=$1
  xdotool mousemove "${first%,*}" "${first#*,}" mousedown 1
  for p in "$first" "$@"; do xdotool mousemove "${p%,*}" "${p#*,}"; sleep 0.03; done
  xdotool mouseup 1
}
line() {  # runner dy: a line across the middle of the canvas, dy below its centre
  local cx cy cw ch mx my points=()
  read -r cx cy cw ch _ < <($1 "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
  mx=$((cx + cw / 2)) my=$((cy + ch / 2 + $2))
  xdotool mousemove "$mx" "$my" click 1  # the drawing window takes the input
  for i in $(seq 0 20); do points+=("$((mx - 100 + 10 * i)),$my"); done
  drag "${points[@]}"
}
quick_save() {  # runner folder: the composed canvas as a bitmap; prints its path
  $1 "$probe" command TBsMain $QUICK_SAVE
  $1 "$probe" box-text "" 10000 >/dev/null || fail "no word from the quick save"
  $1 "$probe" box-press "" $OK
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
run "$probe" wait TBsMain 20000 >/dev/null || fail "no host"
run2 "$probe" wait TBsMain 20000 >/dev/null || fail "no guest"

run "$probe" lobby "$(winpath "$work/lobby-host.log")" 1500 >/dev/null || fail "host's lobby"
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "the host has no canvas"
run2 "$probe" lobby "$(winpath "$work/lobby-guest.log")" 1500 >/dev/null || fail "guest's lobby"
wait_for 20 run2 "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "the guest has no canvas"
sleep 2
line run -40
sleep 1
line run2 40
sleep 1
# An inactive program's tick stops: what came meanwhile is replayed (and what it drew
# last is sent) once it is active again. A click on each main window's empty client
# area makes it the active program.
for left in 0 640 0; do
  xdotool mousemove $((left + 320)) 600 click 1
  sleep 1.5
done
shot shared-drawing.png
# The host's Network menu while the canvas is shared (Finish Networking enabled).
if [ -n "${BRISOLAN_SCREENS:-}" ]; then
  xdotool key F10 Right Right Right Right Down
  sleep 0.5
  shot network-menu.png
  xdotool key Escape Escape
  sleep 0.3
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
run "$probe" command TBsMain $FINISH
run "$probe" box-text "" 10000 >/dev/null || fail "no close question"
run "$probe" box-press "" $YES
for _ in $(seq 60); do  # the save offer: the box without a message text
  if text=$(run "$probe" box-text "" 300 2>/dev/null) && [ -z "$text" ]; then
    run "$probe" box-press "" $CANCEL
    break
  fi
  sleep 0.2
done
run "$probe" close TBsMain
run "$probe" box-press "" $YES 2>/dev/null || true
ends "$pid" 20 || fail "Pennaro did not end"
pid=
echo "shared drawing: both lines on both canvases, the saved bitmaps equal"
