"""Two homes behind symmetric routers, paired by a code while no relay answers (coturn is not
running): no path between them can open, direct or relayed. Each player reads that the other
was found and that no path opened in the time it gave, with what to try, and ends with the
status of a lost link; neither reads a plain "connection lost", and the host does not wait on
for good. The real game as the host says it on standard error and on its banner, which it
shows until its window is closed."""

import os
import re
import tempfile
import unittest

from vandrel_testing import nat, netns, screen, session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, find_window
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_LOST, TracePeer,
                                    script)
from vandrel_testing.session import DEADLINE, main, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
GAME = os.environ.get("VANDREL_EXE", "")
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
MISSING = netns.missing_tools(nat.TOOLS)
TIMEOUT_S = 3  # short: nothing will come however long both wait
WIDE = 0.8  # of the playfield's width: wider than any line of the code's banner
WRAPPED_LINES = 3  # at least, for the no-path line in the window
CODE = re.compile(r"^(vandrel|vandrel-trace): code ([A-Z0-9]{3}-[A-Z0-9]{3})$", re.MULTILINE)


def no_path(program, opponent):
    return (f"{program}: no path to {opponent} in {TIMEOUT_S} s: the code found {opponent}, but "
            "neither a direct connection nor the relay got through; a firewall may block UDP on "
            "either side: try again later or from another network\n")


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(MEET and MEETS, "needs vandrel-meet and vandrel-trace with WebRTC")
class NoPath(unittest.TestCase):
    def setUp(self):
        self.lab = nat.Lab()
        self.addCleanup(self.lab.close)
        self.homes = [self.lab.add_home(f"sym{i}", "symmetric") for i in (1, 2)]
        self.url = self.lab.start_meet(MEET)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def options(self, *args):
        return ["--online", *args, "--meet", self.url, "--timeout", str(TIMEOUT_S)]

    def peer(self, home, name, args, keys, seed):
        start = lambda command, **popen: self.lab.start(home.host, command, **popen)
        return TracePeer(start, TRACE, self.folder, name, self.options(*args),
                         script(keys, 100, seed))

    def code(self, host):
        found = wait_until(lambda: CODE.search(host.stderr()) or host.process.poll() is not None,
                           timeout=DEADLINE, what="the host's code")
        self.assertNotEqual(found, True, host.stderr())
        return found.group(2)

    def guest_is_told(self, code):
        guest = self.peer(self.homes[1], "guest", [code], LETTERS_AND_ENTER, 2)
        self.assertEqual(guest.wait(), STATUS_LOST, guest.stderr())
        self.assertIn(no_path("vandrel-trace", "Blue"), guest.stderr())
        self.assertNotIn("connection lost", guest.stderr())
        self.assertEqual(guest.lines(), 0)

    def test_paired_players_without_a_path_are_told_so_on_both_sides(self):
        host = self.peer(self.homes[0], "host", [], ARROWS_AND_ENTER, 1)
        self.guest_is_told(self.code(host))
        self.assertEqual(host.wait(), STATUS_LOST, host.stderr())
        self.assertIn(no_path("vandrel-trace", "Red"), host.stderr())
        self.assertNotIn("connection lost", host.stderr())

    @unittest.skipUnless(GAME, "needs the game")
    def test_the_game_shows_why_until_its_window_closes(self):
        display = session.Display().__enter__()
        self.addCleanup(display.__exit__, None, None, None)
        host = Game(display, audio=False, prefix=self.lab.ns(self.homes[0].host),
                    args=("--scale", "1", *self.options()))
        self.addCleanup(host.close)
        host.window = find_window(display, host.process, "--pid", str(host.process.pid))
        self.guest_is_told(self.code(host))
        wait_until(lambda: no_path("vandrel", "Red") in host.stderr(), what="the game's word")
        # The long line, wrapped across the playfield in place of the code's short lines; the
        # window stays open on it.
        def wide(lines):
            widths = [max(x for x, _ in line) - min(x for x, _ in line) for line in lines]
            return len(lines) >= WRAPPED_LINES and max(widths) > WIDE * PLAYFIELD[0]
        wait_until(lambda: wide(self.banner(host)), what="the banner to say why")
        self.assertIsNone(host.process.poll())
        host.request_close()
        self.assertEqual(host.wait(), STATUS_LOST, host.stderr())
        self.assertNotIn("connection lost", host.stderr())

    @staticmethod
    def banner(game):
        image = game.screenshot()
        return screen.text_lines(screen.text_pixels(image, (0, 0, *PLAYFIELD)))


if __name__ == "__main__":
    main()
