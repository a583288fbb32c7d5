"""Today's screens: the window at a whole scale, fullscreen with F11 and Alt+Enter and out of it
with Escape, the command line and the settings file. The picture is enlarged pixel by pixel, and the game in it is the
same game."""

import os
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.constants import BLOCK, PLAYFIELD, VERSION
from vandrel_testing.game import Game
from vandrel_testing.screen import (BLACK, BLUE, black_outside, find_block, keep_image,
                                    shows_frame, unscaled)
from vandrel_testing.session import run_without_display, wait_until

W, H = PLAYFIELD


def scaled_size(scale):
    return W * scale, H * scale


def wait_scaled_frame(game, scale, box=None):
    """Waits until the game's window shows a whole frame of the game enlarged scale times in box
    (all of the window by default); returns the frame at 1x."""
    found = {}

    def frame(image):
        small = unscaled(image, scale, box)
        if small is not None and shows_frame(small):
            found["frame"] = small
            return True
        return False
    image = game.wait_screen(frame, f"a crisp frame at {scale}x")
    return image, found["frame"]


def wait_geometry(game, size):
    def right():
        return game.geometry() == size
    try:
        wait_until(right, what=f"a {size[0]} x {size[1]} window")
    except AssertionError as error:
        raise AssertionError(f"{error}; it is {game.geometry()}") from None


def game_says(game):
    """The game's own lines on standard error (SDL's disk audio driver adds one of its own)."""
    return "".join(line for line in game.stderr().splitlines(keepends=True)
                   if line.startswith("vandrel: "))


def start(display, *args, **game_args):
    game = Game(display, args=args, **game_args)
    game.wait_window()
    return game


class ScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = session.Display(1920, 1080).__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def test_scale_2_shows_every_pixel_as_a_2_by_2_square(self):
        found = {}

        def blue_alone(image):
            frame = unscaled(image, 2)
            found["at"] = frame and find_block(frame, BLUE)
            return bool(found["at"])
        # A new game now and then leaves the blocks lying on each other; the next one will not.
        for _ in range(5):
            with start(self.display, "--scale", "2") as game:
                self.assertEqual(game.geometry(), scaled_size(2))
                hints = self.display.run("xprop", "-id", game.window, "WM_NORMAL_HINTS").stdout
                self.assertIn("minimum size: {} by {}".format(*scaled_size(2)), hints)
                self.assertIn("maximum size: {} by {}".format(*scaled_size(2)), hints)
                try:
                    image = game.wait_screen(blue_alone, "Blue's block alone, crisp at 2x",
                                             timeout=10)
                except AssertionError:
                    continue
                self.assertEqual(game.stop(), 0, game.stderr())
                break
        else:
            self.fail("Blue's block never showed alone in five games")
        # A block is 36 pixels: a 2-pixel black outline around 32 x 32 of pure blue.
        x, y = found["at"]
        side = 2 * BLOCK
        inside = [image.pixel(2 * x + i, 2 * y + j) for i in range(2, side - 2)
                  for j in range(2, side - 2)]
        self.assertEqual(set(inside), {BLUE})
        ring = [(i, j) for i in range(side) for j in range(side)
                if min(i, j) < 2 or max(i, j) >= side - 2]
        self.assertEqual({image.pixel(2 * x + i, 2 * y + j) for i, j in ring}, {BLACK})

    def test_a_scale_too_large_for_the_screen_is_lowered_with_one_warning(self):
        # 1920 / 434 and 1080 / 386: 2 is the most that fits.
        with start(self.display, "--scale=7") as game:
            self.assertEqual(game.geometry(), scaled_size(2))
            wait_scaled_frame(game, 2)
            self.assertEqual(game_says(game),
                             "vandrel: scale 7 does not fit the screen (1920 x 1080); using 2\n")

    def test_the_settings_file_takes_effect_and_the_command_line_wins(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-config-") as config:
            os.mkdir(os.path.join(config, "vandrel"))
            path = os.path.join(config, "vandrel", "vandrel.ini")
            with open(path, "w", encoding="utf-8") as f:
                f.write("# mine\n[window]\nscale = 2\nfullscreen = maybe\n")
            env = {"XDG_CONFIG_HOME": config}
            with start(self.display, extra_env=env) as game:
                self.assertEqual(game.geometry(), scaled_size(2))
                wait_scaled_frame(game, 2)
                self.assertEqual(game_says(game), f"vandrel: {path}:4: fullscreen must be true or "
                                 "false (or yes, no, 1, 0)\n")
            with start(self.display, "--scale", "1", extra_env=env) as game:
                self.assertEqual(game.geometry(), PLAYFIELD)
                game.wait_screen(shows_frame, "a frame at 1x")
            self.assertEqual(sorted(os.listdir(config)), ["vandrel"])
            self.assertEqual(os.listdir(os.path.join(config, "vandrel")), ["vandrel.ini"])

    def test_without_options_nothing_is_written_and_the_window_is_1x(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-home-") as home:
            env = {"HOME": home, "XDG_CONFIG_HOME": ""}
            with start(self.display, extra_env=env) as game:
                self.assertEqual(game.geometry(), PLAYFIELD)
                game.wait_screen(shows_frame, "a frame at 1x")
                self.assertEqual(game.stop(), 0)
                self.assertEqual(game_says(game), "")
            self.assertEqual(os.listdir(home), [])


class AutoScaleTest(unittest.TestCase):
    def test_auto_on_a_3840_by_2160_screen_is_5x(self):
        with session.Display(3840, 2160) as display, start(display, "--scale", "auto") as game:
            self.assertEqual(game.geometry(), scaled_size(5))
            wait_scaled_frame(game, 5)
            self.assertEqual(game_says(game), "")


class CommandLineTest(unittest.TestCase):
    """All of these answer before any window opens: without a display, opening one would end in
    status 1 instead."""

    def run_game(self, *args):
        return run_without_display(os.environ["VANDREL_EXE"], args=args)

    def test_help_prints_the_usage_and_exits_with_0(self):
        result = self.run_game("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(b"Usage: vandrel [OPTION]...\n"), result.stdout)
        for option in (b"--scale", b"--fullscreen", b"--window", b"--config", b"--version"):
            self.assertIn(option, result.stdout)
        self.assertEqual(result.stderr, b"")

    def test_version_prints_the_project_version(self):
        result = self.run_game("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, f"vandrel {VERSION}\n".encode(), b""))
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")

    def test_a_bad_option_or_value_gives_one_line_and_status_2(self):
        for args, named in ((["--bogus"], "--bogus"), (["--scale", "0"], "--scale"),
                            (["--scale=big"], "--scale"), (["--fullscreen=yes"], "--fullscreen"),
                            (["--scale"], "--scale"), (["extra"], "extra"),
                            (["--f"], "--f' is ambiguous: --fullscreen or --force")):
            with self.subTest(args=args):
                result = self.run_game(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                line = result.stderr.decode()
                self.assertRegex(line, r"^vandrel: [^\n]*; try 'vandrel --help'\n$")
                self.assertIn(named, line)


class FullscreenTest(unittest.TestCase):
    """Under a real window manager, which decides what fullscreen is."""

    SCREEN = (1920, 1080)
    # The largest whole scale on 1920 x 1080 is 2, centred: (1920 - 868) / 2, (1080 - 772) / 2.
    FRAME = (526, 154, 526 + 2 * W, 154 + 2 * H)

    @classmethod
    def setUpClass(cls):
        cls.display = session.Display(*cls.SCREEN, window_manager=True).__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)

    def wm_state(self, game):
        return self.display.run("xprop", "-id", game.window, "_NET_WM_STATE").stdout

    def assert_fullscreen(self, game):
        wait_geometry(game, self.SCREEN)
        self.assertIn("_NET_WM_STATE_FULLSCREEN", self.wm_state(game))

        def centred_on_black(image):
            small = unscaled(image, 2, self.FRAME)
            return small is not None and shows_frame(small) and black_outside(image, self.FRAME)
        try:
            game.wait_screen(centred_on_black, "the playfield at 2x, centred on black")
        except AssertionError:
            keep_image(game.screenshot(), "fullscreen")
            raise

    def assert_window(self, game, size, position=None):
        wait_geometry(game, size)
        if position is not None:
            wait_until(lambda: game.position() == position, what=f"the window back at {position}")
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.wm_state(game))
        wait_scaled_frame(game, size[0] // W)

    def test_f11_and_alt_enter_enter_and_leave_fullscreen(self):
        with start(self.display, "--scale", "2") as game:
            game.focus()
            self.assert_window(game, scaled_size(2))
            position = game.position()
            for keys in ("F11", "alt+Return"):
                with self.subTest(keys=keys):
                    game.key(keys)
                    self.assert_fullscreen(game)
                    game.key(keys)
                    self.assert_window(game, scaled_size(2), position)
            self.assertEqual(game.stop(), 0, game.stderr())

    def test_escape_leaves_fullscreen_and_in_a_window_does_nothing(self):
        with start(self.display, "--scale", "2") as game:
            game.focus()
            self.assert_window(game, scaled_size(2))
            position = game.position()
            # Keys are taken in order: had the first Escape done anything, F11 would not find
            # the window as it was.
            game.key("Escape", "F11")
            self.assert_fullscreen(game)
            game.key("Escape")
            self.assert_window(game, scaled_size(2), position)
            game.key("shift+Escape", "F11")
            self.assert_fullscreen(game)
            self.assertIsNone(game.process.poll(), game.stderr())
            self.assertEqual(game.stop(), 0, game.stderr())

    def test_a_playback_in_fullscreen_leaves_it_at_the_first_escape_and_ends_at_the_second(self):
        demo = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                            "tools", "demos", "whole_game.demo")
        with start(self.display, "--play", demo, "--fullscreen") as game:
            game.focus()
            self.assert_fullscreen(game)
            game.key("Escape")
            self.assert_window(game, PLAYFIELD)
            self.assertIsNone(game.process.poll(), "the first Escape ended the playback")
            game.key("Escape")
            self.assertEqual(game.wait(), 0, game.stderr())

    def test_the_window_keys_never_reach_the_game(self):
        # Every key the game takes goes into a recording, Enter too while both players live:
        # the toggles and Escape must leave none there, and the plain Enter after them one.
        with tempfile.TemporaryDirectory(prefix="vandrel-keys-") as tmp:
            demo = os.path.join(tmp, "keys.demo")
            with start(self.display, "--scale", "2", "--record", demo) as game:
                game.focus()
                self.assert_window(game, scaled_size(2))
                for keys, back in (("alt+Return", "alt+Return"), ("F11", "F11"),
                                   ("alt+KP_Enter", "alt+KP_Enter"), ("F11", "Escape")):
                    game.key(keys)
                    self.assert_fullscreen(game)
                    game.key(back)
                    self.assert_window(game, scaled_size(2))
                game.key("Escape", "Return")

                def taken():
                    with open(demo) as f:
                        return [line.split()[1] for line in f if line.startswith("key ")]
                wait_until(taken, what="the plain Enter in the recording")
                self.assertEqual(game.stop(), 0, game.stderr())
            self.assertEqual(taken(), ["13"])

    def test_fullscreen_from_the_start_leaves_to_the_window_it_asked_for(self):
        with start(self.display, "--fullscreen") as game:
            game.focus()
            self.assert_fullscreen(game)
            game.key("F11")
            self.assert_window(game, PLAYFIELD)
            game.key("alt+KP_Enter")
            self.assert_fullscreen(game)


if __name__ == "__main__":
    session.main()
