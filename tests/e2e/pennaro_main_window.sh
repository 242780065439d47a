#!/usr/bin/env bash
# Pennaro's main window seen from outside: the language stored in the settings picks
# the texts at the first activation, the language menu switches them, and the close
# writes the choice back. With BRISOLAN_SCREENS set to a folder, screenshots of the
# main window with the short-cut help are saved there in each language.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
key='Software\Stellwane\Brisolan'
# Fixed command ids of the Help menu.
SHORTCUT_HELP=191 JAPANESE=192 ENGLISH=193
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && import -window root -depth 8 "$BRISOLAN_SCREENS/$1"; true; }

run "$probe" reg-dword "$key" Japanese 1
run "$pennaro" &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
[ "$(run "$probe" text TBsMain)" = "Brisolan1.1 - b72" ] || fail "main window caption"
help=$(run "$probe" wait-text TEzHelpWindow "簡易ヘルプウィンドウ" 5000) || true
[ "$help" = "簡易ヘルプウィンドウ" ] || fail "not Japanese at the start: '$help'"
run "$probe" command TBsMain $SHORTCUT_HELP
run "$probe" wait-visible TEzHelpWindow 10000 || fail "the help window did not show"
shot pennaro-main-ja.png

run "$probe" command TBsMain $ENGLISH
help=$(run "$probe" wait-text TEzHelpWindow "Help Window" 10000) || true
[ "$help" = "Help Window" ] || fail "not English after the menu: '$help'"
shot pennaro-main-en.png

run "$probe" close TBsMain
ends "$pid" || fail "Pennaro did not end after its close"
wait "$pid" || fail "Pennaro ended with an error"
pid=
[ "$(run "$probe" reg-read "$key" Japanese)" = 0 ] || fail "the close did not write the language"
echo "main window: language at start, language menu and close ok"
