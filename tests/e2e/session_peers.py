"""The other side of a shared canvas on loopback, for the end-to-end scripts and the
session benchmark: members that join the real program as host, and a host that the
real program joins as member. They speak the wire as it is (frames of a 16-byte header
of four little-endian int32, kind, sender, target and length, then the payload),
without any of the program's code.

    import session_peers as sp
    a = sp.Member(port, "127.0.0.2", b"A")   # joined: a.slot, a.reply (the six values)
    host = sp.Host(port)                      # listening; host.accept_member() ...
"""
import socket
import struct
import time

DATA, WELCOME, HELLO, KEEP_ALIVE, MEMBER_LIST, CHAT = range(6)
SLOTS = 8
JOIN_REPLY_SIZE = 24


def frame(kind, sender, target, payload=b""):
    return struct.pack("<4i", kind, sender, target, len(payload)) + payload


def text16(value):
    """A name or password field: 16 bytes, zero padded."""
    if isinstance(value, str):
        value = value.encode()
    return value.ljust(16, b"\0")


def member_list(entries):
    """The member-list payload: (name, address) for each slot from 0, the rest empty."""
    body = b"".join(text16(name) + text16(address) for name, address in entries)
    return body + bytes(32 * (SLOTS - len(entries)))


class Connection:
    """One end of a connection: whole frames in and out. Data frames' payloads are
    gathered in `data`; the last member list is kept as `members` (names by slot), and
    every member list read in `member_lists`."""

    def __init__(self, sock, timeout=10):
        self.s = sock
        self.s.settimeout(timeout)
        self.data = b""
        self.members = None
        self.member_lists = []

    def exact(self, n):
        b = bytearray()
        while len(b) < n:
            chunk = self.s.recv(n - len(b))
            if not chunk:
                raise EOFError
            b += chunk
        return bytes(b)

    def read(self):
        """The next frame as (kind, sender, target, payload)."""
        kind, sender, target, length = struct.unpack("<4i", self.exact(16))
        payload = self.exact(length)
        if kind == DATA:
            self.data += payload
        elif kind == MEMBER_LIST and len(payload) == 32 * SLOTS:
            self.members = [payload[32 * i:32 * i + 16].rstrip(b"\0") for i in range(SLOTS)]
            self.member_lists.append(self.members)
        return kind, sender, target, payload

    def send(self, kind, sender, target, payload=b""):
        self.s.sendall(frame(kind, sender, target, payload))

    def until_data(self, n):
        """Reads until n bytes of data have come; returns all data so far."""
        while len(self.data) < n:
            self.read()
        return self.data

    def until(self, done):
        """Reads frames until done() holds."""
        while not done():
            self.read()

    def closed_by_peer(self, timeout=5):
        """Whether the other end closes the connection within timeout (what it still
        sends is read and dropped)."""
        self.s.settimeout(timeout)
        try:
            while self.s.recv(65536):
                pass
            return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def close(self):
        self.s.close()


class Member(Connection):
    """A member that joins the host on 127.0.0.1:port from address (127.0.0.x, so that
    the host tells members apart): the welcome, its hello, the join reply (`reply`, six
    ints). Until the host takes it (not yet listening, or still busy with another
    newcomer's join, which closes a newcomer unwelcomed) it tries again, for `patience`
    seconds."""

    def __init__(self, port, address, name, password=b"pw", timeout=10, patience=20):
        deadline = time.monotonic() + patience
        while True:
            sock = socket.socket()
            sock.bind((address, 0))
            try:
                sock.settimeout(timeout)
                sock.connect(("127.0.0.1", port))
                super().__init__(sock, timeout)
                kind, _, _, payload = self.read()
                break
            except (ConnectionRefusedError, ConnectionResetError, EOFError):
                sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        assert kind == WELCOME and len(payload) == 4, (kind, payload)
        self.slot = struct.unpack("<i", payload)[0]
        self.send(HELLO, self.slot, 0, text16(name) + text16(password))
        self.reply = struct.unpack("<6i", self.until_data(JOIN_REPLY_SIZE)[:JOIN_REPLY_SIZE])
        self.data = self.data[JOIN_REPLY_SIZE:]

    def left(self, slot):
        """Reads until the host's member list shows slot empty (its leave handled)."""
        self.until(lambda: self.members is not None and self.members[slot] == b"")

    def gone(self, slot, name, since):
        """Reads until the member lists from member_lists[since] on show name in slot and,
        in a later list, slot empty: that member has joined and its leave is handled. (The
        last list alone may be older than the join: a slot shows empty before a hello.)"""
        def seen():
            lists = self.member_lists[since:]
            joined = next((i for i, names in enumerate(lists) if names[slot] == name), None)
            return joined is not None and any(names[slot] == b"" for names in lists[joined + 1:])
        self.until(seen)


def relay_latencies(a, b, frames=200):
    """Member a sends member b frames of 64 bytes, one about ten milliseconds after the
    last arrived (as a member drawing sends); returns the median and the 99th percentile
    of the times from a's send to b's receipt, in milliseconds."""
    latencies = []
    for i in range(frames):
        start = time.perf_counter()
        a.send(DATA, a.slot, b.slot, struct.pack("<i", i) + b"x" * 60)
        while True:
            kind, sender, _, payload = b.read()
            if kind == DATA and sender == a.slot and payload[:4] == struct.pack("<i", i):
                break
        latencies.append((time.perf_counter() - start) * 1000)
        time.sleep(0.01)
    latencies.sort()
    return latencies[len(latencies) // 2], latencies[len(latencies) * 99 // 100]


class Host:
    """A host listening on 127.0.0.1:port for the real program as member."""

    def __init__(self, port, timeout=120):
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(1)
        self.server.settimeout(timeout)
        self.timeout = timeout

    def accept_member(self, slot=1, members=(("HOST", ""),)):
        """Takes the next newcomer: the welcome as slot and the member list, then its
        hello. Returns the connection and the hello's name and password."""
        sock, _ = self.server.accept()
        c = Connection(sock, self.timeout)
        c.s.sendall(frame(WELCOME, 0, slot, struct.pack("<i", slot)) +
                    frame(MEMBER_LIST, 0, -1, member_list(members)))
        kind, sender, target, payload = c.read()
        assert (kind, sender, target, len(payload)) == (HELLO, slot, 0, 32), (kind, sender, target, payload)
        return c, payload[:16].rstrip(b"\0"), payload[16:].rstrip(b"\0")

    @staticmethod
    def reply(c, values, slot=1, members=(("HOST", ""), ("GUEST", "127.0.0.1"))):
        """Answers a newcomer's hello: the member list with it, then the join reply."""
        c.s.sendall(frame(MEMBER_LIST, 0, -1, member_list(members)) +
                    frame(DATA, 0, slot, struct.pack("<6i", *values)))
