"""vandrel.exe on a Windows desktop scaled to 100 %, 150 % and 200 % (wine's LogPixels setting,
as Windows' display settings set it), under wine on a private Xvfb: at 200 % the window is the
1x window with twice the pixels, every playfield pixel drawn as a 2 x 2 square, and --scale 2
doubles that again, as does --scale auto where the screen has room for twice the 1x window in
the desktop's pixels; at 150 %, where no whole number fits, it stays the sharp 1x window rather
than a stretched, blurred one."""

import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game
from vandrel_testing.screen import shows_frame, unscaled
from vandrel_testing.wine import wine_desktop

DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
UNSCALED_DPI = 96  # Windows' 100 %
# (the desktop's dots per inch, the game's arguments, the screen pixels per playfield pixel)
# --scale auto fits the screen in the desktop's own pixels: 900 x 800 of them at 200 %, scale 2.
CASES = [(96, (), 1), (144, (), 1), (192, (), 2), (192, ("--scale", "2"), 4),
         (192, ("--scale", "auto"), 4)]
SCREEN = (1800, 1600)


def crisp_frame(pixels):
    """A condition on a screenshot: it shows a frame with each pixel drawn pixels x pixels."""
    def check(image):
        frame = unscaled(image, pixels)
        return frame is not None and shows_frame(frame)
    return check


def set_desktop_dpi(wine, dpi):
    result = wine.run("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                      str(dpi), "/f")
    if result.returncode != 0:
        raise AssertionError(f"cannot set the desktop's scale: {result.stdout}{result.stderr}")


class DesktopScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup, size=SCREEN)
        # The prefix is the other tests' too: it goes back to 100 %.
        cls.addClassCleanup(set_desktop_dpi, cls.wine, UNSCALED_DPI)

    def test_the_window_has_the_desktop_scale_times_the_pixels_each_crisp(self):
        for dpi, args, pixels in CASES:
            with self.subTest(dpi=dpi, args=args):
                set_desktop_dpi(self.wine, dpi)
                with Game(self.display, wine=self.wine, args=args) as game:
                    game.wait_window()
                    self.assertEqual(game.geometry(),
                                     (PLAYFIELD[0] * pixels, PLAYFIELD[1] * pixels))
                    game.wait_screen(crisp_frame(pixels),
                                     f"a frame with each pixel drawn {pixels} x {pixels}")
                    game.request_close()
                    self.assertEqual(game.wait(), 0, game.stderr())


if __name__ == "__main__":
    session.main()
