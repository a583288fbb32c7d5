"""Windows programs under wine: a wine prefix of the build's own with its server kept up while a
test runs, the command and paths a program started through it is given, a program started from
a console as from a command prompt, and what a window's controls show."""

import collections
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import time

from . import session
from .keys import set_key_repeat
from .session import DEADLINE, Display

WINE_SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "ports", "wine.sh")

# What wine's console writes to its terminal beside the text: a move of the cursor forward
# (which it writes for a space), and other control sequences.
_CURSOR_FORWARD = re.compile(r"\x1b\[(\d*)C")
_CONTROL_SEQUENCE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")

# One control of a window, as tests/windows/window_texts.cpp prints it; checked is None for
# anything but a check box.
Control = collections.namedtuple("Control", "kind checked x y width height text")


def console_text(written):
    """The text a console shows, from what wine's console wrote to its terminal."""
    text = _CURSOR_FORWARD.sub(lambda m: " " * int(m.group(1) or 1), written)
    return _CONTROL_SEQUENCE.sub("", text).replace("\r", "")


class Wine:
    """ports/wine.sh's prefix (VANDREL_WINEPREFIX by default) for the length of a with block;
    start it where the programs' DISPLAY is set, since wine's own desktop process takes it.
    inside goes before every command, the server's among them (ip netns exec NAME, say): wine's
    server opens the programs' sockets, so it must run in their network namespace."""

    def __init__(self, env, prefix=None, inside=()):
        self.prefix = prefix or os.environ["VANDREL_WINEPREFIX"]
        self.wine = os.environ.get("VANDREL_WINE", "wine")
        self._env = env
        self._inside = list(inside)

    def __enter__(self):
        self._script("start")
        return self

    def __exit__(self, *exc):
        self._script("stop")

    def _script(self, command):
        subprocess.run([*self._inside, "bash", WINE_SCRIPT, command, self.prefix], env=self._env,
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       timeout=4 * DEADLINE)

    @property
    def env(self):
        # VANDREL_WINEDEBUG turns wine's own messages on for a look at a failure (+seh, say).
        return {"WINEPREFIX": self.prefix, "WINEDEBUG": os.environ.get("VANDREL_WINEDEBUG", "-all"),
                "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}

    def command(self, program, *args):
        return [*self._inside, self.wine, program, *args]

    @staticmethod
    def path(unix_path):
        """The name a Windows program knows a file of this machine by: wine's drive Z: is /."""
        return "Z:" + unix_path.replace("/", "\\")

    def start(self, command, **popen_args):
        """Starts command, a Windows program and its arguments, with the prefix's environment;
        an argument that is an absolute path of this machine is given as the program knows it."""
        program, *args = command
        args = [self.path(arg) if arg.startswith("/") else arg for arg in args]
        return session.start(self.command(program, *args), env={**self._env, **self.env},
                             **popen_args)

    def run(self, *args, timeout=DEADLINE):
        """A Windows program run to its end with the prefix's environment."""
        return subprocess.run(self.command(*args), env={**self._env, **self.env},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)

    def run_in_console(self, program, *args, timeout=DEADLINE):
        """(exit status, text shown) of a window program started from a command prompt: its
        parent, tests/windows/console_parent.cpp, is a console program on a terminal of its
        own, read here, and starts it with no handles, as Windows starts one."""
        parent = os.environ["VANDREL_CONSOLE_PARENT"]
        leader, follower = pty.openpty()
        # Wide and tall enough that the console neither wraps nor scrolls what it shows.
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 500, 250, 0, 0))
        process = session.start(self.command(parent, program, *args),
                                env={**self._env, **self.env}, stdin=follower, stdout=follower,
                                stderr=follower)
        os.close(follower)
        written = b""
        end = time.monotonic() + timeout
        try:
            while time.monotonic() < end:
                if not select.select([leader], [], [], 0.1)[0]:
                    continue
                try:
                    chunk = os.read(leader, 4096)
                except OSError:  # the terminal's last writer has closed it
                    break
                if not chunk:
                    break
                written += chunk
        finally:
            os.close(leader)
            session.stop(process)
        if process.returncode is None:
            raise AssertionError(f"{program} in a console did not end within {timeout:.0f} s")
        return process.returncode, console_text(written.decode("utf-8", "replace"))

    def controls(self, title):
        """The visible controls of the window of this title (tests/windows/window_texts.cpp),
        or None while there is no such window."""
        result = self.run(os.environ["VANDREL_WINDOW_TEXTS"], title)
        if result.returncode != 0:
            return None
        found = []
        for line in result.stdout.splitlines():
            kind, checked, x, y, width, height, text = line.split("\t", 6)
            found.append(Control(kind, None if checked == "-" else checked == "1", int(x),
                                 int(y), int(width), int(height), text))
        return found


def wine_desktop(add_cleanup, key_repeat=True, size=None, inside=()):
    """A Display (of size, width and height, if given) with the wine prefix's server kept up on
    it, both ended through add_cleanup (a test's addCleanup or a test class's addClassCleanup):
    (display, wine). Without key_repeat the display repeats no held key: one press, one push.
    inside is Wine's."""
    display = (Display(*size) if size else Display()).__enter__()
    add_cleanup(display.__exit__, None, None, None)
    if not key_repeat:
        set_key_repeat(display, False)
    wine = Wine(display.env(), inside=inside).__enter__()
    add_cleanup(wine.__exit__, None, None, None)
    return display, wine
