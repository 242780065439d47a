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
lobby='Software\Stellwane\Vantorel\BsConfig'
use_scratch

peer() {  # port mode: the scripted members
  PYTHONPATH=$BRISOLAN_SRC/tests/e2e python3 - "$@" <<'PY'
import sys
from session_peers import Member, relay_latencies

port, mode = int(sys.argv[1]), sys.argv[2]
if mode == "reply":
    a = Member(port, "127.0.0.2", b"GUEST")
    print(" ".join(str(v) for v in a.reply))
elif mode == "relay":
    # (Each joins once the host listens and has finished the join before.)
    a = Member(port, "127.0.0.2", b"A")
    b = Member(port, "127.0.0.3", b"B")
    print("relay latency while the lobby holds the foreground: p50 %.2f ms, p99 %.2f ms"
          % relay_latencies(a, b))
    a.close()
    b.left(a.slot)  # two leaves, one after the other
    b.close()
PY
}

set_lobby() {  # is-server port max-connections
  lobby_values run IsServer="$1" User=HOST Password=pw X=320 Y=240 Port="$2" MaxConnections="$3" Layer=0
}
finish() {  # ends the host's shared canvas through the Network menu, cancelling the save
  run "$probe" command TBsMain cmFinishNetwork || fail "Finish Networking did not run"
  answer "" 6
  run "$probe" cancel-file-dialog 20000 || fail "no save offer"
  wait_for 20 no_canvas || fail "the shared canvas stayed"
}

start_pennaro_alone
port=$((20000 + RANDOM % 20000))

# 1. The join reply carries the values held to the fields' limits.
set_lobby 1 $port 8
run "$probe" lobby "$(winpath "$work/lobby1.log")" 0 >/dev/null || fail "lobby stand-in"
reply=$(peer $port reply) || fail "no join reply"
[ "$reply" = "10007 0 320 240 4 1" ] || fail "join reply: $reply"
finish

# 2. Joins, leaves and the end reach the lobby; the relay goes on while it has the
#    foreground.
port=$((port + 1))
set_lobby 1 $port 3
run "$probe" lobby "$(winpath "$work/lobby2.log")" 12000 foreground >/dev/null &
lobby_pid=$!
peer $port relay || fail "relay between two peers"
# The host handles leaves on its 250 ms network timer, and ending the canvas posts 0x602
# at once: a finish before that timer's next period would send the leaves after the end
# (which the lobby no longer hears) or not at all. Finish once the lobby has both.
lobby_heard_leaves() { [ "$(grep -c ' 0x604$' "$work/lobby2.log" 2>/dev/null)" -ge 2 ]; }
wait_for 20 lobby_heard_leaves ||
  fail "the lobby did not hear both leaves: $(tr '\r\n' '  ' <"$work/lobby2.log")"
finish
wait $lobby_pid || true
tr -d '\r' <"$work/lobby2.log" >"$work/lobby2.txt"
messages=$(awk '$2 ~ /^0x/ {print $2}' "$work/lobby2.txt" | tr '\n' ' ')
case "$messages" in
  "0x603 0x603 0x604 0x604 0x602 "*) ;;
  *) fail "lobby messages: $messages" ;;
esac

close_pennaro
run "$probe" reg-delete "$lobby"
echo "lobby start: join reply, relay while inactive, lobby messages ok"
