"""Keys moved in the settings file, seen on the screen: the new key steers, the key it replaced
no longer does, and a bad line is reported while the rest of the file holds."""

import os
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import Game, chebyshev, press_and_settle, start_game, wait_moved, wait_rest
from vandrel_testing.keys import ONE_PRESS, has_room, open_key_display
from vandrel_testing.screen import BLUE, RED
from vandrel_testing.session import wait_until

SETTINGS = """\
# Red's up moves to I, Blue's right to K.
[keys]
red.up = I
blue.right = K
red.left = Nonesuch
"""
BAD_LINE = 5
# What each key steers with these settings: (colour, dx, dy). w and Right steer nothing now.
STEERING = {
    "i": (RED, 0, -1), "s": (RED, 0, 1), "a": (RED, -1, 0), "d": (RED, 1, 0),
    "k": (BLUE, 1, 0), "Left": (BLUE, -1, 0), "Up": (BLUE, 0, -1), "Down": (BLUE, 0, 1),
}
SEPARATION = 80  # blocks this far apart never meet within one test's presses


def well_apart(image, blue, red):
    return chebyshev(blue, red) > SEPARATION


class RemappedKeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)
        cls.config = tempfile.TemporaryDirectory(prefix="vandrel-config-")
        cls.addClassCleanup(cls.config.cleanup)
        os.makedirs(os.path.join(cls.config.name, "vandrel"))
        cls.settings = os.path.join(cls.config.name, "vandrel", "vandrel.ini")
        with open(cls.settings, "w") as f:
            f.write(SETTINGS)

    def setUp(self):
        self.game, _, self.blue, self.red = start_game(
            self.display, accept=well_apart, extra_env={"XDG_CONFIG_HOME": self.config.name})
        self.addCleanup(self.game.close)
        self.game.focus()

    def press(self, key):
        """Presses key and checks that the block it steers moved one press its way and the
        other block stayed put."""
        colour, dx, dy = STEERING[key]
        before, still = (self.blue, self.red) if colour == BLUE else (self.red, self.blue)
        _, self.blue, self.red = press_and_settle(self.game, [key], colour, before)
        after, other = (self.blue, self.red) if colour == BLUE else (self.red, self.blue)
        moved = (after[0] - before[0], after[1] - before[1])
        for axis, direction in ((0, dx), (1, dy)):
            if direction:
                self.assertIn(moved[axis] * direction, ONE_PRESS, f"{key}: moved {moved}")
            else:
                self.assertEqual(moved[axis], 0, f"{key}: moved {moved}")
        self.assertEqual(other, still, f"{key} moved the other block")

    def press_both_ways(self, key, back):
        colour, dx, dy = STEERING[key]
        where = self.blue if colour == BLUE else self.red
        first, second = (key, back) if has_room(where, dx, dy) else (back, key)
        self.press(first)
        self.press(second)

    def assert_dead(self, dead, then):
        """Presses dead, then then: once then's push has shown and both blocks rest, dead has
        had its chance, and only then's block moved, by one press."""
        before = (self.blue, self.red)
        colour = STEERING[then][0]
        self.game.key(dead, then)
        wait_moved(self.game, colour, self.blue if colour == BLUE else self.red, ONE_PRESS[0])
        _, blue, red = wait_rest(self.game)
        unmoved = red if colour == BLUE else blue
        self.assertEqual(unmoved, before[1] if colour == BLUE else before[0],
                         f"{dead} still steers: {before} -> {(blue, red)}")
        self.blue, self.red = blue, red

    def test_the_new_keys_steer_and_the_replaced_ones_do_not(self):
        self.press_both_ways("i", "s")
        self.press_both_ways("k", "Left")
        # w was Red's up and Right was Blue's right: each now moves nothing, so only the
        # other player's push that follows it shows.
        self.assert_dead("w", "Up" if has_room(self.blue, 0, -1) else "Down")
        self.assert_dead("Right", "s" if has_room(self.red, 0, 1) else "i")

    def test_a_bad_line_warns_once_and_its_default_stays(self):
        self.press_both_ways("a", "d")  # red.left kept its usual key
        # The game's own lines; the sound drivers say things of their own.
        lines = [line for line in self.game.stderr().splitlines() if line.startswith("vandrel")]
        self.assertEqual(lines, [f"vandrel: {self.settings}:{BAD_LINE}: no key is named "
                                 "'Nonesuch'; see SDL's key names"])


class PositionLayoutTest(unittest.TestCase):
    """On an AZERTY keyboard the key where QWERTY has W prints Z; with layout = position it is
    Red's up all the same, and the key printing W steers nothing."""

    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)
        cls.display.run("setxkbmap", "fr")  # before the game starts: SDL reads the map then
        cls.config = tempfile.TemporaryDirectory(prefix="vandrel-config-")
        cls.addClassCleanup(cls.config.cleanup)
        os.makedirs(os.path.join(cls.config.name, "vandrel"))
        with open(os.path.join(cls.config.name, "vandrel", "vandrel.ini"), "w") as f:
            f.write("[keys]\nlayout = position\n")

    def test_keys_go_by_their_place(self):
        game, _, blue, red = start_game(
            self.display, accept=well_apart, extra_env={"XDG_CONFIG_HOME": self.config.name})
        self.addCleanup(game.close)
        game.focus()
        if not has_room(red, 0, -1):
            game.key("s")
            red = wait_moved(game, RED, red, ONE_PRESS[0])
            _, blue, red = wait_rest(game)
        _, blue, after = press_and_settle(game, ["z"], RED, red)
        self.assertIn(red[1] - after[1], ONE_PRESS, f"z: from {red} to {after}")
        # The key printing W, then a push for Blue: once that shows, w has had its chance.
        key, dy = ("Down", 1) if has_room(blue, 0, 1) else ("Up", -1)
        game.key("w", key)
        wait_moved(game, BLUE, blue, ONE_PRESS[0])
        _, blue_now, red_now = wait_rest(game)
        self.assertEqual(red_now, after, "w steers Red")
        self.assertIn((blue_now[1] - blue[1]) * dy, ONE_PRESS)


class ReservedKeysByPosition(unittest.TestCase):
    """By position, Enter and F11 cannot be given to a direction either, though the settings are
    read before SDL can name the key at a place: Enter stays Enter."""

    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)

    def test_enter_and_f11_stay_the_games_and_the_windows(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-config-") as config:
            os.makedirs(os.path.join(config, "vandrel"))
            with open(os.path.join(config, "vandrel", "vandrel.ini"), "w") as f:
                f.write("[keys]\nlayout = position\nblue.down = Return\nred.up = F11\n")
            demo = os.path.join(config, "game.demo")
            game = Game(self.display, args=("--record", demo),
                        extra_env={"XDG_CONFIG_HOME": config})
            self.addCleanup(game.close)
            game.wait_window()
            game.focus()
            game.key("Return", "a")
            # The recording shows what the presses became: Enter's code, then Red's left.
            wait_until(lambda: os.path.exists(demo) and "key 65" in open(demo).read(),
                       what="the presses in the recording")
            self.assertEqual(game.stop(), 0, game.stderr())
            keys = [line for line in open(demo).read().splitlines() if line.startswith("key ")]
            self.assertEqual(keys, ["key 13", "key 65"])
            settings = os.path.join(config, "vandrel", "vandrel.ini")
            said = [line for line in game.stderr().splitlines() if line.startswith("vandrel:")]
            self.assertEqual(said, [
                f"vandrel: {settings}:3: Return stays Enter",
                f"vandrel: {settings}:4: F11 switches fullscreen"])


if __name__ == "__main__":
    session.main()
