"""The installer as a player goes through it, under wine on a private Xvfb: the licence page
with the licence's text, the choice of Start-menu entries and a desktop shortcut (the player
leaves the desktop one out), the folder, and the finish page whose "Run Vandrel", ticked,
starts the game. Each page is read from its controls (window_texts.exe) and from a screenshot:
the licence's box is a white page with dark text in it, a ticked box has its tick drawn."""

import glob
import os
import unittest

from vandrel_testing import session
from vandrel_testing.constants import VERSION
from vandrel_testing.game import find_window, request_close, window_geometry
from vandrel_testing.screen import keep_image, screenshot, shows_frame
from vandrel_testing.wine import wine_desktop

BUILD = os.path.dirname(os.path.dirname(os.environ["VANDREL_EXE"]))
INSTALLER = os.path.join(BUILD, f"vandrel-{VERSION}-setup.exe")
TITLE = "Vandrel Setup"  # and the page's caption, if any, after it
START_MENU_CHOICE = "Start-menu entries: Vandrel and its README"
DESKTOP_CHOICE = "A Vandrel shortcut on the desktop"
RUN_CHOICE = "Run Vandrel"
WHITE = (255, 255, 255)
# A level below which a pixel counts as ink: text, a tick.
INK = 100
# How far the middle of a check box's square lies from the control's left edge, in pixels.
TICK_MIDDLE = 8


def find(controls, text, kind=None):
    """The control showing text (or text first, for a long one), of that kind if given."""
    for control in controls or ():
        if (control.text == text or control.text.startswith(text)) and \
                kind in (None, control.kind):
            return control
    return None


def inside(image, origin, control, margin=2):
    """The pixels of the screenshot within control's place, margin pixels in from its edges."""
    x0, y0 = control.x - origin[0] + margin, control.y - origin[1] + margin
    x1, y1 = x0 + control.width - 2 * margin, y0 + control.height - 2 * margin
    return [image.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def ink(pixels):
    return sum(1 for pixel in pixels if max(pixel) < INK)


class InstallerPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup)
        cls.installer = session.start(cls.wine.command(INSTALLER),
                                      env=cls.display.env(**cls.wine.env))
        cls.addClassCleanup(session.stop, cls.installer)
        cls.window = find_window(cls.display, cls.installer, "--name", f"^{TITLE}")
        cls.user = None

    @classmethod
    def tearDownClass(cls):
        # The prefix is the other tests' too: the game goes as it came.
        if cls.user is not None:
            uninstaller = os.path.join(cls.installed(), "uninstall.exe")
            if os.path.exists(uninstaller):
                cls.wine.run(uninstaller, "/S")
                session.wait_until(lambda: not os.path.exists(cls.installed()),
                                   what="the installed folder to go")
        super().tearDownClass()

    @classmethod
    def installed(cls):
        return os.path.join(cls.user, "AppData", "Local", "Programs", "Vandrel")

    def wait_page(self, text, kind=None, checked=None):
        """The page's controls once one shows text (and is checked or not, if given), and a
        screenshot of it with its origin on the screen."""
        def shown():
            controls = self.wine.controls(TITLE)
            control = find(controls, text, kind)
            return control and checked in (None, control.checked) and controls
        controls = session.wait_until(shown, what=f"the page showing {text!r}")
        image = screenshot(self.display, self.window)
        keep_image(image, f"installer-{text[:12]}")
        values = window_geometry(self.display, self.window)
        origin = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        return controls, image, origin

    def press(self, key):
        self.display.run("xdotool", "key", "--window", str(self.window), key)

    def assert_ticked(self, image, origin, control, ticked):
        self.assertEqual(control.checked, ticked, control)
        # A tick crosses the middle of the control's box, a square at its left end.
        middle = control._replace(x=control.x + TICK_MIDDLE - 2, y=control.y + control.height // 2 - 2,
                                  width=5, height=5)
        self.assertEqual(ink(inside(image, origin, middle, margin=0)) > 0, ticked, control)

    def test_pages_from_the_licence_to_the_game(self):
        controls, image, origin = self.wait_page("MIT License")
        licence = find(controls, "MIT License")
        self.assertIn("Copyright (c) 2026 The Vandrel developers", licence.text)
        self.assertIsNotNone(find(controls, "I &Agree", "Button"), controls)
        page = inside(image, origin, licence, margin=4)
        self.assertGreater(page.count(WHITE), len(page) // 2, "the licence's white page")
        self.assertGreater(ink(page), len(page) // 100, "the licence's text")
        self.press("Return")

        controls, image, origin = self.wait_page(START_MENU_CHOICE, "Button")
        self.assert_ticked(image, origin, find(controls, START_MENU_CHOICE), True)
        desktop = find(controls, DESKTOP_CHOICE, "Button")
        self.assert_ticked(image, origin, desktop, True)
        self.display.run("xdotool", "mousemove", str(desktop.x + desktop.height // 2),
                         str(desktop.y + desktop.height // 2), "click", "1")
        controls, image, origin = self.wait_page(DESKTOP_CHOICE, "Button", checked=False)
        self.assert_ticked(image, origin, find(controls, DESKTOP_CHOICE), False)
        self.assert_ticked(image, origin, find(controls, START_MENU_CHOICE), True)
        self.press("Return")

        controls, _, _ = self.wait_page("&Install", "Button")
        folder = next(c for c in controls if c.kind == "Edit")
        self.assertTrue(folder.text.rstrip("\\").endswith("\\AppData\\Local\\Programs\\Vandrel"), folder)
        self.press("Return")

        controls, image, origin = self.wait_page(RUN_CHOICE, "Button")
        self.assert_ticked(image, origin, find(controls, RUN_CHOICE), True)
        self.assertIsNotNone(find(controls, "&Finish", "Button"), controls)
        found = glob.glob(os.path.join(self.wine.prefix, "drive_c", "users", "*", "AppData",
                                       "Local", "Programs", "Vandrel", "vandrel.exe"))
        self.assertEqual(len(found), 1, found)
        type(self).user = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.dirname(found[0])))))
        self.press("Return")

        # The installer ends, and the game it started shows its first frame.
        session.reap(self.installer)
        self.assertEqual(self.installer.returncode, 0)
        game = session.wait_until(
            lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Vandrel$",
                                     check=False).stdout.split(), what="the game's window")[0]
        session.wait_until(lambda: shows_frame(screenshot(self.display, game)),
                           what="the game's first frame")
        request_close(self.display, game)
        session.wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Vandrel$",
                                                    check=False).returncode != 0,
                           what="the game to close")

        menu = os.path.join(self.user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "Vandrel")
        self.assertEqual(sorted(os.listdir(menu)), ["Vandrel README.lnk", "Vandrel.lnk"])
        self.assertFalse(os.path.exists(os.path.join(self.user, "Desktop", "Vandrel.lnk")))


if __name__ == "__main__":
    session.main()
