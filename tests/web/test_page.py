"""The web build's page in headless Chromium, as a player opens it: the night sea with both
blocks and full bars; Blue moving at a press of an arrow key; the match waiting, dimmed under
"Click or tap to go on", while the game has lost the focus to a click beside it, its ticks
standing still, and going on from the same tick at a key that moves nothing; 25 ticks a
second, timed tick by tick in the page; ?scale=2 from the address, crisp, with arrows that do not scroll
the page; no picture drawn again while nothing on it changes, the ticks running on; and the
browser's sound resting while nothing is to be heard, a press that hits nothing included, and
back for a wall's cue."""

import time
import unittest

from vandrel_testing import session
from vandrel_testing.game import wait_rest
from vandrel_testing.constants import PLAYFIELD, TICK_PERIOD_MS
from vandrel_testing.keys import ONE_PRESS, lane_clear, pushes
from vandrel_testing.page import BESIDE, Page
from vandrel_testing.screen import (BLUE, RED, background_points, find_block, load_picture,
                                    mean_difference, unscaled)

# The JPEG decoder differs from Linux's (SDL_image's stb_image), by a level here and there.
BACKGROUND_DIFFERENCE = 4
TICKS_PER_SECOND = 1000 / TICK_PERIOD_MS
RATE_SECONDS = 4
QUIET_TICKS = 10  # long enough for a key that reached the game to move a block
DIMMED = 0.6  # the veil's darkening at least, of the playfield's mean level
# Counts the pictures the game puts on its canvas, from before the page's own script runs.
DRAW_COUNT = """
window.drawn = 0;
const putImageData = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...args) {
  ++window.drawn;
  return putImageData.apply(this, args);
};
"""


def mean_level(image):
    return sum(image.rgb) / len(image.rgb)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page(init=DRAW_COUNT).__enter__()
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

    def test_3_the_match_waits_while_the_game_has_not_the_focus(self):
        image, blue, _ = self.look()
        key = "ArrowDown" if blue[1] < PLAYFIELD[1] // 2 else "ArrowUp"
        self.page.click(*BESIDE)
        self.assertEqual(self.page.eval("document.getElementById('veil').textContent"),
                         "Click or tap to go on")
        stood = self.page.eval("Module.ticks")
        time.sleep(QUIET_TICKS * TICK_PERIOD_MS / 1000)  # ticks that must not come
        self.assertEqual(self.page.eval("Module.ticks"), stood, "ticks while nobody can steer")
        self.assertLess(mean_level(self.page.screenshot()), DIMMED * mean_level(image))
        # A key brings it back, from the same tick and without a burst to catch up, and is
        # nothing else: Blue stays put.
        self.page.key(key)
        self.assertTrue(self.page.eval("document.getElementById('veil').hidden"))
        self.assertLessEqual(self.page.eval("Module.ticks") - stood, 2)
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.look()[1], blue, "the key that brought the match back steered")
        self.assertEqual(self.page.eval("document.activeElement.id"), "canvas")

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

    def test_6_no_picture_drawn_while_nothing_on_it_changes(self):
        self.page.open()
        _, blue, _ = wait_rest(self.page)
        drawn, ticks = self.page.eval("[drawn, Module.ticks]")
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.page.eval("drawn"), drawn, "blocks at rest drawn again")
        # A press moves Blue, and every tick that moves it is drawn.
        self.page.key("ArrowDown" if blue[1] < PLAYFIELD[1] // 2 else "ArrowUp")
        self.wait_ticks(QUIET_TICKS)
        self.assertGreaterEqual(self.page.eval("drawn") - drawn, QUIET_TICKS // 2)

    def sound(self):
        return self.page.eval("Module.SDL2.audioContext.state")

    def test_7_the_sound_rests_while_nothing_is_heard_and_comes_back_for_a_cue(self):
        def clear_way(blue, red, farthest_first):
            return next((p for p in pushes(BLUE, blue, farthest_first) if lane_clear(blue, p, red)),
                        None)

        def quiet_way(image, blue, red):
            way = clear_way(blue, red, farthest_first=True)
            return way is not None and way.room > 2 * ONE_PRESS[1]
        _, blue, red = self.page.open_game(quiet_way)
        session.wait_until(lambda: self.sound() == "suspended", what="the sound to rest")
        # Toward the farthest wall, clear of Red: a press that reaches neither.
        self.page.key("Arrow" + clear_way(blue, red, farthest_first=True).key)
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.sound(), "suspended", "a press that hits nothing woke the sound")
        _, blue, red = wait_rest(self.page)
        push = clear_way(blue, red, farthest_first=False)
        for _ in range(push.room // ONE_PRESS[0] + 2):
            self.page.key("Arrow" + push.key)
        session.wait_until(lambda: self.sound() == "running", what="the sound for the wall")

if __name__ == "__main__":
    session.main()
