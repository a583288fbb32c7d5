"""Start-ups that cannot finish: a display server that takes the game's connection and never
answers, a Wayland one or an X one. SIGTERM and SIGINT end the waiting game at once, and left
alone it gives up after a bounded wait with a line naming the display, leaving no demo behind.

Run with VANDREL_EXE naming the game.
"""

import contextlib
import os
import signal
import time
import unittest
import warnings

import faults
from vandrel_testing import session
from vandrel_testing.constants import ROOT
from vandrel_testing.session import DEADLINE, SessionBus, dead_display_name, start, stop, wait_until


def _patience():
    """DisplayPatience, in seconds, as the game's header names it."""
    with open(os.path.join(ROOT, "shell", "app", "startup_watch.h"), encoding="utf-8") as f:
        text = f.read()
    return int(text.split("DisplayPatience{", 1)[1].split("}", 1)[0])


PATIENCE = _patience()


class SilentDisplay(unittest.TestCase):
    def setUp(self):
        warnings.simplefilter("ignore", ResourceWarning)
        self.dir = faults.temp_dir(self)

    @contextlib.contextmanager
    def silent_display(self, kind):
        """(server, environment) of a display server of kind "wayland" or "x11" that never
        answers."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(XDG_RUNTIME_DIR=self.dir, XDG_CONFIG_HOME=self.dir, SDL_AUDIODRIVER="dummy")
        if kind == "wayland":
            path = os.path.join(self.dir, "silent-wayland")
            env.update(WAYLAND_DISPLAY=path, SDL_VIDEODRIVER="wayland")
            named = f"WAYLAND_DISPLAY={path}"
        else:
            display = dead_display_name()
            path = f"/tmp/.X11-unix/X{display[1:]}"
            env.update(DISPLAY=display)
            named = f"DISPLAY={display}"
        with SessionBus() as bus, faults.SilentServer(self.dir, path) as server:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
            try:
                yield server, env, named
            finally:
                os.remove(path)

    def start(self, env, *args):
        game = start([os.environ["VANDREL_EXE"], *args], env=env, stdout=open(os.devnull, "wb"),
                     stderr=open(os.path.join(self.dir, "stderr.txt"), "wb"))
        self.addCleanup(stop, game, signal.SIGKILL)
        return game

    def stderr(self):
        with open(os.path.join(self.dir, "stderr.txt"), "rb") as f:
            return f.read().decode(errors="replace")

    def test_a_signal_ends_the_waiting_game_at_once(self):
        for kind in ("wayland", "x11"):
            for sig in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(f"{kind}, {sig.name}"), self.silent_display(kind) as (server,
                                                                                        env, _):
                    game = self.start(env)
                    wait_until(server.accepted, what="the game's connection to the display")
                    begun = time.monotonic()
                    game.send_signal(sig)
                    session.reap(game)
                    took = time.monotonic() - begun
                    print(f"\n{kind}, {sig.name} while waiting on the display: status "
                          f"{game.returncode} after {took * 1000:.0f} ms")
                    self.assertEqual(game.returncode, -sig, self.stderr())
                    self.assertLess(took, PATIENCE / 3)

    def test_left_alone_it_gives_up_naming_the_display(self):
        for kind in ("wayland", "x11"):
            with self.subTest(kind), self.silent_display(kind) as (server, env, named):
                demo = os.path.join(self.dir, "game.demo")
                game = self.start(env, "--record", demo)
                begun = time.monotonic()
                wait_until(server.accepted, what="the game's connection to the display")
                session.reap(game, timeout=PATIENCE + DEADLINE)
                took = time.monotonic() - begun
                self.assertEqual(game.returncode, 1, self.stderr())
                self.assertGreaterEqual(took, PATIENCE * 0.9)
                self.assertEqual(self.stderr().splitlines()[-1],
                                 f"vandrel: cannot open the display: {named} did not answer "
                                 f"within {PATIENCE} s")
                self.assertFalse(os.path.exists(demo), "the demo of a game never started")


if __name__ == "__main__":
    session.main()
