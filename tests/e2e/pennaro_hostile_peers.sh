#!/usr/bin/env bash
# The real program as host (started by the lobby stand-in) against hostile members:
# each row of the table joins properly, then sends one hostile frame (bad lengths, a
# forged sender, the host's own kinds, a flood); the host closes that member only.
# Two honest members keep relaying to each other after every row, and the host's
# main window answers a message within a second throughout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
lobby='Software\Stellwane\Vantorel\BsConfig'
use_scratch

start_pennaro_alone
port=$((20000 + RANDOM % 20000))
lobby_values run IsServer=1 User=HOST Password=pw Port=$port MaxConnections=4
run "$probe" lobby "$(winpath "$work/lobby.log")" 0 >/dev/null

PYTHONPATH=$BRISOLAN_SRC/tests/e2e python3 - "$port" "$probe" "$BRISOLAN_SRC/scripts/wine-run" <<'PY' ||
import struct, subprocess, sys, threading
from session_peers import DATA, MEMBER_LIST, WELCOME, Member, frame

port, probe, wine_run = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def answers_quickly():
    """The host's main window answers a message within a second."""
    return subprocess.run([wine_run, probe, "sync", "TBsMain", "1000"], capture_output=True).returncode == 0

def relay_ok(a, b, n):
    a.send(DATA, a.slot, b.slot, b"ping%d" % n)
    while True:
        kind, sender, _, payload = b.read()
        if kind == DATA and sender == a.slot and payload == b"ping%d" % n: return True

# (Each joins once the host listens and has finished the join before.)
a = Member(port, "127.0.0.2", b"A")
b = Member(port, "127.0.0.3", b"B")
for m in (a, b):
    assert m.reply[:2] == (10007, 0), m.reply
rows = [
    ("length -1", lambda s: struct.pack("<4i", DATA, s, -1, -1)),
    ("length 5000", lambda s: struct.pack("<4i", DATA, s, -1, 5000) + b"x" * 5000),
    ("length 0x7FFFFFFF", lambda s: struct.pack("<4i", DATA, s, -1, 0x7FFFFFFF)),
    ("sender 9", lambda s: frame(DATA, 9, -1, b"x")),
    ("member list from a member", lambda s: frame(MEMBER_LIST, s, -1, b"\0" * 256)),
    ("welcome from a member", lambda s: frame(WELCOME, s, 2, struct.pack("<i", 3))),
    ("10 MB flood", lambda s: struct.pack("<4i", DATA, s, 0, 4080) * 1 + b"y" * 4080
        + b"".join(frame(DATA, s, 0, b"z" * 4080) for _ in range(2600))),
]
for n, (name, make) in enumerate(rows):
    # A and B have read every member list about the C before (the row before waited for
    # its leave on both), so the lists read from here on are about this C.
    since = {m: len(m.member_lists) for m in (a, b)}
    c = Member(port, "127.0.0.4", b"C")
    assert c.reply[:2] == (10007, 0), (name, c.reply)
    def send():
        try:
            c.s.sendall(make(c.slot))
        except (ConnectionResetError, BrokenPipeError):
            pass
    if name != "10 MB flood":
        send()
        assert c.closed_by_peer(), name + ": not closed"
    else:
        # What the host relays of the flood reaches A and B (as addressed to everyone,
        # whatever C said), who read on meanwhile until C has gone (the last list either
        # has read may still be from before C's hello, showing its slot empty).
        def flood():
            send()
            c.close()
        threads = [threading.Thread(target=flood)] + [
            threading.Thread(target=m.gone, args=(c.slot, b"C", since[m])) for m in (a, b)]
        for t in threads: t.start()
        for t in threads: t.join()
    assert relay_ok(a, b, n) and relay_ok(b, a, n), name + ": honest members harmed"
    assert answers_quickly(), name + ": the host did not answer within a second"
    # The host has handled the leave (its member lists say so): the next C may join.
    for m in (a, b):
        m.gone(c.slot, b"C", since[m])
    print("ok:", name)
PY
  fail "hostile peers"

# Finish Networking, Yes, the save offer cancelled; then the program closes.
run "$probe" command TBsMain cmFinishNetwork
answer "" 6
run "$probe" cancel-file-dialog 20000 || fail "no save offer"
wait_for 20 no_canvas || fail "the shared canvas stayed"
close_pennaro
run "$probe" reg-delete "$lobby"
echo "hostile peers: each closed alone, honest members relaying, host answering"
