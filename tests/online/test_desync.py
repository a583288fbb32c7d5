"""A desync between real processes: the joiner, as a faulty build would, sends one of Red's
presses turned into another, in every packet that carries it, so that the two sides play on from
different states (no box on the way can: the packets are sealed). Both find it from the
exchanged hashes, stop with status 5 and keep both states beside their recordings: vandrel-trace
on each side, and the game as the host."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import Game
from vandrel_testing.ports import free_port
from vandrel_testing.session import reap, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
HOST_PORT = free_port()
DEADLINE = 60  # seconds for either side to find the desync; generous on purpose
STATUS_DESYNC = 5
# The joiner presses W alone, its first press the one it sends turned.
JOINER_SCRIPT = "tick 30\nkey 87\ntick 30\nkey 87\ntick 400\n"
HOST_SCRIPT = "tick 460\n"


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

    def joiner(self):
        return self.trace("join", ["--join", f"127.0.0.1:{HOST_PORT}", "--delay", "1",
                                   "--send-turned-press"],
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
        host = self.trace("host", ["--host", str(HOST_PORT), "--delay", "1"], HOST_SCRIPT)
        wait_until(lambda: "waiting for Red" in self.read("host.err"), what="the host")
        join = self.joiner()
        for name, process in (("host", host), ("join", join)):
            reap(process, DEADLINE)
            self.assertEqual(process.returncode, STATUS_DESYNC, self.read(name + ".err"))
            self.expect_report(name)

    def test_the_game_as_host_finds_it_and_says_so_until_closed(self):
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

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()


if __name__ == "__main__":
    session.main()
