"""A desync between real processes: a relay on the loopback between the host and the joiner turns
one of Red's presses into another on its way to the host, in every packet that carries it, so
that the two sides play on from different states. Both find it from the exchanged hashes, stop
with status 5 and keep both states beside their recordings: vandrel-trace on each side, and the
game as the host."""

import os
import select
import socket
import subprocess
import tempfile
import threading
import unittest

from vandrel_testing import session
from vandrel_testing.game import Game
from vandrel_testing.session import reap, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
HOST_PORT, RELAY_PORT = 7751, 7752
DEADLINE = 60  # seconds for either side to find the desync; generous on purpose
STATUS_DESYNC = 5
RED_UP, RED_DOWN = 0, 1  # the game's pushes on the wire
# The joiner presses W alone, so that every push it sends is one the relay can turn.
JOINER_SCRIPT = "tick 30\nkey 87\ntick 30\nkey 87\ntick 400\n"
HOST_SCRIPT = "tick 460\n"

# ENet's command numbers and the fixed sizes of those without data of the game's.
ENET_SENT_TIME, ENET_COMPRESSED = 0x8000, 0x4000
SEND_RELIABLE, SEND_UNRELIABLE, SEND_FRAGMENT, SEND_UNSEQUENCED, SEND_UNRELIABLE_FRAGMENT = (
    6, 7, 8, 9, 12)
FIXED_SIZES = {1: 8, 2: 48, 3: 44, 4: 8, 5: 4, 10: 12, 11: 16}
# The input message: its kind byte, then the fields before its frames (protocol.cpp's Encoder).
INPUT_KIND = 1
FIRST_FRAME_AT, FRAME_COUNT_AT, FRAMES_AT = 36, 40, 41


class TurningRelay:
    """Forwards datagrams between the joiner and the host, turning the pushes of the first tick
    of the joiner's that has any, in every input message that carries that tick."""

    def __init__(self):
        self.outside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.outside.bind(("127.0.0.1", RELAY_PORT))
        self.inside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.inside.connect(("127.0.0.1", HOST_PORT))
        self.joiner = None
        self.turned_tick = None
        self.turned = 0  # messages changed
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.outside.close()
        self.inside.close()

    def run(self):
        while not self.stopping.is_set():
            ready, _, _ = select.select([self.outside, self.inside], [], [], 0.1)
            # A datagram sent before the host's port was open comes back as a refusal on the
            # next call; ENet sends it again.
            try:
                if self.outside in ready:
                    data, self.joiner = self.outside.recvfrom(2048)
                    self.inside.send(self.turn(bytearray(data)))
                if self.inside in ready:
                    data = self.inside.recv(2048)
                    if self.joiner is not None:
                        self.outside.sendto(data, self.joiner)
            except ConnectionRefusedError:
                pass

    def turn(self, data):
        flags = int.from_bytes(data[0:2], "big")
        if flags & ENET_COMPRESSED:
            return bytes(data)
        at = 4 if flags & ENET_SENT_TIME else 2
        while at + 4 <= len(data):
            command = data[at] & 0x0F
            if command in (SEND_UNRELIABLE, SEND_UNSEQUENCED):
                length = int.from_bytes(data[at + 6:at + 8], "big")
                self.turn_input(data, at + 8, length)
                at += 8 + length
            elif command == SEND_RELIABLE:
                at += 6 + int.from_bytes(data[at + 4:at + 6], "big")
            elif command in (SEND_FRAGMENT, SEND_UNRELIABLE_FRAGMENT):
                at += 24 + int.from_bytes(data[at + 6:at + 8], "big")
            elif command in FIXED_SIZES:
                at += FIXED_SIZES[command]
            else:
                break
        return bytes(data)

    def turn_input(self, data, start, length):
        if length <= FRAMES_AT or data[start] != INPUT_KIND:
            return
        tick = int.from_bytes(data[start + FIRST_FRAME_AT:start + FIRST_FRAME_AT + 4], "little")
        at, end = start + FRAMES_AT, start + length
        for _ in range(data[start + FRAME_COUNT_AT]):
            presses = data[at]
            if presses and self.turned_tick is None:
                self.turned_tick = tick
            if tick == self.turned_tick:
                for k in range(at + 1, min(at + 1 + presses, end)):
                    if data[k] == RED_UP:
                        data[k] = RED_DOWN
                        self.turned += 1
            at += 1 + presses
            tick += 1


class Desync(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-desync-")
        self.addCleanup(directory.cleanup)
        self.path = lambda name: os.path.join(directory.name, name)

    def trace(self, name, args, script):
        with open(self.path(name + ".trace"), "w") as f:
            f.write(script)
        with open(self.path(name + ".trace"), "rb") as stdin, \
                open(self.path(name + ".err"), "wb") as err:
            process = session.start([TRACE, *args, "--record", self.path(name + ".demo")],
                                    stdin=stdin, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(session.stop, process)
        return process

    def relay(self):
        relay = TurningRelay()
        self.addCleanup(relay.close)
        return relay

    def joiner(self):
        return self.trace("join", ["--join", f"127.0.0.1:{RELAY_PORT}", "--delay", "1"],
                          JOINER_SCRIPT)

    def expect_report(self, name):
        with open(self.path(name + ".demo.desync")) as f:
            report = f.read().splitlines()
        self.assertRegex(report[0], r"^desync after tick \d+$")
        self.assertTrue(report[1].startswith("this side: "), report)
        self.assertTrue(report[2].startswith("other side: "), report)
        # The recording ends before the states parted, and plays back as any demo.
        with open(self.path(name + ".demo"), "rb") as f:
            replayed = subprocess.run([TRACE], stdin=f, capture_output=True, timeout=DEADLINE)
        self.assertEqual(replayed.returncode, 0, replayed.stderr)

    def test_both_headless_peers_find_it_and_keep_both_states(self):
        relay = self.relay()
        host = self.trace("host", ["--host", str(HOST_PORT), "--delay", "1"], HOST_SCRIPT)
        wait_until(lambda: "waiting for Red" in self.read("host.err"), what="the host")
        join = self.joiner()
        for name, process in (("host", host), ("join", join)):
            reap(process, DEADLINE)
            self.assertEqual(process.returncode, STATUS_DESYNC, self.read(name + ".err"))
            self.expect_report(name)
        self.assertGreater(relay.turned, 0)

    def test_the_game_as_host_finds_it_and_says_so_until_closed(self):
        relay = self.relay()
        with session.Display() as display:
            game = Game(display, args=("--host", str(HOST_PORT), "--delay", "1",
                                       "--record", self.path("game.demo")))
            self.addCleanup(game.close)
            game.wait_window()
            wait_until(lambda: "waiting for Red" in game.stderr(), what="the host")
            join = self.joiner()
            reap(join, DEADLINE)
            self.assertEqual(join.returncode, STATUS_DESYNC, self.read("join.err"))
            wait_until(lambda: "both states are in" in game.stderr(), timeout=DEADLINE,
                       what="the game to keep both states")
            self.assertIn("desync after tick", game.stderr())
            self.assertIsNone(game.process.poll())  # the banner says why until the window closes
            game.request_close()
            self.assertEqual(game.wait(), STATUS_DESYNC)
        self.expect_report("game")
        self.assertGreater(relay.turned, 0)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()


if __name__ == "__main__":
    session.main()
