"""What a player reads of an online game in its window, read from screenshots pixel by pixel:
the countdown counts down whole seconds, at the start and again once an interruption ends, a
line wider than the playfield is wrapped inside it, and the title says which colour this side
plays. The other side is vandrel-trace, on the loopback or, to cut the link, in a network
namespace of the test's own."""

import os
import tempfile
import time
import unittest

from vandrel_testing import netns, screen, session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, find_window
from vandrel_testing.online import (LETTERS_AND_ENTER, RESUME_COUNTDOWN, RESUMED, STATUS_PLAYED,
                                    TracePeer, script)
from vandrel_testing.ports import free_port
from vandrel_testing.session import stop, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
COUNTDOWN_PORT, BUILD_PORT = free_port(), free_port()
# Longer than any test watches: a side that is still playing when the test is done.
LONG_SCRIPT = "tick 2000\n"
COUNTDOWN = 3  # seconds from the opponent's arrival to the first tick
EDGE = 2  # columns at either side of the playfield that no letter may reach
WIDE = 0.6  # of the playfield's width: wider than any line of the joining banner


class OnlineBanner(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def setUp(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-banner-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def trace(self, *args):
        """vandrel-trace with a long script; returns a reader of its standard error."""
        peer = TracePeer(session.start, TRACE, self.directory, "trace", args, LONG_SCRIPT)
        self.addCleanup(stop, peer.process)
        return peer.stderr

    def game(self, *args):
        game = Game(self.display, audio=False, args=("--scale", "1", *args))
        self.addCleanup(game.close)
        game.window = find_window(self.display, game.process, "--pid", str(game.process.pid))
        return game

    def title(self, game):
        return self.display.run("xdotool", "getwindowname", game.window).stdout.strip()

    def lines(self, game):
        return banner_lines(game)

    def test_the_countdown_counts_each_second_and_the_title_says_blue(self):
        host = self.game("--host", str(COUNTDOWN_PORT))
        wait_until(lambda: "waiting for Red" in host.stderr(), what="the host")
        self.assertIn("Blue", self.title(host))
        self.trace("--join", f"127.0.0.1:{COUNTDOWN_PORT}")
        wait_until(lambda: "is here" in host.stderr(), what="Red to come")
        expect_counts(self, host, COUNTDOWN)

    def test_a_refusal_too_wide_for_the_window_is_wrapped_inside_it(self):
        said = self.trace("--host", str(BUILD_PORT), "--advertise-protocol", "99")
        wait_until(lambda: "waiting for Red" in said(), what="the host")
        join = self.game("--join", f"127.0.0.1:{BUILD_PORT}")
        wait_until(lambda: "different version" in join.stderr(), what="the refusal")
        self.assertIn("Red", self.title(join))
        # The joiner's banner says why until the window is closed: the refusal is the first
        # banner with a line wider than most of the playfield, as the joining lines are not.
        def wide(lines):
            widths = [max(x for x, _ in line) - min(x for x, _ in line) for line in lines]
            return lines if widths and max(widths) > WIDE * PLAYFIELD[0] else None
        lines = wait_until(lambda: wide(self.lines(join)), what="the refusal's lines")
        self.assertGreater(len(lines), 1)
        xs = [x for line in lines for x, _ in line]
        self.assertGreaterEqual(min(xs), EDGE)
        self.assertLess(max(xs), PLAYFIELD[0] - EDGE)


def banner_lines(game):
    image = game.screenshot()
    return screen.text_lines(screen.text_pixels(image, (0, 0, *PLAYFIELD)))


def expect_counts(test, game, seconds):
    """Two lines (whose colour, and the count) with the same first line and a second that
    changes each second: as many counts as the countdown's seconds."""
    counts = set()
    first_lines = set()
    end = time.monotonic() + seconds + 2
    while time.monotonic() < end and len(counts) < seconds:
        lines = banner_lines(game)
        if len(lines) == 2:
            first_lines.add(lines[0])
            counts.add(lines[1])
    test.assertEqual(len(first_lines), 1)
    test.assertEqual(len(counts), seconds)


@unittest.skipIf(netns.missing_tools(), f"needs {', '.join(netns.missing_tools())}")
class BannerAfterAnInterruption(unittest.TestCase):
    def setUp(self):
        self.display = session.Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.network = netns.TestNetwork(delay_ms=15, jitter_ms=5, loss_percent=0)
        self.addCleanup(self.network.close)
        directory = tempfile.TemporaryDirectory(prefix="vandrel-banner-")
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def test_once_the_link_is_back_both_count_down_and_record_the_same_match(self):
        demo = os.path.join(self.directory, "game.demo")
        host = Game(self.display, audio=False, prefix=self.network.ns("a"),
                    args=("--scale", "1", "--host", str(COUNTDOWN_PORT), "--record", demo))
        self.addCleanup(host.close)
        host.window = find_window(self.display, host.process, "--pid", str(host.process.pid))
        start = lambda command, **popen: self.network.start("b", command, **popen)
        join = TracePeer(start, TRACE, self.directory, "trace",
                         ["--join", f"{netns.ADDRESSES['a']}:{COUNTDOWN_PORT}"],
                         script(LETTERS_AND_ENTER, 300, 3))
        wait_until(lambda: join.lines() >= 50, what="two seconds of play")
        self.network.partition()
        wait_until(lambda: "interrupted" in host.stderr() and "interrupted" in join.stderr(),
                   what="both sides to say they are interrupted")
        wait_until(lambda: len(banner_lines(host)) == 1, what="the interruption's banner")
        self.network.heal()
        expect_counts(self, host, RESUME_COUNTDOWN)
        for side in (host, join):
            self.assertIn(RESUMED, side.stderr())
        # The trace plays its script out and leaves; the game shows that, and closes.
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        wait_until(lambda: "Red left" in host.stderr(), what="the game to hear Red leave")
        host.request_close()
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        with open(demo, "rb") as recorded:
            self.assertEqual(recorded.read(), join.read("demo"))


if __name__ == "__main__":
    session.main()
