"""Two players on one touch screen, in a phone's profile of headless Chromium, through the
browser's own touch events: the left half of the screen is Blue's stick and the right half
Red's, wherever a thumb lands, the playfield included; a drag past a small dead zone is one
press that way, a diagonal two; both thumbs steer at once; a thumb held out repeats as a held pad
direction does, from the pads' delay, and lifted it pushes no more; a tap is Enter, a new game
once one is decided and nothing before; a faint ring shows where each thumb holds; no touch
scrolls or zooms the page; and a tap brings back a match that waits, and steers nothing."""

import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import chebyshev, wait_moved, wait_rest
from vandrel_testing.keys import ONE_PRESS, has_room, ram_way
from vandrel_testing.page import Page
from vandrel_testing.screen import BLUE, RED, bar_length

PHONE = {"viewport": {"width": 390, "height": 844}, "deviceScaleFactor": 3, "isMobile": True,
         "hasTouch": True}
LEFT, RIGHT = 97, 292  # a thumb's place across the phone, on each half
THUMB_Y = 660  # below the playfield and the words, where a thumb rests upright
ON_PLAYFIELD_Y = 120
DRAG = 60  # CSS pixels: far past the dead zone
NUDGE = 4  # within it
SEPARATION = 80  # blocks this far apart never meet within a test's few pushes
QUIET_TICKS = 10  # long enough for a press that reached the game to move a block
REPEAT_DELAY_S = 0.5  # the pads' repeat delay, the page's default
REPEATS = 10  # repeats counted while a thumb is held out
REPEAT_PERIOD_S = 1 / 30
DECIDE_SECONDS = 90  # for a block driven into a wall to lose its ten wall hits' health
SAMPLING_S = 0.02  # the page's count of presses is read this often, and a little late


def well_apart(image, blue, red):
    return chebyshev(blue, red) > SEPARATION


# A drag of one thumb: (where it lands, the way it is dragged, the block it steers, the presses
# it makes).
DRAGS = {
    "down on the left half is Blue's": ((LEFT, THUMB_Y), (0, 1), BLUE, 1),
    "left on the right half is Red's": ((RIGHT, THUMB_Y), (-1, 0), RED, 1),
    "on the playfield, as anywhere on its half": ((RIGHT, ON_PLAYFIELD_Y), (0, -1), RED, 1),
    "a diagonal presses two ways": ((LEFT, THUMB_Y), (1, 1), BLUE, 2),
}


class TouchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page(shrunk=True).__enter__()
        cls.addClassCleanup(cls.page.__exit__, None, None, None)
        cls.page.context(**PHONE)

    def setUp(self):
        self.image, self.blue, self.red = self.page.open_game(well_apart)

    def presses(self):
        return self.page.eval("Module.presses || 0")

    def wait_ticks(self, count):
        start = self.page.eval("Module.ticks")
        session.wait_until(lambda: self.page.eval("Module.ticks") >= start + count,
                           what=f"{count} ticks")

    def way_with_room(self, colour, dx, dy):
        """The way (dx, dy), turned about on an axis whose wall is too near the block."""
        pos = self.blue if colour == BLUE else self.red
        return (dx if not dx or has_room(pos, dx, 0) else -dx,
                dy if not dy or has_room(pos, 0, dy) else -dy)

    def rings(self):
        return self.page.eval("[...document.querySelectorAll('.ring')].map(r => "
                              "(b => [b.left + b.width / 2, b.top + b.height / 2])"
                              "(r.getBoundingClientRect()))")

    def test_1_a_drag_is_one_press_that_way_for_the_halfs_player(self):
        for name, ((x, y), way, colour, count) in DRAGS.items():
            with self.subTest(name):
                dx, dy = self.way_with_room(colour, *way)
                before, presses = (self.blue if colour == BLUE else self.red), self.presses()
                self.page.touch("touchStart", [(x, y, 1)])
                # The ring sits where the thumb landed, the stick's centre.
                ring = self.rings()
                self.assertEqual(len(ring), 1)
                self.assertLessEqual(chebyshev(ring[0], (x, y)), 1)
                self.page.touch("touchMove", [(x + dx * DRAG // 2, y + dy * DRAG // 2, 1)])
                self.page.touch("touchMove", [(x + dx * DRAG, y + dy * DRAG, 1)])
                self.page.touch("touchEnd")
                self.assertEqual(self.rings(), [])
                moved = wait_moved(self.page, colour, before, ONE_PRESS[0])
                self.image, self.blue, self.red = wait_rest(self.page)
                self.assertEqual(self.presses() - presses, count)
                after = self.blue if colour == BLUE else self.red
                for axis, sign in ((0, dx), (1, dy)):
                    if sign:
                        self.assertGreater((after[axis] - before[axis]) * sign, 0, moved)
                    else:
                        self.assertEqual(after[axis], before[axis], moved)

    def test_2_both_thumbs_at_once(self):
        blue_way = self.way_with_room(BLUE, 0, 1)
        red_way = self.way_with_room(RED, 1, 0)
        blue, red, presses = self.blue, self.red, self.presses()
        self.page.touch("touchStart", [(LEFT, THUMB_Y, 1)])
        self.page.touch("touchStart", [(LEFT, THUMB_Y, 1), (RIGHT, THUMB_Y, 2)])
        self.assertEqual(len(self.rings()), 2)
        self.page.touch("touchMove", [(LEFT + blue_way[0] * DRAG, THUMB_Y + blue_way[1] * DRAG, 1),
                                      (RIGHT + red_way[0] * DRAG, THUMB_Y + red_way[1] * DRAG, 2)])
        self.page.touch("touchEnd")
        wait_moved(self.page, BLUE, blue, ONE_PRESS[0])
        wait_moved(self.page, RED, red, ONE_PRESS[0])
        self.assertEqual(self.presses() - presses, 2)

    def test_3_a_held_thumb_repeats_from_the_pads_delay_and_stops_when_lifted(self):
        # Timed by the page's clock: the presses while a thumb is held out, then after it is
        # lifted. Blue runs into a wall on the way, which costs only health.
        way = self.way_with_room(BLUE, 1, 0)
        start = self.presses()
        self.page.eval("window.counts = []; window.counter = setInterval(() =>"
                       " counts.push([performance.now(), Module.presses || 0]), 5); 0")
        self.page.touch("touchStart", [(LEFT, THUMB_Y, 1)])
        self.page.touch("touchMove", [(LEFT + way[0] * DRAG, THUMB_Y, 1)])
        session.wait_until(lambda: self.presses() >= start + 1 + REPEATS,
                           what=f"{REPEATS} repeats of a held thumb")
        self.page.touch("touchEnd")
        counts = self.page.eval("clearInterval(counter); counts")
        first = next(t for t, n in counts if n >= start + 1)
        repeated = next(t for t, n in counts if n >= start + 1 + REPEATS)
        # No repeat before the delay, and none faster than the pads' rate.
        self.assertGreaterEqual((repeated - first) / 1000,
                                REPEAT_DELAY_S + (REPEATS - 1) * REPEAT_PERIOD_S - SAMPLING_S)
        lifted = self.presses()
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.presses(), lifted, "a lifted thumb pushed on")

    def tap(self, x, y=THUMB_Y):
        self.page.touch("touchStart", [(x, y, 1)])
        self.page.touch("touchMove", [(x + NUDGE, y, 1)])
        self.page.touch("touchEnd")

    def test_4_a_tap_is_enter_a_new_game_once_one_is_decided_and_nothing_before(self):
        def rammable(image, blue, red):
            return well_apart(image, blue, red) and ram_way(red, blue) is not None
        self.image, self.blue, self.red = self.page.open_game(rammable)
        presses = self.presses()
        for x in (LEFT, RIGHT):
            self.tap(x)
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.presses() - presses, 2)
        _, blue, red = wait_rest(self.page)
        self.assertEqual((blue, red), (self.blue, self.red), "a tap moved or placed a block")
        # Red's thumb, held out, drives it into its nearest wall until its health is gone.
        push = ram_way(self.red, self.blue)
        self.page.touch("touchStart", [(RIGHT, THUMB_Y, 1)])
        self.page.touch("touchMove", [(RIGHT + push.dx * DRAG, THUMB_Y + push.dy * DRAG, 1)])
        try:
            session.wait_until(lambda: bar_length(self.page.screenshot(), RED) == 0,
                               timeout=DECIDE_SECONDS, what="Red's health to run out")
        finally:
            self.page.touch("touchEnd")
        # A tap on Blue's half starts the next game: Red's bar is back.
        self.tap(LEFT)
        session.wait_until(lambda: bar_length(self.page.screenshot(), RED),
                           what="Red's bar back in a new game")

    def test_5_no_touch_scrolls_or_zooms_the_page(self):
        for x, y in ((LEFT, THUMB_Y), (RIGHT, ON_PLAYFIELD_Y)):
            self.page.touch("touchStart", [(x, y, 1)])
            self.page.touch("touchMove", [(x, y - 2 * DRAG, 1)])
            self.page.touch("touchEnd")
        self.assertEqual(self.page.eval("[scrollX, scrollY, visualViewport.scale]"), [0, 0, 1])
        picture, _, scale = self.page.playfield()
        self.assertIsNotNone(picture)
        self.assertEqual((picture.width, picture.height), PLAYFIELD)

    def test_6_a_tap_brings_back_a_match_that_waits_and_steers_nothing(self):
        self.page.eval("document.getElementById('canvas').blur()")
        self.assertEqual(self.page.eval("document.getElementById('veil').textContent"),
                         "Click or tap to go on")
        stood, presses = self.page.eval("Module.ticks"), self.presses()
        self.page.touch("touchStart", [(LEFT, THUMB_Y, 1)])
        self.page.touch("touchMove", [(LEFT, THUMB_Y + DRAG, 1)])
        self.page.touch("touchEnd")
        self.assertTrue(self.page.eval("document.getElementById('veil').hidden"))
        self.wait_ticks(QUIET_TICKS)
        self.assertEqual(self.presses(), presses, "the touch that brought the match back steered")
        self.assertGreater(self.page.eval("Module.ticks"), stood)


if __name__ == "__main__":
    session.main()
