"""The wall cue, heard through SDL's disk audio driver: silence until a block hits a wall."""

import unittest

from vandrel_testing import audio, session
from vandrel_testing.constants import FULL_HEALTH, WALL_DAMAGE
from vandrel_testing.game import start_game, wait_rest
from vandrel_testing.keys import nearest_wall_key, set_key_repeat
from vandrel_testing.screen import BLUE, RED, bar_length


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)
        set_key_repeat(cls.display, False)  # single presses only

        def no_hit_yet(image, blue, red):  # a start beyond a wall is a hit at the first tick
            return (bar_length(image, BLUE) == FULL_HEALTH
                    and bar_length(image, RED) == FULL_HEALTH
                    and nearest_wall_key(blue, red) is not None)
        cls.game, _, cls.blue, cls.red = start_game(cls.display, accept=no_hit_yet)
        cls.addClassCleanup(cls.game.close)
        # a second of output, all of it from before any hit
        cls.before = session.wait_until(
            lambda: (lambda a: a if len(a) >= audio.BYTES_PER_SECOND else None)(cls.game.audio()),
            what="a second of sound output")

    def test_silent_before_any_wall_hit(self):
        self.assertFalse(audio.audible(self.before), "sound before any hit")

    def test_wall_hit_plays_the_wall_cue(self):
        game = self.game
        key = nearest_wall_key(self.blue, self.red)
        start = len(game.audio())
        game.focus()
        # Four presses carry Blue 20 + 14.5 + ... + 0.5 = 237.5 pixels, beyond its nearest wall;
        # the rebound, at most 30 + 14.5 + ... = 247.5, falls short of the far wall.
        game.key(key, key, key, key)
        hit = FULL_HEALTH - WALL_DAMAGE
        game.wait_screen(lambda i: bar_length(i, BLUE) == hit, "Blue's bar to lose a wall hit")

        first, end = session.wait_until(lambda: audio.finished_cue(game.audio()[start:]),
                                        what="the wall cue in the sound output")
        seconds = audio.seconds(end - first)
        self.assertTrue(audio.WALL_CUE_SECONDS[0] <= seconds <= audio.WALL_CUE_SECONDS[1], seconds)

        image, _, _ = wait_rest(game)
        self.assertEqual(bar_length(image, BLUE), hit, "one hit, one cue")


if __name__ == "__main__":
    session.main()
