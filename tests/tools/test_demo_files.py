"""Bad demo files for `vandrel --play`: each is refused with one line naming the file, the line
and what is wrong, and status 2, before any window opens; the replay driver takes and refuses
the same demos. The game runs here where no display
can be had: a file that passed its checks would go on to fail on the display instead (status 1).
"""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.session import run_without_display

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demos", "whole_game.demo")
MAX_DEMO_BYTES = 64 << 20

with open(GOLDEN, "rb") as f:
    WHOLE_GAME = f.read()
START = b"# vandrel demo 1\nsize 434 386\nrnd 0.5 0.5 0.25 0.25\nload\n"
# The golden game's first expect line, the check after its deciding tick.
EXPECT_LINE = WHOLE_GAME.split(b"\n").index(
    next(line for line in WHOLE_GAME.split(b"\n") if line.startswith(b"expect "))) + 1


def edited_expect():
    """The golden game with Blue's health one lower in that expect line."""
    lines = WHOLE_GAME.split(b"\n")
    words = lines[EXPECT_LINE - 1].split(b" ")
    assert words[0] == b"expect", lines[EXPECT_LINE - 1]
    words[6] = str(int(words[6]) - 1).encode()
    lines[EXPECT_LINE - 1] = b" ".join(words)
    return b"\n".join(lines), b" ".join(words[1:]).decode()


class BadDemoFiles(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="vandrel-demos-")
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def play(self, path):
        result = run_without_display(os.environ["VANDREL_EXE"], args=["--play", path])
        return result.returncode, result.stderr.decode(errors="replace")

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_each_is_refused_with_its_line(self):
        edited, wrong = edited_expect()
        last = WHOLE_GAME.count(b"\n")
        cases = [  # (name, contents, what follows "vandrel: PATH: ")
            ("empty.demo", b"", "line 1: not a vandrel demo (the file is empty)"),
            ("script.demo", b"rnd 0.5 0.5 0.5 0.5\nload\n",
             'line 1: not a vandrel demo (it must begin with "# vandrel demo 1")'),
            ("v2.demo", b"# vandrel demo 2\nsize 434 386\n",
             "line 1: demo version 2 is not supported (this game plays version 1)"),
            ("crlf.demo", b"# vandrel demo 1\r\nsize 434 386\r\n",
             "line 1: its lines end in CR LF; a demo's lines end in LF alone"),
            ("cut.demo", WHOLE_GAME[:-3], f"line {last}: truncated line (no end of line)"),
            ("junk.demo", START + b"tick 3\n\x00\x1b[2Jjunk 1\n", "line 6: unknown command: \\0\\x1b[2Jjunk"),
            ("number.demo", START + b"tick three\n", "line 5: not a number: three"),
            ("set.demo", START + b"set blue 1 2 3 4 200\n", "line 5: set does not belong in a demo"),
            ("state.demo", START + b"state\n", "line 5: state does not belong in a demo"),
            ("size.demo", b"# vandrel demo 1\nsize 800 600\n",
             "line 2: the game's playfield is size 434 386"),
            ("late-size.demo", START + b"size 434 386\n", "line 5: size comes before load"),
            ("early-key.demo", b"# vandrel demo 1\nkey 37\n", "line 2: key before load"),
            ("two-loads.demo", START + b"rnd 0.5 0.5 0.5 0.5\nload\n", "line 6: a demo loads once"),
            ("no-load.demo", b"# vandrel demo 1\nsize 434 386\n# nothing more\n",
             "line 3: the demo ends before load"),
            ("no-draws.demo", b"# vandrel demo 1\nrnd 0.5 0.5\nload\n", "line 3: rnd queue is empty"),
            ("early-expect.demo", START + b"expect 0 0 0 0 0 0 0 0 0 0 0 0 0 -\n",
             "line 5: expect before any state line"),
            ("edited.demo", edited, f"line {EXPECT_LINE}: expected {wrong}, got "
             + WHOLE_GAME.split(b"\n")[EXPECT_LINE - 1].decode()[len("expect "):]),
            ("long-line.demo", START + b"#" * (2 << 20) + b"\n", "line 5: line too long"),
            ("endless.demo", START + b"tick 2147483647\n",
             "line 5: the demo runs longer than a week (15120000 ticks)"),
            ("huge.demo", START + (b"#" * 1023 + b"\n") * (MAX_DEMO_BYTES // 1024),
             "larger than 64 MiB, the most a demo may hold"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = self.write(name, data)
                self.assertEqual(self.play(path), (2, f"vandrel: {path}: {message}\n"))

    def test_files_that_cannot_be_read(self):
        missing = os.path.join(self.dir, "missing.demo")
        cases = [
            (missing, "cannot open it: No such file or directory"),
            (self.dir, "cannot read it: Is a directory"),
        ]
        for path, message in cases:
            with self.subTest(path):
                self.assertEqual(self.play(path), (2, f"vandrel: {path}: {message}\n"))

    def test_a_good_demo_passes_its_checks(self):
        """The golden game and a demo of exactly 64 MiB get as far as the display."""
        # Comment lines of a kilobyte, a tick after each thousand: as much as a tick may hold.
        stretch = (b"#" * 1023 + b"\n") * 1000 + b"tick 1\n"
        room = MAX_DEMO_BYTES - len(START)
        exact = START + stretch * (room // len(stretch))
        rest = MAX_DEMO_BYTES - len(exact)
        exact += (b"#" * 1023 + b"\n") * (rest // 1024) + b"#" * (rest % 1024 - 1) + b"\n"
        assert len(exact) == MAX_DEMO_BYTES
        for path in (GOLDEN, self.write("exact.demo", exact)):
            with self.subTest(path):
                status, err = self.play(path)
                self.assertEqual(status, 1, err)
                self.assertIn("cannot open the display", err)


class BothPrograms(unittest.TestCase):
    """The game's --play and vandrel-trace take the same demos, and refuse the same at the same
    line with the same words."""

    def test_same_demos_taken_and_refused(self):
        tmp = tempfile.TemporaryDirectory(prefix="vandrel-demos-")
        self.addCleanup(tmp.cleanup)
        comments = lambda n: b"# a note by hand\n" * n
        kilobyte_lines = lambda n: (b"#" * 1023 + b"\n") * n
        end = b"tick 1\n"
        start = START + end  # so that what a tick holds is the stretch alone
        cases = [  # (what, demo, the line that is wrong and why, or None when it plays)
            ("10000 comments in a tick", start + comments(10000) + end, None),
            ("20000 comments in a tick", start + comments(20000) + end,
             "line 10006: more than 10000 lines between two ticks"),
            ("20000 comments spread over ticks", start + (comments(5000) + end) * 4, None),
            ("a MiB of comments in a tick", start + kilobyte_lines(1024) + end, None),
            ("more than a MiB in a tick", start + kilobyte_lines(1025) + end,
             "line 1030: more than 1 MiB between two ticks"),
            ("an edit of the match", START + b"set blue 1 2 3 4 200\n",
             "line 5: set does not belong in a demo"),
            ("no load", b"# vandrel demo 1\nsize 434 386\n", "line 2: the demo ends before load"),
        ]
        for what, demo, wrong in cases:
            with self.subTest(what):
                path = os.path.join(tmp.name, "case.demo")
                with open(path, "wb") as f:
                    f.write(demo)
                played = run_without_display(os.environ["VANDREL_EXE"], args=["--play", path])
                traced = subprocess.run([os.environ["VANDREL_TRACE_EXE"]], input=demo,
                                        capture_output=True, timeout=120)
                if wrong is None:
                    # Past every check, the game goes on to the display it cannot have.
                    self.assertEqual(played.returncode, 1, played.stderr)
                    self.assertIn(b"cannot open the display", played.stderr)
                    self.assertEqual((traced.returncode, traced.stderr), (0, b""))
                else:
                    self.assertEqual((played.returncode, played.stderr.decode()),
                                     (2, f"vandrel: {path}: {wrong}\n"))
                    self.assertEqual((traced.returncode, traced.stderr.decode()),
                                     (2, f"{wrong}\n"))


if __name__ == "__main__":
    session.main()
