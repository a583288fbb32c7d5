"""The page's banners when a match cannot go on, read as the desktop's window is: a peer of
another version, refused by the page as host or refusing the page as guest, and a desync. The
peer is the Linux build's vandrel-trace, advertising another protocol or turning its first
press as it sends it, as the desktop's tests make them. The page, its server and vandrel-meet
run in one of a pair of the test's own namespaces and the peer in the other, since WebRTC
pairs over no loopback alone. The banner says the notice's words as the window does, over the
dimmed playfield, wrapped inside it, its letters as large in playfield pixels at any device
pixel ratio and drawn on the device's own pixels; it stays, and the page plays no tick more."""

import os
import re
import tempfile
import unittest

from vandrel_testing import meet, netns
from vandrel_testing.online import LETTERS_AND_ENTER, TracePeer, script
from vandrel_testing.page import Page
from vandrel_testing.screen import text_lines, text_pixels
from vandrel_testing.session import DEADLINE, wait_until

LINUX_MEET = os.environ.get("VANDREL_LINUX_MEET", "")
LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
MISSING = netns.missing_tools(("ip",))
# The namespaces' own addresses stand in plain, without mDNS names nothing here resolves.
SHOWN_ADDRESSES = ("--disable-features=WebRtcHideLocalIpsWithMdns",)
VIEW = {"width": 900, "height": 600}
OTHER_PROTOCOL = "99"
STATUS_REFUSED, STATUS_DESYNC = 3, 5
TRACE_TICKS = 2000  # longer than any case watches
CODE = re.compile(r"^vandrel-trace: code (\S+)$", re.MULTILINE)
# The trace's words when it refuses or is refused: the other side's build, then its own.
BUILDS = re.compile(r"runs a different version of the game \((protocol \d+, engine [0-9a-f]+); "
                    r"this one: (protocol \d+, engine [0-9a-f]+)\)$", re.MULTILINE)
DESYNC = re.compile(r"^Desync: the two machines' states differ after tick \d+; the match stops$")
EDGE = 2  # playfield pixels at either side that no letter reaches, as in the window
# The letters' height in playfield pixels, capitals to descenders, at the window's 14 points.
LETTER_ROWS = (12, 16)
BANNER = "document.getElementById('banner')"
DEMO_READY = "!document.getElementById('save').hidden"


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(LINUX_MEET and LINUX_TRACE,
                     "needs VANDREL_LINUX_MEET and VANDREL_LINUX_TRACE (./dev.sh test names them)")
class PageBannersTest(unittest.TestCase):
    def setUp(self):
        self.spaces = netns.Pair()
        self.addCleanup(self.spaces.close)
        self.service = meet.service_in(self.spaces, LINUX_MEET)
        self.addCleanup(self.service.close)
        folder = tempfile.TemporaryDirectory(prefix="vandrel-page-banners-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def page(self):
        """The page, served in namespace a; one at a time, on the namespace's one port."""
        return Page(chromium_args=SHOWN_ADDRESSES, inside=self.spaces.ns("a"))

    def trace(self, name, *args):
        start = lambda command, **popen: self.spaces.start("b", command, **popen)
        return TracePeer(start, LINUX_TRACE, self.folder, name,
                         ["--online", *args, "--meet", self.service.url],
                         script(LETTERS_AND_ENTER, TRACE_TICKS, 7))

    def trace_hosts(self, page, *args):
        """The trace asks for a code and the page joins it by link."""
        trace = self.trace("host", *args)
        found = wait_until(lambda: CODE.search(trace.stderr()), timeout=DEADLINE,
                           what="the trace's code")
        page.open_address(f"{page.url}?meet={self.service.url}#{found.group(1)}")
        page.click_on("#veil")
        return trace

    def page_hosts(self, page, *args):
        """The page creates a code and the trace joins it."""
        page.open(f"?meet={self.service.url}", start=False)
        page.click_on("#create")
        page.wait("window.Module && Module.online && !document.getElementById('veil').hidden")
        page.click_on("#veil")
        page.wait("Module.online.shownCode")
        return self.trace("guest", page.eval("Module.online.shownCode"), *args)

    def ended(self, page, trace, status, first_word):
        """The banner once the match ended, its first word given, the same after the trace
        has gone, with no tick run since."""
        page.wait(f"{BANNER}.textContent.startsWith('{first_word}')")
        shown, ticks = page.eval(f"{BANNER}.textContent"), page.eval("Module.ticks")
        self.assertEqual(trace.wait(), status, trace.stderr())
        self.assertEqual(page.eval(f"{BANNER}.textContent"), shown)
        self.assertEqual(page.eval("Module.ticks"), ticks)
        return shown

    def assert_drawn_as_the_window_draws(self, page, wrapped):
        """The banner's letters within the playfield, clear of its edges; as tall in playfield
        pixels at any ratio; finer than a playfield pixel where one is several device pixels."""
        _, box, scale = page.playfield()
        view = page.view()
        letters = text_pixels(view, box)
        lines = text_lines(letters)
        self.assertGreater(len(lines), 1 if wrapped else 0)
        xs = [x for x, _ in letters]
        self.assertGreaterEqual(min(xs), box[0] + EDGE * scale)
        self.assertLess(max(xs), box[2] - EDGE * scale)
        tallest = max(max(y for _, y in line) - min(y for _, y in line) + 1 for line in lines)
        self.assertTrue(LETTER_ROWS[0] <= tallest / scale <= LETTER_ROWS[1], (tallest, scale))
        if scale > 1:
            cells = {}
            for x, y in letters:
                cell = ((x - box[0]) // scale, (y - box[1]) // scale)
                cells[cell] = cells.get(cell, 0) + 1
            partial = sum(1 for count in cells.values() if count < scale * scale)
            self.assertGreater(partial, len(cells) // 4, "letters enlarged from playfield pixels")

    def test_another_version(self):
        cases = [
            # (the page's side, device pixel ratio, the trace's colour)
            ("guest", 1, "Blue"),
            ("host", 2, "Red"),
        ]
        for side, ratio, other in cases:
            with self.subTest(side=side, ratio=ratio), self.page() as page:
                page.context(viewport=VIEW, deviceScaleFactor=ratio)
                start = self.trace_hosts if side == "guest" else self.page_hosts
                trace = start(page, "--advertise-protocol", OTHER_PROTOCOL)
                shown = self.ended(page, trace, STATUS_REFUSED, "Refused")
                ours, theirs = BUILDS.search(trace.stderr()).groups()
                self.assertIn(f"protocol {OTHER_PROTOCOL},", theirs)
                # The words of the window's banner: the other build first, then this one.
                self.assertEqual(shown, f"Refused: {other} runs a different version of the game"
                                        f" ({theirs}; this one: {ours})")
                self.assert_drawn_as_the_window_draws(page, wrapped=True)
                # No match began: there is no game to save.
                self.assertTrue(page.eval("document.getElementById('save').hidden"))

    def test_a_desync(self):
        page = self.page()
        self.addCleanup(page.__exit__)
        page.context(viewport=VIEW, deviceScaleFactor=2)
        trace = self.trace_hosts(page, "--send-turned-press")
        shown = self.ended(page, trace, STATUS_DESYNC, "Desync")
        self.assertRegex(shown, DESYNC)
        self.assertIn("desync after tick", trace.stderr())
        self.assert_drawn_as_the_window_draws(page, wrapped=True)
        page.wait(DEMO_READY)


if __name__ == "__main__":
    unittest.main()
