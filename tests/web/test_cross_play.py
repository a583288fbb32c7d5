"""The page plays the Linux game across home routers, as a friend who opens a link would: in
network namespaces, coturn, vandrel-meet and a web server for the page on the public segment,
headless Chromium in one home and a vandrel-trace player in another. The page joins the code
the trace asks for by its link (or creates one that the trace joins), both play the match to
the trace's last press, and the page's "Save this game" is the trace's recording to the byte.

Chromium hides its host candidates behind mDNS names by default, which nobody in another home
can resolve: with that default the match connects through STUN (a direct path between cone
routers) or TURN (the relay, where a symmetric router is in the way), and the test says which,
from both sides. One case turns the hiding off, as a page allowed to show its addresses."""

import json
import os
import tempfile
import unittest

from vandrel_testing import nat, netns, page_online
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_DESYNC,
                                    STATUS_PLAYED, STATUS_REFUSED, TracePeer, script)
from vandrel_testing.page import Page

LINUX_MEET = os.environ.get("VANDREL_LINUX_MEET", "")
LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
PAGE_DIR = os.environ.get("VANDREL_PAGE_DIR", "")
MISSING = netns.missing_tools(nat.TOOLS)
SHOWN_ADDRESSES = ("--disable-features=WebRtcHideLocalIpsWithMdns",)
# Long enough for the page to press its keys while the trace plays on.
TRACE_TICKS = 250
PAGE_KEYS = ["ArrowUp", "ArrowLeft", "ArrowDown", "ArrowRight"]
TICKS_BETWEEN = 3  # ticks the page shows between two presses, so that each is a tick's own
# The page's home, the trace's, whether the page creates the match (else it joins the trace's
# code), whether Chromium shows its addresses (else its default, mDNS names), and the path the
# match takes (None: either).
CASES = (
    ("cone", "cone", False, False, "direct"),
    ("cone", "symmetric", False, False, None),
    ("cone", "cone", True, False, "direct"),
    ("cone", "cone", False, True, "direct"),
)

# What the trace sends, how it ends, and what both sides then say.
REFUSALS = ((["--advertise-protocol", "99"], STATUS_REFUSED, "different version"),
            (["--send-turned-press"], STATUS_DESYNC, "desync"))


@unittest.skipIf(MISSING, f"needs {', '.join(MISSING)}")
@unittest.skipUnless(LINUX_MEET and LINUX_TRACE and PAGE_DIR,
                     "needs the Linux build's vandrel-meet and vandrel-trace (./dev.sh test names "
                     "them) and the page")
class PageAgainstDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = nat.Lab()
        cls.addClassCleanup(cls.lab.close)
        cls.homes = {"page": cls.lab.add_home("page", "cone"),
                     "cone": cls.lab.add_home("cone", "cone"),
                     "symmetric": cls.lab.add_home("sym", "symmetric")}
        cls.lab.start_coturn()
        cls.meet = cls.lab.start_meet(LINUX_MEET)
        cls.served = cls.lab.start_web(PAGE_DIR)
        cls.query = "?meet=" + cls.meet

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="vandrel-cross-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def page(self, shown_addresses):
        page = Page(served=self.served, init=page_online.WATCH_PEERS,
                    chromium_args=SHOWN_ADDRESSES if shown_addresses else (),
                    inside=self.lab.ns(self.homes["page"].host))
        self.addCleanup(page.__exit__)
        return page

    def trace(self, kind, args, keys, seed):
        start = lambda command, **popen: self.lab.start(self.homes[kind].host, command, **popen)
        return TracePeer(start, LINUX_TRACE, self.folder, f"trace{seed}",
                         ["--online", *args, "--meet", self.meet],
                         script(keys, TRACE_TICKS, seed))

    def play(self, trace_kind, page_creates, shown_addresses, seed):
        """One match to the trace's end; returns the page, the trace, the page's demo and the
        path its connection took while playing (page_online.selected_path)."""
        page = self.page(shown_addresses)
        if page_creates:
            code = page_online.create(page, self.query)
            trace = self.trace(trace_kind, [code], LETTERS_AND_ENTER, seed)
        else:
            trace = self.trace(trace_kind, [], ARROWS_AND_ENTER, seed)
            page_online.join(page, f"{page.url}{self.query}#{trace.code()}")
        page.wait(page_online.PLAYING)
        self.assertIn("you play Blue" if page_creates else "you play Red",
                      page.eval("document.title"))
        path = page_online.selected_path(page)
        for key in PAGE_KEYS:
            page.key(key)
            shown = page.eval("Module.ticks")
            page.wait(f"Module.ticks >= {shown + TICKS_BETWEEN}")
        demo = page_online.saved_demo(page, os.path.join(self.folder, f"page{seed}.demo"))
        self.assertEqual(trace.wait(), STATUS_PLAYED, trace.stderr())
        self.assertEqual(page.errors(), [])
        return page, trace, demo, path

    def test_the_page_plays_the_linux_game_across_routers(self):
        for seed, (page_kind, trace_kind, page_creates, shown, path) in enumerate(CASES):
            with self.subTest(page=page_kind, trace=trace_kind, page_creates=page_creates,
                              shown_addresses=shown):
                page, trace, demo, (page_path, pair) = self.play(trace_kind, page_creates, shown,
                                                                 10 * seed + 1)
                self.assertEqual(demo, trace.read("demo"))
                # Every press of both sides, in the one stream both confirmed.
                keys = [line for line in demo.split(b"\n") if line.startswith(b"key ")]
                # The trace leaves at its last tick, before a press the script has after it.
                with open(os.path.join(self.folder, f"trace{10 * seed + 1}.trace")) as f:
                    played = f.read().rsplit("tick ", 1)[0]
                scripted = played.count("key ")
                self.assertEqual(len(keys), scripted + len(PAGE_KEYS), demo)
                figures = trace.figures()
                # The two builds compared their states as they played, and agreed.
                self.assertGreater(figures["hashes_compared"], 0)
                self.assertEqual(page_path, figures["path"], pair)
                self.assertIn(page_path, ("direct", "relay") if path is None else (path,), pair)
                hidden = [c for c in page_online.host_candidates(page) if ".local " in c]
                self.assertEqual(bool(hidden), not shown, page_online.host_candidates(page))

    def test_the_next_link_opened_over_the_page_joins_its_code(self):
        # Its address differs from the last link's only after the "#".
        page = self.page(False)
        for seed in (200, 201):
            with self.subTest(match=seed):
                trace = self.trace("cone", [], ARROWS_AND_ENTER, seed)
                page_online.join(page, f"{page.url}{self.query}#{trace.code()}")
                page.wait(page_online.PLAYING)
                self.assertEqual(trace.wait(), STATUS_PLAYED, trace.stderr())
                page.wait(page_online.DEMO_READY)

    def test_a_refusal_and_a_desync_are_told_on_both_sides(self):
        for seed, (args, status, told) in enumerate(REFUSALS):
            with self.subTest(args=args):
                page = self.page(False)
                trace = self.trace("cone", args, ARROWS_AND_ENTER, 100 + seed)
                page_online.join(page, f"{page.url}{self.query}#{trace.code()}")
                self.assertEqual(trace.wait(), status, trace.stderr())
                # The match is over for the page too, and its banner says why (its line begins
                # with a capital).
                page.wait("document.getElementById('banner').textContent.toLowerCase()"
                          f".includes({json.dumps(told)})")
                self.assertIn(told, trace.stderr())


if __name__ == "__main__":
    unittest.main()
