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
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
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
  python3 - "$work" "$@" <<'PY'
import os, socket, struct, sys, time
work, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[-1]
reply = [int(v) for v in sys.argv[3:9]]
out = open(os.path.join(work, "host.txt"), "w", buffering=1)

def frame(kind, sender, target, payload=b""):
    return struct.pack("<4i", kind, sender, target, len(payload)) + payload

def text(value):
    return value.encode().ljust(16, b"\0")

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
server.settimeout(120)
out.write("listening\n")
s, _ = server.accept()
s.settimeout(120)
out.write("connected\n")

def exact(n):
    b = b""
    while len(b) < n:
        chunk = s.recv(n - len(b))
        if not chunk: raise EOFError
        b += chunk
    return b
def read():
    kind, sender, target, length = struct.unpack("<4i", exact(16))
    return kind, sender, target, exact(length)

members = text("HOST") + bytes(16) + bytes(32 * 7)
s.sendall(frame(1, 0, 1, struct.pack("<i", 1)) + frame(4, 0, -1, members))
kind, sender, target, payload = read()
assert (kind, sender, target, len(payload)) == (2, 1, 0, 32), (kind, sender, target, payload)
out.write("hello %s %s\n" % (payload[:16].rstrip(b"\0").decode(), payload[16:].rstrip(b"\0").decode()))
members = text("HOST") + bytes(16) + text("GUEST") + text("127.0.0.1") + bytes(32 * 6)
reply_bytes = b"".join(struct.pack("<i", v) for v in reply)
s.sendall(frame(4, 0, -1, members) + frame(0, 0, 1, reply_bytes))

if mode == "refuse":
    data = b""
    try:
        while True:
            kind, sender, target, payload = read()
            if kind == 0: data += payload
    except (EOFError, ConnectionError):
        pass
    out.write("hung up after %d data bytes\n" % len(data))
    sys.exit(0)

# The other layers' states, as a host sends them to a newcomer: layer 0 at half opacity.
states = b""
for layer in (0, 1, 4, 5):
    states += struct.pack("<HBB", 0x0112, layer, 1)
    states += struct.pack("<HBB", 0x0113, layer, 128 if layer == 0 else 255)
    states += struct.pack("<HBB", 0x0114, layer, 0)
s.sendall(frame(0, 0, 1, states))
data = b""
while len(data) < 36:
    kind, sender, target, payload = read()
    if kind == 0:
        assert (sender, target) == (1, -1), (sender, target)
        data += payload
out.write("data %s\n" % data.hex())
while not os.path.exists(os.path.join(work, "go")):
    s.settimeout(0.05)
    try:
        if not s.recv(65536): break
    except socket.timeout:
        pass
s.close()
out.write("gone\n")
PY
}

found() { grep -q -- "$1" "$work/host.txt" 2>/dev/null; }
no_canvas() { ! run "$probe" child-rect TBsMain TDrawWindow >/dev/null 2>&1; }
chat_log_has() { run "$probe" edit-text TChatWindow 0 2>/dev/null | grep -q -- "$1"; }
start_member() {  # port: the lobby's values for a member, then its start
  run "$probe" reg-delete "$lobby"
  run "$probe" reg-dword "$lobby" IsServer 0
  run "$probe" reg-sz "$lobby" User GUEST
  run "$probe" reg-sz "$lobby" Password pw
  run "$probe" reg-sz "$lobby" IPAddress 127.0.0.1
  run "$probe" reg-dword "$lobby" Port "$1"
  run "$probe" lobby "$(winpath "$work/lobby.log")" 1500 >/dev/null || fail "lobby stand-in"
}

run "$probe" reg-dword "$key" Maximized 0
run "$probe" reg-dword "$key" WinLeft 0
run "$probe" reg-dword "$key" WinTop 0
run "$probe" reg-dword "$key" WinWidth 640
run "$probe" reg-dword "$key" WinHeight 700
# Started without a shell in between, so that $! is the program itself; its streams go
# nowhere, so that a program left behind cannot hold the test's output open.
(exec "$BRISOLAN_SRC/scripts/wine-run" "$pennaro" >/dev/null 2>&1) &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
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
run "$probe" box-press "サーバが落ちた" $OK
wait "$host_pid" || fail "scripted host"
host_pid=
run "$probe" save-as "$(winpath "$work/session.wpe")" 20000 || fail "no save offer"
run "$probe" box-text "イベントデータを保存しました。" 20000 >/dev/null || fail "no word of the save"
run "$probe" box-press "イベントデータを保存しました。" $OK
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

run "$probe" close TBsMain
run "$probe" box-press "" 6 2>/dev/null || true
ends "$pid" 20 || fail "Pennaro did not end"
pid=
echo "member: refusals end without data or canvas; the join, resets, replay, lost host and save ok"
