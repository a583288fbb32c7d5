"""An attacker on a loopback of its own, as root: a network namespace with nothing but `lo`, a
sniffer on it that sees every UDP datagram delivered there, datagrams sent in any source's name
through a raw socket, and enough of ENet's protocol to connect, to be answered, to send a
reliable packet or a fragmented one, and to make up a datagram in another peer's name.

ENet's datagrams (all numbers big-endian): a header of the peer's id (with flags and the
session's two bits) and the sent time, then commands of a fixed size each, followed by their
data where they carry any."""

import ctypes
import os
import random
import socket
import struct
import subprocess
import threading
import time

from vandrel_testing.session import reap, start, stop, wait_until

# How far past the sniffed sequence a forgery goes: the real side's next datagram, sent while
# the forger was busy on a loaded machine, must not take its number first (ENet then drops the
# forgery as old and nothing hears it); the few real ones it overtakes are inputs sent again.
FORGED_AHEAD = 6

CLONE_NEWNET = 0x40000000
ETH_P_IP = 0x0800
PACKET_HOST = 0

# ENet's header flags and command numbers.
SENT_TIME, SESSION_SHIFT, PEER_ID_MASK, NO_PEER = 0x8000, 12, 0x0FFF, 0x0FFF
ACKNOWLEDGE, CONNECT, VERIFY_CONNECT, DISCONNECT = 1, 2, 3, 4
SEND_RELIABLE, SEND_UNRELIABLE, SEND_FRAGMENT, SEND_UNSEQUENCED = 6, 7, 8, 9
FLAG_ACKNOWLEDGE, FLAG_UNSEQUENCED = 0x80, 0x40
PEER_CHANNEL = 0xFF
# The fixed size of each command, its 4-byte header included (ENet's commandSizes).
COMMAND_SIZES = {1: 8, 2: 48, 3: 44, 4: 8, 5: 4, 6: 6, 7: 8, 8: 24, 9: 8, 10: 12, 11: 16, 12: 24}
DATA_LENGTH_AT = {SEND_RELIABLE: 4, SEND_UNRELIABLE: 6, SEND_FRAGMENT: 6, SEND_UNSEQUENCED: 6,
                  12: 6}
FRAGMENT_BYTES = 1200


def _libc():
    return ctypes.CDLL(None, use_errno=True)


class Loopback:
    """A network namespace of its own with `lo` up, for processes and sockets alike; close()
    ends what was started in it and removes it."""

    def __init__(self):
        self.name = f"vdl{os.getpid()}lo{random.randrange(1 << 20)}"
        self.processes = []
        subprocess.run(["ip", "netns", "add", self.name], check=True, timeout=30)
        try:
            subprocess.run(["ip", "netns", "exec", self.name, "ip", "link", "set", "lo", "up"],
                           check=True, timeout=30)
        except BaseException:
            self.close()
            raise

    def start(self, args, **popen_args):
        process = start(["ip", "netns", "exec", self.name] + list(args), **popen_args)
        self.processes.append(process)
        return process

    def socket(self, *args):
        """A socket made inside the namespace: it stays there whichever thread uses it."""
        home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        space = os.open(f"/run/netns/{self.name}", os.O_RDONLY)
        libc = _libc()
        try:
            if libc.setns(space, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")
            try:
                return socket.socket(*args)
            finally:
                libc.setns(home, CLONE_NEWNET)
        finally:
            os.close(home)
            os.close(space)

    def close(self):
        for process in reversed(self.processes):
            stop(process)
            reap(process, 0)
        self.processes = []
        subprocess.run(["ip", "netns", "del", self.name], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class Datagram:
    def __init__(self, source, target, payload):
        self.source, self.target, self.payload = source, target, payload  # (address, port)


class Sniffer:
    """Every UDP datagram delivered on the namespace's loopback, in order, from a thread."""

    def __init__(self, loopback):
        self.sock = loopback.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
        self.sock.bind(("lo", ETH_P_IP))
        self.sock.settimeout(0.1)
        self.seen = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping.is_set():
            try:
                frame, address = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            if address[2] != PACKET_HOST or len(frame) < 28 or frame[9] != socket.IPPROTO_UDP:
                continue
            header = (frame[0] & 0x0F) * 4
            source, target = socket.inet_ntoa(frame[12:16]), socket.inet_ntoa(frame[16:20])
            ports = struct.unpack("!HH", frame[header:header + 4])
            with self.lock:
                self.seen.append(Datagram((source, ports[0]), (target, ports[1]),
                                          bytes(frame[header + 8:])))

    def datagrams(self, where=lambda d: True):
        with self.lock:
            return [d for d in self.seen if where(d)]

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.sock.close()


class Forger:
    """Sends UDP datagrams with any source address and port, as root through a raw socket."""

    def __init__(self, loopback):
        self.sock = loopback.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)

    def send(self, source, target, payload):
        udp = struct.pack("!HHHH", source[1], target[1], 8 + len(payload), 0) + payload
        # The kernel fills in the length, the id and the checksum; a UDP checksum of 0 is none.
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP,
                         0, socket.inet_aton(source[0]), socket.inet_aton(target[0]))
        self.sock.sendto(ip + udp, (target[0], 0))

    def close(self):
        self.sock.close()


def random_source(rng):
    return (f"127.{rng.randrange(1, 255)}.{rng.randrange(256)}.{rng.randrange(1, 255)}",
            rng.randrange(1024, 65536))


# ------------------------------------------------------------------------------- ENet's wire

def header(peer_id, session=0, sent_time=0):
    return struct.pack("!HH", SENT_TIME | (session << SESSION_SHIFT) | peer_id, sent_time)


def connect_command(connect_id, sequence=1):
    """A CONNECT for two channels, as ENet's own client sends it: 48 bytes."""
    return struct.pack("!BBHHBBIIIIIIIIII", CONNECT | FLAG_ACKNOWLEDGE, PEER_CHANNEL, sequence,
                       0, 0xFF, 0xFF, 1392, 32768, 2, 0, 0, 5000, 2, 2, connect_id, 0)


def commands(datagram):
    """(number, channel, reliable sequence, fixed part, data) of each command of a datagram."""
    if len(datagram) < 4:
        return
    at = 4 if struct.unpack("!H", datagram[:2])[0] & SENT_TIME else 2
    while at + 4 <= len(datagram):
        number, channel, sequence = datagram[at] & 0x0F, datagram[at + 1], \
            struct.unpack("!H", datagram[at + 2:at + 4])[0]
        size = COMMAND_SIZES.get(number)
        if size is None or at + size > len(datagram):
            return
        fixed = datagram[at:at + size]
        length = struct.unpack("!H", fixed[DATA_LENGTH_AT[number]:][:2])[0] \
            if number in DATA_LENGTH_AT else 0
        yield number, channel, sequence, fixed, datagram[at + size:at + size + length]
        at += size + length


class EnetClient:
    """A peer of ENet's from a socket of its own that completes the connect (or not) and sends
    what a test asks, acknowledging nothing but the connect's answer."""

    def __init__(self, loopback, host):
        self.host = host
        self.sock = loopback.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.05)
        self.peer_id = None
        self.session = 0
        self.reliable = {}  # the last reliable sequence sent on each channel

    def connect(self, complete=True, deadline=10):
        self.sock.sendto(header(NO_PEER) + connect_command(random.getrandbits(32)), self.host)
        if not complete:
            return
        end = time.monotonic() + deadline
        while self.peer_id is None:
            if time.monotonic() > end:
                raise AssertionError("no answer to the connect")
            try:
                datagram = self.sock.recv(65535)
            except socket.timeout:
                continue
            sent_time = struct.unpack("!H", datagram[2:4])[0]
            for number, channel, sequence, fixed, _ in commands(datagram):
                if number == VERIFY_CONNECT:
                    self.peer_id, _, self.session = struct.unpack("!HBB", fixed[4:8])
                    ack = struct.pack("!BBHHH", ACKNOWLEDGE, channel, sequence, sequence,
                                      sent_time)
                    self.send_commands(ack)

    def send_commands(self, *parts):
        self.sock.sendto(header(self.peer_id, self.session) + b"".join(parts), self.host)

    def next_reliable(self, channel):
        self.reliable[channel] = self.reliable.get(channel, 0) + 1
        return self.reliable[channel]

    def send_reliable(self, channel, data):
        self.send_commands(struct.pack("!BBHH", SEND_RELIABLE | FLAG_ACKNOWLEDGE, channel,
                                       self.next_reliable(channel), len(data)) + data)

    def send_fragmented(self, channel, total, burst=32, pause=0.002):
        """One packet of `total` bytes in fragments, a burst at a time."""
        count = (total + FRAGMENT_BYTES - 1) // FRAGMENT_BYTES
        first = self.reliable.get(channel, 0) + 1
        for number in range(count):
            offset = number * FRAGMENT_BYTES
            data = bytes(min(FRAGMENT_BYTES, total - offset))
            self.send_commands(struct.pack(
                "!BBHHHIIII", SEND_FRAGMENT | FLAG_ACKNOWLEDGE, channel,
                self.next_reliable(channel), first, len(data), count, number, total, offset) +
                data)
            if number % burst == burst - 1:
                time.sleep(pause)

    def close(self):
        self.sock.close()


class PeerSeen:
    """What a sniffer tells of the latest ENet peer that sent to `target`: where from, its peer
    id and session there, and the last sequence numbers of its channels."""

    def __init__(self, sniffer, target):
        def sent(d):
            return d.target == target and len(d.payload) >= 4 and \
                struct.unpack("!H", d.payload[:2])[0] & PEER_ID_MASK != NO_PEER
        datagrams = sniffer.datagrams(sent)
        if not datagrams:
            raise AssertionError("no datagram of the peer's seen yet")
        self.source = datagrams[-1].source
        datagrams = [d for d in datagrams if d.source == self.source]
        word = struct.unpack("!H", datagrams[-1].payload[:2])[0]
        self.peer_id, self.session = word & PEER_ID_MASK, (word >> SESSION_SHIFT) & 3
        self.reliable, self.unreliable = {}, {}
        for d in datagrams:
            for number, channel, sequence, fixed, _ in commands(d.payload):
                if number == SEND_UNRELIABLE:
                    self.reliable[channel] = sequence
                    self.unreliable[channel] = struct.unpack("!H", fixed[4:6])[0]
                elif channel != PEER_CHANNEL and fixed[0] & FLAG_ACKNOWLEDGE:
                    self.reliable[channel] = sequence

    def unreliable_command(self, channel, data, ahead=FORGED_AHEAD):
        return struct.pack("!BBHHH", SEND_UNRELIABLE, channel, self.reliable.get(channel, 0),
                           (self.unreliable.get(channel, 0) + ahead) & 0xFFFF, len(data)) + data

    def unsequenced_command(self, channel, data, group):
        return struct.pack("!BBHHH", SEND_UNSEQUENCED | FLAG_UNSEQUENCED, channel, 0, group,
                           len(data)) + data

    def disconnect_command(self, code):
        return struct.pack("!BBHI", DISCONNECT | FLAG_ACKNOWLEDGE, PEER_CHANNEL,
                           random.randrange(1, 1 << 16), code)

    def datagram(self, *parts):
        return header(self.peer_id, self.session, int(time.monotonic() * 1000) & 0xFFFF) + \
            b"".join(parts)


def peak_memory_kib(pid):
    """The process's peak resident set, from /proc."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


def wait_for_datagram(sniffer, where, what, timeout=30):
    return wait_until(lambda: sniffer.datagrams(where), timeout=timeout, what=what)
