"""Where vandrel-trace joins, as the game reads it: the default port when none is given, an
IPv6 address read and then refused for direct play with the way that reaches it, and a bad port
refused before any link. Each run on the loopback, ended by its id; the default port on a
loopback of the test's own, as the port is every player's."""

import os
import tempfile
import unittest

from vandrel_testing import attacker, session
from vandrel_testing.online import STATUS_LOST, TracePeer
from vandrel_testing.session import reap, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
STATUS_USAGE = 2
SCRIPT = "tick 2000\n"


class JoinTargets(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-targets-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def trace(self, *args, start=session.start):
        """vandrel-trace joining; returns the process and a reader of its standard error."""
        peer = TracePeer(start, TRACE, self.directory, "trace", args, SCRIPT)
        self.addCleanup(session.stop, peer.process)
        return peer.process, peer.stderr

    @unittest.skipIf(os.geteuid() != 0, "root, to make a network namespace")
    def test_a_host_without_a_port_is_joined_on_the_default_one(self):
        # In a namespace of its own, so that no host on this machine's default port, another
        # test's or a player's, is sent this joiner's connects.
        loopback = attacker.Loopback()
        self.addCleanup(loopback.close)
        _, said = self.trace("--join", "127.0.0.1", start=loopback.start)
        wait_until(lambda: "joining 127.0.0.1:7725" in said(), what="the joiner's first line")

    def test_targets_that_never_reach_a_link(self):
        cases = [
            (["--join", "[fd00::1]"], STATUS_LOST,
             "cannot join [fd00::1]:7725: direct play reaches IPv4 addresses only; use --online"),
            (["--join", "[2001:db8::1]:7001"], STATUS_LOST, "cannot join [2001:db8::1]:7001"),
            (["--join", "127.0.0.1:0"], STATUS_USAGE,
             "--join: the port must be a whole number from 1 to 65535"),
            (["--join", "[fd00::1"], STATUS_USAGE, "needs its ']'"),
        ]
        for args, status, line in cases:
            with self.subTest(args=args):
                process, said = self.trace(*args)
                reap(process)
                self.assertEqual(process.returncode, status, said())
                self.assertIn(line, said())


if __name__ == "__main__":
    session.main()
