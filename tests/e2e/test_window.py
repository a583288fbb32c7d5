"""The window as a player first sees it: caption, size, icon, background, blocks and bars."""

import os
import subprocess
import unittest

from vandrel_testing import session
from vandrel_testing.constants import ASSETS, BLOCK, FULL_HEALTH, PLAYFIELD, STRIP
from vandrel_testing.game import start_charges, start_game
from vandrel_testing.screen import (BAR_ROW, BLACK, BLOCK_INSIDE, BLUE, RED, background_points,
                                    bar_length, find_block, load_picture, mean_difference,
                                    strip_line_ok)

WINDOW_ICON = 48  # the first image of the game's .ico, which SDL gives the window


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)
        cls.game, cls.image, cls.blue, cls.red = start_game(cls.display)
        cls.addClassCleanup(cls.game.__exit__, None, None, None)

    def xprop(self, *names):
        return self.display.run("xprop", "-id", self.game.window, *names).stdout

    def test_caption_is_vandrel(self):
        out = self.xprop("WM_NAME", "_NET_WM_NAME")
        self.assertIn('WM_NAME(STRING) = "Vandrel"', out)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Vandrel"', out)

    def test_inner_area_is_the_design_size(self):
        self.assertEqual(self.game.geometry(), PLAYFIELD)
        self.assertEqual((self.image.width, self.image.height), PLAYFIELD)

    def test_window_cannot_be_resized(self):
        out = self.xprop("WM_NORMAL_HINTS")
        size = "{} by {}".format(*PLAYFIELD)
        self.assertIn(f"minimum size: {size}", out)
        self.assertIn(f"maximum size: {size}", out)

    def test_icon_is_the_48_pixel_one_of_the_menus(self):
        out = self.xprop("-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
        self.assertIn("=", out, out)
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
        width, height, pixels = values[0], values[1], values[2:2 + values[0] * values[1]]
        self.assertEqual((width, height), (WINDOW_ICON, WINDOW_ICON))
        # The window system holds ARGB words; the menu's PNG, unpremultiplied RGBA bytes.
        rgba = subprocess.run(["convert", os.path.join(ASSETS, f"icon-{WINDOW_ICON}.png"),
                               "-depth", "8", "rgba:-"], check=True, capture_output=True,
                              timeout=60).stdout
        expected = [a << 24 | r << 16 | g << 8 | b
                    for r, g, b, a in zip(*[iter(rgba)] * 4)]
        self.assertEqual(pixels, expected)

    def test_background_is_the_night_sea_picture(self):
        background = load_picture("background.jpg")
        points = background_points((self.blue, self.red))
        self.assertLess(mean_difference(self.image, background, points), 3)
        # and plausibly so, whatever the decoder: an indigo sky above a light sea
        def mean_colour(top, bottom):
            pixels = [self.image.pixel(x, y) for x, y in points if top <= y < bottom]
            return tuple(sum(p[c] for p in pixels) / len(pixels) for c in range(3))
        sky, sea = mean_colour(STRIP + 1, 80), mean_colour(250, PLAYFIELD[1])
        self.assertTrue(sky[2] > sky[0] > sky[1] and sum(sky) < 250, sky)
        self.assertTrue(min(sea) > 90 and sum(sea) > 330, sea)
        grey = self.image.count((64, 64, 64))
        black = self.image.count(BLACK, (0, STRIP + 1, PLAYFIELD[0], PLAYFIELD[1]))
        self.assertLess(grey, 50)
        self.assertLessEqual(black, 2 * 4 * (BLOCK - 1))  # the two outlines at most

    def test_one_blue_and_one_red_block(self):
        # find_block saw an 18x18 block: a 16x16 interior of pure colour in a black outline, and
        # no other pixel of that colour below the strip.
        self.assertIsNotNone(find_block(self.image, BLUE))
        self.assertIsNotNone(find_block(self.image, RED))
        below = (0, STRIP + 1, PLAYFIELD[0], PLAYFIELD[1])
        self.assertEqual(self.image.count(BLUE, below), BLOCK_INSIDE ** 2)
        self.assertEqual(self.image.count(RED, below), BLOCK_INSIDE ** 2)

    def test_health_bars_are_full(self):
        # Blue's bar from x 0 to 199 and Red's from 234 to 433, rows 0 to 19, outlined in black;
        # less only by what a start beyond a wall cost at the first ticks.
        blue, red = bar_length(self.image, BLUE), bar_length(self.image, RED)
        self.assertIn(FULL_HEALTH - blue, start_charges(self.blue), (blue, self.blue))
        self.assertIn(FULL_HEALTH - red, start_charges(self.red), (red, self.red))
        for x in (0, blue - 1, PLAYFIELD[0] - red, PLAYFIELD[0] - 1):
            self.assertEqual(self.image.pixel(x, BAR_ROW), BLACK, x)
        self.assertEqual(self.image.pixel(1, BAR_ROW), BLUE)
        self.assertEqual(self.image.pixel(PLAYFIELD[0] - 2, BAR_ROW), RED)
        gap = PLAYFIELD[0] // 2  # between the two bars
        self.assertNotIn(self.image.pixel(gap, BAR_ROW), (BLACK, BLUE, RED))

    def test_strip_line_spans_the_width(self):
        self.assertTrue(strip_line_ok(self.image))


if __name__ == "__main__":
    session.main()
