"""How the game ends: asked to stop or closed it exits cleanly; without a display it says why."""

import os
import signal
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.game import start_game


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
