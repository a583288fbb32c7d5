"""Two vandrel-trace players in two homes meet by a code through vandrel-meet and coturn on the
public segment, as friends would: the host asks for a code and says it, the guest joins with it,
and both play a short match whose demos are the same to the byte. Between two cone routers the
match settles on a direct path; between two symmetric ones only the relay carries it; a cone
home and a symmetric one connect either way; a home behind a carrier NAT reaches a cone one
directly; and two IPv6 homes, whose routers filter but translate nothing, meet over IPv6 alone
and play host to host."""

import os
import re
import tempfile
import unittest

from vandrel_testing import nat, netns
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_LOST,
                                    STATUS_PLAYED, TracePeer, script)
from vandrel_testing.session import DEADLINE, main, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]
MEET = os.environ.get("VANDREL_MEET_EXE", "")
MEETS = os.environ.get("VANDREL_TRACE_MEETS") == "1"
MISSING = netns.missing_tools(nat.TOOLS)
HOST_TICKS, GUEST_TICKS = 150, 170  # short: the path is the point, not the match
CODE = re.compile(r"^vandrel-trace: code ([A-Z0-9]{3}-[A-Z0-9]{3})$", re.MULTILINE)
# How many homes of each kind the lab has: the host plays from the first, the guest from the
# last.
HOMES = {"cone": 2, "symmetric": 2, "carrier": 1, "ipv6": 2}
# The host's kind, the guest's, the path the match settles on (None: either) and its family.
CASES = (("cone", "cone", "direct", "ipv4"), ("symmetric", "symmetric", "relay", "ipv4"),
         ("cone", "symmetric", None, "ipv4"), ("carrier", "cone", "direct", "ipv4"),
         ("ipv6", "ipv6", "direct", "ipv6"))


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(MEET and MEETS, "needs vandrel-meet and vandrel-trace with WebRTC")
class MeetingByCode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.homes = {kind: [cls.lab.add_home(f"{kind[:3]}{i}", kind) for i in range(count)]
                     for kind, count in HOMES.items()}
        cls.lab.start_coturn()
        cls.lab.start_meet(MEET)

    def peer(self, home, name, args, script_text):
        """A player in the home, in a folder of its own."""
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        start = lambda command, **popen: self.lab.start(home.host, command, **popen)
        return TracePeer(start, TRACE, directory.name, name,
                         ["--online", *args, "--meet", self.lab.meet_url(home)], script_text)

    def meet(self, host_home, guest_home, seed):
        """A match by a code between the two homes, played to its end."""
        host = self.peer(host_home, "host", [], script(ARROWS_AND_ENTER, HOST_TICKS, seed))
        found = wait_until(lambda: CODE.search(host.stderr()) or host.process.poll() is not None,
                           timeout=DEADLINE, what="the host's code")
        self.assertNotEqual(found, True, host.stderr())
        code = found.group(1)
        guest = self.peer(guest_home, "guest", [code],
                          script(LETTERS_AND_ENTER, GUEST_TICKS, seed + 1))
        self.assertEqual(guest.wait(), STATUS_PLAYED, guest.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.assertIn(f"joining {code}", guest.stderr())
        self.assertEqual(host.read("demo"), guest.read("demo"))
        self.assertEqual(host.read("out"), guest.read("out"))
        return host.figures(), guest.figures()

    def test_a_wrong_code_is_refused_at_once_with_the_services_reason(self):
        guest = self.peer(self.homes["cone"][-1], "guest", ["k22 222"],
                          script(LETTERS_AND_ENTER, GUEST_TICKS, 3))
        self.assertEqual(guest.wait(timeout=DEADLINE), STATUS_LOST, guest.stderr())
        self.assertIn("vandrel-trace: cannot join k22 222: no match waits with that code",
                      guest.stderr())
        self.assertEqual(guest.lines(), 0)

    def test_homes_meet_by_a_code_on_the_path_their_routers_allow(self):
        for seed, (host_kind, guest_kind, path, family) in enumerate(CASES):
            with self.subTest(host=host_kind, guest=guest_kind):
                host_home = self.homes[host_kind][0]
                guest_home = self.homes[guest_kind][-1]
                for figures in self.meet(host_home, guest_home, 10 * seed + 1):
                    self.assertEqual(figures["family"], family)
                    self.assertIn(figures["path"], ("direct", "relay") if path is None else
                                  (path,))
                    self.assertGreater(figures["connect_ms"], 0)


if __name__ == "__main__":
    main()
