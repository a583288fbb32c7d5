"""The Windows game records: `vandrel.exe --record FILE` under wine, an arrow pressed, the window
closed as a player closes it, and the file plays in the Linux replay driver with every state
it noted holding."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.constants import BLOCK, PLAYFIELD
from vandrel_testing.game import start_game, wait_moved
from vandrel_testing.keys import ONE_PRESS
from vandrel_testing.screen import BLUE
from vandrel_testing.wine import wine_desktop

LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
# The key codes a demo writes for the arrows.
ARROW_CODES = {"Left": 37, "Right": 39}


def apart_in_rows(image, blue, red):
    return blue is not None and red is not None and abs(blue[1] - red[1]) > 2 * BLOCK


@unittest.skipUnless(LINUX_TRACE, "needs VANDREL_LINUX_TRACE, the Linux build's vandrel-trace "
                                  "(./dev.sh test names it)")
class WindowsRecordingTest(unittest.TestCase):
    def test_a_recorded_game_replays_on_linux(self):
        display, wine = wine_desktop(self.addCleanup, key_repeat=False)
        folder = tempfile.TemporaryDirectory(prefix="vandrel-recording-")
        self.addCleanup(folder.cleanup)
        demo = os.path.join(folder.name, "windows.demo")

        # A start with both blocks in sight and Red out of Blue's row, so that a sideways push
        # shows as a glide; each try records afresh.
        game, _, blue, _ = start_game(display, accept=apart_in_rows, wine=wine,
                                      args=("--record", wine.path(demo), "--force"))
        self.addCleanup(game.close)
        # Toward the farther side wall.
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
