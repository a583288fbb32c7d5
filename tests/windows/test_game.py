"""The Windows game, vandrel.exe, under wine on a private Xvfb, as a player on Windows meets it:
the night sea with both blocks and full bars, Blue moving at a press of an arrow key, and the
wall cue, heard through SDL's disk audio driver."""

import unittest

from vandrel_testing import audio, session
from vandrel_testing.constants import FULL_HEALTH, PLAYFIELD, WALL_DAMAGE
from vandrel_testing.game import start_game, wait_moved, wait_rest
from vandrel_testing.keys import ONE_PRESS, nearest_wall_key, pushes
from vandrel_testing.screen import (BLUE, RED, background_points, bar_length, find_block,
                                    load_picture, mean_difference)
from vandrel_testing.wine import wine_desktop

# The JPEG decoder differs from Linux's (SDL_image's stb_image), by a level here and there.
BACKGROUND_DIFFERENCE = 4


def fresh_start(image, blue, red):
    """Both bars full, and a wall within Blue's reach with Red out of the way, but beyond one
    press's glide, so that the first press shows Blue moving its whole way before any hit."""
    return (bar_length(image, BLUE) == FULL_HEALTH and bar_length(image, RED) == FULL_HEALTH
            and nearest_wall_key(blue, red) is not None
            and pushes(BLUE, blue)[0].room > ONE_PRESS[1])


class WindowsGameTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup, key_repeat=False)
        cls.game, cls.image, cls.blue, cls.red = start_game(cls.display, accept=fresh_start,
                                                            wine=cls.wine)
        cls.addClassCleanup(cls.game.close)

    def test_1_the_night_sea_with_both_blocks_and_full_bars(self):
        self.assertEqual(self.game.geometry(), PLAYFIELD)
        self.assertIsNotNone(find_block(self.image, BLUE))
        self.assertIsNotNone(find_block(self.image, RED))
        points = background_points((self.blue, self.red))
        difference = mean_difference(self.image, load_picture("background.jpg"), points)
        self.assertLess(difference, BACKGROUND_DIFFERENCE)

    def test_2_an_arrow_moves_blue_and_a_wall_plays_its_cue(self):
        game = self.game
        key = nearest_wall_key(self.blue, self.red)
        self.assertFalse(audio.audible(game.audio()), "sound before any hit")
        game.focus()
        game.key(key)
        wait_moved(game, BLUE, self.blue, ONE_PRESS[0])
        start = len(game.audio())
        # Three more presses carry Blue beyond its nearest wall, as in the Linux sound test.
        game.key(key, key, key)
        hit = FULL_HEALTH - WALL_DAMAGE
        game.wait_screen(lambda i: bar_length(i, BLUE) == hit, "Blue's bar to lose a wall hit")

        first, end = session.wait_until(lambda: audio.finished_cue(game.audio()[start:]),
                                        what="the wall cue in the sound output")
        self.assertTrue(audio.WALL_CUE_SECONDS[0] <= audio.seconds(end - first) <= audio.WALL_CUE_SECONDS[1])
        image, _, _ = wait_rest(game)
        self.assertEqual(bar_length(image, BLUE), hit, "one hit, one cue")


if __name__ == "__main__":
    session.main()
