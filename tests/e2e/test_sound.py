"""The wall cue, heard through SDL's disk audio driver: silence until a block hits a wall."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (PLAYFIELD, STEERING, STRIP, Display, bar_length,  # noqa: E402
                     set_autorepeat, start_game, wait_rest, wait_until)

FRAME_BYTES = 4  # signed 16-bit stereo
RATE = 44100
# hitwall.wav lasts 0.2 s; the crash cue, bang.wav, twice as long.
WALL_CUE_SECONDS = (0.15, 0.3)


def nearest_wall_key(blue, red):
    """The arrow key toward Blue's nearest wall, if Red is not in the way there or back."""
    x, y = blue
    distances = {"Left": x, "Right": PLAYFIELD[0] - 18 - x, "Up": y - STRIP,
                 "Down": PLAYFIELD[1] - 18 - y}
    key = min(distances, key=distances.get)
    _, dx, dy = STEERING[key]
    in_line = abs(red[1] - y) <= 20 if dx else abs(red[0] - x) <= 20
    return None if in_line else key


def silent(samples):
    return not samples.strip(b"\0")


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)
        set_autorepeat(cls.display, False)  # single presses only

        def no_hit_yet(image, blue, red):  # a start beyond a wall is a hit at the first tick
            return (bar_length(image, "blue") == 200 and bar_length(image, "red") == 200
                    and nearest_wall_key(blue, red) is not None)
        cls.game, _, cls.blue, cls.red = start_game(cls.display, accept=no_hit_yet)
        cls.addClassCleanup(cls.game.__exit__, None, None, None)
        # a second of output, all of it from before any hit
        cls.before = wait_until(lambda: (lambda a: a if len(a) >= RATE * FRAME_BYTES else None)(
            cls.game.audio()), what="a second of sound output")

    def test_silent_before_any_wall_hit(self):
        self.assertTrue(silent(self.before), "sound before any hit")

    def test_wall_hit_plays_the_wall_cue(self):
        game = self.game
        key = nearest_wall_key(self.blue, self.red)
        start = len(game.audio())
        game.focus()
        # Four presses carry Blue 20 + 14.5 + ... + 0.5 = 237.5 pixels, beyond its nearest wall;
        # the rebound, at most 30 + 14.5 + ... = 247.5, falls short of the far wall.
        game.key(key, key, key, key)
        game.wait_screen(lambda i: bar_length(i, "blue") == 180, "Blue's bar to lose 20")

        def cue_played():
            audio = game.audio()[start:]
            first = len(audio) - len(audio.lstrip(b"\0"))
            if first == len(audio) or len(audio) < first + RATE * FRAME_BYTES // 2:
                return None  # nothing yet, or the cue may still be playing
            return audio
        audio = wait_until(cue_played, what="the wall cue in the sound output")
        first = len(audio) - len(audio.lstrip(b"\0"))
        last = len(audio.rstrip(b"\0"))
        seconds = (last - first) / FRAME_BYTES / RATE
        self.assertTrue(WALL_CUE_SECONDS[0] <= seconds <= WALL_CUE_SECONDS[1], seconds)

        image, _, _ = wait_rest(game)
        self.assertEqual(bar_length(image, "blue"), 180, "one hit, one cue")


if __name__ == "__main__":
    unittest.main()
