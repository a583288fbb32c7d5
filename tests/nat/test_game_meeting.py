"""The real game meets a vandrel-trace player by a code through vandrel-meet, all three in a
pair of namespaces joined by a veth pair on benchmarking addresses, which nothing outside them
reaches (the game and the service in one, the guest in the other): the game asks for a code, says it on a
line of its own and in its title, plays Blue once the guest joins with it, and both sides'
recordings of the short match are the same to the byte."""

import os
import tempfile
import unittest

from vandrel_testing import meet, netns, session
from vandrel_testing.game import Game, find_window
from vandrel_testing.online import guest_plays_the_games_code, said_code
from vandrel_testing.session import DEADLINE

TRACE = os.environ["VANDREL_TRACE_EXE"]
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
MISSING = netns.missing_tools(("ip",))
GUEST_TICKS = 150  # short: the meeting is the point, not the match


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(MEET and MEETS, "needs vandrel-meet and the game with WebRTC")
class GameMeetsByCode(unittest.TestCase):
    def setUp(self):
        self.display = session.Display().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.spaces = netns.Pair()
        self.addCleanup(self.spaces.close)
        self.service = meet.service_in(self.spaces, MEET)
        self.addCleanup(self.service.close)
        folder = tempfile.TemporaryDirectory(prefix="vandrel-meeting-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def test_the_game_creates_a_code_and_a_guest_plays_it_to_the_same_recording(self):
        host_demo = os.path.join(self.folder, "host.demo")
        host = Game(self.display, prefix=self.spaces.ns("a"),
                    args=["--online", "--meet", self.service.url, "--record", host_demo])
        self.addCleanup(host.close)
        code = said_code(host.stderr, host.process, DEADLINE)
        host.window = find_window(self.display, host.process, "--name",
                                  f"you play Blue - code {code}")

        start = lambda command, **popen: self.spaces.start("b", command, **popen)
        guest_plays_the_games_code(host, host_demo, code, start, TRACE, self.folder,
                                   self.service.url, GUEST_TICKS)
        # The code is spent: the game showed why the match ended, and waited on no other.
        self.assertEqual(host.stderr().count(f"code {code}"), 1, host.stderr())

    def test_without_a_service_the_game_says_so_before_any_window(self):
        game = Game(self.display, args=["--online", "--config", os.devnull])
        self.addCleanup(game.close)
        self.assertEqual(game.wait(), 2)
        self.assertIn("vandrel: --online needs the meeting service", game.stderr())


if __name__ == "__main__":
    session.main()
