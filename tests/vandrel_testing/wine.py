"""Windows programs under wine: a wine prefix of the build's own with its server kept up while a
test runs, and the command and paths a program started through it is given."""

import os
import subprocess

from .keys import set_key_repeat
from .session import DEADLINE, Display

WINE_SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "ports", "wine.sh")


class Wine:
    """ports/wine.sh's prefix (VANDREL_WINEPREFIX by default) for the length of a with block;
    start it where the programs' DISPLAY is set, since wine's own desktop process takes it."""

    def __init__(self, env, prefix=None):
        self.prefix = prefix or os.environ["VANDREL_WINEPREFIX"]
        self.wine = os.environ.get("VANDREL_WINE", "wine")
        self._env = env

    def __enter__(self):
        self._script("start")
        return self

    def __exit__(self, *exc):
        self._script("stop")

    def _script(self, command):
        subprocess.run(["bash", WINE_SCRIPT, command, self.prefix], env=self._env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=4 * DEADLINE)

    @property
    def env(self):
        # VANDREL_WINEDEBUG turns wine's own messages on for a look at a failure (+seh, say).
        return {"WINEPREFIX": self.prefix, "WINEDEBUG": os.environ.get("VANDREL_WINEDEBUG", "-all"),
                "WINEDLLOVERRIDES": "mscoree,mshtml="}

    def command(self, program, *args):
        return [self.wine, program, *args]

    @staticmethod
    def path(unix_path):
        """The name a Windows program knows a file of this machine by: wine's drive Z: is /."""
        return "Z:" + unix_path.replace("/", "\\")

    def run(self, *args, timeout=DEADLINE):
        """A Windows program run to its end with the prefix's environment."""
        return subprocess.run(self.command(*args), env={**self._env, **self.env},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)


def wine_desktop(add_cleanup, key_repeat=True):
    """A Display with the wine prefix's server kept up on it, both ended through add_cleanup (a
    test's addCleanup or a test class's addClassCleanup): (display, wine). Without key_repeat
    the display repeats no held key: one press, one push."""
    display = Display().__enter__()
    add_cleanup(display.__exit__, None, None, None)
    if not key_repeat:
        set_key_repeat(display, False)
    wine = Wine(display.env()).__enter__()
    add_cleanup(wine.__exit__, None, None, None)
    return display, wine
