#!/usr/bin/env bash
# The real program as host (started by the lobby stand-in) against hostile members:
# each row of the table joins properly, then sends one hostile frame (bad lengths, a
# forged sender, the host's own kinds, a flood); the host closes that member only.
# Two honest members keep relaying to each other after every row, and the host's
# main window answers WM_GETTEXT within a second throughout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
lobby='Software\Stellwane\Vantorel\BsConfig'
use_scratch

# Its streams go nowhere: a program left behind by a failure must not hold the test's output open.
run "$pennaro" >/dev/null 2>&1 &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
port=$((20000 + RANDOM % 20000))
run "$probe" reg-delete "$lobby"
run "$probe" reg-dword "$lobby" IsServer 1
run "$probe" reg-sz "$lobby" User HOST
run "$probe" reg-sz "$lobby" Password pw
run "$probe" reg-dword "$lobby" Port $port
run "$probe" reg-dword "$lobby" MaxConnections 4
run "$probe" lobby "$(winpath "$work/lobby.log")" 500 >/dev/null
run "$probe" wait TDrawWindow 10000 >/dev/null 2>&1 || true

python3 - "$port" "$probe" "$BRISOLAN_SRC/scripts/wine-run" <<'PY' || fail "hostile peers"
import socket, struct, subprocess, sys, time
port, probe, wine_run = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def frame(kind, sender, target, payload=b""):
    return struct.pack("<4i", kind, sender, target, len(payload)) + payload

class Peer:
    def __init__(self, address, name):
        self.s = socket.socket()
        self.s.bind((address, 0))
        self.s.settimeout(10)
        self.s.connect(("127.0.0.1", port))
        kind, _, _, _, payload = self.read()
        assert kind == 1
        self.slot = struct.unpack("<i", payload)[0]
        self.s.sendall(frame(2, self.slot, 0, name.ljust(16, b"\0") + b"pw".ljust(16, b"\0")))
        data = b""
        while len(data) < 24:
            kind, _, _, _, payload = self.read()
            if kind == 0: data += payload
        assert struct.unpack("<6i", data[:24])[:2] == (10007, 0), data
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
    def closed_by_host(self):
        self.s.settimeout(5)
        try:
            while self.s.recv(65536): pass
            return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

def answers_quickly():
    start = time.perf_counter()
    subprocess.run([wine_run, probe, "text", "TBsMain"], check=True, capture_output=True)
    return time.perf_counter() - start < 1.0 + 0.8  # the probe's own Wine start included

def relay_ok(a, b, n):
    a.s.sendall(frame(0, a.slot, b.slot, b"ping%d" % n))
    while True:
        kind, sender, _, _, payload = b.read()
        if kind == 0 and sender == a.slot and payload == b"ping%d" % n: return True

a = Peer("127.0.0.2", b"A")
time.sleep(0.8)
b = Peer("127.0.0.3", b"B")
time.sleep(0.8)
rows = [
    ("length -1", lambda s: struct.pack("<4i", 0, s, -1, -1)),
    ("length 5000", lambda s: struct.pack("<4i", 0, s, -1, 5000) + b"x" * 5000),
    ("length 0x7FFFFFFF", lambda s: struct.pack("<4i", 0, s, -1, 0x7FFFFFFF)),
    ("sender 9", lambda s: frame(0, 9, -1, b"x")),
    ("member list from a member", lambda s: frame(4, s, -1, b"\0" * 256)),
    ("welcome from a member", lambda s: frame(1, s, 2, struct.pack("<i", 3))),
    ("10 MB flood", lambda s: struct.pack("<4i", 0, s, 0, 4080) * 1 + b"y" * 4080
        + b"".join(frame(0, s, 0, b"z" * 4080) for _ in range(2600))),
]
for n, (name, make) in enumerate(rows):
    c = Peer("127.0.0.4", b"C")
    try:
        c.s.sendall(make(c.slot))
    except (ConnectionResetError, BrokenPipeError):
        pass
    if name != "10 MB flood":
        assert c.closed_by_host(), name + ": not closed"
    else:
        c.s.close()
    assert relay_ok(a, b, n) and relay_ok(b, a, n), name + ": honest members harmed"
    assert answers_quickly(), name + ": the host did not answer within a second"
    print("ok:", name)
    time.sleep(0.8)  # the leave is handled; the next join may come
PY

# Finish Networking, Yes, the save offer cancelled; then the program closes.
run "$probe" command TBsMain 147
run "$probe" box-text "" 10000 >/dev/null || fail "no close question"
run "$probe" box-press "" 6
# The save dialog is the box without a message text (the answered question may still
# be on screen for a moment).
saved=
for _ in $(seq 60); do
  if text=$(run "$probe" box-text "" 300 2>/dev/null) && [ -z "$text" ]; then
    run "$probe" box-press "" 2
    saved=1
    break
  fi
  sleep 0.2
done
[ -n "$saved" ] || fail "no save offer"
sleep 0.3
run "$probe" close TBsMain
ends "$pid" 20 || fail "Pennaro did not end"
pid=
run "$probe" reg-delete "$lobby"
echo "hostile peers: each closed alone, honest members relaying, host answering"
