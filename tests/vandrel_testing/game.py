"""The real game as a process on a Display: started, its window found, looked at, asked to close
as a window manager asks, and watched until its blocks come to rest."""

import os
import re
import signal
import subprocess
import tempfile
import time

from Xlib import X
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

from . import keys, screen
from .audio import disk_driver, read_capture
from .constants import STRIP, WALL_DAMAGE
from .screen import BLUE, RED
from .session import DEADLINE, reap, start, stop, wait_until

# The caption, as xdotool searches for it: online, it goes on with the colour played.
WINDOW_NAME = "^Vandrel( - .*)?$"
REST_SPAN = 0.6  # seconds a block must stay put to be at rest: 15 ticks
# The folder beside the game that holds online play's module, and the module itself.
ONLINE_MODULE = os.path.join("online", "vandrel-online.so")
# What only online play maps: its module, the WebRTC library, ENet, and SDL2_ttf with the font
# libraries under it.
ONLINE_LIBRARIES = re.compile(
    r"/(vandrel(-probe)?-online\.so|libvandrel_webrtc\.so|libenet\.so|libSDL2_ttf|libfreetype"
    r"|libharfbuzz|libglib)")


def mapped_files(pid):
    """The paths of the files a process maps, from /proc/PID/maps."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        return {fields[5] for fields in (line.rstrip("\n").split(maxsplit=5) for line in f)
                if len(fields) == 6 and fields[5].startswith("/")}


def online_libraries(pid):
    """The files of online play a process maps, sorted."""
    return sorted(path for path in mapped_files(pid) if ONLINE_LIBRARIES.search(path))


def find_window(display, process, *search):
    """The id of the visible window that `xdotool search --onlyvisible *search` finds, waiting
    for it; fails at once when process ends first."""
    def found():
        if process.poll() is not None:
            raise AssertionError(f"{process.args[0]} ended early with status "
                                 f"{process.returncode}")
        result = display.run("xdotool", "search", "--onlyvisible", *search, check=False)
        ids = result.stdout.split()
        return ids[0] if result.returncode == 0 and ids else None
    return wait_until(found, what=f"the window of {os.path.basename(process.args[0])}")


def request_close(display, window):
    """What a window manager's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW."""
    x = xdisplay.Display(display.name)
    try:
        target = x.create_resource_object("window", int(window))
        message = xevent.ClientMessage(
            window=target, client_type=x.intern_atom("WM_PROTOCOLS"),
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        x.sync()
    finally:
        x.close()


def window_geometry(display, window):
    """{xwininfo field: value} of a window."""
    out = display.run("xwininfo", "-id", str(window)).stdout
    return dict((key.strip(), value.strip()) for key, _, value in
                (line.partition(":") for line in out.splitlines()) if value)


class Game:
    """The executable (VANDREL_EXE by default) on a Display, a Windows one through a wine.Wine.
    With audio, its sound goes to a file through SDL's disk driver; stdout is where its standard
    output goes; prefix goes before the command (ip netns exec NAME, say). exec_ns is the
    monotonic time just before its start; after stop(), rusage holds its resource usage."""

    def __init__(self, display, executable=None, audio=True, extra_env=None, cwd=None, args=(),
                 stdout=subprocess.DEVNULL, wine=None, prefix=()):
        self.display = display
        self.executable = executable or os.environ["VANDREL_EXE"]
        self.tmp = tempfile.TemporaryDirectory(prefix="vandrel-game-")
        self.audio_file = os.path.join(self.tmp.name, "audio.raw")
        env = {}
        if audio:
            env.update(disk_driver(wine.path(self.audio_file) if wine else self.audio_file))
        env.update(wine.env if wine else {})
        env.update(extra_env or {})
        self.stderr_path = os.path.join(self.tmp.name, "stderr.txt")
        self.rusage = None
        command = wine.command(self.executable, *args) if wine else [*prefix, self.executable,
                                                                      *args]
        self.exec_ns = time.monotonic_ns()
        with open(self.stderr_path, "wb") as stderr:
            self.process = start(command, env=display.env(**env), cwd=cwd, stdout=stdout,
                                 stderr=stderr)
        self.window = None
        self.presses = 0  # keys pressed through key() and keydown(), for tests that count them

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop(self.process, signal.SIGKILL)
        self.tmp.cleanup()

    def close(self):
        self.__exit__(None, None, None)

    def wait_window(self):
        try:
            self.window = find_window(self.display, self.process, "--name", WINDOW_NAME)
        except AssertionError as error:
            raise AssertionError(f"{error}: {self.stderr()}") from None
        return self.window

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self, sig=signal.SIGTERM):
        """Sends sig and waits for the end; returns the exit status."""
        self.process.send_signal(sig)
        return self.wait()

    def wait(self):
        """Waits for the game to end by itself; returns the exit status."""
        self.rusage = reap(self.process)
        if self.process.returncode is None:
            raise AssertionError(f"the game did not end within {DEADLINE:.0f} s")
        return self.process.returncode

    def request_close(self):
        request_close(self.display, self.window)

    def geometry(self):
        """(width, height) of the window's inner area."""
        values = window_geometry(self.display, self.window)
        return int(values["Width"]), int(values["Height"])

    def position(self):
        """Absolute (x, y) of the window's inner area on the screen."""
        values = window_geometry(self.display, self.window)
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def screenshot(self):
        return screen.screenshot(self.display, self.window)

    def wait_screen(self, condition, what, timeout=DEADLINE):
        """Takes screenshots until condition(image) is truthy; returns that image."""
        last = {}

        def check():
            image = last["image"] = self.screenshot()
            return image if condition(image) else None
        try:
            return wait_until(check, timeout=timeout, interval=0.05, what=what)
        except AssertionError:
            screen.keep_image(last.get("image"), "last")
            raise

    def focus(self):
        self.display.run("xdotool", "windowfocus", "--sync", self.window)

    def key(self, *names, delay=None):
        keys.press(self.display, *names, delay=delay)
        self.presses += len(names)

    def keydown(self, name):
        keys.hold(self.display, name)
        self.presses += 1

    def keyup(self, name):
        keys.release(self.display, name)

    def audio(self):
        """The samples written so far, in the sound device's format."""
        return read_capture(self.audio_file)


class OtherWindow:
    """Another X client's window (xclock) at geometry, such as right over the game's window."""

    def __init__(self, display, geometry):
        self.display = display
        self.process = start(["xclock", "-geometry", geometry, "-update", "1"],
                             env=display.env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.window = None

    def __enter__(self):
        self.window = find_window(self.display, self.process, "--pid", str(self.process.pid))
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        stop(self.process)


# ---------------------------------------------------------------------------- choreography


def look(game, ignore=None):
    """A screenshot with the two blocks found in it: (image, blue, red); a block is None when it
    cannot be told apart cleanly."""
    image = game.screenshot()
    return image, screen.find_block(image, BLUE, ignore), screen.find_block(image, RED, ignore)


def wait_rest(game, span=REST_SPAN, timeout=DEADLINE, ignore=None, overlap=False):
    """Waits until both blocks stay put over screenshots at least span seconds apart; returns
    (image, blue, red). Both must show cleanly; with overlap, blocks that lie on each other
    count as well, by what shows of them, and are returned as None."""
    first = {}

    def settled():
        image, blue, red = look(game, ignore)
        now = time.monotonic()
        if overlap:
            where = (screen.colour_box(image, BLUE), screen.colour_box(image, RED), blue, red)
            shown = None not in where[:2]
        else:
            where, shown = (blue, red), None not in (blue, red)
        if not shown:
            first.clear()
            return None
        if first.get("at") != where:
            first.update(at=where, since=now)
            return None
        return (image, blue, red) if now - first["since"] >= span else None
    try:
        return wait_until(settled, timeout=timeout, interval=0.05, what="both blocks at rest")
    except AssertionError as error:
        screen.keep_image(game.screenshot(), "rest")
        raise AssertionError(f"{error}; last seen at {first.get('at')}") from None


def start_game(display, accept=lambda image, blue, red: True, attempts=25, **game_args):
    """Starts games until one whose blocks, once at rest after the first ticks, satisfy accept;
    returns (game, image, blue, red). The caller owns the game (use it as a context manager)."""
    for _ in range(attempts):
        game = Game(display, **game_args)
        try:
            game.wait_window()
            image, blue, red = wait_rest(game, timeout=15)
            if accept(image, blue, red):
                return game, image, blue, red
        except AssertionError:
            if game.process.poll() is not None:
                game.close()
                raise
        game.close()
    raise AssertionError(f"no fitting start in {attempts} games")


def chebyshev(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]))


def wait_moved(game, colour, start_at, distance, ignore=None, timeout=DEADLINE):
    """Waits until the block of colour is at least distance pixels (on either axis) from
    start_at; returns its position then."""
    seen = {}

    def moved():
        image = seen["image"] = game.screenshot()
        pos = seen["pos"] = screen.find_block(image, colour, ignore)
        return pos if pos and chebyshev(pos, start_at) >= distance else None
    try:
        return wait_until(moved, timeout=timeout, interval=0.03,
                          what=f"the {colour} block to move {distance} from {start_at}")
    except AssertionError as error:
        screen.keep_image(seen.get("image"), "moved")
        raise AssertionError(f"{error}; last seen at {seen.get('pos')}") from None


def press_and_settle(game, names, colour, start_at, ignore=None):
    """Presses keys (one xdotool call) and waits for the block of colour to move a press's worth
    and come to rest; returns (image, blue, red) at rest."""
    game.key(*names)
    wait_moved(game, colour, start_at, keys.ONE_PRESS[0], ignore)
    return wait_rest(game, ignore=ignore)


def start_charges(pos):
    """The wall charges a block at rest can have paid at the first ticks: a start beyond the left
    or the top wall puts it at x 1 or y 21 for a wall hit each. A start that rounds to 1 or 21 by
    itself pays nothing, so those places allow either."""
    allowed = {0}
    for coordinate, wall_place in ((pos[0], 1), (pos[1], STRIP + 1)):
        if coordinate == wall_place:
            allowed |= {c + WALL_DAMAGE for c in allowed}
    return allowed

