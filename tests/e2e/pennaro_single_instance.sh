#!/usr/bin/env bash
# Pennaro's single instance seen from outside. A second start against a fake running
# instance (the probe holding the mutex and a window of class TBsMain): the exact
# WM_COPYDATA bytes (code page 932, or UTF-16 for a path it cannot carry) and the
# restore of a minimised window. Then a second real start against the running
# program, with a path outside code page 932: it hands over, restores the window and
# ends only once the running instance has opened the file. While the running instance
# asks for an event file's playback size (the start that handed it over still waiting),
# a further start brings that dialog forward, not the main window disabled beneath it,
# and its file opens once the dialog is answered. With BRISOLAN_SCREENS set to a folder,
# a screenshot of the dialog brought forward is saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pids=()
cleanup() {
  kill_program "${pids[@]}"
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
# The bytes a path travels as: code page 932 and one zero byte, or, for a path code
# page 932 cannot carry, UTF-16LE and one zero unit (dwData 0x42735755).
handover_hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -tx1 | tr -d ' \n'; echo 00; }
wide_hex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'; echo 0000; }
wide_kind=$((0x42735755))

# One second start against a fake instance; prints what the fake saw.
fake_case() {
  local name=$1 state=$2; shift 2
  local log=$work/$name.log
  run "$probe" fake-receiver VeryRareString TBsMain "$(winpath "$log")" "$state" 20000 &
  local fake=$!
  pids+=("$fake")
  wait_for 10 grep -qs '^ready' "$log" || fail "$name: the fake instance did not start"
  (cd "$work" && timeout 30 "$BRISOLAN_SRC/scripts/wine-run" "$pennaro" "$@") ||
    fail "$name: the second start did not end by itself"
  run "$probe" close TBsMain
  wait "$fake" || true
  cat "$log"
}

export LC_ALL=C.UTF-8  # non-ASCII arguments reach Wine as UTF-8

out=$(fake_case one minimized "$(winpath "$work/a b.wpb")")
path="$(winpath "$work/a b.wpb")"
n=$(printf '%s' "$path" | wc -c)
grep -qx "copydata 0 $((n + 1)) $(handover_hex "$path")" <<<"$out" || fail "one argument: $out"
grep -qx "syscommand f120 -1" <<<"$out" || fail "minimised window not restored: $out"
grep -qx "end 0" <<<"$out" || fail "window still minimised: $out"

out=$(fake_case two normal "$(winpath "$work/first.wpb")" "$(winpath "$work/second.wpb")")
[ "$(grep -c '^copydata' <<<"$out")" = 1 ] || fail "two arguments, not one hand-over: $out"
grep -q "^copydata 0 .* $(handover_hex "$(winpath "$work/first.wpb")")$" <<<"$out" ||
  fail "two arguments, not the first: $out"
grep -q '^syscommand' <<<"$out" && fail "a window that is not minimised was restored: $out"

out=$(fake_case none minimized)
grep -q '^copydata' <<<"$out" && fail "no argument but a hand-over: $out"
grep -qx "syscommand f120 -1" <<<"$out" || fail "no argument: not restored: $out"

out=$(fake_case relative normal rel.wpb)
grep -q " $(handover_hex "$(winpath "$work/rel.wpb")")$" <<<"$out" ||
  fail "a relative path was not made absolute: $out"

out=$(fake_case japanese normal "$(winpath "$work/テスト画像.wpb")")
grep -q " $(handover_hex "$(winpath "$work/テスト画像.wpb")")$" <<<"$out" ||
  fail "a Japanese path did not travel as code page 932: $out"

# A path code page 932 cannot carry: every character arrives, in the wide form.
path="$(winpath "$work/café_한국어.wpb")"
out=$(fake_case wide normal "$path")
n=$(printf '%s' "$path" | iconv -f UTF-8 -t UTF-16LE | wc -c)
grep -qx "copydata $wide_kind $((n + 2)) $(wide_hex "$path")" <<<"$out" ||
  fail "a path outside code page 932 did not travel as UTF-16: $out"
echo "fake instance: hand-over bytes and restore ok"

# The real program twice.
# The handed-over file exists (a layered image file written through the core), so the
# running instance opens it into a drawing window.
# (Written once more after a failure, which is reported: the writer is not what this
# script tests, and one such failure, without a message, was seen once in many runs.)
write_fixture() { run "$BRISOLAN_BIN/tests/wpb_fixture.exe" "$(winpath "$work/plain.wpb")" 64 48; }
status=0
write_fixture || status=$?
if [ "$status" != 0 ]; then
  echo "writing the handed-over file failed with status $status; once more" >&2
  write_fixture || fail "could not write the handed-over file (status $?)"
fi
cp "$work/plain.wpb" "$work/café_한국어.wpb"
run "$probe" reg-dword "$key" Japanese 0  # the close question's language
start_pennaro
pids+=("$pid")
run "$probe" minimize TBsMain || fail "could not minimise the main window"
# The running instance refuses a hand-over it cannot read and then keeps its caption.
hand_over "$(winpath "$work/café_한국어.wpb")"
handed_over
[ "$(run "$probe" text TBsMain)" = OK ] || fail "the running instance did not take the wide hand-over"
[ "$(run "$probe" iconic TBsMain)" = 0 ] || fail "the running instance stayed minimised"
# Open by the time the second start has ended.
children | grep -q '한국어.wpb" 64\*48' || fail "the second start ended before its file was open: $(children)"

python3 "$BRISOLAN_SRC/tests/e2e/viewer_wpe.py" plain "$work/play.wpe" 40 30 0 128 0 >/dev/null
hand_over "$(winpath "$work/play.wpe")"
waiting=$second
pids+=("$waiting")
run "$probe" wait-visible TFormEventMul 20000 || fail "no playback-size dialog for the handed-over event file"
stopped "$waiting" && fail "the start with the event file ended before its file was open"
cp "$work/plain.wpb" "$work/third.wpb"
hand_over "$(winpath "$work/third.wpb")"
handed_over
run "$probe" wait-foreground TFormEventMul 10000 || fail "the dialog is not in front after a further start"
shot pennaro-start-during-dialog.png
stopped "$waiting" && fail "the start with the event file ended before the dialog was answered"
run "$probe" click-text TFormEventMul OK || fail "could not answer the playback-size dialog"
ends "$waiting" || fail "the start with the event file did not end once its file was open"
wait "$waiting" || fail "the start with the event file ended with an error"
both() { children | grep -q '40\*30' && children | grep -q 'third.wpb" 64\*48'; }
wait_for 20 both || fail "not both files open after the dialog: $(children)"
close_pennaro "Are you ready to close application?"
echo "real instance: hand-over, restore and close ok"
