#!/usr/bin/env bash
# Pennshow seen from outside, with event files written from known records:
#  - a file on the command line plays to its end; the caption reaches the end text and
#    the screen shows the paper's pixels with the viewer's desk grey (128) around them;
#  - a second start with an event file switches the running viewer to it (a name
#    outside code page 932 too), one with another extension changes nothing;
#  - a one-file list with no delay plays again and again;
#  - a 6399 x 6399 paper: the fitted window and the panel stay inside the work area;
#  - a broken file, or one that cannot be played, is reported with its path and the
#    program ends.
# With BRISOLAN_SCREENS set to a folder, screenshots are saved there.
set -euo pipefail
export LC_ALL=C.UTF-8  # non-ASCII arguments reach Wine as UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
# One viewer at a time per build (its Wine prefix): a second one would hand over to the
# first.
exec 9>"$BRISOLAN_BIN/pennshow-e2e.lock"
flock -w 600 9

pennshow=$BRISOLAN_BIN/viewer/Pennshow.exe
wpe() { python3 "$BRISOLAN_SRC/tests/e2e/viewer_wpe.py" "$@" >/dev/null; }
use_scratch
shot() { import -window root -depth 8 "$work/$1"; [ -n "${BRISOLAN_SCREENS:-}" ] && cp "$work/$1" "$BRISOLAN_SCREENS/$1"; true; }
# The colour of a screen pixel as RRGGBB.
pixel() { convert "$work/$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tr -d '#'; }

wpe picture "$work/picture.wpe"
wpe rects "$work/u.wpe" 128 96 300
wpe plain "$work/other.txt" 200 150 0 255 0
wpe rects "$work/café_한국어.wpe" 96 72 300  # a name code page 932 cannot carry
wpe refused "$work/refused.wpe"
wpe unsized "$work/unsized.wpe"

# ---- A command-line file plays to its end.
run "$pennshow" "$(winpath "$work/picture.wpe")" &
pid=$!
caption=$(run "$probe" wait-text TForm1 "Exit file play" 20000) || fail "no end text: '$caption'"
[[ $caption =~ ^'<OFFLINE>  "NONAME" 64*48 : 100% : <Exit file play   : '[0-9]+'[ms]>'$ ]] ||
  fail "caption '$caption'"
[ "$(run "$probe" text TForm2)" = "[Bs] Viewer1.1- b13 EN" ] || fail "control panel caption"
read -r cx cy cw ch < <(run "$probe" client-rect TForm1)
[ "$cw $ch" = "144 128" ] || fail "the window is not fitted to the paper: $cw x $ch"
shot viewer-picture.png
# The paper at (32, 32) in the window: red with a blue rectangle; grey all around.
check() { local got; got=$(pixel viewer-picture.png $((cx + $2)) $((cy + $3)));
  [ "$got" = "$1" ] || fail "pixel ($2, $3) of the window is $got, not $1"; }
check FF0000 34 34
check FF0000 95 79
check 0000FF 62 52
check 0000FF 48 44
check 808080 10 10
check 808080 31 60
check 808080 100 60
check 808080 60 31
check 808080 60 90
echo "command line: played to the end, fitted, pixels and margins ok"

# ---- Second starts: an event file switches the viewer, another extension does not.
(cd "$work" && timeout 30 "$BRISOLAN_SRC/scripts/wine-run" "$pennshow" u.wpe) ||
  fail "the second start did not end"
run "$probe" wait-text TForm1 '"NONAME" 128*96' 10000 >/dev/null || fail "no switch to u.wpe"
timeout 30 "$BRISOLAN_SRC/scripts/wine-run" "$pennshow" "$(winpath "$work/other.txt")" ||
  fail "the second start with a .txt did not end"
# The second start ends once the viewer has answered its hand-over, and the viewer
# opens a handed-over file before it answers: the caption already tells.
caption=$(run "$probe" text TForm1)
[[ $caption != *'200*150'* ]] || fail "a .txt was played: '$caption'"
[[ $caption == *'128*96'* ]] || fail "after the .txt: '$caption'"
# A name outside code page 932 arrives whole: the viewer plays it.
timeout 30 "$BRISOLAN_SRC/scripts/wine-run" "$pennshow" "$(winpath "$work/café_한국어.wpe")" ||
  fail "the second start with a name outside code page 932 did not end"
run "$probe" wait-text TForm1 '"NONAME" 96*72' 10000 >/dev/null ||
  fail "no switch to the file whose name code page 932 cannot carry"
echo "second start: .wpe switches, .txt changes nothing, any name arrives"

# ---- No delay: the one file plays again and again. Each new start shows a smaller
# progress than the caption before it, or follows the end's caption (a small file
# plays whole within one step, so its captions may go from 0 % to the end and back).
run "$probe" set-edit TForm2 0 0 || fail "no delay field"
restarts=$(run "$probe" watch-text TForm1 2500 | tr -d '\r' |
  sed -n -e 's/.*<Playing at     :\([0-9]*\)\[%\].*/\1/p' -e 's/.*<Exit file play.*/end/p' |
  awk '$1 == "end" { last = 101; next } last != "" && $1 < last { n++ } { last = $1 }
       END { print n + 0 }')
[ "$restarts" -ge 2 ] || fail "the file did not play again and again ($restarts restarts)"
echo "delay 0: $restarts restarts in 2.5 s"
shot viewer-playing.png
run "$probe" close TForm1
ends "$pid" || fail "Pennshow did not end after its close"
wait "$pid" || fail "Pennshow ended with an error"
pid=

# ---- The largest paper: the fitted window lies inside the work area, caption buttons
# and scroll bars included, and so does the panel beside it.
wpe plain "$work/largest.wpe" 6399 6399 255 255 255
run "$pennshow" "$(winpath "$work/largest.wpe")" &
pid=$!
run "$probe" wait-text TForm1 '"NONAME" 6399*6399' 20000 >/dev/null || fail "the largest paper did not open"
read -r al at ar ab < <(run "$probe" work-area TForm1)
for form in TForm1 TForm2; do
  read -r l t r b < <(run "$probe" window-rect $form)
  [ "$l" -ge "$al" ] && [ "$t" -ge "$at" ] && [ "$r" -le "$ar" ] && [ "$b" -le "$ab" ] ||
    fail "$form at $l $t $r $b, outside the work area $al $at $ar $ab"
done
read -r l t r b < <(run "$probe" window-rect TForm1)
[ "$l $t $r $b" = "$al $at $ar $ab" ] || fail "the largest paper's window does not fill the work area"
run "$probe" close TForm1
ends "$pid" || fail "Pennshow did not end after its close"
wait "$pid" || fail "Pennshow ended with an error"
pid=
echo "largest paper: the windows lie inside the work area"

# ---- Broken files: the box names the path; after it the program ends.
for name in refused unsized; do
  run "$pennshow" "$(winpath "$work/$name.wpe")" &
  pid=$!
  text=$(run "$probe" box-text "$name.wpe" 20000) || fail "$name: no message box"
  [ "$text" = "File corrupted    <$(winpath "$work/$name.wpe")>" ] || fail "$name: box '$text'"
  if [ "$name" = refused ]; then shot viewer-corrupted.png; fi
  run "$probe" box-press "$name.wpe" 1
  ends "$pid" || fail "$name: the program did not end after the box"
  pid=
  echo "$name: reported and ended"
done
