"""The page as it loads and as a game site gets it: a line of how much of the game has come,
out of how much; opened from a file, a word that it needs a web server and how to start one,
and no request made; the game's icon as the page's, its description and theme colour, and not
one failed request or error; "Click or tap to play" before the first input, the match waiting
under it; a fullscreen button beside the playfield; and the zip for game sites with index.html
at its top and the licence beside it, a site as it is unpacked."""

import glob
import os
import re
import tempfile
import unittest
import zipfile

from vandrel_testing import session
from vandrel_testing.constants import ROOT, TICK_PERIOD_MS
from vandrel_testing.page import Page

PAGE_DIR = os.environ["VANDREL_PAGE_DIR"]
# The zip's files, all at its top.
ZIP_FILES = {"index.html", "index.js", "index.wasm", "index.data", "favicon.ico", "LICENSE"}
# Records each text the status line shows, from before the page's own script runs.
STATUS_WATCH = """
window.statusTexts = [];
new MutationObserver(() => {
  const line = document.getElementById("status");
  const text = line && line.textContent;
  if (text && text !== statusTexts[statusTexts.length - 1]) statusTexts.push(text);
}).observe(document, { subtree: true, childList: true, characterData: true });
"""
LOADING = re.compile(r"Loading… (\d+\.\d) of (\d+\.\d) MB")
QUIET_S = 10 * TICK_PERIOD_MS / 1000  # ten ticks' time, in which a running match ticks


def megabytes(*names):
    return f"{sum(os.path.getsize(os.path.join(PAGE_DIR, n)) for n in names) / 1e6:.1f}"


class LoadingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page(init=STATUS_WATCH).__enter__()
        cls.addClassCleanup(cls.page.__exit__, None, None, None)

    def test_1_a_progress_line_then_click_or_tap_to_play_with_the_match_waiting(self):
        self.page.errors()
        self.page.open(start=False)
        texts = self.page.eval("statusTexts")
        counts = [LOADING.fullmatch(t) for t in texts if LOADING.fullmatch(t)]
        self.assertTrue(counts, texts)
        self.assertEqual(counts[-1].groups(), (megabytes("index.wasm", "index.data"),) * 2)
        self.assertTrue(self.page.eval("document.getElementById('status').hidden"))
        self.assertEqual(self.page.eval("document.getElementById('veil').textContent"),
                         "Click or tap to play")
        ticks = self.page.eval("Module.ticks || 0")
        self.page.eval(f"new Promise((done) => setTimeout(done, {QUIET_S * 1000}))")
        self.assertEqual(self.page.eval("Module.ticks || 0"), ticks, "ticks before a player")
        self.page.click(*self.centre("#veil"))
        session.wait_until(lambda: self.page.eval("Module.ticks || 0") > ticks,
                           what="the match to start at a click")
        self.assertTrue(self.page.eval("document.getElementById('veil').hidden"))
        self.assertEqual(self.page.errors(), [])

    def centre(self, selector):
        left, top, width, height = self.page.box(selector)
        return left + width / 2, top + height / 2

    def test_2_the_icon_the_description_and_the_theme_colour(self):
        self.page.open()
        self.assertEqual(self.page.eval("fetch(document.querySelector('link[rel=icon]').href)"
                                        ".then((r) => r.status)"), 200)
        for name in ("description", "theme-color"):
            self.assertTrue(self.page.eval(
                f"document.querySelector('meta[name=\"{name}\"]').content.trim()"), name)
        self.assertEqual(self.page.errors(), [])

    def test_3_the_fullscreen_button_beside_the_playfield(self):
        self.page.open()
        canvas, button = self.page.box("#canvas"), self.page.box("#fullscreen")
        self.assertGreater(button[2] * button[3], 0)
        beside = button[0] >= canvas[0] + canvas[2] or button[1] >= canvas[1] + canvas[3]
        self.assertTrue(beside, (canvas, button))
        self.page.click(*self.centre("#fullscreen"))
        session.wait_until(lambda: self.page.eval("document.fullscreenElement !== null"),
                           what="the page in fullscreen")
        # The game keeps the keys: the button took no focus from it.
        self.assertEqual(self.page.eval("document.activeElement.id"), "canvas")
        self.assertFalse(self.page.eval("Module.waiting"))

    def test_4_from_a_file_a_word_that_it_needs_a_web_server(self):
        self.page.errors()
        self.page.ask(open="file://" + os.path.join(PAGE_DIR, "index.html"), game=False)
        text = self.page.eval("document.getElementById('status').textContent")
        self.assertIn("web server", text)
        self.assertIn("python3 -m http.server", text)
        self.assertIn("./dev.sh web serve", text)
        self.assertTrue(self.page.eval("document.getElementById('canvas').hidden"))
        self.assertEqual(self.page.errors(), [])

    def test_5_the_zip_has_index_html_at_its_top_and_the_licence_and_works_unpacked(self):
        zips = glob.glob(os.path.join(os.path.dirname(PAGE_DIR), "vandrel-*-web.zip"))
        self.assertEqual(len(zips), 1, zips)
        with zipfile.ZipFile(zips[0]) as archive, \
                tempfile.TemporaryDirectory(prefix="vandrel-zip-") as site:
            self.assertEqual(set(archive.namelist()), ZIP_FILES)
            with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
                self.assertEqual(archive.read("LICENSE"), f.read())
            archive.extractall(site)
            with Page(site) as unpacked:
                unpacked.open()
                self.assertEqual(unpacked.errors(), [])


if __name__ == "__main__":
    session.main()
