#!/usr/bin/env bash
# Pennaro's main window seen from outside: the language stored in the settings picks
# the texts at the first activation, the language menu switches them, and the close
# writes the choice back. With BRISOLAN_SCREENS set to a folder, screenshots of the
# main window with the short-cut help are saved there in each language.
set -euo pipefail
: "${BRISOLAN_BIN:?}" "${BRISOLAN_SRC:?}" "${DISPLAY:?}"
run() { "$BRISOLAN_SRC/scripts/wine-run" "$@"; }
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
probe=$BRISOLAN_BIN/tests/probe.exe
key='Software\Stellwane\Brisolan'
# Fixed command ids of the Help menu.
N24=191 JAPANESE=192 ENGLISH=193
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && import -window root -depth 8 "$BRISOLAN_SCREENS/$1"; true; }

run "$probe" reg-dword "$key" Japanese 1
run "$pennaro" &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
[ "$(run "$probe" text TBsMain)" = "Brisolan1.1 - b72" ] || fail "main window caption"
for _ in $(seq 50); do
  [ "$(run "$probe" text TEzHelpWindow)" = "簡易ヘルプウィンドウ" ] && break
  sleep 0.1
done
[ "$(run "$probe" text TEzHelpWindow)" = "簡易ヘルプウィンドウ" ] || fail "not Japanese at the start"
run "$probe" command TBsMain $N24
sleep 1
shot pennaro-main-ja.png

run "$probe" command TBsMain $ENGLISH
sleep 1
[ "$(run "$probe" text TEzHelpWindow)" = "Help Window" ] || fail "not English after the menu"
shot pennaro-main-en.png

run "$probe" close TBsMain
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Pennaro did not end after its close"
wait "$pid" || fail "Pennaro ended with an error"
pid=
[ "$(run "$probe" reg-read "$key" Japanese)" = 0 ] || fail "the close did not write the language"
echo "main window: language at start, language menu and close ok"
