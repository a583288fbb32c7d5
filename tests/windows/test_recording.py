"""The Windows game records: `vandrel.exe --record FILE` under wine, an arrow pressed, the window
closed as a player closes it, and the file plays in the Linux replay driver with every state
it noted holding."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, wait_moved
from vandrel_testing.keys import ONE_PRESS, set_key_repeat
from vandrel_testing.screen import BLUE, find_block, shows_frame
from vandrel_testing.wine import Wine

LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
# The key codes a demo writes for the arrows.
ARROW_CODES = {"Left": 37, "Right": 39}


@unittest.skipUnless(LINUX_TRACE, "needs VANDREL_LINUX_TRACE, the Linux build's vandrel-trace "
                                  "(./dev.sh test names it)")
class WindowsRecordingTest(unittest.TestCase):
    def test_a_recorded_game_replays_on_linux(self):
        display = session.Display()
        display.__enter__()
        self.addCleanup(display.__exit__, None, None, None)
        set_key_repeat(display, False)  # one press, one push
        wine = Wine(display.env()).__enter__()
        self.addCleanup(wine.__exit__, None, None, None)
        folder = tempfile.TemporaryDirectory(prefix="vandrel-recording-")
        self.addCleanup(folder.cleanup)
        demo = os.path.join(folder.name, "windows.demo")

        game = Game(display, wine=wine, args=("--record", wine.path(demo)))
        self.addCleanup(game.close)
        game.wait_window()
        image = game.wait_screen(shows_frame, "a frame of the game")
        blue = find_block(image, BLUE)
        self.assertIsNotNone(blue)
        # Toward the farther side wall, so that the push shows as a glide.
        key = "Right" if blue[0] < PLAYFIELD[0] / 2 else "Left"
        game.focus()
        game.key(key)
        wait_moved(game, BLUE, blue, ONE_PRESS[0])
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())

        with open(demo, "rb") as f:
            lines = f.read().split(b"\n")
        self.assertEqual(lines[0], b"# vandrel demo 1")
        self.assertIn(f"key {ARROW_CODES[key]}".encode(), lines)
        expects = [line for line in lines if line.startswith(b"expect ")]
        self.assertTrue(expects, "the demo notes no state")
        with open(demo, "rb") as f:
            replayed = subprocess.run([LINUX_TRACE], stdin=f, capture_output=True,
                                      timeout=session.DEADLINE)
        self.assertEqual(replayed.returncode, 0, replayed.stderr)
        self.assertEqual(replayed.stderr, b"")
        # The last state it noted is the state the replay ends on.
        last = replayed.stdout.rstrip(b"\n").split(b"\n")[-1]
        self.assertEqual(b"expect " + last, expects[-1])


if __name__ == "__main__":
    session.main()
