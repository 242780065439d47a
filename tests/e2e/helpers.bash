# What the end-to-end scripts share (bench/viewer_playback.sh too): source it after
# `set -euo pipefail`. BRISOLAN_BIN is the Windows build folder, BRISOLAN_SRC the
# source tree; DISPLAY names the X server the programs run on.
: "${BRISOLAN_BIN:?}" "${BRISOLAN_SRC:?}" "${DISPLAY:?}"

probe=$BRISOLAN_BIN/tests/probe.exe
run() { "$BRISOLAN_SRC/scripts/wine-run" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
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
# Kills a program started in the background as PID: the shell that runs it and the
# program, its child.
kill_program() {
  local p
  for p in $(pgrep -P "$1"); do kill -9 "$p" 2>/dev/null || true; done
  kill -9 "$1" 2>/dev/null || true
}
# Whether process PID ends within SECONDS (10 when not given).
ends() { wait_for "${2:-10}" stopped "$1"; }

# A scratch folder $work, removed at exit together with the program started last ($pid).
use_scratch() {
  work=$(mktemp -d)
  pid=
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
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
