"""Two real windows on one desktop playing online over the loopback: a press in one window moves
the local block on both screens, with either key set; closing the joiner's window ends the match
on both sides, and the host waits for a new opponent, who plays it next. Each side records its
matches: the host one file a match, each the same bytes as its opponent's."""

import os
import tempfile
import unittest

from vandrel_testing import screen, session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, chebyshev, find_window, wait_moved, wait_rest
from vandrel_testing.ports import free_port
from vandrel_testing.screen import RED
from vandrel_testing.session import wait_until

PORT = free_port()
# One push on a block at rest carries it more than this in the ticks it takes to show.
MOVED = 10
SIDE_BY_SIDE = PLAYFIELD[0] + 16  # pixels from one window's left edge to the other's


class OnlineWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Wide enough for the two windows side by side.
        cls.display = session.Display(width=2 * SIDE_BY_SIDE, height=600).__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def start(self, *args):
        game = Game(self.display, args=args)
        self.addCleanup(game.close)
        game.window = find_window(self.display, game.process, "--pid", str(game.process.pid))
        return game

    def parted_at_rest(self, join, *games):
        """Both blocks at rest on every screen of games. Online no Enter can deal a new game
        before one is decided, so blocks that start on each other, which then stay so, are
        parted by a push of Red on the joiner's machine, away from the nearer wall."""
        _, blue, red = wait_rest(games[0], overlap=True)
        if blue is None or red is None:
            join.focus()
            join.key("Up" if self.red_low(games[0]) else "Down")
        return [wait_rest(game) for game in games]

    @staticmethod
    def red_low(game):
        box = screen.colour_box(game.screenshot(), RED)
        return box is not None and box[1] > PLAYFIELD[1] / 2

    def test_a_press_on_one_machine_moves_the_block_on_both_screens(self):
        demos = tempfile.TemporaryDirectory(prefix="vandrel-online-")
        self.addCleanup(demos.cleanup)
        demo = lambda name: os.path.join(demos.name, name)
        host = self.start("--host", str(PORT), "--record", demo("games.demo"))
        wait_until(lambda: "waiting for Red on UDP port" in host.stderr(), what="the host")
        join = self.start("--join", f"127.0.0.1:{PORT}", "--delay", "1",
                          "--record", demo("first.demo"))
        # Side by side, so that neither covers the other's screen.
        self.display.run("xdotool", "windowmove", "--sync", host.window, "0", "0")
        self.display.run("xdotool", "windowmove", "--sync", join.window, str(SIDE_BY_SIDE), "0")
        wait_until(lambda: "is here" in join.stderr() and "is here" in host.stderr(),
                   what="both sides to meet")
        (_, host_blue, host_red), (_, join_blue, join_red) = self.parted_at_rest(join, host, join)
        self.assertEqual((host_blue, host_red), (join_blue, join_red))
        # The arrow key steers Red on the joiner's machine, as S or W does: away from the
        # nearer of the top and bottom walls.
        up = host_red[1] > PLAYFIELD[1] / 2
        join.focus()
        join.key("Up" if up else "Down")
        for game in (join, host):
            moved = wait_moved(game, RED, host_red, MOVED)
            self.assertEqual(moved[1] < host_red[1], up)
        _, host_blue, host_red = wait_rest(host)
        _, join_blue, join_red = wait_rest(join)
        self.assertEqual((host_blue, host_red), (join_blue, join_red))
        self.assertLess(chebyshev(host_blue, join_blue), 1)

        join.request_close()
        self.assertEqual(join.wait(), 0)
        wait_until(lambda: host.stderr().count("waiting for Red") >= 2,
                   what="the host to wait again")
        self.assertEqual(host.stderr().count("Red left"), 1)

        # A second opponent plays the waiting host; when the host's window closes, the joiner
        # shows why the match ended until Escape.
        second = self.start("--join", f"127.0.0.1:{PORT}", "--record", demo("second.demo"))
        self.display.run("xdotool", "windowmove", "--sync", second.window, str(SIDE_BY_SIDE), "0")
        wait_until(lambda: host.stderr().count("is here") == 2, what="the second opponent")
        self.parted_at_rest(second, second)
        host.request_close()
        self.assertEqual(host.wait(), 0)
        wait_until(lambda: "Blue left" in second.stderr(), what="the joiner to hear of it")
        self.assertIsNone(second.process.poll())
        second.focus()
        second.key("Escape")
        self.assertEqual(second.wait(), 0)

        # The first match had a press; the second only its start.
        for host_demo, join_demo, holds in (("games.demo", "first.demo", b"\nkey "),
                                            ("games-2.demo", "second.demo", b"\nload\n")):
            with open(demo(host_demo), "rb") as a, open(demo(join_demo), "rb") as b:
                recorded = a.read()
                self.assertEqual(recorded, b.read(), host_demo)
                self.assertIn(holds, recorded, host_demo)


if __name__ == "__main__":
    session.main()
