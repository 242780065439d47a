#!/usr/bin/env bash
# The real program as a member (started by the lobby stand-in) against a scripted host
# on 127.0.0.1:
#   1. Refused or bad join replies (a wrong password, another version, a canvas too
#      large): the member logs its line, sends no data, opens no canvas and hangs up.
#   2. An accepted join: the host sees the member's hello and, once it is active, the
#      reset records of its own layers; the canvas opens and replays the host's layer
#      states. Then the host goes: the member tells the user and offers the save, and
#      the recording it saves holds the canvas build, both sides' records and the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
lobby='Software\Stellwane\Vantorel\BsConfig'
key='Software\Stellwane\Brisolan'
OK=1
use_scratch
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  [ -n "${host_pid:-}" ] && kill_program "$host_pid"
  rm -rf "$work"
  forget_lobby_start
}
trap cleanup EXIT

# The scripted host: port, then the six reply values, then "keep" (admit the member and
# stay until the file $work/go exists) or "refuse" (wait for the member to hang up).
# Writes what it saw to $work/host.txt, one finding a line.
host() {
  PYTHONPATH=$BRISOLAN_SRC/tests/e2e python3 - "$work" "$@" <<'PY'
import os, socket, struct, sys
from session_peers import DATA, Host

work, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[-1]
reply = [int(v) for v in sys.argv[3:9]]
out = open(os.path.join(work, "host.txt"), "w", buffering=1)
host = Host(port)
out.write("listening\n")
s, name, password = host.accept_member()
out.write("hello %s %s\n" % (name.decode(), password.decode()))
Host.reply(s, reply)

if mode == "refuse":
    try:
        while True:
            s.read()
    except (EOFError, ConnectionError):
        pass
    out.write("hung up after %d data bytes\n" % len(s.data))
    sys.exit(0)

# The other layers' states, as a host sends them to a newcomer: layer 0 at half opacity.
states = b""
for layer in (0, 1, 4, 5):
    states += struct.pack("<HBB", 0x0112, layer, 1)
    states += struct.pack("<HBB", 0x0113, layer, 128 if layer == 0 else 255)
    states += struct.pack("<HBB", 0x0114, layer, 0)
s.send(DATA, 0, 1, states)
while len(s.data) < 36:
    kind, sender, target, payload = s.read()
    if kind == DATA:
        assert (sender, target) == (1, -1), (sender, target)
out.write("data %s\n" % s.data[:36].hex())
while not os.path.exists(os.path.join(work, "go")):
    s.s.settimeout(0.05)
    try:
        if not s.s.recv(65536): break
    except socket.timeout:
        pass
s.close()
out.write("gone\n")
PY
}

found() { grep -q -- "$1" "$work/host.txt" 2>/dev/null; }
chat_log_has() { run "$probe" edit-text TChatWindow 0 2>/dev/null | grep -q -- "$1"; }
start_member() {  # port: the lobby's values for a member, then its start
  lobby_values run IsServer=0 User=GUEST Password=pw IPAddress=127.0.0.1 Port="$1"
  run "$probe" lobby "$(winpath "$work/lobby.log")" 0 >/dev/null || fail "lobby stand-in"
}

place_main_window run 0
start_pennaro_alone
port=$((20000 + RANDOM % 20000))

# 1. Replies that end the join.
while IFS='|' read -r name values line; do
  port=$((port + 1))
  rm -f "$work/host.txt"
  # shellcheck disable=SC2086
  host $port $values refuse &
  host_pid=$!
  wait_for 30 found listening || fail "$name: the scripted host did not start"
  start_member $port
  wait_for 60 found "hung up" || fail "$name: the member did not hang up"
  wait "$host_pid" || fail "$name: scripted host"
  host_pid=
  found "hello GUEST pw" || fail "$name: hello: $(cat "$work/host.txt")"
  found "hung up after 0 data bytes" || fail "$name: $(cat "$work/host.txt")"
  wait_for 20 chat_log_has "$line" || fail "$name: no log line $line"
  no_canvas || fail "$name: a canvas opened"
done <<'ROWS'
wrong password|10007 -2 320 240 3 2|<パスワード認証失敗 切断>
another version|10006 0 320 240 3 2|<異バージョンの為 切断>
canvas too large|10007 0 3001 240 3 2|<キャンバス情報が不正の為 切断>
ROWS

# 2. An accepted join, then the host goes.
port=$((port + 1))
rm -f "$work/host.txt"
host $port 10007 0 320 240 3 2 keep &
host_pid=$!
wait_for 30 found listening || fail "the scripted host did not start"
start_member $port
wait_for 60 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "no shared canvas"
wait_for 20 chat_log_has "<接続完了>" || fail "no log line of the finished join"
# The tick runs while the program is active: a click on the main window's empty
# client area makes it so.
xdotool mousemove 320 600 click 1
wait_for 60 found "^data " || fail "no data from the member: $(cat "$work/host.txt")"
# Each own layer (2 and 3) cleared, its undo cleared, shown, mode 0, opacity 255.
resets=""
for layer in 02 03; do resets+="2401${layer}0702${layer}1201${layer}011401${layer}001301${layer}ff"; done
found "^data $resets" || fail "reset records: $(cat "$work/host.txt")"
# Everything the host sent is replayed.
run "$probe" wait-text TNetWindow "SYNC:100[%]" 60000 >/dev/null || fail "the host's states not replayed"

touch "$work/go"
run "$probe" box-text "サーバが落ちたので切断します。" 60000 >/dev/null || fail "no lost-host box"
answer "サーバが落ちた" $OK
wait "$host_pid" || fail "scripted host"
host_pid=
run "$probe" save-as "$(winpath "$work/session.wpe")" 20000 || fail "no save offer"
answer "イベントデータを保存しました。" $OK
wait_for 20 no_canvas || fail "the shared canvas stayed"
python3 - "$work/session.wpe" "$resets" <<'PY' || fail "the saved recording"
import sys
data, resets = open(sys.argv[1], "rb").read(), bytes.fromhex(sys.argv[2])
# The canvas build: a 320 x 240 paper and 3 x 2 - 1 more layers.
assert data.startswith(bytes.fromhex("0002" "4001" "f000") + bytes.fromhex("000100") * 5), data[:32].hex()
assert resets in data, "own resets"
assert bytes.fromhex("13010080") in data, "the host's opacity of layer 0"
assert data.endswith(b"\xff\xff"), data[-8:].hex()
PY

close_pennaro
echo "member: refusals end without data or canvas; the join, resets, replay, lost host and save ok"
