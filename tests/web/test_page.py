"""The web build's page in headless Chromium, as a player opens it: the night sea with both
blocks and full bars; Blue moving at a press of an arrow key, and keys reaching the game only
while it has the focus; 25 ticks a second, timed tick by tick in the page; and ?scale=2 from the
address, crisp, with arrows that do not scroll the page."""

import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD, TICK_PERIOD_MS
from vandrel_testing.keys import ONE_PRESS
from vandrel_testing.page import Page
from vandrel_testing.screen import (BLUE, RED, background_points, find_block, load_picture,
                                    mean_difference, unscaled)

# The JPEG decoder differs from Linux's (SDL_image's stb_image), by a level here and there.
BACKGROUND_DIFFERENCE = 4
TICKS_PER_SECOND = 1000 / TICK_PERIOD_MS
RATE_SECONDS = 4
QUIET_TICKS = 10  # long enough for a key that reached the game to move a block


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page().__enter__()
        cls.addClassCleanup(cls.page.__exit__, None, None, None)
        cls.image, cls.blue, cls.red = cls.page.open_game()

    @classmethod
    def look(cls):
        image = cls.page.screenshot()
        return image, find_block(image, BLUE), find_block(image, RED)

    def test_1_the_night_sea_with_both_blocks_and_full_bars(self):
        image = self.image
        self.assertEqual((image.width, image.height), PLAYFIELD, "1x in a 1280 x 720 view")
        points = background_points((self.blue, self.red))
        self.assertLess(mean_difference(image, load_picture("background.jpg"), points),
                        BACKGROUND_DIFFERENCE)

    def test_2_an_arrow_key_moves_blue(self):
        _, blue, _ = self.look()
        key = "ArrowDown" if blue[1] < PLAYFIELD[1] // 2 else "ArrowUp"
        self.page.key(key)

        def moved():
            _, now, _ = self.look()
            return now if now and abs(now[1] - blue[1]) >= ONE_PRESS[0] else None
        session.wait_until(moved, what="Blue to move a press's worth")

    def wait_ticks(self, count):
        start = self.page.eval("Module.ticks")
        session.wait_until(lambda: self.page.eval("Module.ticks") >= start + count,
                           what=f"{count} ticks")

    def test_3_keys_only_while_the_game_has_the_focus(self):
        _, blue, _ = self.look()
        key = "ArrowDown" if blue[1] < PLAYFIELD[1] // 2 else "ArrowUp"
        self.page.eval("document.activeElement.blur()")
        self.page.key(key)
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.look()[1], blue, "a key went to the game without the focus")
        self.page.eval("document.getElementById('canvas').focus()")

    def test_4_twenty_five_ticks_a_second(self):
        # Tick by tick: a timer call that a loaded machine makes late costs a tick, and the page's
        # cadence is then still its ordinary gap, the median; no load adds ticks, so their
        # number bounds a page that runs fast.
        times = self.page.tick_times(RATE_SECONDS)
        gaps = sorted(b - a for a, b in zip(times, times[1:]))
        rate = 1000 / gaps[len(gaps) // 2]
        self.assertLessEqual(abs(rate - TICKS_PER_SECOND), 1, f"{rate:.1f} ticks a second")
        self.assertLessEqual(len(times), RATE_SECONDS * TICKS_PER_SECOND + 1, len(times))

    def test_5_a_scale_from_the_address_crisp_and_arrows_that_do_not_scroll(self):
        self.page.open("?scale=2")
        image = self.page.screenshot()
        self.assertEqual((image.width, image.height), (2 * PLAYFIELD[0], 2 * PLAYFIELD[1]))
        # Each playfield pixel a 2 x 2 square of one colour: no smoothing.
        self.assertIsNotNone(unscaled(image, 2))
        # Taller than the view now, the page could scroll; the game's arrows leave it be.
        self.assertGreater(self.page.eval("document.documentElement.scrollHeight"),
                           self.page.eval("innerHeight"))
        for key in ("ArrowDown", "ArrowDown", "ArrowUp", "ArrowDown"):
            self.page.key(key)
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.page.eval("scrollY"), 0)


if __name__ == "__main__":
    session.main()
