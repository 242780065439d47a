#!/usr/bin/env bash
# What a Windows user takes away: `cmake --install` puts Pennaro.exe, Pennshow.exe and
# the read-me in one folder, the programs need no library beside them, and both start
# from that folder and close normally.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
use_scratch
folder=$work/Brisolan
cmake --install "${BRISOLAN_TREE:-$BRISOLAN_BIN}" --prefix "$folder" --strip >"$work/install.log" ||
  { cat "$work/install.log"; fail "install failed"; }
[ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "Pennaro.exe Pennshow.exe ReadMe.txt " ] ||
  fail "the folder holds: $(ls "$folder")"
for exe in Pennaro Pennshow; do
  # Only the system's own libraries.
  dlls=$(x86_64-w64-mingw32-objdump -p "$folder/$exe.exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -vxE 'advapi32.dll|comctl32.dll|comdlg32.dll|gdi32.dll|imm32.dll|kernel32.dll|msvcrt.dll|ole32.dll|shell32.dll|user32.dll|winmm.dll|ws2_32.dll' || true)
  [ -z "$dlls" ] || fail "$exe.exe needs $dlls"
done

for pair in Pennaro:TBsMain Pennshow:TForm1; do
  exe=${pair%%:*} class=${pair#*:}
  (cd "$folder" && exec "$BRISOLAN_SRC/scripts/wine-run" "$folder/$exe.exe" >/dev/null 2>&1) &
  pid=$!
  run "$probe" wait-visible "$class" 30000 || fail "$exe from the installed folder did not show its window"
  run "$probe" close "$class"
  ends "$pid" 20 || fail "$exe did not end after its window closed"
  pid=
done
# A normal exit leaves nothing behind but what was installed.
[ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "Pennaro.exe Pennshow.exe ReadMe.txt " ] ||
  fail "after a run the folder holds: $(ls "$folder")"
echo "installed folder ok"
