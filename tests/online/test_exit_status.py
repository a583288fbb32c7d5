"""The same ending exits with the same status in the game and in vandrel-trace: each row of the
table brings one ending about on the loopback, once with the game on the side that ends and once
with vandrel-trace in its place, and both must exit with the row's status. The other side, where
there is one, is always vandrel-trace."""

import contextlib
import os
import socket
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import Game
from vandrel_testing.online import STATUS_LOST, STATUS_PLAYED, STATUS_REFUSED
from vandrel_testing.ports import free_port
from vandrel_testing.session import reap, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
DEADLINE = 60  # seconds for any one side to end; generous on purpose
# Longer than any row takes: a side that is still playing when its ending comes.
LONG_SCRIPT = "tick 2000\n"


class Row:
    """One ending: the other side to start on `port` (vandrel-trace arguments, or None), the
    side's own role, what it says once the ending came, how a player ends the game then
    ("close", "escape", or None when it ends by itself), the status of both programs, and
    whether vandrel-trace's script can bring it about too."""

    def __init__(self, other, side, said, end, status, blocks_port=False, scripted=True):
        self.other, self.side, self.said, self.end = other, side, said, end
        self.status, self.blocks_port, self.scripted = status, blocks_port, scripted


# Each run of a row on a port of its own, so that ctest may run this beside the other online
# tests.
ROWS = {
    "the host leaves": Row(["tick 60\n"], "join", "Blue left", "close", STATUS_PLAYED),
    "a different build hosts": Row(["tick 100\n", "--advertise-protocol", "99"], "join",
                                   "different version", "close", STATUS_REFUSED),
    # Not a lost connection: none was ever made, and the player is told where to look.
    "nobody answers": Row(None, "join", "no answer from 127.0.0.1:{port} in 1 s: check the "
                          "address and the port", "close", STATUS_LOST),
    "the port is taken": Row(None, "host", "cannot listen", None, STATUS_LOST, blocks_port=True),
    # A script leaves only once its match plays, so this one is the game's alone.
    "the player leaves before anyone comes": Row(None, "host", "waiting for Red", "escape",
                                                 STATUS_PLAYED, scripted=False),
}


class ExitStatus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def trace(self, run, name, args, script):
        """vandrel-trace with script on standard input and its standard error in a file."""
        path = os.path.join(run.directory, name)
        with open(path + ".trace", "w") as f:
            f.write(script)
        with open(path + ".trace", "rb") as stdin, open(path + ".err", "wb") as err:
            process = session.start([TRACE, *args], stdin=stdin, stdout=subprocess.DEVNULL,
                                    stderr=err)
        run.callback(session.stop, process)
        return process

    @staticmethod
    def read(run, name):
        with open(os.path.join(run.directory, name + ".err")) as f:
            return f.read()

    def other_side(self, run, port, row):
        if row.blocks_port:
            taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            run.callback(taken.close)
            taken.bind(("", port))
        if row.other is not None:
            script, *args = row.other
            self.trace(run, "other", ["--host", str(port), *args], script)
            wait_until(lambda: "waiting for Red" in self.read(run, "other"), what="the host")

    def trace_status(self, run, port, row):
        self.other_side(run, port, row)
        where = ["--host", str(port)] if row.side == "host" else ["--join", f"127.0.0.1:{port}"]
        side = self.trace(run, "side", [*where, "--timeout", "1"], LONG_SCRIPT)
        reap(side, DEADLINE)
        self.assertIn(row.said.format(port=port), self.read(run, "side"))
        return side.returncode

    def game_status(self, run, port, row):
        self.other_side(run, port, row)
        where = f"--host={port}" if row.side == "host" else f"--join=127.0.0.1:{port}"
        game = Game(self.display, audio=False, args=(where, "--timeout=1"))
        run.callback(game.close)
        if row.end is not None:
            game.wait_window()
        said = row.said.format(port=port)
        wait_until(lambda: said in game.stderr(), timeout=DEADLINE, what=said)
        if row.end == "close":
            game.request_close()
        elif row.end == "escape":
            game.focus()
            game.key("Escape")
        return game.wait()

    def test_each_ending_exits_alike_in_both_programs(self):
        for name, row in ROWS.items():
            programs = [("the game", self.game_status)]
            if row.scripted:
                programs.append(("vandrel-trace", self.trace_status))
            for program, status_of in programs:
                with self.subTest(ending=name, program=program), Run() as run:
                    self.assertEqual(status_of(run, free_port(), row), row.status)


class Run(contextlib.ExitStack):
    """One program's run of a row: its files' directory, and whatever it started, ended and
    removed when the run is over."""

    def __enter__(self):
        super().__enter__()
        directory = tempfile.TemporaryDirectory(prefix="vandrel-exit-")
        self.callback(directory.cleanup)
        self.directory = directory.name
        return self


if __name__ == "__main__":
    session.main()
