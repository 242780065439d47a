#!/usr/bin/env bash
# Pennaro's main window seen from outside: the language stored in the settings picks
# the texts at the first activation, the language menu switches them, and the close
# writes the choice back. With BRISOLAN_SCREENS set to a folder, screenshots of the
# main window with the short-cut help are saved there in each language.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
key='Software\Stellwane\Brisolan'
pid=
trap end_pennaro EXIT

run "$probe" reg-dword "$key" Japanese 1
start_pennaro
[ "$(run "$probe" text TBsMain)" = "Brisolan1.1 - b72" ] || fail "main window caption"
help=$(run "$probe" wait-text TEzHelpWindow "簡易ヘルプウィンドウ" 20000) || true
[ "$help" = "簡易ヘルプウィンドウ" ] || fail "not Japanese at the start: '$help'"
run "$probe" command TBsMain cmShortcutHelp
run "$probe" wait-visible TEzHelpWindow 10000 || fail "the help window did not show"
shot pennaro-main-ja.png

run "$probe" command TBsMain cmEnglish
help=$(run "$probe" wait-text TEzHelpWindow "Help Window" 10000) || true
[ "$help" = "Help Window" ] || fail "not English after the menu: '$help'"
shot pennaro-main-en.png

close_pennaro
[ "$(run "$probe" reg-read "$key" Japanese)" = 0 ] || fail "the close did not write the language"
echo "main window: language at start, language menu and close ok"
