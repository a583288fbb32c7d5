"""The installer as a player goes through it, under wine on a private Xvfb: the licence page
with the licence's text, the choice of Start-menu entries and a desktop shortcut (the player
leaves the desktop one out), the folder, and the finish page whose "Run Vandrel", ticked,
starts the game; over a running game, it asks before it closes the game. Each page is read from
its controls (window_texts.exe) and from a screenshot: the licence's box is a white page with
dark text in it, a ticked box has its tick drawn."""

import glob
import os
import unittest

from vandrel_testing import session
from vandrel_testing.constants import VERSION
from vandrel_testing.game import Game, find_window, request_close, window_geometry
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
        users = glob.glob(os.path.join(cls.wine.prefix, "drive_c", "users", "*", "AppData"))
        if len(users) != 1:
            raise AssertionError(f"not one user in the wine prefix: {users}")
        cls.user = os.path.dirname(users[0])
        cls.installed = os.path.join(cls.user, "AppData", "Local", "Programs", "Vandrel")

    @classmethod
    def tearDownClass(cls):
        # The prefix is the other tests' too: the game goes as it came.
        uninstaller = os.path.join(cls.installed, "uninstall.exe")
        if os.path.exists(uninstaller):
            cls.wine.run(uninstaller, "/S")
            session.wait_until(lambda: not os.path.exists(cls.installed),
                               what="the installed folder to go")
        super().tearDownClass()

    def start_installer(self):
        self.installer = session.start(self.wine.command(INSTALLER),
                                       env=self.display.env(**self.wine.env))
        self.addCleanup(session.stop, self.installer)
        self.window = find_window(self.display, self.installer, "--name", f"^{TITLE}")

    def click(self, control):
        """A click on a check box's box."""
        self.display.run("xdotool", "mousemove", str(control.x + TICK_MIDDLE),
                         str(control.y + control.height // 2), "click", "1")

    def finish(self):
        """Finish on the last page; the installer ends."""
        self.press("Return")
        session.reap(self.installer)
        self.assertEqual(self.installer.returncode, 0)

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
        middle = control._replace(x=control.x + TICK_MIDDLE - 2,
                                  y=control.y + control.height // 2 - 2, width=5, height=5)
        self.assertEqual(ink(inside(image, origin, middle, margin=0)) > 0, ticked, control)

    def test_pages_from_the_licence_to_the_game(self):
        self.start_installer()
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
        self.click(desktop)
        controls, image, origin = self.wait_page(DESKTOP_CHOICE, "Button", checked=False)
        self.assert_ticked(image, origin, find(controls, DESKTOP_CHOICE), False)
        self.assert_ticked(image, origin, find(controls, START_MENU_CHOICE), True)
        self.press("Return")

        controls, _, _ = self.wait_page("&Install", "Button")
        folder = next(c for c in controls if c.kind == "Edit")
        self.assertTrue(folder.text.rstrip("\\").endswith("\\AppData\\Local\\Programs\\Vandrel"),
                        folder)
        self.press("Return")

        controls, image, origin = self.wait_page(RUN_CHOICE, "Button")
        self.assert_ticked(image, origin, find(controls, RUN_CHOICE), True)
        self.assertIsNotNone(find(controls, "&Finish", "Button"), controls)
        self.assertTrue(os.path.isfile(os.path.join(self.installed, "vandrel.exe")))
        # The installer ends, and the game it started shows its first frame.
        self.finish()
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


    def test_the_player_is_asked_before_a_running_game_is_closed(self):
        result = self.wine.run(INSTALLER, "/S", timeout=4 * session.DEADLINE)
        self.assertEqual(result.returncode, 0, result.stderr)
        with Game(self.display, executable=os.path.join(self.installed, "vandrel.exe"),
                  wine=self.wine) as game:
            game.wait_window()
            game.wait_screen(shows_frame, "a frame of the installed game")
            self.start_installer()
            for page in ("I &Agree", "&Next >", "&Install"):
                self.wait_page(page, "Button")
                self.press("Return")
            controls, _, _ = self.wait_page("Vandrel is running.", "Static")
            self.assertIsNotNone(find(controls, "Cancel", "Button"), controls)
            # OK, in the message box, a window of its own: close it.
            box = session.wait_until(lambda: [w for w in self.display.run(
                "xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}",
                check=False).stdout.split() if w != self.window], what="the message box")[0]
            self.display.run("xdotool", "key", "--window", box, "Return")
            self.assertEqual(game.wait(), 0, game.stderr())
        controls, _, _ = self.wait_page(RUN_CHOICE, "Button")
        self.click(find(controls, RUN_CHOICE))
        self.wait_page(RUN_CHOICE, "Button", checked=False)
        self.finish()


if __name__ == "__main__":
    session.main()
