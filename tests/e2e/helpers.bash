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

# Waits until the top-level window of CLASS is the foreground window, so that keys
# typed with xdotool reach it (a program found by `probe wait` may still be starting).
foreground() {
  run "$probe" wait-foreground "$1" 20000 || fail "$1 did not come to the foreground"
  sleep 0.2
}

stopped() { ! kill -0 "$1" 2>/dev/null; }
# Kills programs started in the background, each as PID: the shell that runs it and
# the program, its child, or the program itself. A program left running would keep
# CTest's output pipe open, and a Pennaro left behind would take the next script's
# start as a second instance.
kill_program() {
  local pid p
  for pid in "$@"; do
    for p in $(pgrep -P "$pid"); do kill -9 "$p" 2>/dev/null || true; done
    kill -9 "$pid" 2>/dev/null || true
  done
}
# Whether process PID ends within SECONDS (10 when not given).
ends() { wait_for "${2:-10}" stopped "$1"; }

# Closes the Pennaro started as $pid through its main window with a drawing window open:
# answers the close question (its TEXT in the language in use) with Yes and waits for
# the program's end.
close_pennaro() {
  run "$probe" close TBsMain
  run "$probe" box-text "$1" 10000 >/dev/null || fail "no close question"
  run "$probe" box-press "$1" 6 || fail "could not answer the close question"
  ends "$pid" || fail "Pennaro did not end"
  wait "$pid" || fail "Pennaro ended with an error"
  pid=
}

# A scratch folder $work, removed at exit together with the program started last ($pid).
use_scratch() {
  work=$(mktemp -d)
  pid=
  trap '[ -n "$pid" ] && kill_program "$pid"; rm -rf "$work"' EXIT
}

# Removes the lobby's values ($lobby) and the main window's place that a shared canvas
# run leaves in Pennaro's key ($key), through the probe ($probe).
forget_lobby_start() {
  local name
  run "$probe" reg-delete "$lobby" || true
  for name in Maximized WinLeft WinTop WinWidth WinHeight; do
    run "$probe" reg-delete-value "$key" $name || true
  done
}
