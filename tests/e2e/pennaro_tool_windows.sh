#!/usr/bin/env bash
# Pennaro's brush and colour windows seen from outside: their captions in both
# languages, a tab click, the save button writing a preset, the stock colours and both
# places written at exit from a registry without them, and the next start using them.
# With BRISOLAN_SCREENS set to a folder, screenshots of both windows are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
key='Software\Stellwane\Brisolan'
pid=
clear_values() {
  for name in PenX PenY ColorX ColorY Japanese $(seq -f 'PaletteRGB%g' 1 16); do
    run "$probe" reg-delete-value "$key" "$name" || true
  done
  run "$probe" reg-delete "$key\\pen1" || true
}
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  clear_values
}
trap cleanup EXIT
raised_shot() {
  [ -n "${BRISOLAN_SCREENS:-}" ] || return 0
  # Without a window manager the maximised main window may lie above the tool windows.
  for name in 'BrushInfo' 'Color Palette' '筆情報' 'カラーパレット'; do
    for w in $(xdotool search --name "$name" 2>/dev/null); do xdotool windowraise "$w"; done
  done
  shot "$1"
}
caption_is() { [ "$(run "$probe" text "$1")" = "$2" ]; }

clear_values
run "$probe" reg-dword "$key" Japanese 1
start_pennaro
run "$probe" wait TPenWindow2 20000 >/dev/null || fail "no brush window"
run "$probe" wait TColorWindow 5000 >/dev/null || fail "no colour window"
wait_for 30 caption_is TPenWindow2 "筆情報 : 『鉛筆/ペン』" ||
  fail "brush caption at the start: '$(run "$probe" text TPenWindow2)'"
caption_is TColorWindow "カラーパレット" || fail "colour caption: '$(run "$probe" text TColorWindow)'"

run "$probe" client-click TPenWindow2 16 48
wait_for 5 caption_is TPenWindow2 "筆情報 : 『水彩風』" ||
  fail "the watercolour tab: '$(run "$probe" text TPenWindow2)'"
raised_shot pennaro-tools-ja.png

run "$probe" command TBsMain cmEnglish
wait_for 5 caption_is TPenWindow2 'BrushInfo : "Watercolor"' ||
  fail "after the language switch: '$(run "$probe" text TPenWindow2)'"
caption_is TColorWindow "Color Palette" || fail "colour caption in English"
raised_shot pennaro-tools-en.png

# The pen tab, then the save button: pen preset 1 gets its values.
run "$probe" client-click TPenWindow2 16 16
run "$probe" client-click TPenWindow2 188 8
wait_for 5 caption_is TPenWindow2 'BrushInfo : "Saved Setting"' || fail "no saved caption"
run "$probe" reg-read "$key\\pen1" ifSIZE >/dev/null || fail "pen preset 1 not written"

close_pennaro
[ "$(run "$probe" reg-read "$key" PaletteRGB1)" = $((0x858585)) ] || fail "PaletteRGB1"
[ "$(run "$probe" reg-read "$key" PaletteRGB16)" = $((0xD0D0D0)) ] || fail "PaletteRGB16"
for name in PenX PenY ColorX ColorY; do
  run "$probe" reg-read "$key" $name >/dev/null || fail "$name not written"
done

# The next start: its places and its stock colours come from the registry.
run "$probe" reg-dword "$key" PenX 100
run "$probe" reg-dword "$key" PenY 120
run "$probe" reg-dword "$key" PaletteRGB2 $((0x102030))
start_pennaro
run "$probe" wait TPenWindow2 20000 >/dev/null || fail "no brush window at the second start"
read -r left top _ <<<"$(run "$probe" window-rect TPenWindow2)"
[ "$left $top" = "100 120" ] || fail "the brush window's place: $left $top"
# The start's first activation, as the program becomes active, sets the brush (its
# stored preset): the clicks come after it.
foreground TBsMain
# Slot 2 into the brush, the brush into slot 9.
run "$probe" client-click TColorWindow 9 19
run "$probe" client-click TColorWindow 29 7 right
close_pennaro  # posted after the clicks: handled after them
[ "$(run "$probe" reg-read "$key" PaletteRGB9)" = $((0x102030)) ] ||
  fail "slot 9: $(run "$probe" reg-read "$key" PaletteRGB9)"
echo "tool windows: captions, tab, preset save, stock colours and places ok"
