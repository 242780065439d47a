#!/usr/bin/env bash
# Pennaro plays event files back, seen from outside:
#  - a .wpe on the command line asks for the playback size; "2.0" is chosen in the
#    custom size's list; the new window has the doubled paper, its caption shows the
#    progress in percent while it plays and "Imported" with the milliseconds at the end;
#    the process's CPU use falls once the tick is back on its timer;
#  - a second file handed over and played with the wait between steps: Stop chosen in
#    the View menu by keyboard ends it with the stopped caption (in Japanese this time);
#  - a file the validator refuses is reported and leaves no window;
#  - File > "Import event file..." by keyboard: the event-file dialog, then the size;
#    Cancel there opens nothing and remembers nothing, OK plays the file at its own size
#    and remembers its folder.
# With BRISOLAN_SCREENS set to a folder, screenshots of a playback in English and in
# Japanese are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
key='Software\Stellwane\Brisolan'
wpe() { python3 "$BRISOLAN_SRC/tests/e2e/viewer_wpe.py" "$@" >/dev/null; }
use_scratch
# Presses OK (or the button given) in the import-size dialog until it has gone (a click
# that arrives while the dialog is still being shown can be lost).
press_ok() {
  run "$probe" click-text TFormEventMul "${1:-OK}" >/dev/null 2>&1 || true
  run "$probe" gone TFormEventMul 1000 >/dev/null
}
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
  run "$probe" reg-delete-value "$key" EventWait || true
  run "$probe" reg-delete-value "$key" Path || true
}
trap cleanup EXIT
active_caption() { children | head -n 1 | cut -f 2; }
caption_has() { active_caption | grep -qF -- "$1"; }
# The CPU time (user + system, in clock ticks) of the Pennaro process of this prefix.
pennaro_pid() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q 'Pennaro\.exe' || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU use of process $1 measured over one second, in percent of one core.
cpu_percent() {
  local hz a b
  hz=$(getconf CLK_TCK)
  a=$(cpu_ticks "$1")
  sleep 1
  b=$(cpu_ticks "$1")
  echo $(((b - a) * 100 / hz))
}
export WINEPREFIX=${WINEPREFIX:-$BRISOLAN_BIN/../wineprefix}

# About 320,000 steps: long enough to be seen playing for more than a second (the
# unpaced playback runs tens of thousands of steps a second).
wpe strokes "$work/long.wpe" 200 150 160 2000
wpe strokes "$work/slow.wpe" 560 200 10 300
wpe refused "$work/refused.wpe"
wpe strokes "$work/small.wpe" 320 240 3 20
run "$probe" reg-dword "$key" Japanese 0
run "$probe" reg-dword "$key" EventWait 0
run "$probe" reg-delete-value "$key" Path

# ---- The command line: the size asked, "2.0" chosen, played to the end.
start_pennaro "$(winpath "$work/long.wpe")"
run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog"
[ "$(run "$probe" text TFormEventMul)" = "Import event file" ] || fail "dialog caption"
run "$probe" pick-combo TFormEventMul "2.0" && fail "the custom sizes were offered at the start"
run "$probe" click-text TFormEventMul "Play back at custom size" || fail "no custom-size choice"
run "$probe" pick-combo TFormEventMul "2.0" || fail "could not choose 2.0"
shot pennaro-import-size.png
wait_for 20 press_ok || fail "the import-size dialog did not close with OK"
wait_for 20 child_count 1 || fail "no drawing window for the import: $(children)"
wait_for 30 caption_has "[%] : " || fail "no progress in the caption: $(active_caption)"
caption=$(active_caption)
[[ $caption =~ ^'<OFFLINE>  "NONAME" 400*300 : 100% : <Playing imported file : '[0-9]+'[%] : '[0-9]+'[ms]>'$ ]] ||
  fail "running caption '$caption'"
shot pennaro-playback-en.png
proc=$(pennaro_pid) || fail "no Pennaro process found"
busy=$(cpu_percent "$proc")
wait_for 240 caption_has "<Imported : " || fail "the playback did not end: $(active_caption)"
caption=$(active_caption)
[[ $caption =~ ^'<OFFLINE>  "NONAME" 400*300 : 100% : <Imported : '[0-9]+'[ms]>'$ ]] ||
  fail "end caption '$caption'"
idle=$(cpu_percent "$proc")
echo "CPU while playing ${busy}%, afterwards ${idle}%"
[ "$idle" -lt 30 ] || fail "the tick did not go back to its timer: ${idle}% CPU after the end"
[ "$idle" -lt "$busy" ] || fail "CPU did not fall after the end: $busy% then $idle%"

# ---- The File menu's import item: F10 to the menu bar, down into File, six down to
# the item (New, Open, Close, Save, Save as, Save copy, Import); the name typed into the
# event-file dialog.
import_by_menu() {  # [screenshot of the menu] [screenshot of the file dialog]
  foreground TBsMain
  xdotool mousemove 300 300 key F10 key Down
  run "$probe" wait-menu || fail "the File menu did not open"
  for _ in $(seq 6); do xdotool key Down; done
  [ -n "${1:-}" ] && shot "$1"
  xdotool key Return
  run "$probe" wait-file-dialog 20000 || fail "no event-file dialog taking the keys"
  [ -n "${2:-}" ] && shot "$2"
  xdotool key End shift+Home
  xdotool type --delay 10 "$(winpath "$work/small.wpe")"
  xdotool key Return
}
import_by_menu pennaro-file-menu-en.png pennaro-import-open-en.png
run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog from the menu"
wait_for 20 press_ok Cancel || fail "the import-size dialog did not close with Cancel"
run "$probe" sync TBsMain  # the program has gone on from the dialog
child_count 1 || fail "Cancel in the size dialog opened a window: $(children)"
run "$probe" reg-read "$key" Path >/dev/null && fail "Cancel remembered the folder"
import_by_menu
run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog from the menu"
shot pennaro-import-size-menu-en.png
wait_for 20 press_ok || fail "the import-size dialog did not close with OK"
wait_for 20 child_count 2 || fail "no window for the file chosen in the menu: $(children)"
caption_has '"NONAME" 320*240' || fail "not played at its own size: $(active_caption)"
wait_for 30 caption_has "<Imported : " || fail "the menu's import did not play to its end: $(active_caption)"
[ "$(run "$probe" reg-read "$key" Path | tr -d '\r')" = "$(winpath "$work")\\" ] ||
  fail "Path after the import: $(run "$probe" reg-read "$key" Path || true)"

# ---- A file handed over, played with the wait, stopped from the View menu by keyboard.
run "$probe" command TBsMain cmJapanese
run "$probe" command TBsMain cmPlaybackWait  # the wait between playback steps
# A second start waits until its file is open: here until the playback size is chosen.
hand_over "$(winpath "$work/slow.wpe")"
run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog for the second file"
wait_for 20 press_ok || fail "the import-size dialog did not close with OK"
handed_over
child_count 3 || fail "no window for the second file: $(children)"
wait_for 20 caption_has "インポートファイル再生中 : " || fail "no Japanese progress: $(active_caption)"
caption_has '560*200' || fail "not played at its own size: $(active_caption)"
shot pennaro-playback-ja.png
# F10 to the menu bar, right to View (File, Edit, View), down into it: zoom in, zoom out,
# the wait, Stop.
foreground TBsMain
xdotool mousemove 300 300 key F10 key Right key Right key Down key Down key Down key Down key Return
wait_for 20 caption_has " <再生を停止しました>" || fail "no stopped caption: $(active_caption)"
# Stopped for good: the caption stays, read again and again for a second (the playback
# refreshes it every half second).
stays_stopped() {
  local end=$(($(date +%s%N) + 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do caption_has " <再生を停止しました>" || return 1; done
}
stays_stopped || fail "the stopped caption did not stay: $(active_caption)"

# ---- A refused file: the message, no new window.
# The third start waits until the refusal has been answered.
hand_over "$(winpath "$work/refused.wpe")"
run "$probe" wait-visible TFormEventMul 20000 >/dev/null || fail "no import-size dialog for the third file"
wait_for 20 press_ok || fail "the import-size dialog did not close with OK"
answer "危険なデータなのでインポートを中止します！" 1
handed_over
child_count 3 || fail "the refused file left a window: $(children)"

close_pennaro "アプリケーションを終了しますか？"
echo "event import, playback, end and stop ok"
