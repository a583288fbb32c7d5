"""Faults of a recording made by the real game under Xvfb: a pipe whose reader goes away, a file
size limit, a reader that stops reading, a file moved away mid-recording, named pipes as targets,
and the X server going away under the game. Each time the game says so once and goes on, or
ends as asked, and what it wrote is whole lines.

Run with VANDREL_EXE and VANDREL_TRACE_EXE naming the game and the replay driver.
"""

import os
import signal
import subprocess
import unittest
import warnings

import faults
from vandrel_testing import session
from vandrel_testing.game import Game
from vandrel_testing.keys import set_key_repeat
from vandrel_testing.screen import shows_frame
from vandrel_testing.session import DEADLINE, Display, wait_until

TRACE = os.environ.get("VANDREL_TRACE_EXE", "vandrel-trace")
CANNOT_WRITE = "cannot write the recording"


def replays(text):
    """Whether vandrel-trace replays text with every check holding."""
    result = subprocess.run([TRACE], input=text, capture_output=True, timeout=DEADLINE)
    return result.returncode == 0 and not result.stderr


class RecordingTest(unittest.TestCase):
    def setUp(self):
        warnings.simplefilter("ignore", ResourceWarning)
        self.dir = faults.temp_dir(self)
        self.demo = os.path.join(self.dir, "game.demo")

    def start(self, *args, executable=None, stdout=subprocess.DEVNULL):
        self.display = self.enterContext(Display())
        set_key_repeat(self.display, False)
        # No sound: the sound output file would meet a file size limit first.
        self.game = self.enterContext(Game(self.display, executable=executable, args=args,
                                           stdout=stdout, audio=False,
                                           extra_env={"SDL_AUDIODRIVER": "dummy"}))
        self.game.wait_window()
        self.game.focus()
        self.game.wait_screen(shows_frame, "the first frame")
        return self.game

    def wait_said(self, text):
        wait_until(lambda: text in self.game.stderr() or self.game.process.poll() is not None,
                   what=f"'{text}' on standard error")
        self.assertIsNone(self.game.process.poll(),
                          f"the game ended with status {self.game.process.returncode}: "
                          f"{self.game.stderr()}")

    def assert_goes_on_and_ends_cleanly(self):
        """A few presses still steer, and SIGTERM ends the game with status 0, having said one
        thing only."""
        self.game.key("Left", "a", "Right", "d")
        self.assertIsNone(self.game.process.poll(), self.game.stderr())
        self.assertEqual(self.game.stop(), 0, self.game.stderr())
        self.assertEqual(self.game.stderr().count("vandrel:"), 1, self.game.stderr())


class WriteSignals(RecordingTest):
    """A failed write raises a signal that ends a process by default; the game's recording says
    so once and the game goes on without recording."""

    def test_a_pipe_whose_reader_goes_away(self):
        read_end, write_end = os.pipe()
        try:
            game = self.start("--record", "/dev/stdout", "--force", stdout=write_end)
        finally:
            os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            self.assertTrue(reader.read(50).startswith(b"# vandrel demo 1\n"))
        game.key("Left", "a")  # the next writes find no reader
        self.wait_said(f"{CANNOT_WRITE}: Broken pipe")
        self.assert_goes_on_and_ends_cleanly()

    def test_a_file_size_limit(self):
        limit = 600
        executable = faults.launcher(self.dir, "vandrel-file-limit",
                                     f"exec prlimit --fsize={limit}:{limit} -- "
                                     f"'{os.environ['VANDREL_EXE']}' --record '{self.demo}'")
        game = self.start(executable=executable)
        wait_until(lambda: os.path.getsize(self.demo) > 0, what="the start of the recording")
        # Each press is a line of its own: these are more than the limit lets through.
        game.key(*["Left", "Right"] * (limit // 7), delay=0)
        self.wait_said(f"{CANNOT_WRITE}: File too large")
        self.assert_goes_on_and_ends_cleanly()
        with open(self.demo, "rb") as f:
            text = f.read()
        self.assertLessEqual(len(text), limit)
        self.assertTrue(text.startswith(b"# vandrel demo 1\n"), text)
        self.assertTrue(text.endswith(b"\n"), f"the demo is cut mid-line: {text[-20:]!r}")
        self.assertTrue(replays(text), "what was written does not play back")


if __name__ == "__main__":
    session.main()
