"""Gamepads in the web build's page, in headless Chromium, as a player plays with them: the
browser's pads give way, before the page loads, to pads of the standard mapping that the test
holds (fake_gamepads.js), one of them plugged in as the page opens. It steers Blue with its D-pad
and its left stick, straight and diagonally, a push for each press as a key gives, and the block
glides and brakes once it is let go; a held direction repeats and the block glides on after it;
a second pad steers Red; a pad unplugged while held pushes no more and the game goes on, with
the keyboard, and with a pad plugged in again, whose direction held as it comes counts at once;
a held direction repeats at the pads' own rate, as on the desktop, between the ticks too;
Start or A is Enter, a new game once one is decided and nothing before; and a pad plugged in
while the match waits, when the page listens for none, steers once it goes on."""

import json
import unittest

from vandrel_testing import session
from vandrel_testing.game import chebyshev, wait_moved, wait_rest
from vandrel_testing.keys import ONE_PRESS, has_room, lane_clear, pushes, ram_way
from vandrel_testing.page import BESIDE, TEST_PAD, Page, one_pad_plugged_in
from vandrel_testing.screen import BLUE, RED, bar_length

PAD = TEST_PAD
# The standard mapping's D-pad buttons, by (dx, dy), and its left stick's axes.
DPAD = {(0, -1): 12, (0, 1): 13, (-1, 0): 14, (1, 0): 15}
STICK_X, STICK_Y = 0, 1
A, START = 0, 9
DIAGONAL = 0.7  # each axis of a stick pushed into a corner, past the dead zone on both
# Blocks this far apart on either axis never meet within the few pushes of one test.
SEPARATION = 80
# One push carries a block 27.5 pixels: a held direction that carries it this far has repeated.
HELD_DISTANCE = 100
# A second of ticks: past the pads' 500 ms repeat delay and several repeats.
REPEAT_TICKS = 25
# The pads' repeat: its delay and its rate, as the desktop's defaults and the page's.
REPEAT_DELAY_MS = 500
REPEAT_RATE = 30
RATE_SECONDS = 3
RATE_TOLERANCE = 2  # repeats a second, as the page's tick rate is held to one
DECIDE_SECONDS = 90  # for a block driven into a wall to lose its ten wall hits' health


def dpad(dx, dy, down):
    return [("button", DPAD[dx, dy], down)]


def stick(dx, dy, amount=1.0):
    return [("axis", STICK_X, dx * amount), ("axis", STICK_Y, dy * amount)]


# Each way to push, given the way (dx, dy): what holding it sets on the pad, and letting it go.
CONTROLS = {
    "d-pad": lambda dx, dy: (dpad(dx, dy, True), dpad(dx, dy, False)),
    "left stick": lambda dx, dy: (stick(dx, dy), stick(0, 0)),
    "left stick into a corner": lambda dx, dy: (stick(dx, dy, DIAGONAL), stick(0, 0)),
}


def setting(pad, controls):
    """The page's statements that set these (kind, number, value) controls of a pad."""
    return "".join(f"fakePads.{kind}({pad}, {number}, {json.dumps(value)});"
                   for kind, number, value in controls)


def after_a_tick(first, then):
    """An expression that runs the statements first, then, once the game has ticked (and read
    the pads) since, the statements then: a press as short as the game can see."""
    return ("(async () => { " + first + " const start = Module.ticks;"
            " while (Module.ticks <= start) await new Promise((done) => setTimeout(done, 5)); "
            + then + " })()")


def well_apart(image, blue, red):
    return chebyshev(blue, red) > SEPARATION


class GamepadsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page(init=one_pad_plugged_in()).__enter__()
        cls.addClassCleanup(cls.page.__exit__, None, None, None)

    def setUp(self):
        # Each test starts on a page loaded afresh: the one pad plugged in as it opens, unmoved.
        self.start()

    def start(self, accept=well_apart):
        self.image, self.blue, self.red = self.page.open_game(accept)

    def position(self, colour):
        return self.blue if colour == BLUE else self.red

    def ticks(self):
        return self.page.eval("Module.ticks")

    def wait_ticks(self, count):
        start = self.ticks()
        session.wait_until(lambda: self.ticks() >= start + count, what=f"{count} ticks")

    def settle(self, colour, before, dx, dy):
        """Waits for the block of colour to move a push's worth and rest, and checks that it moved
        exactly one push (dx, dy) from before and the other block stayed put."""
        still = self.position(RED if colour == BLUE else BLUE)
        wait_moved(self.page, colour, before, ONE_PRESS[0])
        self.image, self.blue, self.red = wait_rest(self.page)
        after = self.position(colour)
        moved = (after[0] - before[0], after[1] - before[1])
        for axis, direction in ((0, dx), (1, dy)):
            if direction:
                self.assertIn(moved[axis] * direction, ONE_PRESS, f"moved {moved}")
            else:
                self.assertEqual(moved[axis], 0, f"moved {moved}")
        self.assertEqual(self.position(RED if colour == BLUE else BLUE), still,
                         "the other block moved")

    def tap(self, pad, colour, name, dx, dy):
        """Holds the control pushed (dx, dy) for a tick, lets it go, and checks one push."""
        held, let_go = CONTROLS[name](dx, dy)
        before = self.position(colour)
        self.page.eval(after_a_tick(setting(pad, held), setting(pad, let_go)))
        self.settle(colour, before, dx, dy)

    def tap_both_ways(self, pad, colour, name, dx, dy):
        """Taps the way (dx, dy) and back, or the other way first where a wall is too near on
        either axis."""
        pos = self.position(colour)
        sx = dx if has_room(pos, dx, 0) else -dx
        sy = dy if has_room(pos, 0, dy) else -dy
        self.tap(pad, colour, name, sx, sy)
        self.tap(pad, colour, name, -sx, -sy)

    def test_1_a_pad_plugged_in_before_the_game_steers_blue_a_push_a_press(self):
        # The stick comes first: its first move on each axis of this fresh pad may not be lost.
        cases = [("left stick", 1, 0), ("left stick", 0, 1), ("left stick into a corner", 1, 1),
                 ("d-pad", 1, 0), ("d-pad", 0, 1)]
        for name, dx, dy in cases:
            with self.subTest(control=name, way=(dx, dy)):
                self.tap_both_ways(0, BLUE, name, dx, dy)

    def test_2_a_held_direction_repeats_and_the_block_glides_on_once_let_go(self):
        def room_to_run(image, blue, red):
            return well_apart(image, blue, red) and self.run_way(blue, red) is not None
        self.start(room_to_run)
        push = self.run_way(self.blue, self.red)
        held, let_go = CONTROLS["d-pad"](push.dx, push.dy)
        self.page.eval(setting(0, held))
        try:
            at_let_go = wait_moved(self.page, BLUE, self.blue, HELD_DISTANCE)
        finally:
            self.page.eval(setting(0, let_go))
        travelled = ((at_let_go[0] - self.blue[0]) * push.dx
                     + (at_let_go[1] - self.blue[1]) * push.dy)
        self.assertGreaterEqual(travelled, HELD_DISTANCE, f"from {self.blue} to {at_let_go}")
        # Let go at the top speed, the block neither stops dead nor keeps being pushed.
        wait_moved(self.page, BLUE, at_let_go, ONE_PRESS[0])
        wait_rest(self.page)

    @staticmethod
    def run_way(blue, red):
        """A way for Blue with room to be pushed far, clear of Red, or None."""
        return next((push for push in pushes(BLUE, blue, farthest_first=True)
                     if push.room >= 2 * HELD_DISTANCE and lane_clear(blue, push, red)), None)

    def test_3_a_second_pad_steers_red(self):
        self.assertEqual(self.page.eval(f"fakePads.connect({json.dumps(PAD)})"), 1)
        self.wait_ticks(1)
        self.tap_both_ways(1, RED, "d-pad", 1, 0)
        self.tap_both_ways(0, BLUE, "d-pad", 0, 1)

    def test_4_a_pad_unplugged_while_held_pushes_no_more_and_the_game_goes_on(self):
        pos = self.blue
        dx = 1 if has_room(pos, 1, 0) else -1
        held, _ = CONTROLS["d-pad"](dx, 0)
        self.page.eval(after_a_tick(setting(0, held), "fakePads.disconnect(0);"))
        self.settle(BLUE, pos, dx, 0)
        # Long past the repeat delay, the block still rests where its one push took it.
        self.wait_ticks(REPEAT_TICKS)
        self.assertEqual(wait_rest(self.page)[1], self.blue, "the unplugged pad pushed again")
        # The keyboard still steers.
        before = self.blue
        self.page.key("ArrowLeft" if dx > 0 else "ArrowRight")
        self.settle(BLUE, before, -dx, 0)
        # A pad plugged in again takes Blue's seat, and the direction it comes with held counts.
        dy = 1 if has_room(self.blue, 0, 1) else -1
        button = DPAD[0, dy]
        before = self.blue
        self.page.eval(after_a_tick(f"fakePads.connect({json.dumps(PAD)}, [{button}]);",
                                    f"fakePads.button(0, {button}, false);"))
        self.settle(BLUE, before, 0, dy)

    def test_5_a_held_direction_repeats_at_the_pads_rate_not_the_ticks(self):
        # Counted by the page: the presses its match takes, and its ticks, while the D-pad is
        # held, from after the repeat delay on. A page that read its pads only at its ticks
        # would repeat 25 times a second at most.
        held, let_go = CONTROLS["d-pad"](*next((dx, dy) for dx, dy in DPAD
                                              if has_room(self.blue, dx, dy)))
        counted = self.page.eval(
            "(async () => { " + setting(0, held) +
            f" await new Promise((done) => setTimeout(done, {2 * REPEAT_DELAY_MS}));"
            " const presses = Module.presses, ticks = Module.ticks, start = performance.now();"
            f" await new Promise((done) => setTimeout(done, {RATE_SECONDS * 1000})); "
            + setting(0, let_go) +
            " const seconds = (performance.now() - start) / 1000;"
            " return [(Module.presses - presses) / seconds, (Module.ticks - ticks) / seconds];"
            " })()")
        repeats, ticks = counted
        self.assertLessEqual(abs(repeats - REPEAT_RATE), RATE_TOLERANCE, counted)
        self.assertGreater(repeats, ticks, counted)

    def test_6_start_or_a_is_enter_a_new_game_once_one_is_decided_and_nothing_before(self):
        def rammable(image, blue, red):
            return well_apart(image, blue, red) and ram_way(red, blue) is not None
        self.start(rammable)
        self.assertEqual(self.page.eval(f"fakePads.connect({json.dumps(PAD)})"), 1)
        # Before the game is decided Start is nothing: a new game would place the blocks anew.
        for pad, button in ((0, START), (1, A)):
            self.page.eval(after_a_tick(setting(pad, [("button", button, True)]),
                                        setting(pad, [("button", button, False)])))
        self.wait_ticks(REPEAT_TICKS)
        self.assertEqual(wait_rest(self.page)[1:], (self.blue, self.red), "a new game began")
        # Red's pad drives it into its nearest wall until its health is gone.
        push = ram_way(self.red, self.blue)
        held, let_go = CONTROLS["d-pad"](push.dx, push.dy)
        self.page.eval(setting(1, held))
        try:
            session.wait_until(lambda: bar_length(self.page.screenshot(), RED) == 0,
                               timeout=DECIDE_SECONDS, what="Red's health to run out")
        finally:
            self.page.eval(setting(1, let_go))
        # A on Blue's pad starts the next game: Red's bar is back.
        self.page.eval(after_a_tick(setting(0, [("button", A, True)]),
                                    setting(0, [("button", A, False)])))
        session.wait_until(lambda: bar_length(self.page.screenshot(), RED),
                           what="Red's bar back in a new game")

    def test_7_a_pad_plugged_in_while_the_match_waits_steers_once_it_goes_on(self):
        self.page.click(*BESIDE)
        session.wait_until(lambda: self.page.eval("Module.waiting"), what="the match to wait")
        self.assertEqual(self.page.eval(f"fakePads.connect({json.dumps(PAD)})"), 1)
        self.page.key("Shift")  # brings the match back, and is nothing else
        self.wait_ticks(1)
        self.tap_both_ways(1, RED, "d-pad", 1, 0)
        self.tap_both_ways(0, BLUE, "d-pad", 0, 1)


if __name__ == "__main__":
    session.main()
