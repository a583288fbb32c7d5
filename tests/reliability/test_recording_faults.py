"""Faults of a recording made by the real game under Xvfb: a pipe whose reader goes away, a file
size limit, a reader that stops reading, a file moved away mid-recording, named pipes as targets,
and the X server going away under the game. Each time the game says so once and goes on, or
ends as asked, and what it wrote is whole lines.

Run with VANDREL_EXE and VANDREL_TRACE_EXE naming the game and the replay driver.
"""

import fcntl
import os
import signal
import subprocess
import threading
import unittest
import warnings

import faults
from vandrel_testing import cadence, session
from vandrel_testing.constants import PLAYFIELD
from vandrel_testing.game import Game, wait_moved, wait_rest
from vandrel_testing.keys import ONE_PRESS, set_key_repeat
from vandrel_testing.screen import BLUE, shows_frame
from vandrel_testing.session import (DEADLINE, Display, run_without_display, stop,
                                     wait_until)

TRACE = os.environ.get("VANDREL_TRACE_EXE", "vandrel-trace")
CANNOT_WRITE = "cannot write the recording"
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)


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


class NamedPipes(RecordingTest):
    """A named pipe is a fine place to record to while something reads it; without a reader, or
    as a demo to play without a writer, it is refused at once, before any window opens."""

    def test_without_the_other_end_start_up_says_why_at_once(self):
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        cases = [
            (["--record", fifo, "--force"], "it is a named pipe that nothing reads"),
            (["--play", fifo], "cannot read it: it is not a regular file"),
        ]
        for args, message in cases:
            with self.subTest(args[0]):
                result = run_without_display(os.environ["VANDREL_EXE"], args=args)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (2, f"vandrel: {fifo}: {message}\n"))

    def test_recorded_through_while_read(self):
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        received = bytearray()

        def read_all():
            with open(fifo, "rb", buffering=0) as reader:
                for chunk in iter(lambda: reader.read(4096), b""):
                    received.extend(chunk)
        reader = threading.Thread(target=read_all)
        reader.start()
        try:
            game = self.start("--record", fifo, "--force")
            game.key("Left", "a")
            wait_until(lambda: b"key 65\n" in received, what="the presses through the pipe")
            self.assertEqual(game.stop(), 0, game.stderr())
        finally:
            if reader.is_alive():
                os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))  # a last writer's close
            reader.join(DEADLINE)
        self.assertTrue(received.startswith(b"# vandrel demo 1\n"), received[:40])
        self.assertTrue(replays(bytes(received)), "what came through does not play back")
        self.assertNotIn("vandrel:", game.stderr())

    def test_a_reader_that_stops_reading_does_not_hold_the_exit(self):
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)  # a small pipe, soon full; it is never read
        game = self.start("--record", fifo, "--force")
        # Each press is a line of its own: far more than the pipe holds.
        game.key(*["Left", "Right"] * 600, delay=0)
        game.process.send_signal(signal.SIGTERM)
        self.assertEqual(game.wait(), 0, game.stderr())
        self.assertIn(f"vandrel: {fifo}: {CANNOT_WRITE}: its reader stopped reading; "
                      "the rest is lost\n", game.stderr())


class Targets(RecordingTest):
    def test_what_stands_in_the_way_says_whether_force_helps(self):
        regular = os.path.join(self.dir, "old.demo")
        with open(regular, "w") as f:
            f.write("keep me\n")
        cases = [
            (["--record", regular], "it exists already; --force replaces it"),
            (["--record", self.dir], "it is a directory"),
            (["--record", self.dir, "--force"], "it is a directory"),
            (["--record", "/dev/null"],
             "it exists already and is not a regular file; --force writes into it"),
        ]
        for args, message in cases:
            with self.subTest(" ".join(args[1:])):
                result = run_without_display(os.environ["VANDREL_EXE"], args=args)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (2, f"vandrel: {args[1]}: {message}\n"))

    def test_a_start_up_that_fails_leaves_no_demo_behind(self):
        for attempt in range(2):  # the second is not refused for the first one's file
            with self.subTest(attempt=attempt):
                result = run_without_display(os.environ["VANDREL_EXE"],
                                             args=["--record", self.demo])
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"cannot open the display", result.stderr)
                self.assertFalse(os.path.exists(self.demo))


class DisplayGone(RecordingTest):
    """Xlib ends the process itself when the X server goes away; the recording still keeps the
    presses up to then and its closing check."""

    def test_the_recording_keeps_the_last_presses_and_check(self):
        game = self.start("--record", self.demo)
        _, blue, _ = faults.at_rest_apart(game)
        # Both are pushed the same way, toward Blue's farther wall, so that Blue glides its whole
        # press's way.
        left = blue[0] > PLAYFIELD[0] / 2
        game.key(*(("Left", "a") if left else ("Right", "d")))
        # Both presses were taken once Blue moves; the writer holds them for up to half a second.
        wait_moved(game, BLUE, blue, ONE_PRESS[0])
        stop(self.display.process, signal.SIGKILL)
        self.assertEqual(game.wait(), 1, game.stderr())
        with open(self.demo, "rb") as f:
            text = f.read()
        lines = text.decode().splitlines()
        self.assertEqual([line for line in lines if line.startswith("key ")][-2:],
                         ["key 37", "key 65"] if left else ["key 39", "key 68"])
        self.assertTrue(lines[-1].startswith("expect "), lines[-3:])
        self.assertTrue(replays(text), "the recording does not play back")


START = b"# vandrel demo 1\nsize 434 386\nrnd 0.5 0.5 0.25 0.25\nload\n"
LINES_PER_TICK = 10000  # the most lines one tick of a demo may hold
DENSE_AFTER, DENSE_TICKS = 25, 8  # the densest demo's ordinary ticks before its dense ones


@unittest.skipUnless(os.environ.get("VANDREL_PROBE_EXE"),
                     "needs the probe build of the game (VANDREL_PROBE_EXE), which logs each tick")
class DensePlayback(RecordingTest):
    """Everything a demo holds before a tick is played before that tick: what one tick may hold
    is bounded, so that the densest demo still keeps the ticks' cadence."""

    def test_the_densest_demo_keeps_the_ticks_cadence(self):
        # Presses of a key the game ignores, comments and checks: each tick as full as it may be,
        # with the blocks at rest. Blue's one push at the end shows that all of it has played.
        dense = (b"key 81\n" * LINES_PER_TICK + b"tick 1\n" + b"# a comment\n" * LINES_PER_TICK
                 + b"tick 1\n")
        demo = self.write("dense.demo", START + b"tick %d\n" % DENSE_AFTER
                          + dense * (DENSE_TICKS // 2) + b"key 37\ntick 50\n")
        log = os.path.join(self.dir, "probe.log")
        display = self.enterContext(Display())
        self.game = game = self.enterContext(Game(
            display, executable=os.environ["VANDREL_PROBE_EXE"], args=("--play", demo),
            audio=False, extra_env={"SDL_AUDIODRIVER": "dummy", "VANDREL_PROBE_LOG": log}))
        game.wait_window()
        _, blue, _ = wait_rest(game)
        wait_moved(game, BLUE, blue, ONE_PRESS[0])
        self.assertEqual(game.stop(), 0, game.stderr())
        gaps = cadence.gaps(cadence.tick_records(log))
        # The dense ticks, and one either side of them, against the rest of the same run.
        dense_gaps = slice(DENSE_AFTER - 1, DENSE_AFTER + DENSE_TICKS + 1)
        watched = gaps[dense_gaps]
        ordinary = gaps[:dense_gaps.start] + gaps[dense_gaps.stop:]
        print(f"\ndensest demo: the dense ticks' {cadence.describe(watched)}; the others' "
              f"{cadence.describe(ordinary)}")
        self.assertIsNone(cadence.cadence_fault(watched, ordinary))

    def test_a_denser_demo_is_refused_at_once(self):
        cases = [  # (name, contents, what follows "vandrel: PATH: ")
            ("presses.demo", START + b"key 37\n" * (LINES_PER_TICK + 1) + b"tick 1\n",
             f"line {1 + LINES_PER_TICK + 1}: more than {LINES_PER_TICK} lines between two ticks"),
            ("comments.demo", START + b"tick 1\n" + b"#\n" * (LINES_PER_TICK + 1),
             f"line {5 + LINES_PER_TICK + 1}: more than {LINES_PER_TICK} lines between two ticks"),
            ("long lines.demo", START + b"tick 1\n" + (b"#" * 1023 + b"\n") * 1025,
             "line 1030: more than 1 MiB between two ticks"),
            ("draws.demo", START + b"rnd" + b" 0.5" * 4097 + b"\n",
             "line 5: more than 4096 random numbers waiting to be drawn"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                demo = self.write(name, data)
                result = run_without_display(os.environ["VANDREL_EXE"], args=["--play", demo])
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (2, f"vandrel: {demo}: {message}\n"))

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


if __name__ == "__main__":
    session.main()
