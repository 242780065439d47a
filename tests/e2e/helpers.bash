# What the end-to-end scripts share (bench/viewer_playback.sh too): source it after
# `set -euo pipefail`. BRISOLAN_BIN is the Windows build folder (on a test desktop, a
# folder of its own with links to the programs: scripts/on-desktop), BRISOLAN_SRC the
# source tree; DISPLAY names the X server the programs run on.
: "${BRISOLAN_BIN:?}" "${BRISOLAN_SRC:?}" "${DISPLAY:?}"

probe=$BRISOLAN_BIN/tests/probe.exe
run() { "$BRISOLAN_SRC/scripts/wine-run" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
# A command whose failure nothing tests ends the script (set -e): say which, so that
# no script ends without a word.
# (Only the script's own shell speaks: a subshell's or a background job's status is
# the business of whoever waits for it, and command substitutions do not end the script.)
report_failure() {  # status line command
  [[ $- == *e* && $BASHPID == "$$" ]] || return 0
  echo "FAIL: ${BASH_SOURCE[1]##*/}:$2: $3 (status $1)" >&2
}
set -E
trap 'report_failure $? "$LINENO" "$BASH_COMMAND"' ERR
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

# Runs COMMAND... again and again until it succeeds; fails once SECONDS have passed.
wait_for() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Waits until the top-level window of CLASS is the foreground window with the keyboard
# focus in it, so that keys typed with xdotool reach it (a program found by `probe wait`
# may still be starting). For Pennaro's main window it also means that the start has
# finished: its first activation (the texts in the language of the settings, the brush
# preset, the files to open) runs as the program becomes active, before the focus moves.
foreground() {
  run "$probe" wait-foreground "$1" 20000 ||
    fail "$1 did not come to the foreground (in front, and with the focus: $(run "$probe" focus))"
}

# Whether Pennaro shows no drawing window (none open, or no main window).
no_canvas() { ! run "$probe" child-rect TBsMain TDrawWindow >/dev/null 2>&1; }
# Pennaro's drawing windows, the active one first: "zoomed<TAB>caption" each.
children() { run "$probe" children TBsMain TDrawWindow; }
child_count() { [ "$(children | grep -c .)" = "$1" ]; }
# Waits for a message box containing TEXT and presses its button ID (1 OK, 2 Cancel,
# 6 Yes, 7 No); returns once the box has gone.
answer() {
  run "$probe" box-text "$1" 20000 >/dev/null || fail "no box saying '$1'"
  run "$probe" box-press "$1" "$2" || fail "could not press $2 in '$1'"
}
# Whether Pennaro's brush window names the brush NAME (Japanese) or ENGLISH.
brush_named() {
  local caption
  caption=$(run "$probe" text TPenWindow2)
  [[ $caption == *"『$1』" || $caption == *"\"$2\"" ]]
}
# Waits until Pennaro has taken in the keys and the mouse input sent so far: input is
# taken in order, so once a key typed on the drawing window after it has chosen the
# watercolour brush (S), and one more the pen again (A), the rest has been taken in too.
input_taken() {
  xdotool key s
  wait_for 10 brush_named 水彩風 Watercolor || fail "the S key: '$(run "$probe" text TPenWindow2)'"
  xdotool key a
  wait_for 10 brush_named 鉛筆/ペン Pencil/Pen || fail "the A key: '$(run "$probe" text TPenWindow2)'"
}
# With BRISOLAN_SCREENS set to a folder, a screenshot of the whole screen into it as NAME
# (a geometry WxH+X+Y after it crops it), once the screen has settled: windows
# raised, menus opened or pictures drawn are painted after the request that shows them,
# so the screen is taken again until two in a row are the same.
shot() {
  [ -n "${BRISOLAN_SCREENS:-}" ] || return 0
  local raw=$BRISOLAN_SCREENS/.shot.ppm last= sum
  for _ in $(seq 30); do
    import -window root -depth 8 "$raw"
    sum=$(md5sum <"$raw")
    [ "$sum" = "$last" ] && break
    last=$sum
  done
  convert "$raw" ${2:+-crop "$2" +repage} "$BRISOLAN_SCREENS/$1"
  rm -f "$raw"
}

# Whether process PID has ended: gone, or a zombie that nobody reaps (a killed program's
# child, once its parent has gone too).
stopped() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$(echo "${stat##*) }" | cut -d' ' -f1)" = Z ]
}
# Whether process PID ends within SECONDS (30 when not given).
ends() { wait_for "${2:-30}" stopped "$1"; }
# Kills programs started in the background, each as PID: the shell that runs it and
# the program, its child, or the program itself; returns once they and the programs'
# windows have gone. A program left running would keep CTest's output pipe open, and a
# Pennaro left behind would take the next start as a second one: the Wine server ends a
# killed program's windows and its single-instance mutex together, a moment after its
# process has gone.
kill_program() {
  local pid p killed=()
  for pid in "$@"; do
    for p in $(pgrep -P "$pid"); do kill -9 "$p" 2>/dev/null && killed+=("$p"); done
    kill -9 "$pid" 2>/dev/null && killed+=("$pid")
  done
  for p in "${killed[@]}"; do ends "$p" 10 || true; done
  run "$probe" gone TBsMain 10000 >/dev/null 2>&1 || true
  run "$probe" gone TForm1 10000 >/dev/null 2>&1 || true
}

# Ends the Pennaro a script started (its process id in pid, if any) and removes the
# language it stored under the settings key $key: the cleanup on exit of the scripts
# that need no other.
end_pennaro() {
  [ -n "${pid:-}" ] && kill_program "$pid"
  run "$probe" reg-delete-value "$key" Japanese || true
}

# Starts Pennaro with ARGS in the background as $pid and waits for its main window.
start_pennaro() {
  run "$BRISOLAN_BIN/app/Pennaro.exe" "$@" &
  pid=$!
  run "$probe" wait TBsMain 30000 >/dev/null || fail "Pennaro did not open its main window"
}
# Starts Pennaro as start_pennaro does, with no shell in between, so that $pid is the
# program itself, and with its streams going nowhere: a program left behind by a failure
# cannot hold the test's output open.
start_pennaro_alone() {
  (exec "$BRISOLAN_SRC/scripts/wine-run" "$BRISOLAN_BIN/app/Pennaro.exe" "$@" >/dev/null 2>&1) &
  pid=$!
  run "$probe" wait TBsMain 30000 >/dev/null || fail "Pennaro did not open its main window"
}
# Keeps Pennaro's main window (for RUNNER: run, or one for another prefix) at LEFT, 0,
# 640 x 700 and not maximised in the settings ($key), as the shared-canvas scripts lay
# out the programs.
place_main_window() {
  "$1" "$probe" reg-dword "$key" Maximized 0
  "$1" "$probe" reg-dword "$key" WinLeft "$2"
  "$1" "$probe" reg-dword "$key" WinTop 0
  "$1" "$probe" reg-dword "$key" WinWidth 640
  "$1" "$probe" reg-dword "$key" WinHeight 700
}
# Waits for the end of the Pennaro started as $pid, asked to close; says whether its
# main window went (the program did close) or not.
pennaro_ended() {
  if ! ends "$pid"; then
    if run "$probe" gone TBsMain 0 >/dev/null 2>&1; then
      fail "Pennaro did not end after its close (its windows had gone)"
    fi
    fail "Pennaro did not end after its close (its main window is still there)"
  fi
  wait "$pid" || fail "Pennaro ended with an error"
  pid=
}
# Closes the Pennaro started as $pid through its main window and waits for its end; with
# a drawing window open it answers the close question (its TEXT in the language in use)
# with Yes.
close_pennaro() {
  run "$probe" close TBsMain
  if [ -n "${1:-}" ]; then answer "$1" 6; fi
  pennaro_ended
}

# A second start of Pennaro with FILE, in the background as $second: it hands the file
# over to the running instance and ends once that has opened it, its dialogs and
# messages answered (handed_over waits for that). The running instance answers messages
# first: one that has looked at none for five seconds counts as hung, and a second
# start passes it over without handing anything over.
hand_over() {
  run "$probe" sync TBsMain || fail "the running instance does not answer"
  run "$BRISOLAN_BIN/app/Pennaro.exe" "$1" &
  second=$!
}
handed_over() {
  ends "$second" 60 || fail "a second start did not end once its file was open"
  wait "$second" || fail "a second start ended with an error"
  second=
}

# A scratch folder $work, removed at exit together with the program started last ($pid).
use_scratch() {
  work=$(mktemp -d)
  pid=
  trap '[ -n "$pid" ] && kill_program "$pid"; rm -rf "$work"' EXIT
}

# Leaves the lobby's values for a shared-canvas start as the lobby program does (for
# RUNNER: run, or one for another prefix): its key ($lobby) emptied, then each
# NAME=VALUE, a number as a DWORD and anything else as text.
lobby_values() {
  local runner=$1 pair
  shift
  "$runner" "$probe" reg-delete "$lobby"
  for pair in "$@"; do
    if [[ ${pair#*=} =~ ^[0-9]+$ ]]; then
      "$runner" "$probe" reg-dword "$lobby" "${pair%%=*}" "${pair#*=}"
    else
      "$runner" "$probe" reg-sz "$lobby" "${pair%%=*}" "${pair#*=}"
    fi
  done
}
# Removes the main window's place from Pennaro's key ($key): whether it is maximised,
# set by a script or stored by Pennaro's close, and its normal rectangle.
forget_main_window_place() {
  local name
  for name in Maximized WinLeft WinTop WinWidth WinHeight; do
    run "$probe" reg-delete-value "$key" $name || true
  done
}
# Removes the lobby's values ($lobby) and the main window's place that a shared canvas
# run leaves in Pennaro's key ($key), through the probe ($probe).
forget_lobby_start() {
  run "$probe" reg-delete "$lobby" || true
  forget_main_window_place
}
