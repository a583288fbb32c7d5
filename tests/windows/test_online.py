"""Online play between the Windows build under wine and the Linux build, over the loopback: the
headless peers play a match each way round and record the same demo, byte for byte, which the
Linux replay driver plays (so the two builds' rules and floating point agree); and the Windows
game, hosting, shows its banner over the dimmed playfield until a Linux peer joins, when the
match starts."""

import os
import subprocess
import tempfile
import unittest

from vandrel_testing import session
from vandrel_testing.constants import PLAYFIELD, STRIP
from vandrel_testing.game import Game
from vandrel_testing.online import (ARROWS_AND_ENTER, LETTERS_AND_ENTER, STATUS_PLAYED,
                                    script)
from vandrel_testing.ports import free_port
from vandrel_testing.screen import background_points, load_picture, shows_frame
from vandrel_testing.session import reap, start, stop, wait_until
from vandrel_testing.wine import wine_desktop

WINDOWS_TRACE = os.environ["VANDREL_TRACE_EXE"]
LINUX_TRACE = os.environ.get("VANDREL_LINUX_TRACE", "")
WINDOWS_HOSTS_PORT, LINUX_HOSTS_PORT, GAME_HOSTS_PORT = free_port(), free_port(), free_port()
MATCH_DEADLINE = 120  # seconds for a match of some 12 s under wine on a loaded machine
HOST_TICKS, JOIN_TICKS = 300, 330  # the joiner plays on until the host leaves

# The banner: 160 of 255 of black over the whole playfield, white text in its middle.
DIMMED = 1 - 160 / 255
DIMMED_MARGIN = 0.08
TEXT_LEVEL = 200  # every channel at least this: white text, brighter than anything dimmed
TEXT_PIXELS = 60  # more than this many, for a line or more of text
TEXT_BAND = 70  # rows either side of the middle where the lines are drawn


class TracePeer:
    """One vandrel-trace side, on Linux or under wine, its output in files of a folder."""

    def __init__(self, folder, name, args, script_text, wine=None, env=None):
        path = lambda suffix: os.path.join(folder, f"{name}.{suffix}")
        self.demo, self.out, self.err, trace = path("demo"), path("out"), path("err"), path("trace")
        with open(trace, "w") as f:
            f.write(script_text)
        if wine:
            command = wine.command(WINDOWS_TRACE, *args, "--record", wine.path(self.demo))
        else:
            command = [LINUX_TRACE, *args, "--record", self.demo]
        with open(trace, "rb") as stdin, open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = start(command, stdin=stdin, stdout=out, stderr=err, env=env)

    def stderr(self):
        with open(self.err, errors="replace") as f:
            return f.read()

    def lines(self):
        """The confirmed state lines, as Linux writes them: Windows' C library ends a line of
        standard output with a carriage return too."""
        with open(self.out, "rb") as f:
            return f.read().replace(b"\r\n", b"\n")

    def wait(self):
        reap(self.process, MATCH_DEADLINE)
        if self.process.returncode is None:
            raise AssertionError(f"still running after {MATCH_DEADLINE} s:\n{self.stderr()}")
        return self.process.returncode

    def close(self):
        stop(self.process)


def replay_on_linux(demo):
    """The Linux replay driver's run of a demo file: every expect in it is checked."""
    with open(demo, "rb") as f:
        return subprocess.run([LINUX_TRACE], stdin=f, capture_output=True,
                              timeout=session.DEADLINE)


def brightness(image, reference, points):
    """How bright image is at points against reference: 1 the same, DIMMED under the banner."""
    shown = sum(sum(image.pixel(x, y)) for x, y in points)
    return shown / max(1, sum(sum(reference.pixel(x, y)) for x, y in points))


def text_pixels(image):
    middle = PLAYFIELD[1] // 2
    return sum(1 for y in range(middle - TEXT_BAND, middle + TEXT_BAND)
               for x in range(PLAYFIELD[0]) if min(image.pixel(x, y)) >= TEXT_LEVEL)


@unittest.skipUnless(LINUX_TRACE, "needs VANDREL_LINUX_TRACE, the Linux build's vandrel-trace "
                                  "(./dev.sh test names it)")
class OnlineAcrossBuilds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display, cls.wine = wine_desktop(cls.addClassCleanup)
        cls.background = load_picture("background.jpg")
        # Away from the banner's lines and from the strip, where the blocks start.
        middle = PLAYFIELD[1] // 2
        cls.dim_points = [(x, y) for x, y in background_points(())
                          if abs(y - middle) > TEXT_BAND and y > STRIP][::7]

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="vandrel-online-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def peer(self, name, args, script_text, wine=None):
        peer = TracePeer(self.folder, name, args, script_text, wine,
                         self.display.env(**wine.env) if wine else None)
        self.addCleanup(peer.close)
        return peer

    def play_match(self, host_on_windows, port):
        host_wine, join_wine = (self.wine, None) if host_on_windows else (None, self.wine)
        host = self.peer("host", ["--host", str(port)],
                         script(ARROWS_AND_ENTER, HOST_TICKS, port), host_wine)
        wait_until(lambda: "waiting for Red" in host.stderr() or host.process.poll() is not None,
                   timeout=MATCH_DEADLINE, what="the host to wait")
        join = self.peer("join", ["--join", f"127.0.0.1:{port}"],
                         script(LETTERS_AND_ENTER, JOIN_TICKS, port + 1), join_wine)
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        self.assertEqual(host.wait(), STATUS_PLAYED, host.stderr())
        self.assertIn("Blue left", join.stderr())

        with open(host.demo, "rb") as f:
            demo = f.read()
        with open(join.demo, "rb") as f:
            self.assertEqual(f.read(), demo, "the two sides' demos differ")
        self.assertEqual(host.lines(), join.lines())
        # The host left after its ticks, with the delayed frames still to play (auto: 0 here).
        self.assertGreaterEqual(host.lines().count(b"\n"), HOST_TICKS)
        replayed = replay_on_linux(host.demo)
        self.assertEqual(replayed.returncode, 0, replayed.stderr)
        self.assertEqual(replayed.stdout.split(b"\n", 1)[1], host.lines())

    def test_a_windows_host_and_a_linux_joiner_record_the_same_match(self):
        self.play_match(host_on_windows=True, port=WINDOWS_HOSTS_PORT)

    def test_a_linux_host_and_a_windows_joiner_record_the_same_match(self):
        self.play_match(host_on_windows=False, port=LINUX_HOSTS_PORT)

    def banner_shown(self, image):
        ratio = brightness(image, self.background, self.dim_points)
        return text_pixels(image) > TEXT_PIXELS and abs(ratio - DIMMED) < DIMMED_MARGIN

    def test_the_hosting_game_shows_its_banner_until_a_linux_peer_joins(self):
        game = Game(self.display, wine=self.wine, args=("--host", str(GAME_HOSTS_PORT)))
        self.addCleanup(game.close)
        game.wait_window()
        wait_until(lambda: f"waiting for Red on UDP port {GAME_HOSTS_PORT}" in game.stderr(),
                   what="the game to say it waits")
        game.wait_screen(self.banner_shown, "the waiting banner over the dimmed playfield")

        join = self.peer("join", ["--join", f"127.0.0.1:{GAME_HOSTS_PORT}"],
                         script(LETTERS_AND_ENTER, HOST_TICKS, 9))
        wait_until(lambda: "Red is here" in game.stderr(), timeout=MATCH_DEADLINE,
                   what="the game to meet the joiner")
        # After the countdown the match plays undimmed, both blocks and bars in their colours.
        image = game.wait_screen(lambda i: shows_frame(i) and text_pixels(i) <= TEXT_PIXELS,
                                 "the match without the banner", timeout=MATCH_DEADLINE)
        self.assertGreater(brightness(image, self.background, self.dim_points), 1 - DIMMED_MARGIN)
        self.assertIn("Blue is here", join.stderr())

        # The joiner leaves after its script; the game says so and waits for the next one.
        self.assertEqual(join.wait(), STATUS_PLAYED, join.stderr())
        wait_until(lambda: "Red left" in game.stderr()
                   and game.stderr().count("waiting for Red") >= 2,
                   timeout=MATCH_DEADLINE, what="the game to wait again")
        game.wait_screen(self.banner_shown, "the waiting banner again")
        game.request_close()
        self.assertEqual(game.wait(), 0, game.stderr())


if __name__ == "__main__":
    session.main()
