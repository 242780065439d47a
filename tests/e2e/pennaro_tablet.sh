#!/usr/bin/env bash
# Pennaro with the stand-in tablet library beside a copy of it in a scratch folder:
# a stroke of half pressure is recorded as 512 (read back from the saved canvas), the
# mouse is ignored while the pen is near, packets at negative positions are safe, the
# eraser end's hover makes the next stroke an eraser stroke and leaving gives the pen
# back, the program's deactivation closes the context and its activation reopens it,
# a device whose pressure maximum is 0 still draws, and the largest queue size
# the library accepts is taken. With BRISOLAN_SCREENS set to a folder, the brush window
# during the eraser end's hover is saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
strokes=$BRISOLAN_BIN/tests/wpb_strokes.exe
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  run "$probe" close Notepad >/dev/null 2>&1 || true
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT

mkdir "$work/bin"
cp "$BRISOLAN_BIN/app/Pennaro.exe" "$work/bin/"
cp "$BRISOLAN_BIN/tests/tablet_stub/WinTab32.dll" "$work/bin/"
export BRISOLAN_TABLET_SCRIPT BRISOLAN_TABLET_LOG
BRISOLAN_TABLET_SCRIPT=$(winpath "$work/script")
BRISOLAN_TABLET_LOG=$(winpath "$work/tablet.log")
export WINEDLLOVERRIDES="mscoree,mshtml=;wintab32=n,b"
run "$probe" reg-dword "$key" Japanese 1  # the close question's language

count() { grep -c "^$1" "$work/tablet.log" 2>/dev/null || true; }
has_at_least() { [ "$(count "$1")" -ge "$2" ]; }
# Plays the tablet script given on stdin and waits until the library has played it.
play() {
  local before
  before=$(count done)
  cat >"$work/script.tmp"
  mv "$work/script.tmp" "$work/script"
  wait_for 20 has_at_least done $((before + 1)) || fail "the tablet script was not played"
}
start() {
  : >"$work/tablet.log"
  run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
  run "$work/bin/Pennaro.exe" "$(winpath "$work/canvas.wpb")" &
  pid=$!
  run "$probe" wait TBsMain 30000 >/dev/null || fail "no main window"
  foreground TBsMain
  wait_for 20 has_at_least open 1 || fail "no tablet context opened: $(cat "$work/tablet.log")"
  read -r cx cy cw ch _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
  mx=$((cx + cw / 2)) my=$((cy + ch / 2 + 40))
  xdotool mousemove "$mx" $((my + 60)) click 1  # the drawing window takes the input
  input_taken
}
quit() {
  close_pennaro "アプリケーションを終了しますか"
}
save_strokes() {  # the saved canvas's strokes: kind, then each point's pressure
  input_taken  # the mouse's last press and release too
  run "$probe" command TBsMain cmSaveFile
  run "$probe" box-text "画像を保存しました" 10000 >/dev/null || fail "not saved"
  run "$probe" box-press "画像を保存しました" 1
  run "$strokes" "$(winpath "$work/canvas.wpb")" | tr -d '\r'
}

start
read -r _ base extx exty < <(grep -m1 '^open' "$work/tablet.log")
[ "$base" = 32752 ] || fail "context message base $base"
[ "$extx" -gt 0 ] && [ "$exty" -lt 0 ] || fail "context output extent $extx $exty (y must grow downward)"
grep -q '^queue [1-9]' "$work/tablet.log" || fail "no queue size accepted"

# Half pressure, with the button held as the system cursor would hold it; a mouse drag
# while the pen is near draws nothing.
play <<<"prox 1"
xdotool mousemove $((mx - 60)) $((my + 30)) mousedown 1
for i in $(seq 0 10); do xdotool mousemove $((mx - 60 + 12 * i)) $((my + 30)); done
xdotool mousemove $((mx - 60)) "$my"
input_taken  # the button is down before the packets come
play <<EOF2
line $((mx - 60)) $my $((mx + 60)) $my 20 512
packet $((mx + 60)) $my 0
EOF2
xdotool mouseup 1
# Positions far off the screen, negative too, with and without pressure.
xdotool mousedown 1
input_taken
play <<EOF2
packet -50 -50 300
line -30000 -30000 $mx $((my - 30)) 5 300
packet -2147483 -2147483 300
packet -50 -50 0
prox 0
EOF2
xdotool mouseup 1
if ! run "$probe" child-rect TBsMain TDrawWindow >/dev/null; then
  # What became of the program says where to look.
  status=running
  stopped "$pid" && { wait "$pid" && status="ended, status 0" || status="ended, status $?"; }
  fail "no drawing window after negative positions (Pennaro $status); tablet log: $(tr '\n' ' ' <"$work/tablet.log")"
fi
list=$(save_strokes)
echo "$list" | grep -Eq '^0 512( 512)+( 0)?$' || fail "no half-pressure stroke recorded as 512: $list"
echo "$list" | grep -q ' 1024' && fail "the mouse drew while the pen was near: $list"

# The eraser end's hover: the next stroke is an eraser stroke; leaving gives the pen back.
run "$probe" wait-visible TPenWindow2 0 >/dev/null 2>&1 || run "$probe" command TBsMain cmToggleBrushWindow
play <<EOF2
prox 1
packet $mx $((my + 50)) 0 -900
EOF2
if [ -n "${BRISOLAN_SCREENS:-}" ]; then
  # Without a window manager nothing keeps the brush window above the main window.
  read -r l t r b < <(run "$probe" window-rect TPenWindow2 | tr -d '\r') || true
  xid=$(xwininfo -root -children | grep -F " $((r - l))x$((b - t))+$l+$t " | awk '{print $1}' | head -n 1)
  [ -n "$xid" ] && xdotool windowraise "$xid"
  shot tablet-eraser-hover.png
fi
# (No keys here: the brush keys would choose the pen again.)
xdotool mousemove $((mx - 40)) $((my + 50)) mousedown 1
play <<EOF2
line $((mx - 40)) $((my + 50)) $((mx + 40)) $((my + 50)) 10 700 -900
packet $((mx + 40)) $((my + 50)) 0 -900
prox 0
EOF2
xdotool mouseup 1
xdotool mousemove $((mx - 40)) $((my + 70)) mousedown 1
for i in $(seq 0 10); do xdotool mousemove $((mx - 40 + 8 * i)) $((my + 70)); done
xdotool mouseup 1
list=$(save_strokes)
echo "$list" | grep -Eq '^3 700( 700)+( 0)?$' || fail "no eraser stroke while the eraser end was near: $list"
[ "$(echo "$list" | tail -n 1 | cut -d' ' -f1)" = 0 ] || fail "the pen did not come back: $list"

# Deactivation closes the context; activation opens it again.
closes=$(count close) opens=$(count open)
run notepad >/dev/null 2>&1 &
run "$probe" wait Notepad 20000 >/dev/null || fail "no other program's window"
wait_for 10 has_at_least close $((closes + 1)) || fail "deactivation did not close the context"
run "$probe" close Notepad
run "$probe" gone Notepad || fail "the other program's window did not go"
xdotool mousemove $((mx + 100)) $((my + 60)) click 1
wait_for 10 has_at_least open $((opens + 1)) || fail "activation did not reopen the context"
quit

# A pressure maximum of 0: any pressure draws at full pressure. The library accepts
# no queue over 100 packets: the program takes the largest it accepts.
export BRISOLAN_TABLET_PRESSURE_MAX=0 BRISOLAN_TABLET_QUEUE_MAX=100
start
grep -q '^queue 4096' "$work/tablet.log" && fail "a refused queue size was taken"
grep -q '^queue 100$' "$work/tablet.log" || fail "the largest accepted queue size was not taken"
play <<<"prox 1"
xdotool mousemove $((mx - 60)) "$my" mousedown 1
input_taken
play <<EOF2
line $((mx - 60)) $my $((mx + 60)) $my 10 300
packet $((mx + 60)) $my 0
prox 0
EOF2
xdotool mouseup 1
list=$(save_strokes)
echo "$list" | grep -Eq '^0 1024( 1024)+( 0)?$' || fail "a pressure maximum of 0 did not draw: $list"
quit
echo "tablet: half pressure 512, mouse ignored near, negative positions, eraser switch and give-back, deactivation and activation, maximum 0 ok"
