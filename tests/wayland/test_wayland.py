"""The game on a Wayland desktop, in a headless Weston: through Xwayland, as SDL picks where
both X11 and Wayland are there, and as a native Wayland window when asked, at a desktop scale of
1 and of 2."""

import os
import tempfile
import time
import unittest

from vandrel_testing import session, weston
from vandrel_testing.constants import TICK_RATE
from vandrel_testing.game import Game
from vandrel_testing.keys import away_from_walls
from vandrel_testing.screen import BLUE, find_block, find_frame, shows_frame, unscaled
from vandrel_testing.session import wait_until

FRAME_RATE = TICK_RATE  # one frame a tick


def native(**env):
    """The environment of a native Wayland game. In a sanitizer build its leak report is off:
    the native window draws through Mesa's OpenGL and gets its title bar from libdecor's plugin,
    which SDL loads and unloads as it runs, and what those keep to the end is reported against
    modules already gone, which no suppression can name. The game's own memory is checked for
    leaks in every X11 run, Xwayland's here included."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(env, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


def frame_of(image, scale=1):
    """The game's frame, at 1x, where a screenshot of the desktop shows one; else None."""
    box = find_frame(image, scale)
    frame = box and unscaled(image, scale, box)
    return frame if frame is not None and shows_frame(frame) else None


def wait_frame(desktop, what, scale=1):
    found = {}

    def shown(image):
        found["frame"] = frame_of(image, scale)
        return found["frame"] is not None
    desktop.wait_screen(shown, what)
    return found["frame"]


def still_frame(desktop):
    """The game's frame once two looks in a row show the same: both blocks at rest."""
    seen = {}

    def same_again():
        frame = wait_frame(desktop, "the game's frame")
        settled = seen.get("rgb") == frame.rgb
        seen["rgb"] = frame.rgb
        return frame if settled else None
    return wait_until(same_again, what="both blocks at rest")


def push_blue(desktop, press):
    """Presses one of Blue's keys with the blocks at rest, and sees the picture change: Blue
    moves, or bounces off a wall and loses health. Toward the farther wall where Blue's block can
    be told apart from Red's."""
    before = still_frame(desktop)
    at = find_block(before, BLUE)
    key = away_from_walls(BLUE, at, horizontal=True) if at else "Left"
    press(key)
    wait_until(lambda: wait_frame(desktop, "the game's frame").rgb != before.rgb,
               what=f"Blue's block to move on {key}")


class XwaylandTest(unittest.TestCase):
    def setUp(self):
        weston.skip_unless_weston_runs()

    def test_through_xwayland_by_default(self):
        with weston.Weston(xwayland=True) as desktop, Game(desktop) as game:
            game.wait_window()  # an X11 window, found on Xwayland's display
            wait_frame(desktop, "the game in the compositor's output")
            game.focus()
            push_blue(desktop, game.key)
            self.assertEqual(game.stop(), 0, game.stderr())


class NativeWaylandTest(unittest.TestCase):
    def setUp(self):
        weston.skip_unless_weston_runs()

    def test_native_when_the_settings_file_asks(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-config-") as config:
            os.mkdir(os.path.join(config, "vandrel"))
            with open(os.path.join(config, "vandrel", "vandrel.ini"), "w") as f:
                f.write("[window]\ndriver = wayland\n")
            with weston.Weston(xwayland=True) as desktop, \
                    Game(desktop, extra_env=native(XDG_CONFIG_HOME=config)) as game:
                wait_frame(desktop, "the game in the compositor's output")
                # Xwayland runs beside it, yet the window is not an X11 one.
                found = desktop.run("xdotool", "search", "--name", "^Vandrel$", check=False)
                self.assertEqual(found.stdout.split(), [])
                push_blue(desktop, desktop.key)
                self.assert_frame_rate(desktop)
                self.assertEqual(game.stop(), 0, game.stderr())

    def assert_frame_rate(self, desktop):
        """The output is repainted once for each of the game's frames: 25 a second."""
        start = time.monotonic()
        wait_until(lambda: time.monotonic() - start >= 3, what="three seconds of frames")
        times = [t for t in desktop.repaints() if t >= start]
        rate = (len(times) - 1) / (times[-1] - times[0])
        self.assertAlmostEqual(rate, FRAME_RATE, delta=2.5, msg=f"{len(times)} repaints")

    def test_native_on_a_desktop_scale_of_2_is_crisp_at_twice_the_size(self):
        with weston.Weston(scale=2) as desktop, \
                Game(desktop, extra_env=native(SDL_VIDEODRIVER="wayland")) as game:
            wait_frame(desktop, "the game at twice its size, crisp", scale=2)
            self.assertEqual(game.stop(), 0, game.stderr())


if __name__ == "__main__":
    session.main()
