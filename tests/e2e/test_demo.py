"""Demos end to end: a game recorded in the real window with real key presses, replayed by
vandrel-trace with every check holding, and played back in the window to the same last frame,
pixel for pixel; a recording with a remapped key; the flush on SIGTERM and on SIGKILL."""

import os
import signal
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.audio import loud
from vandrel_testing.constants import TICK_RATE
from vandrel_testing.game import Game, wait_rest
from vandrel_testing.keys import open_key_display, set_key_repeat
from vandrel_testing.session import DEADLINE, Display, wait_until

TRACE = os.environ["VANDREL_TRACE_EXE"]


def whole_lines(path):
    """The file up to its last end of line: what a recording has written so far."""
    with open(path, "rb") as f:
        data = f.read()
    return data[:data.rfind(b"\n") + 1]


def replay(text):
    """vandrel-trace on text; returns (status, state lines as lists of words, stderr)."""
    result = subprocess.run([TRACE], input=text, capture_output=True, timeout=DEADLINE)
    states = [line.split() for line in result.stdout.decode().splitlines()
              if not line.startswith("interval ")]
    return result.returncode, states, result.stderr.decode()


def decided(states):
    """Whether some game in the states was decided: a player's health at 0 or below."""
    return any(int(s[5]) <= 0 or int(s[10]) <= 0 for s in states)


def demo_lines(text):
    return text.decode().splitlines()


def enlarged(rgb, width, factor):
    """The pixels of an image of width pixels a row, each made factor x factor."""
    row_bytes = width * 3
    rows = []
    for start in range(0, len(rgb), row_bytes):
        row = rgb[start:start + row_bytes]
        wide = b"".join(row[i:i + 3] * factor for i in range(0, row_bytes, 3))
        rows.extend([wide] * factor)
    return b"".join(rows)


class Recording(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = open_key_display(cls)

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="vandrel-demo-")
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        self.demo = os.path.join(self.dir, "game.demo")

    def start(self, *args, display=None, **game_args):
        game = Game(display or self.display, args=args, **game_args)
        self.addCleanup(game.close)
        game.wait_window()
        game.focus()
        return game

    def wait_recorded(self, what, condition):
        """Waits until the whole lines written so far satisfy condition; returns them."""
        def check():
            text = whole_lines(self.demo)
            return text if condition(text) else None
        return wait_until(check, timeout=120, interval=0.25, what=what)

    def play_a_game(self, game, left_key):
        """Blue rammed into the left wall with a held key until a game is decided, then Enter,
        two pushes for Red, and a wait for rest; returns the screenshot at rest."""
        set_key_repeat(self.display, True)
        game.keydown(left_key)
        try:
            self.wait_recorded("a decided game in the recording",
                               lambda text: decided(replay(text)[1]))
        finally:
            game.keyup(left_key)
            set_key_repeat(self.display, False)
        game.key("Return")
        self.wait_recorded("the Enter in the recording",
                           lambda text: "key 13" in demo_lines(text))
        game.key("d", "s")
        image, _, _ = wait_rest(game, overlap=True)
        return image

    def check_recording(self, text):
        status, states, err = replay(text)
        self.assertEqual((status, err), (0, ""), "vandrel-trace did not replay every expect")
        lines = demo_lines(text)
        self.assertEqual(lines[:2], ["# vandrel demo 1", "size 434 386"])
        self.assertTrue(lines[2].startswith("rnd ") and len(lines[2].split()) == 5, lines[2])
        self.assertEqual(lines[3], "load")
        self.assertIn("key 37", lines)
        self.assertTrue(any("/hitwall.wav" in s[13] for s in states), "no wall hit")
        self.assertTrue(decided(states))
        # Each Enter that starts a new game has that game's four draws just before it.
        enter = lines.index("key 13")
        self.assertTrue(lines[enter - 1].startswith("rnd ") and len(lines[enter - 1].split()) == 5,
                        lines[enter - 1])
        # The last line checks the last tick.
        self.assertTrue(lines[-1].startswith("expect "), lines[-1])
        self.assertEqual(lines[-1].split()[1:], states[-1])
        return states

    def play_back(self, live_image, ticks, scale=1):
        """--play of the recording: it ends on the live game's last frame (each pixel scale x
        scale), its sound plays, the keyboard does not steer, and Escape ends it cleanly."""
        display = self.display
        if scale > 1:  # a screen the larger window fits on
            display = Display(1280, 1024).__enter__()
            self.addCleanup(display.__exit__, None, None, None)
        game = self.start("--play", self.demo, "--scale", str(scale), display=display)
        game.key("Right", "w", "Return")  # ignored: a key that steered would break an expect
        expected = enlarged(live_image.rgb, live_image.width, scale)
        image = game.wait_screen(lambda i: i.rgb == expected,
                                 f"the live game's last frame at {scale}x, pixel for pixel",
                                 timeout=ticks / TICK_RATE + 90)
        self.assertEqual((image.width, image.height),
                         (live_image.width * scale, live_image.height * scale))
        wait_until(lambda: loud(game.audio()), what="the recording's wall hits heard")
        self.assertIsNone(game.process.poll(), "the playback ended before it was closed")
        game.key("Escape")
        self.assertEqual(game.wait(), 0, game.stderr())
        self.assertNotIn("vandrel:", game.stderr())  # no check of the demo failed

    def test_round_trip(self):
        game = self.start("--record", self.demo)
        live = self.play_a_game(game, "Left")
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())
        with open(self.demo, "rb") as f:
            text = f.read()
        states = self.check_recording(text)
        self.play_back(live, len(states))
        self.play_back(live, len(states), scale=2)

    def test_remapped_key_replays_the_same(self):
        """With J bound to Blue's left, the recording holds the engine's code for left."""
        settings = os.path.join(self.dir, "vandrel.ini")
        with open(settings, "w") as f:
            f.write("[keys]\nblue.left = J\n")
        game = self.start("--record", self.demo, "--config", settings)
        live = self.play_a_game(game, "j")
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())
        with open(self.demo, "rb") as f:
            text = f.read()
        states = self.check_recording(text)
        self.assertNotIn("key 74", demo_lines(text))  # J's own code never reaches the match
        self.play_back(live, len(states))

    def test_refuses_to_overwrite(self):
        with open(self.demo, "w") as f:
            f.write("keep\n")
        cases = [  # (arguments, status, message)
            (["--record", self.demo], 2,
             f"vandrel: {self.demo}: it exists already; --force replaces it\n"),
            (["--record", os.path.join(self.dir, "none", "x.demo")], 2,
             f"vandrel: {os.path.join(self.dir, 'none', 'x.demo')}: cannot create it: "
             "No such file or directory\n"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = subprocess.run([os.environ["VANDREL_EXE"], *args], env=self.display.env(),
                                        capture_output=True, text=True, timeout=DEADLINE)
                self.assertEqual((result.returncode, result.stderr), (status, message))
        with open(self.demo) as f:
            self.assertEqual(f.read(), "keep\n")

    def test_sigterm_and_sigint_keep_the_whole_game(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig.name):
                demo = os.path.join(self.dir, f"{sig.name}.demo")
                game = self.start("--record", demo)
                game.key("Left", "w")
                # The presses are in the game once the game has written them out.
                wait_until(lambda: "key 87" in demo_lines(whole_lines(demo)),
                           what="the presses in the recording")
                self.assertEqual(game.stop(sig), 0, game.stderr())
                with open(demo, "rb") as f:
                    text = f.read()
                status, states, err = replay(text)
                self.assertEqual((status, err), (0, ""))
                lines = demo_lines(text)
                self.assertEqual(lines[-1].split()[1:], states[-1], "no check of the last tick")

    def test_a_full_disk_warns_once_and_the_game_goes_on(self):
        game = self.start("--record", "/dev/full", "--force")
        game.key("Left")
        warning = ("vandrel: /dev/full: cannot write the recording: No space left on device; "
                   "the game goes on without recording")
        wait_until(lambda: warning in game.stderr(), what="the warning")
        game.key("Right", "a", "d")
        wait_rest(game, overlap=True)
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())
        self.assertEqual(game.stderr().count("vandrel:"), 1, game.stderr())

    def test_sigkill_loses_only_the_last_moments(self):
        """Presses reach the file while the game runs; after a SIGKILL everything written plays
        back to the last line."""
        game = self.start("--record", self.demo)
        game.key("Left")
        first = self.wait_recorded("the first press in the file, the game running",
                                   lambda text: "key 37" in demo_lines(text))
        game.key("a")
        self.wait_recorded("the second press", lambda text: "key 65" in demo_lines(text))
        game.stop(signal.SIGKILL)
        with open(self.demo, "rb") as f:
            text = f.read()
        self.assertTrue(text.endswith(b"\n"), "the file ends in part of a line")
        status, states, err = replay(text)
        self.assertEqual((status, err), (0, ""))
        self.assertIn("key 65", demo_lines(text))
        self.assertGreaterEqual(len(states), len(replay(first)[1]))


if __name__ == "__main__":
    session.main()
