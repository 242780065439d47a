#!/usr/bin/env bash
# The shared canvas's speed, measured on the real program from outside (127.0.0.1):
#   1. Pennaro hosts, started by the lobby stand-in, which takes the foreground every
#      half second for 15 s, so the host is inactive. Two scripted members:
#      - relay latency: A sends 200 frames of 64 bytes to B one at a time, each timed
#        from A's send to B's receipt (p50, p99; target p99 under 20 ms);
#      - a member's 1 MB of records (4-byte layer records in frames of 4080 bytes, to
#        everyone) from A's first send to B's receipt of the last byte: MB/s (target at
#        least 2 MB/s). The host takes each frame before it relays it, so the records
#        reach the real program at least this fast.
#   2. Pennaro joins a scripted host as a member, for 2, 3 and 4 members; the host
#      sends BRISOLAN_SESSION_BENCH_RECORDS (default 600) layer records at once, and
#      the network window's SYNC figure tells how long the replay took: records a
#      second (the pace allows 125, 250 and 500). With 4 members the host then sends
#      a megabyte of records, timed from the host's send to the moment the RECV figure
#      of the member's network window shows it (the caption changes once a tick, so
#      this is an upper bound of the time: at least this many MB/s).
# Prints the figures; checks nothing but that each run finishes.
#
# Run it by hand, on any X server, once the Windows build has built Pennaro and the probe:
#   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 1-3 bench/pennaro_session.sh
# BRISOLAN_BUILD (default build/) names the build folder; BRISOLAN_BIN and BRISOLAN_SRC
# default to its Windows build and to this source tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BRISOLAN_SRC=${BRISOLAN_SRC:-$root}
export BRISOLAN_BIN=${BRISOLAN_BIN:-${BRISOLAN_BUILD:-$root/build}/win}
source "$BRISOLAN_SRC/tests/e2e/helpers.bash"

lobby='Software\Stellwane\Vantorel\BsConfig'
key='Software\Stellwane\Brisolan'
records=${BRISOLAN_SESSION_BENCH_RECORDS:-600}
YES=6 OK=1
use_scratch
host_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  rm -rf "$work"
  forget_lobby_start
}
trap cleanup EXIT

cancel_save() { run "$probe" cancel-file-dialog 20000; }

place_main_window run 0
start_pennaro_alone
port=$((20000 + RANDOM % 20000))

# 1. The host.
lobby_values run IsServer=1 User=HOST Password=pw X=320 Y=240 Port=$port MaxConnections=3 Layer=1
run "$probe" lobby "$(winpath "$work/lobby.log")" 15000 foreground >/dev/null &
lobby_pid=$!
wait_for 30 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "the host has no canvas"
PYTHONPATH=$BRISOLAN_SRC/tests/e2e python3 - $port <<'PY' || fail "scripted members"
import struct, sys, threading, time
from session_peers import DATA, Member, frame, relay_latencies
port = int(sys.argv[1])

# (Each joins once the host has finished the join before.)
a = Member(port, "127.0.0.2", b"A", timeout=30)
b = Member(port, "127.0.0.3", b"B", timeout=30)
for m in (a, b):
    assert m.reply[:2] == (10007, 0), m.reply

print("relay latency through the inactive host, 200 frames of 64 bytes: p50 %.2f ms, p99 %.2f ms"
      % relay_latencies(a, b))

# Layer opacity records on A's own layer (layer 1 with one layer a member).
record = struct.pack("<HBB", 0x0113, a.slot, 200)
payload = record * (4080 // len(record))
frames = (1 << 20) // len(payload) + 1
total = frames * len(payload)
stream = frame(0, a.slot, -1, payload) * frames
start = time.perf_counter()
sender = threading.Thread(target=a.s.sendall, args=(stream,))
sender.start()
received = 0
while received < total:
    kind, who, target, data = b.read()
    if kind == DATA and who == a.slot: received += len(data)
seconds = time.perf_counter() - start
sender.join()
print("a member's %d bytes of records through the inactive host: %.3f s, %.2f MB/s"
      % (total, seconds, total / seconds / (1 << 20)))
a.s.close()
b.s.close()
PY
wait "$lobby_pid" || true  # the host is active again
run "$probe" command TBsMain cmFinishNetwork
run "$probe" box-text "" 20000 >/dev/null || fail "no close question"
run "$probe" box-press "" $YES
cancel_save || fail "no save offer on the host"
wait_for 30 no_canvas || fail "the host's canvas stayed"

# 2. The member's replay pace. The scripted host: port, members; it admits the member,
# waits for its resets (the member's tick runs), sends the records when $work/send
# appears and goes when $work/go appears.
host() {
  PYTHONPATH=$BRISOLAN_SRC/tests/e2e python3 - "$work" "$@" <<'PY'
import os, socket, struct, sys, time
from session_peers import DATA, Host, frame
work, port, members, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
out = open(os.path.join(work, "host.txt"), "w", buffering=1)
host = Host(port)
out.write("listening\n")
c, _, _ = host.accept_member()
Host.reply(c, (10007, 0, 320, 240, members, 1))
s = c.s
while True:
    kind, _, _, payload = c.read()
    if kind == DATA: break
out.write("resets\n")
def wait_file(name):
    s.settimeout(0.02)
    while not os.path.exists(os.path.join(work, name)):
        try:
            if not s.recv(65536): return
        except socket.timeout:
            pass
wait_file("send")
records = b"".join(struct.pack("<HBB", 0x0113, 0, 100 + i % 100) for i in range(count))
data = b""
for at in range(0, len(records), 4080):
    data += frame(DATA, 0, -1, records[at:at + 4080])
s.sendall(data)
out.write("sent\n")
# A megabyte of the host's records to the member when $work/mega appears.
s.settimeout(0.02)
mega = False
while not os.path.exists(os.path.join(work, "go")):
    if not mega and os.path.exists(os.path.join(work, "mega")):
        mega = True
        payload = struct.pack("<HBB", 0x0113, 0, 200) * 1020
        s.settimeout(120)
        out.write("mega %d\n" % int(time.time() * 1e6))
        s.sendall(frame(DATA, 0, -1, payload) * ((1 << 20) // len(payload) + 1))
        s.settimeout(0.02)
    try:
        if not s.recv(65536): break
    except socket.timeout:
        pass
s.close()
PY
}
found() { grep -q -- "$1" "$work/host.txt" 2>/dev/null; }

for members in 2 3 4; do
  port=$((port + 1))
  rm -f "$work/host.txt" "$work/send" "$work/mega" "$work/go"
  host $port $members "$records" &
  host_pid=$!
  wait_for 30 found listening || fail "the scripted host did not start"
  lobby_values run IsServer=0 User=GUEST Password=pw IPAddress=127.0.0.1 Port=$port
  run "$probe" lobby "$(winpath "$work/lobby.log")" 1500 >/dev/null
  wait_for 60 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "no shared canvas"
  xdotool mousemove 320 600 click 1  # the tick runs while the program is active
  wait_for 60 found resets || fail "no resets from the member"
  run "$probe" wait-text TNetWindow "SYNC:100[%]" 30000 >/dev/null || fail "no sync figure"
  run "$probe" text-gap TNetWindow "SYNC:100[%]" 60000 >"$work/gap.txt" &
  gap_pid=$!
  sleep 1.5  # the probe is watching
  touch "$work/send"
  wait "$gap_pid" || fail "the replay of $members members did not finish"
  ms=$(tr -d '\r' <"$work/gap.txt")
  python3 -c "import sys; n, m, ms = map(int, sys.argv[1:]); print('replay of %d records with %d members: %d ms, %.0f records a second' % (n, m, ms, n * 1000 / max(ms, 1)))" \
    "$records" "$members" "$ms"
  if [ $members = 4 ]; then
    run "$probe" text-count TNetWindow "RECV:" $((1 << 20)) 60000 >"$work/recv.txt" &
    recv_pid=$!
    sleep 1.5  # the probe is watching
    touch "$work/mega"
    wait "$recv_pid" || fail "the member did not receive the megabyte"
    read -r _ _ end < <(tr -d '\r' <"$work/recv.txt")
    start=$(sed -n 's/^mega //p' "$work/host.txt")
    python3 -c "import sys; start, end = map(int, sys.argv[1:]); print('a megabyte of the host\'s records reaching the real member: at most %.1f ms, at least %.2f MB/s' % ((end - start) / 1000, (1 << 20) / max(end - start, 1) * 1e6 / (1 << 20)))" \
      "$start" "$end"
  fi
  touch "$work/go"
  run "$probe" box-text "サーバが落ちたので切断します。" 60000 >/dev/null || fail "no lost-host box"
  run "$probe" box-press "サーバが落ちた" $OK
  cancel_save || fail "no save offer on the member"
  wait "$host_pid" || true
  host_pid=
  wait_for 30 no_canvas || fail "the member's canvas stayed"
done

close_pennaro
