"""Two homes behind symmetric routers, paired by a code while no relay answers (coturn is not
running): no path between them can open, direct or relayed. Each player reads that the other
was found and that no path opened in the time it gave, with what to try, and ends with the
status of a lost link; neither reads a plain "connection lost", and the host does not wait on
for good."""

import os
import re
import tempfile
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_LOST, TracePeer,
                                    script)
from vandrel_testing.session import DEADLINE, main, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
MISSING = netns.missing_tools(nat.TOOLS)
TIMEOUT_S = 3  # short: nothing will come however long both wait
CODE = re.compile(r"^vandrel-trace: code ([A-Z0-9]{3}-[A-Z0-9]{3})$", re.MULTILINE)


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

    def peer(self, home, name, args, keys, seed):
        start = lambda command, **popen: self.lab.start(home.host, command, **popen)
        return TracePeer(start, TRACE, self.folder, name,
                         ["--online", *args, "--meet", self.url, "--timeout", str(TIMEOUT_S)],
                         script(keys, 100, seed))

    def test_paired_players_without_a_path_are_told_so_on_both_sides(self):
        host = self.peer(self.homes[0], "host", [], ARROWS_AND_ENTER, 1)
        found = wait_until(lambda: CODE.search(host.stderr()) or host.process.poll() is not None,
                           timeout=DEADLINE, what="the host's code")
        self.assertNotEqual(found, True, host.stderr())
        guest = self.peer(self.homes[1], "guest", [found.group(1)], LETTERS_AND_ENTER, 2)
        for side, opponent in ((guest, "Blue"), (host, "Red")):
            with self.subTest(side.name):
                self.assertEqual(side.wait(), STATUS_LOST, side.stderr())
                self.assertIn(
                    f"vandrel-trace: no path to {opponent} in {TIMEOUT_S} s: the code found "
                    f"{opponent}, but neither a direct connection nor the relay got through; a "
                    "firewall may block UDP on either side: try again later or from another "
                    "network\n", side.stderr())
                self.assertNotIn("connection lost", side.stderr())
                self.assertEqual(side.lines(), 0)


if __name__ == "__main__":
    main()
