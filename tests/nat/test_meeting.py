"""Two vandrel-trace players in two homes meet by a code through vandrel-meet and coturn on the
public segment, as friends would: the host asks for a code and says it, the guest joins with it,
and both play a short match whose demos are the same to the byte. Between two cone routers the
match settles on a direct path; between two symmetric ones only the relay carries it; a cone
home and a symmetric one connect either way."""

import os
import tempfile
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_LOST,
                                    STATUS_PLAYED, TracePeer, script)
from vandrel_testing.session import DEADLINE, main

TRACE = os.environ["VANDREL_TRACE_EXE"]
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
MISSING = netns.missing_tools(nat.TOOLS)
HOST_TICKS, GUEST_TICKS = 150, 170  # short: the path is the point, not the match
# The host's kind, the guest's, and the path the match settles on (None: either).
CASES = (("cone", "cone", "direct"), ("symmetric", "symmetric", "relay"),
         ("cone", "symmetric", None))


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(MEET and MEETS, "needs vandrel-meet and vandrel-trace with WebRTC")
class MeetingByCode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.homes = {kind: [cls.lab.add_home(f"{kind[:3]}{i}", kind) for i in (1, 2)]
                     for kind in ("cone", "symmetric")}
        cls.lab.start_coturn()
        cls.url = cls.lab.start_meet(MEET)

    def peer(self, home, name, args, script_text):
        """A player in the home, in a folder of its own."""
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        start = lambda command, **popen: self.lab.start(home.host, command, **popen)
        return TracePeer(start, TRACE, directory.name, name,
                         ["--online", *args, "--meet", self.url], script_text)

    def meet(self, host_home, guest_home, seed):
        """A match by a code between the two homes, played to its end."""
        host = self.peer(host_home, "host", [], script(ARROWS_AND_ENTER, HOST_TICKS, seed))
        code = host.code()
        guest = self.peer(guest_home, "guest", [code],
                          script(LETTERS_AND_ENTER, GUEST_TICKS, seed + 1))
        self.assertEqual(guest.wait(), STATUS_PLAYED, guest.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.assertIn(f"joining {code}", guest.stderr())
        self.assertEqual(host.read("demo"), guest.read("demo"))
        self.assertEqual(host.read("out"), guest.read("out"))
        return host.figures(), guest.figures()

    def test_a_wrong_code_is_refused_at_once_with_the_services_reason(self):
        guest = self.peer(self.homes["cone"][1], "guest", ["k22 222"],
                          script(LETTERS_AND_ENTER, GUEST_TICKS, 3))
        self.assertEqual(guest.wait(timeout=DEADLINE), STATUS_LOST, guest.stderr())
        self.assertIn("vandrel-trace: cannot join k22 222: no match waits with that code",
                      guest.stderr())
        self.assertEqual(guest.lines(), 0)

    def test_homes_meet_by_a_code_on_the_path_their_routers_allow(self):
        for seed, (host_kind, guest_kind, path) in enumerate(CASES):
            with self.subTest(host=host_kind, guest=guest_kind):
                host_home = self.homes[host_kind][0]
                guest_home = self.homes[guest_kind][1]
                for figures in self.meet(host_home, guest_home, 10 * seed + 1):
                    self.assertEqual(figures["family"], "ipv4")
                    self.assertIn(figures["path"], ("direct", "relay") if path is None else
                                  (path,))
                    self.assertGreater(figures["connect_ms"], 0)


if __name__ == "__main__":
    main()
