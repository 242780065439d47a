#!/usr/bin/env bash
# Pennaro opens layered image files from outside: one on the command line, one handed
# over by a second start; an old "WPB " file and a 3-byte file are refused with their
# message and leave no window; a drawing window asks before it closes (No keeps it,
# Yes removes it); an autosave file left behind opens at the next start as "NONAME";
# in English, refused files and pictures are told in English, without a question first.
# With BRISOLAN_SCREENS set to a folder, screenshots of the canvases are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work" "$autosave"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT

run "$fixture" "$(winpath "$work/first.wpb")" 300 200 || fail "fixture"
run "$fixture" "$(winpath "$work/second.wpb")" 120 90 || fail "fixture"
{ printf 'WPB '; tail -c +5 "$work/first.wpb"; } >"$work/old.wpb"
printf 'WPB' >"$work/three.wpb"
run "$probe" reg-dword "$key" Japanese 1

# The command-line file, then one handed over by a second start.
start_pennaro "$(winpath "$work/first.wpb")"
foreground TBsMain
child_count 1 || fail "the command-line file did not open: $(children)"
children | grep -q 'first.wpb" 300\*200 : 100%$' || fail "caption: $(children)"
shot pennaro-canvas-100.png
hand_over "$(winpath "$work/second.wpb")"
handed_over
child_count 2 || fail "the handed-over file was not open when the second start ended: $(children)"
children | head -n 1 | grep -q 'second.wpb" 120\*90 : 100%$' || fail "not active: $(children)"

# Refused files: their message, and no window more.
for refused in old three; do
  hand_over "$(winpath "$work/$refused.wpb")"
  answer "未知の形式です！" 1
  handed_over
  run "$probe" box-text "未知の形式です！" 300 >/dev/null 2>&1 && fail "$refused.wpb: a second box"
  child_count 2 || fail "$refused.wpb left a window: $(children)"
done

# Zoomed to 400 % with Ctrl + keypad plus (the key state must be real: xdotool); the
# caption shows the zoom, also once the window is maximised.
zoomed() { children | head -n 1 | grep -q "^$1.*second.wpb.*: $2%\$"; }
foreground TBsMain
xdotool mousemove 200 200 keydown ctrl key KP_Add key KP_Add key KP_Add key KP_Add keyup ctrl
wait_for 10 zoomed 0 400 || fail "Ctrl + keypad plus did not zoom to 400 %: $(children)"
shot pennaro-canvas-400.png
run "$probe" child TBsMain TDrawWindow maximize
wait_for 10 zoomed 1 400 || fail "the child was not maximised: $(children)"
shot pennaro-canvas-maximized.png
run "$probe" child TBsMain TDrawWindow restore
wait_for 10 zoomed 0 400 || fail "the child was not restored: $(children)"

# Closing a drawing window asks: No keeps it, Yes removes it.
run "$probe" child TBsMain TDrawWindow close
answer "本当に閉じますか？" 7
child_count 2 || fail "No removed the window: $(children)"
run "$probe" child TBsMain TDrawWindow close
answer "本当に閉じますか？" 6
wait_for 10 child_count 1 || fail "Yes did not remove the window: $(children)"
children | grep -q 'first.wpb' || fail "the wrong window went: $(children)"
close_pennaro "アプリケーションを終了しますか？"

# An autosave file left by a crash: the notice, then the canvas as "NONAME"; a normal
# exit deletes the file. This start is in English; the notice stays Japanese.
cp "$work/second.wpb" "$autosave"
run "$probe" reg-dword "$key" Japanese 0
start_pennaro
answer "前回異常終了しましたので、ファイルを復帰します。" 1
foreground TBsMain
child_count 1 || fail "the autosave file did not open: $(children)"
children | grep -q '"NONAME" 120\*90 : 100%$' || fail "recovered caption: $(children)"
shot pennaro-recovered-en.png

# In English a refused file is said to be unknown in English, and a picture that does
# not open (cut short, or empty) says only that: no question about the export before.
head -c 4000 "$BRISOLAN_SRC/tests/data/pictures/camera.jpg" >"$work/cut.jpg"
: >"$work/empty.bmp"
for refused in old.wpb cut.jpg empty.bmp; do
  hand_over "$(winpath "$work/$refused")"
  answer "Unknown file format!" 1
  handed_over
  run "$probe" msgbox 300 >/dev/null 2>&1 && fail "$refused: a box after the refusal"
  child_count 1 || fail "$refused left a window: $(children)"
done
close_pennaro "Are you ready to close application?"
[ ! -e "$autosave" ] || fail "the autosave file is still there after a normal exit"
echo "open, refuse, close and recovery ok"
