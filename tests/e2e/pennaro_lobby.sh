#!/usr/bin/env bash
# A shared canvas started the way the lobby program starts it, seen from outside: the
# probe plays the lobby (registry values, WM_NETSTART, the three messages back) and a
# Python peer plays the members on 127.0.0.1.
#   1. X 320, Y 240, MaxConnections 8, Layer 0: a joining peer gets 10007, 0, 320, 240, 4, 1.
#   2. MaxConnections 3, the lobby taking the foreground every half second: two peers
#      relay through the inactive host; the lobby hears 0x603 when the first member
#      connects, 0x604 when it leaves, 0x602 after Finish Networking and Yes.
# Prints the relay's latency while the lobby holds the foreground.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
lobby='Software\Stellwane\Vantorel\BsConfig'
FINISH=147 YES=6 CANCEL=2
use_scratch

peer() {  # port mode: the scripted members
  python3 - "$@" <<'PY'
import socket, struct, sys, time
port, mode = int(sys.argv[1]), sys.argv[2]

def frame(kind, sender, target, payload=b""):
    return struct.pack("<4i", kind, sender, target, len(payload)) + payload

class Peer:
    def __init__(self, address, name, password=b"pw"):
        self.s = socket.socket()
        self.s.bind((address, 0))
        self.s.settimeout(10)
        self.s.connect(("127.0.0.1", port))
        kind, sender, target, length, payload = self.read()
        assert kind == 1 and sender == 0 and length == 4, (kind, sender, length)
        self.slot = struct.unpack("<i", payload)[0]
        self.s.sendall(frame(2, self.slot, 0, name.ljust(16, b"\0") + password.ljust(16, b"\0")))
        self.data = b""
    def read(self):
        head = self.exact(16)
        kind, sender, target, length = struct.unpack("<4i", head)
        return kind, sender, target, length, self.exact(length)
    def exact(self, n):
        b = b""
        while len(b) < n:
            chunk = self.s.recv(n - len(b))
            if not chunk: raise EOFError
            b += chunk
        return b
    def until_data(self, n):
        while len(self.data) < n:
            kind, sender, target, length, payload = self.read()
            if kind == 0: self.data += payload
        return self.data

if mode == "reply":
    a = Peer("127.0.0.2", b"GUEST")
    print(" ".join(str(v) for v in struct.unpack("<6i", a.until_data(24))))
elif mode == "relay":
    a = Peer("127.0.0.2", b"A")
    a.until_data(24)
    time.sleep(1.0)  # the host's join step ends, the next newcomer may come
    b = Peer("127.0.0.3", b"B")
    b.until_data(24)
    time.sleep(0.6)
    latencies = []
    for i in range(200):
        start = time.perf_counter()
        a.s.sendall(frame(0, a.slot, b.slot, struct.pack("<i", i) + b"x" * 60))
        while True:
            kind, sender, target, length, payload = b.read()
            if kind == 0 and sender == a.slot and payload[:4] == struct.pack("<i", i): break
        latencies.append((time.perf_counter() - start) * 1000)
        time.sleep(0.01)
    latencies.sort()
    print("relay latency while the lobby holds the foreground: p50 %.2f ms, p99 %.2f ms"
          % (latencies[len(latencies) // 2], latencies[len(latencies) * 99 // 100]))
    a.s.close()
    time.sleep(1.0)
    b.s.close()
PY
}

set_lobby() {  # is-server port max-connections
  run "$probe" reg-delete "$lobby"
  run "$probe" reg-dword "$lobby" IsServer "$1"
  run "$probe" reg-sz "$lobby" User HOST
  run "$probe" reg-sz "$lobby" Password pw
  run "$probe" reg-dword "$lobby" X 320
  run "$probe" reg-dword "$lobby" Y 240
  run "$probe" reg-dword "$lobby" Port "$2"
  run "$probe" reg-dword "$lobby" MaxConnections "$3"
  run "$probe" reg-dword "$lobby" Layer 0
}
# The save dialog is the box without a message text; the answered question may still
# be on screen for a moment.
cancel_save() {
  local text
  for _ in $(seq 60); do
    if text=$(run "$probe" box-text "" 300 2>/dev/null) && [ -z "$text" ]; then
      run "$probe" box-press "" $CANCEL
      sleep 0.3
      return 0
    fi
    sleep 0.2
  done
  return 1
}
finish() {  # ends the host's shared canvas through the Network menu, cancelling the save
  run "$probe" command TBsMain $FINISH
  run "$probe" box-text "" 10000 >/dev/null || fail "no close question"
  run "$probe" box-press "" $YES
  cancel_save || fail "no save offer"
}

# Its streams go nowhere: a program left behind by a failure must not hold the test's output open.
run "$pennaro" >/dev/null 2>&1 &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
port=$((20000 + RANDOM % 20000))

# 1. The join reply carries the values held to the fields' limits.
set_lobby 1 $port 8
run "$probe" lobby "$(winpath "$work/lobby1.log")" 1500 >/dev/null || fail "lobby stand-in"
run "$probe" wait TDrawWindow 10000 >/dev/null 2>&1 || true
reply=$(peer $port reply) || fail "no join reply"
[ "$reply" = "10007 0 320 240 4 1" ] || fail "join reply: $reply"
finish
sleep 1

# 2. Joins, leaves and the end reach the lobby; the relay goes on while it has the
#    foreground.
port=$((port + 1))
set_lobby 1 $port 3
run "$probe" lobby "$(winpath "$work/lobby2.log")" 12000 foreground >/dev/null &
lobby_pid=$!
sleep 1.5
peer $port relay || fail "relay between two peers"
sleep 0.5
finish
wait $lobby_pid || true
tr -d '\r' <"$work/lobby2.log" >"$work/lobby2.txt"
messages=$(awk '$2 ~ /^0x/ {print $2}' "$work/lobby2.txt" | tr '\n' ' ')
case "$messages" in
  "0x603 0x603 0x604 0x604 0x602 "*) ;;
  *) fail "lobby messages: $messages" ;;
esac

run "$probe" close TBsMain
run "$probe" box-press "" $YES 2>/dev/null || true
ends "$pid" 20 || fail "Pennaro did not end"
pid=
run "$probe" reg-delete "$lobby"
echo "lobby start: join reply, relay while inactive, lobby messages ok"
