"""vandrel-meet's command line: its help and version, and each mistake in one line on standard
error with the status that says what kind it was."""

import os
import socket
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.constants import VERSION
from vandrel_testing.meet import DEADLINE, TURN

MEET = os.environ["VANDREL_MEET_EXE"]


class CommandLine(unittest.TestCase):
    def run_meet(self, *args):
        return subprocess.run([MEET, *args], capture_output=True, text=True, timeout=DEADLINE,
                              stdin=subprocess.DEVNULL)

    def test_help_and_version(self):
        shown = self.run_meet("--help")
        self.assertEqual(shown.returncode, 0)
        self.assertTrue(shown.stdout.startswith("usage: vandrel-meet --listen ADDR:PORT"))
        self.assertEqual(self.run_meet("--version").stdout, f"vandrel-meet {VERSION}\n")

    def test_mistakes_get_one_line(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-meet-") as folder:
            secret = os.path.join(folder, "secret")
            empty = os.path.join(folder, "empty")
            with open(secret, "w") as f:
                f.write("s\n")
            open(empty, "w").close()
            base = ["--listen", "127.0.0.1:0", "--turn", TURN[0]]
            taken = socket.socket()
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            busy = f"127.0.0.1:{taken.getsockname()[1]}"
            for args, status, words in (
                    ([], 2, "--listen ADDR:PORT is needed"),
                    (["--listen", "127.0.0.1:0", "--turn-secret-file", secret], 2,
                     "--turn URI is needed"),
                    ([*base], 2, "--turn-secret-file FILE is needed"),
                    ([*base, "--turn", "http://x", "--turn-secret-file", secret], 2,
                     "not a turn: or turns: URI"),
                    ([*base, "--turn-secret-file", secret, "--tls-cert", secret], 2,
                     "--tls-cert and --tls-key go together"),
                    ([*base, "--turn-secret-file", secret, "--shard", "O"], 2, "--shard"),
                    ([*base, "--turn-secret-file", secret, "--port", "1"], 2,
                     "unknown option --port"),
                    (["--listen", "7725", "--turn", TURN[0], "--turn-secret-file", secret], 2,
                     "not ADDR:PORT"),
                    ([*base, "--turn-secret-file", empty], 1, "is empty"),
                    ([*base, "--turn-secret-file", secret, "--tls-cert", secret, "--tls-key",
                      secret], 1, "--tls-cert and --tls-key: "),
                    ([*base, "--turn-secret-file", os.path.join(folder, "none")], 1,
                     "cannot read the TURN secret"),
                    (["--listen", busy, "--turn", TURN[0], "--turn-secret-file", secret], 1,
                     f"cannot listen on {busy}")):
                with self.subTest(args=args):
                    result = self.run_meet(*args)
                    self.assertEqual(result.returncode, status, result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith("vandrel-meet: "), lines)
                    self.assertIn(words, lines[0])
            taken.close()


if __name__ == "__main__":
    session.main()
