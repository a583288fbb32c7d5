"""How the game ends: asked to stop or closed it exits cleanly, a sound still playing fading out
first; without a display it says why."""

import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import wave

from vandrel_testing import session
from vandrel_testing.audio import loud
from vandrel_testing.constants import SOUND_RATE
from vandrel_testing.game import start_game
from vandrel_testing.keys import pushes
from vandrel_testing.screen import BLUE

# A cue of some seconds, in place of both of the game's: one is still playing whenever the window
# closes after it starts.
LONG_CUE_HERTZ, LONG_CUE_PEAK, LONG_CUE_SECONDS = 1000, 12000, 4
# A cue cut off by the close fades out over a few milliseconds, as at a cut: its last half
# millisecond is all but silent, and then the output is silence.
FADE_MS, FADE_END_MS, FADE_END_LEVEL = 5, 0.5, 0.1


def write_tone(path):
    """A sine tone of the game's own sound format that rises from silence over one period."""
    period = SOUND_RATE / LONG_CUE_HERTZ
    frames = []
    for i in range(LONG_CUE_SECONDS * SOUND_RATE):
        value = round(LONG_CUE_PEAK * min(1.0, i / period)
                      * math.sin(2 * math.pi * LONG_CUE_HERTZ * i / SOUND_RATE))
        frames += [value, value]
    samples = array.array("h", frames)
    if sys.byteorder != "little":
        samples.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SOUND_RATE)
        w.writeframes(samples.tobytes())
    return max(abs(b - a) for a, b in zip(samples[::2], samples[2::2]))


def left_channel(audio):
    samples = array.array("h")
    samples.frombytes(audio[:len(audio) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[::2]


class EndingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def running_game(self):
        # A sound device that prints nothing, so the game's own stderr is what is left.
        game = start_game(self.display, audio=False, extra_env={"SDL_AUDIODRIVER": "dummy"})[0]
        self.addCleanup(game.__exit__, None, None, None)
        return game

    def assert_clean_end(self, game, status):
        self.assertEqual(status, 0, game.stderr())
        self.assertNotIn("vandrel:", game.stderr())

    def test_signals_end_it_with_status_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                game = self.running_game()
                self.assert_clean_end(game, game.stop(sig))

    def test_closing_the_window_ends_it_with_status_0(self):
        game = self.running_game()
        game.request_close()
        self.assert_clean_end(game, game.wait())

    def test_closing_the_window_while_a_cue_plays_fades_it_out(self):
        directory = tempfile.TemporaryDirectory(prefix="vandrel-e2e-fade-")
        self.addCleanup(directory.cleanup)
        program = os.path.join(directory.name, "vandrel")
        shutil.copy2(os.environ["VANDREL_EXE"], program)
        steepest = write_tone(os.path.join(directory.name, "hitwall.wav"))
        shutil.copy2(os.path.join(directory.name, "hitwall.wav"),
                     os.path.join(directory.name, "bang.wav"))
        game, _, blue, _ = start_game(self.display, executable=program)
        self.addCleanup(game.__exit__, None, None, None)
        game.focus()
        key = pushes(BLUE, blue)[0].key
        game.key(key, key, key, key)  # beyond the nearest wall, or into Red: a cue either way
        session.wait_until(lambda: loud(game.audio()), what="the cue in the sound output")
        game.request_close()
        self.assert_clean_end(game, game.wait())

        left = left_channel(game.audio())
        self.assertTrue(len(left) and left[-1] == 0, "the sound output ends mid-cue, not in silence")
        sounding = max(i for i, s in enumerate(left) if s != 0) + 1
        loud_at = [i for i, s in enumerate(left) if abs(s) >= LONG_CUE_PEAK // 2]
        frames_per_ms = SOUND_RATE / 1000
        self.assertLess(loud_at[-1] - loud_at[0], LONG_CUE_SECONDS * SOUND_RATE * 0.9,
                        "the cue had ended before the window closed")
        self.assertLessEqual(sounding - loud_at[-1], FADE_MS * frames_per_ms,
                             "the cue faded too slowly")
        end = left[sounding - round(FADE_END_MS * frames_per_ms):sounding]
        self.assertLessEqual(max(abs(s) for s in end), FADE_END_LEVEL * LONG_CUE_PEAK,
                             "the cue stopped dead at the close")
        step = max(abs(b - a) for a, b in zip(left, left[1:]))
        self.assertLessEqual(step, 2 * steepest, "a click at the close")


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_it_exits_1_with_one_line(self):
        empty_runtime_dir = tempfile.TemporaryDirectory(prefix="vandrel-e2e-run-")
        self.addCleanup(empty_runtime_dir.cleanup)
        os.chmod(empty_runtime_dir.name, 0o700)
        dead = session.dead_display_name()
        unset = "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"
        # Where a display is named, the line names it and keeps SDL's reason after it.
        cases = [
            ("DISPLAY unset", None, {}, unset),
            ("DISPLAY empty", "", {}, unset),
            ("no server behind DISPLAY", dead, {}, f"DISPLAY={dead} cannot be reached ("),
            ("Wayland possible but absent", None, {"XDG_RUNTIME_DIR": empty_runtime_dir.name},
             unset),
            ("no compositor behind WAYLAND_DISPLAY", None,
             {"XDG_RUNTIME_DIR": empty_runtime_dir.name, "WAYLAND_DISPLAY": "wayland-vandrel"},
             "WAYLAND_DISPLAY=wayland-vandrel cannot be reached ("),
        ]
        for name, display, env, reason in cases:
            with self.subTest(name):
                # within the helpers' deadline
                result = session.run_without_display(os.environ["VANDREL_EXE"], display, env)
                self.assertEqual(result.returncode, 1, result.stderr)  # not a signal: no crash
                lines = result.stderr.decode(errors="replace").splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("vandrel: "), lines)
                self.assertIn(reason, lines[0])
                self.assertEqual(result.stdout, b"")


class HelpTest(unittest.TestCase):
    def test_help_that_cannot_be_written_is_a_failure(self):
        cases = [  # (program, argument)
            (os.environ["VANDREL_EXE"], "--help"),
            (os.environ["VANDREL_EXE"], "--version"),
            (os.environ["VANDREL_TRACE_EXE"], "--help"),
        ]
        for program, argument in cases:
            name = os.path.basename(program)
            with self.subTest(f"{name} {argument}"), open("/dev/full", "wb") as full:
                result = subprocess.run([program, argument], stdin=subprocess.DEVNULL,
                                        stdout=full, stderr=subprocess.PIPE,
                                        timeout=session.DEADLINE)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (1, f"{name}: write error: No space left on device\n"))
                shown = subprocess.run([program, argument], capture_output=True,
                                       timeout=session.DEADLINE)
                self.assertEqual((shown.returncode, shown.stderr), (0, b""))
                self.assertTrue(shown.stdout)


if __name__ == "__main__":
    session.main()
