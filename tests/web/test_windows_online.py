"""The page and the Windows build play each other by a code, through the Linux build's
vandrel-meet, in a pair of namespaces joined by a veth pair: wine's server (which opens its
programs' sockets), the Windows vandrel-trace and the service in one, the page's server and
headless Chromium in the other. The Windows peer hosts and says its code, and the page opens the
link with it and joins after a click; or the page creates a code and the peer joins with it.
The page steers its player with its keys while the peer plays its script, and once the peer
has left saves the match: the same demo, byte for byte, as the peer recorded.

Chromium shows its host candidates plainly here, not behind mDNS names, which the peer under
wine would have to resolve by multicast: no STUN or TURN server answers in this pair."""

import os
import tempfile
import unittest

from vandrel_testing import meet, netns, session
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_PLAYED,
                                    TracePeer, said_code, script)
from vandrel_testing.page import Page
from vandrel_testing.wine import Wine

LINUX_MEET = os.environ.get("VANDREL_LINUX_MEET", "")
WINDOWS_TRACE = os.environ.get("VANDREL_WINDOWS_TRACE", "")
MISSING = netns.missing_tools(("ip",))
PLAIN_HOST_CANDIDATES = ("--disable-features=WebRtcHideLocalIpsWithMdns",)
PEER_TICKS = 250  # ten seconds of play: the meeting and the two builds agreeing are the point
MATCH_DEADLINE = 120  # seconds for the meeting and the match under wine on a loaded machine
# The page's presses: its own player steers with either hand's keys.
RED_KEYS = ["KeyW", "KeyD", "KeyS", "KeyA"]
BLUE_KEYS = ["ArrowUp", "ArrowLeft", "ArrowDown", "ArrowRight"]
TICKS_BETWEEN = 3  # ticks the page shows between two presses, so that each is a tick's own
PLAYING = "document.title.includes('round trip')"
DEMO_READY = "!document.getElementById('save').hidden"
VEIL_SHOWN = "!document.getElementById('veil').hidden"


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(LINUX_MEET and WINDOWS_TRACE,
                     "needs VANDREL_LINUX_MEET and VANDREL_WINDOWS_TRACE, the Linux build's "
                     "vandrel-meet and the Windows build's vandrel-trace.exe (./dev.sh test "
                     "names them)")
class PageAndWindowsPlayByCode(unittest.TestCase):
    def setUp(self):
        self.spaces = netns.Pair()
        self.addCleanup(self.spaces.close)
        environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.wine = Wine(environment, inside=self.spaces.ns("a")).__enter__()
        self.addCleanup(self.wine.__exit__, None, None, None)
        self.service = meet.service_in(self.spaces, LINUX_MEET)
        self.addCleanup(self.service.close)
        folder = tempfile.TemporaryDirectory(prefix="vandrel-page-windows-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def windows_peer(self, name, args, keys, seed):
        peer = TracePeer(self.wine.start, WINDOWS_TRACE, self.folder, name,
                         [*args, "--meet", self.service.url], script(keys, PEER_TICKS, seed))
        self.addCleanup(session.stop, peer.process)
        return peer

    def page(self):
        page = Page(chromium_args=PLAIN_HOST_CANDIDATES, inside=self.spaces.ns("b"))
        self.addCleanup(page.__exit__)
        return page

    def play_until_the_peer_leaves(self, page, peer, keys, colour):
        """The page plays its keys once the match starts; once the peer has played its script
        and left, the page's saved demo is the peer's recording, with the page's presses."""
        page.wait(PLAYING)
        self.assertIn(f"you play {colour}", page.eval("document.title"))
        for key in keys:
            page.key(key)
            shown = page.eval("Module.ticks")
            page.wait(f"Module.ticks >= {shown + TICKS_BETWEEN}")
        self.assertEqual(peer.wait(MATCH_DEADLINE), STATUS_PLAYED, peer.stderr())
        page.wait("document.getElementById('banner').textContent.includes('left')")
        page.wait(DEMO_READY)
        saved = os.path.join(self.folder, "page.demo")
        page.download("#save", saved)
        with open(saved, "rb") as f:
            demo = f.read()
        self.assertEqual(demo, peer.read("demo"))
        presses = [line for line in demo.split(b"\n") if line.startswith(b"key ")]
        self.assertGreaterEqual(len(presses), len(keys), demo[:400])

    def test_the_page_joins_a_windows_hosts_link_and_saves_the_same_demo(self):
        host = self.windows_peer("host", ["--online"], ARROWS_AND_ENTER, 5)
        code = said_code(host.stderr, host.process)
        page = self.page()
        page.open_address(f"{page.url}?meet={self.service.url}#{code}")
        self.assertIn("join", page.eval("document.getElementById('veil').textContent"))
        page.click_on("#veil")
        self.play_until_the_peer_leaves(page, host, RED_KEYS, "Red")

    def test_a_windows_guest_joins_the_pages_code_and_both_keep_the_same_demo(self):
        page = self.page()
        page.open(f"?meet={self.service.url}", start=False)
        page.click_on("#create")
        page.wait("window.Module && Module.online && " + VEIL_SHOWN)
        page.click_on("#veil")
        page.wait("Module.online.shownCode")
        code = page.eval("Module.online.shownCode")
        guest = self.windows_peer("guest", ["--online", code], LETTERS_AND_ENTER, 6)
        self.play_until_the_peer_leaves(page, guest, BLUE_KEYS, "Blue")
        self.assertIn(f"joining {code}", guest.stderr())

if __name__ == "__main__":
    session.main()
