"""Online matches between two real vandrel-trace processes over ENet, in two network namespaces
the tests make and remove: each link delayed 15 +- 5 ms each way by wirefilter (a round trip of
about 60 ms) and 5 % of the packets lost by nftables. A match, a short partition with the
countdown after it and a long one, a different build, a third peer and garbage at the port."""

import os
import subprocess
import tempfile
import time
import unittest

from vandrel_testing import netns
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, RESUME_COUNTDOWN,
                                    RESUMED, STATUS_LOST, STATUS_PLAYED, STATUS_REFUSED,
                                    TracePeer, script)
from vandrel_testing.session import main, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
PORT = 7725
DEADLINE = 90  # seconds for any one match; generous on purpose
COUNTDOWN_S = 3
# Ticks a side may run under the countdown to reach the other's: the rollback's window and the
# delay, on both sides.
CATCHING_UP = 2 * (6 + 4)


def Peer(network, directory, name, host, args, script_text):
    """One vandrel-trace side in a host of the network."""
    return TracePeer(lambda command, **popen: network.start(host, command, **popen), TRACE,
                     directory, name, args, script_text)


@unittest.skipIf(netns.missing_tools(), f"needs {', '.join(netns.missing_tools())}")
class OnlineOverTheNetwork(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.network = netns.TestNetwork(delay_ms=15, jitter_ms=5, loss_percent=5)
        cls.addClassCleanup(cls.network.close)

    def setUp(self):
        self.network.heal()
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def match(self, host_ticks, join_ticks, host_args=(), join_args=(), seed=1):
        host = Peer(self.network, self.directory, "host", "a",
                    ["--host", str(PORT), *host_args], script(ARROWS_AND_ENTER, host_ticks, seed))
        join = Peer(self.network, self.directory, "join", "b",
                    ["--join", f"{netns.ADDRESSES['a']}:{PORT}", *join_args],
                    script(LETTERS_AND_ENTER, join_ticks, seed + 1))
        return host, join

    def expect_same_match(self, host, join):
        self.assertEqual(host.read("demo"), join.read("demo"))
        self.assertEqual(host.read("out"), join.read("out"))
        replayed = subprocess.run([TRACE], input=host.read("demo"), capture_output=True,
                                  timeout=DEADLINE)
        self.assertEqual(replayed.returncode, 0, replayed.stderr)
        self.assertEqual(replayed.stdout.split(b"\n", 1)[1], host.read("out"))

    def test_a_match_confirms_the_same_on_both_sides(self):
        host, join = self.match(300, 330)
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.expect_same_match(host, join)
        # The host leaves after its 300 ticks, with its delayed frames still to play.
        self.assertEqual(host.lines(), 300 + host.figures()["delay"])
        for side in (host, join):
            figures = side.figures()
            self.assertGreaterEqual(figures["round_trip_ms"], 40)
            self.assertLessEqual(figures["round_trip_ms"], 200)
            self.assertGreater(figures["hashes_compared"], 100)
            self.assertEqual(figures["dropped_malformed"], 0)
            self.assertEqual(figures["delay"], 1)  # auto, for 60 ms
            # On the clock the test shares: play begins once the countdown has run.
            self.assertGreater(figures["first_tick_us"] * 1000 - side.started_ns,
                               COUNTDOWN_S * 1e9)
            # The round trip read each second of play, 12 s of it at the least.
            self.assertGreaterEqual(len(figures["round_trips_ms"]), 11)
            self.assertTrue(all(40 <= ms <= 200 for ms in figures["round_trips_ms"]),
                            figures["round_trips_ms"])
        self.assertIn("Blue left", join.stderr())

    def test_a_short_partition_interrupts_and_resumes(self):
        host, join = self.match(400, 430)
        wait_until(lambda: host.lines() >= 75 and join.lines() >= 75, timeout=DEADLINE,
                   what="three seconds of play")
        self.network.partition()
        cut = time.monotonic()
        wait_until(lambda: "interrupted" in host.stderr() and "interrupted" in join.stderr(),
                   what="both sides to say they are interrupted")
        wait_until(lambda: time.monotonic() - cut >= 3, what="three seconds of partition")
        self.network.heal()
        healed = time.monotonic()
        wait_until(lambda: all(RESUMED in side.stderr() for side in (host, join)),
                   what="both sides to count down")
        # Under the countdown the side behind runs up to the other's tick, a few ticks at most;
        # the match moves on once the countdown is over, and not before.
        still = host.lines()
        wait_until(lambda: host.lines() > still + CATCHING_UP, timeout=DEADLINE,
                   what="play to go on")
        moved = time.monotonic() - healed
        self.assertGreaterEqual(moved, RESUME_COUNTDOWN)
        self.assertLess(moved, RESUME_COUNTDOWN + 5)
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.expect_same_match(host, join)

    def test_a_long_partition_ends_both_at_the_timeout(self):
        timeout = 4  # seconds; the partition outlasts it as 15 s outlast the default 10
        host, join = self.match(1000, 1000, ("--timeout", str(timeout)),
                                ("--timeout", str(timeout)))
        wait_until(lambda: host.lines() >= 50 and join.lines() >= 50, timeout=DEADLINE,
                   what="two seconds of play")
        self.network.partition()
        cut = time.monotonic()
        for side in (host, join):
            self.assertEqual(side.wait(timeout + 15), STATUS_LOST, side.stderr())
            self.assertGreaterEqual(time.monotonic() - cut, timeout)
            self.assertIn("connection lost", side.stderr())
        self.assertLess(time.monotonic() - cut, timeout + 10)
        # What each confirmed stays a demo that plays.
        for side in (host, join):
            replayed = subprocess.run([TRACE], input=side.read("demo"), capture_output=True,
                                      timeout=DEADLINE)
            self.assertEqual(replayed.returncode, 0, replayed.stderr)

    def test_a_different_build_is_refused_before_play(self):
        host, join = self.match(100, 100, (), ("--advertise-protocol", "99"))
        for side in (host, join):
            self.assertEqual(side.wait(), STATUS_REFUSED, side.stderr())
            self.assertIn("different version", side.stderr())
            self.assertEqual(side.lines(), 0)

    def test_a_third_peer_is_refused_at_once(self):
        host, join = self.match(250, 280)
        wait_until(lambda: "is here" in host.stderr(), what="the opponent")
        third = Peer(self.network, self.directory, "third", "b",
                     ["--join", f"{netns.ADDRESSES['a']}:{PORT}"], "tick 100\n")
        started = time.monotonic()
        self.assertEqual(third.wait(), STATUS_REFUSED, third.stderr())
        self.assertLess(time.monotonic() - started, 5)
        self.assertIn("already has an opponent", third.stderr())
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.assertIn("turned away", host.stderr())
        self.expect_same_match(host, join)

    def test_garbage_at_the_port_changes_nothing(self):
        def garbage(count, seed):
            sender = subprocess.run(
                self.network.ns("b") + ["python3", "-c", SEND_GARBAGE, netns.ADDRESSES["a"],
                                        str(PORT), str(count), str(seed)],
                capture_output=True, timeout=DEADLINE)
            self.assertEqual(sender.returncode, 0, sender.stderr)

        host = Peer(self.network, self.directory, "host", "a", ["--host", str(PORT)],
                    script(ARROWS_AND_ENTER, 250, 5))
        wait_until(lambda: "waiting for Red" in host.stderr(), what="the host")
        garbage(300, 1)
        self.assertIsNone(host.process.poll())
        join = Peer(self.network, self.directory, "join", "b",
                    ["--join", f"{netns.ADDRESSES['a']}:{PORT}"],
                    script(LETTERS_AND_ENTER, 280, 6))
        wait_until(lambda: host.lines() >= 25, timeout=DEADLINE, what="a second of play")
        garbage(300, 2)
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.expect_same_match(host, join)


# Datagrams of every size up to beyond the game's largest message, some of them starting like
# an ENet header, sent from a port of their own.
SEND_GARBAGE = """
import random, socket, sys
address, port, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(count):
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 1400)))
    if i % 3 == 0:
        data = bytes([0x80, 0x00, 0x00, 0x00]) + data
    s.sendto(data, (address, port))
"""

if __name__ == "__main__":
    main()
