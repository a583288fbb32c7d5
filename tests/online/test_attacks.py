"""Online play as an attacker on the same link meets it: two real vandrel-trace processes on a
loopback of their own, and a third party there who sniffs every datagram and sends what it
likes in any source's name (as root). Nobody who is not playing may keep the host from its
opponent, end a match, change it or freeze it; the opponent itself may not hold the other side
for ever; and nothing bigger than the game's largest packet is gathered."""

import os
import random
import signal
import struct
import tempfile
import threading
import time
import unittest

from vandrel_testing import attacker
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_LOST,
                                    STATUS_PLAYED, TracePeer, script)
from vandrel_testing.session import main, stop, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
PORT = 7725
HOST = ("127.0.0.1", PORT)
# ENet's answer to a connect, its header included, and the close code of a leave.
ANSWER_BYTES = 48
LEAVING = 2
# The game's input message (protocol.cpp's Encoder), as a forger would make it up.
INPUT_FIELDS = "<BIIBIIHIIQIB"


def input_message(sequence, tick, confirmed=0, hash_value=0, first=0, frames=()):
    fields = struct.pack(INPUT_FIELDS, 1, sequence, tick, 0, 1, 0, 0, 0, confirmed, hash_value,
                         first, len(frames))
    return fields + b"".join(bytes([len(f), *f]) for f in frames)


def missing():
    if os.geteuid() != 0:
        return "root, to make a network namespace and to sniff and forge on it"
    return None


@unittest.skipIf(missing(), missing())
class Attacks(unittest.TestCase):
    def setUp(self):
        self.loopback = attacker.Loopback()
        self.addCleanup(self.loopback.close)
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        self.sniffer = attacker.Sniffer(self.loopback)
        self.addCleanup(self.sniffer.close)
        self.forger = attacker.Forger(self.loopback)
        self.addCleanup(self.forger.close)
        self.rng = random.Random(7)

    def side(self, name, args, keys, ticks, seed):
        return TracePeer(self.loopback.start, TRACE, self.directory, name, args,
                         script(keys, ticks, seed))

    def host(self, ticks=150, args=(), name="host"):
        host = self.side(name, ["--host", str(PORT), *args], ARROWS_AND_ENTER, ticks, 1)
        wait_until(lambda: "waiting for Red" in host.stderr() or host.process.poll() is not None,
                   what="the host")
        self.assertIsNone(host.process.poll(), host.stderr())
        return host

    def joiner(self, ticks=180, args=(), name="join"):
        return self.side(name, ["--join", f"127.0.0.1:{PORT}", *args], LETTERS_AND_ENTER,
                         ticks, 2)

    def expect_played(self, host, join):
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.assertEqual(host.read("demo"), join.read("demo"))
        self.assertEqual(host.read("out"), join.read("out"))

    def forge_connects(self, stop, per_second=20):
        """Connects from random sources until `stop` is set."""
        while not stop.is_set():
            packet = attacker.header(attacker.NO_PEER) + \
                attacker.connect_command(self.rng.getrandbits(32))
            self.forger.send(attacker.random_source(self.rng), HOST, packet)
            stop.wait(1 / per_second)

    def test_half_open_connects_and_a_stream_of_forged_ones_keep_nobody_out(self):
        host = self.host()
        half_open = [attacker.EnetClient(self.loopback, HOST) for _ in range(2)]
        for client in half_open:
            self.addCleanup(client.close)
            client.connect(complete=False)
        stop = threading.Event()
        forging = threading.Thread(target=self.forge_connects, args=(stop,), daemon=True)
        forging.start()
        self.addCleanup(forging.join, 5)
        self.addCleanup(stop.set)
        join = self.joiner()
        self.expect_played(host, join)

    def test_a_forged_connect_draws_no_more_bytes_than_it_sent(self):
        host = self.host()
        sources = [attacker.random_source(self.rng) for _ in range(20)]
        for source in sources:
            packet = attacker.header(attacker.NO_PEER) + \
                attacker.connect_command(self.rng.getrandbits(32))
            self.forger.send(source, HOST, packet)
            time.sleep(0.05)
        sent = sum(len(d.payload) for d in self.sniffer.datagrams(lambda d: d.source in sources))
        self.assertEqual(sent, 52 * len(sources))
        # Long enough for ENet's first three resends of an answer never acknowledged.
        time.sleep(4)
        answered = self.sniffer.datagrams(lambda d: d.target in sources)
        self.assertGreater(len(answered), 0, "the host answers a connect")
        for source in sources:
            answers = [d for d in answered if d.target == source]
            self.assertLessEqual(len(answers), 1, source)
            self.assertLessEqual(sum(len(d.payload) for d in answers), 52, source)
        self.assertIsNone(host.process.poll())

    def test_a_stream_of_connects_from_one_address_holds_few_slots(self):
        host = self.host()
        flooder = "127.0.0.9"
        stop = threading.Event()

        def flood():  # more connects a second than the host has slots, each from a new port
            ports = iter(range(20000, 60000))
            while not stop.is_set():
                packet = attacker.header(attacker.NO_PEER) + \
                    attacker.connect_command(self.rng.getrandbits(32))
                self.forger.send((flooder, next(ports)), HOST, packet)
                stop.wait(1 / 50)
        flooding = threading.Thread(target=flood, daemon=True)
        flooding.start()
        self.addCleanup(flooding.join, 5)
        self.addCleanup(stop.set)
        join = self.joiner()
        self.expect_played(host, join)
        # Within any half-open connect's life, a few of the address's connects are answered.
        answers = [d for d in self.sniffer.datagrams(lambda d: d.target[0] == flooder)]
        self.assertGreater(len(answers), 0)
        sent = len(self.sniffer.datagrams(lambda d: d.source[0] == flooder))
        self.assertLess(len(answers), sent / 4)

    def test_a_squatter_that_never_greets_keeps_nobody_out(self):
        host = self.host()
        squatter = attacker.EnetClient(self.loopback, HOST)
        self.addCleanup(squatter.close)
        squatter.connect()
        stop = threading.Event()

        def junk():
            while not stop.is_set():
                squatter.send_reliable(1, bytes(self.rng.randrange(256) for _ in range(20)))
                stop.wait(3)
        junking = threading.Thread(target=junk, daemon=True)
        junking.start()
        self.addCleanup(junking.join, 5)
        self.addCleanup(stop.set)
        join = self.joiner()
        self.expect_played(host, join)

    def test_one_forged_datagram_in_the_joiners_name_changes_nothing(self):
        seen = lambda: attacker.PeerSeen(self.sniffer, HOST)
        forgeries = {
            "a wrong hash": lambda p: [p.datagram(p.unreliable_command(
                0, input_message(10 ** 6, 40, confirmed=30, hash_value=0xBAD)))],
            "a sequence jump": lambda p: [p.datagram(p.unreliable_command(
                0, input_message(0xFFFFFFFF, 40)))],
            "presses for the joiner's seat": lambda p: [p.datagram(p.unreliable_command(
                0, input_message(10 ** 6, 40, first=41, frames=[[0, 1, 2]] * 8)))],
            "an unsequenced packet": lambda p: [p.datagram(p.unsequenced_command(
                0, input_message(10 ** 6, 40, confirmed=30, hash_value=0xBAD), 77))],
            "a disconnect": lambda p: [
                attacker.header(p.peer_id, session) + p.disconnect_command(LEAVING)
                for session in range(4)],
        }
        for number, (name, forge) in enumerate(forgeries.items()):
            with self.subTest(name):
                host, join = self.host(name=f"host{number}"), self.joiner(name=f"join{number}")
                try:
                    wait_until(lambda: host.lines() >= 40 and join.lines() >= 40,
                               timeout=60, what="the match under way")
                    forged = seen()
                    for datagram in forge(forged):
                        self.forger.send(forged.source, HOST, datagram)
                    self.expect_played(host, join)
                    if "unsequenced" not in name and "disconnect" not in name:
                        self.assertGreater(host.figures()["dropped_unauthentic"], 0)
                finally:
                    # A side that a forgery froze goes before the next one starts.
                    stop(join.process)
                    stop(host.process)

    def test_an_opponent_that_claims_to_be_behind_holds_nobody_for_long(self):
        host = self.host(ticks=200)
        join = self.joiner(ticks=230, args=("--understate-tick", "10"))
        self.expect_played(host, join)
        self.assertNotIn("waiting on", host.stderr())
        # A claim is raised to what the frames prove: a hold now and then, never thousands.
        self.assertLess(host.figures()["sync_holds"], 50)

    def test_a_packet_past_the_largest_is_never_gathered(self):
        host = self.host()
        before = attacker.peak_memory_kib(host.process.pid)
        sender = attacker.EnetClient(self.loopback, HOST)
        self.addCleanup(sender.close)
        sender.connect()
        sender.send_fragmented(1, 33 * 1000 * 1000)
        # The host has read them all once it answers a packet sent after them.
        time.sleep(1)
        self.assertIsNone(host.process.poll())
        grown = attacker.peak_memory_kib(host.process.pid) - before
        self.assertLess(grown, 4 * 1024, f"the host's peak grew by {grown} KiB")

    def test_a_joiner_stopped_past_the_timeout_lost_its_connection_not_its_opponent(self):
        timeout = ("--timeout", "2")
        host, join = self.host(ticks=400, args=timeout), self.joiner(ticks=400, args=timeout)
        wait_until(lambda: host.lines() >= 25 and join.lines() >= 25, timeout=60,
                   what="the match under way")
        join.process.send_signal(signal.SIGSTOP)
        try:
            self.assertEqual(host.wait(30), STATUS_LOST, host.stderr())
        finally:
            join.process.send_signal(signal.SIGCONT)
        self.assertEqual(join.wait(30), STATUS_LOST, join.stderr())
        self.assertIn("connection lost", join.stderr())
        self.assertNotIn("left", join.stderr())


if __name__ == "__main__":
    main()
