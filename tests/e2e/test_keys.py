"""Steering from the keyboard, seen on the screen: each key pushes its block its way."""

import unittest

from vandrel_testing import session
from vandrel_testing.game import chebyshev, press_and_settle, start_game, wait_moved, wait_rest
from vandrel_testing.keys import (ONE_PRESS, STEERING, away_from_walls, has_room,
                                  open_key_display, set_key_repeat)
from vandrel_testing.screen import BLUE, RED, bar_length

# Blocks this far apart on either axis never meet within the few presses of one test.
SEPARATION = 80
# Three presses in quick succession carry a block 5 * 3 + 14.5 + ... = 232.5 pixels, one press
# 27.5: a held key that carries it this far has acted more than once.
HELD_DISTANCE = 100
# Blocks whose tops lie further apart than this are not in one row.
ROW = 20


def well_apart(image, blue, red):
    return chebyshev(blue, red) > SEPARATION


class KeysTest(unittest.TestCase):
    game = None
    used = False  # a test sent a block far: the next one starts a fresh game

    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)
        cls.addClassCleanup(cls.drop_game)

    @classmethod
    def drop_game(cls):
        if cls.game is not None:
            cls.game.close()
            cls.game = None

    def setUp(self):
        cls = type(self)
        if cls.game is not None and not cls.used:
            image, blue, red = wait_rest(cls.game)
            if not well_apart(image, blue, red):
                cls.used = True
        if cls.game is None or cls.used:
            cls.drop_game()
            cls.game, image, blue, red = start_game(self.display, accept=well_apart)
            cls.used = False
        self.game, self.image, self.blue, self.red = cls.game, image, blue, red
        self.game.focus()

    def position(self, colour):
        return self.blue if colour == BLUE else self.red

    def press(self, *keys, steering=None):
        """Presses keys and checks that exactly the block that steering names moved by one press
        in its direction and the other stayed put."""
        colour, dx, dy = STEERING[steering or keys[-1]]
        before = self.position(colour)
        still = self.red if colour == BLUE else self.blue
        self.image, self.blue, self.red = press_and_settle(self.game, keys, colour, before)
        after = self.position(colour)
        moved = (after[0] - before[0], after[1] - before[1])
        for axis, direction in ((0, dx), (1, dy)):
            if direction:
                self.assertIn(moved[axis] * direction, ONE_PRESS, f"{keys}: moved {moved}")
            else:
                self.assertEqual(moved[axis], 0, f"{keys}: moved {moved}")
        self.assertEqual(self.red if colour == BLUE else self.blue, still,
                         f"{keys} moved the other block")

    def press_both_ways(self, key, back):
        """Presses key and then back, or the other way round where a wall is too near."""
        colour, dx, dy = STEERING[key]
        first, second = (key, back) if has_room(self.position(colour), dx, dy) else (back, key)
        self.press(first)
        self.press(second)

    def test_arrow_keys_steer_blue(self):
        self.press_both_ways("Right", "Left")
        self.press_both_ways("Down", "Up")

    def test_w_a_s_d_steer_red(self):
        self.press_both_ways("d", "a")
        self.press_both_ways("s", "w")

    def test_shift_and_caps_lock_do_not_change_w(self):
        variants = [("shift+w",), ("Caps_Lock", "w", "Caps_Lock")]
        for keys in variants:
            with self.subTest(keys=keys):
                try:
                    if not has_room(self.red, 0, -1):
                        self.press("s")
                    self.press(*keys, steering="w")
                    self.press("s")
                finally:
                    if "Caps Lock:   on" in self.display.run("xset", "q").stdout:
                        self.game.key("Caps_Lock")

    def test_enter_does_nothing_while_both_live(self):
        bars = bar_length(self.image, BLUE), bar_length(self.image, RED)
        key = next(k for k in ("Right", "Left", "Down", "Up")
                   if has_room(self.blue, *STEERING[k][1:]))
        # Blue's press, right behind Enter, shows that ticks have run since: a new game would
        # have put both blocks elsewhere and refilled the bars.
        self.press("Return", key, steering=key)
        self.assertEqual((bar_length(self.image, BLUE), bar_length(self.image, RED)), bars)

    def test_held_key_repeats(self):
        # Away from the nearer wall: sideways when Red is not in Blue's row, else up or down.
        sideways = abs(self.red[1] - self.blue[1]) > ROW
        key = away_from_walls(BLUE, self.blue, horizontal=sideways)
        type(self).used = True
        set_key_repeat(self.display, True)
        self.game.keydown(key)
        try:
            pos = wait_moved(self.game, BLUE, self.blue, HELD_DISTANCE)
        finally:
            self.game.keyup(key)
            set_key_repeat(self.display, False)
        _, dx, dy = STEERING[key]
        moved = (pos[0] - self.blue[0]) * dx + (pos[1] - self.blue[1]) * dy
        self.assertGreaterEqual(moved, HELD_DISTANCE, f"{key} held: from {self.blue} to {pos}")


if __name__ == "__main__":
    session.main()
