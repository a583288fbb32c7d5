"""A Wayland desktop of a test's own: a headless Weston compositor (the pixman renderer, the
desktop shell, its own XDG_RUNTIME_DIR, --debug so that weston-screenshooter may grab the
output), optionally with Xwayland.

Weston's headless backend has no input devices, so the test seat module (tests/wayland/
test_seat.c, built when libweston-10-dev is there; VANDREL_TEST_SEAT names it) adds a seat with
a keyboard, presses keys on it when told, and logs every repaint of the output.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from .screen import Image
from .session import DEADLINE, SessionBus, start, stop, wait_until

SOCKET = "wayland-vandrel"

# Linux key codes (linux/input-event-codes.h), which a Wayland seat sends.
KEY_CODES = {"Up": 103, "Down": 108, "Left": 105, "Right": 106, "w": 17, "a": 30, "s": 31,
             "d": 32, "Return": 28, "F11": 87, "Alt_L": 56}


def why_weston_cannot_run():
    """The reason no Weston can be started here, or None when one can."""
    if shutil.which("weston") is None:
        return "weston is not installed (Debian: weston)"
    module = os.environ.get("VANDREL_TEST_SEAT", "")
    if not os.path.isfile(module):
        return "the test seat module was not built (Debian: libweston-10-dev, then build again)"
    return None


def skip_unless_weston_runs():
    reason = why_weston_cannot_run()
    if reason:
        raise unittest.SkipTest(reason)


class Weston:
    """The compositor, usable where a Display is (env, run and name), plus a whole-output
    screenshot, keys on its seat and the times of its repaints. With xwayland, name is the X
    display of its Xwayland."""

    def __init__(self, width=1280, height=1024, scale=1, xwayland=False):
        self.width, self.height, self.scale, self.xwayland = width, height, scale, xwayland
        self.process = None
        self.name = None
        self._bus = SessionBus()

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vandrel-weston-")
        self.runtime_dir = os.path.join(self._tmp.name, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self._control = os.path.join(self._tmp.name, "seat-control")
        os.mkfifo(self._control, 0o600)
        self._seat_log = os.path.join(self._tmp.name, "seat.log")
        self._log = os.path.join(self._tmp.name, "weston.log")
        args = ["weston", "--backend=headless-backend.so", "--use-pixman",
                f"--width={self.width}", f"--height={self.height}", f"--scale={self.scale}",
                "--shell=desktop-shell.so", f"--socket={SOCKET}", "--debug", "--idle-time=0",
                f"--modules={os.path.abspath(os.environ['VANDREL_TEST_SEAT'])}",
                f"--log={self._log}"]
        if self.xwayland:
            args.append("--xwayland")
        env = self._base_env()
        env.update(VANDREL_SEAT_CONTROL=self._control, VANDREL_SEAT_LOG=self._seat_log)
        try:
            self._bus.__enter__()
            self.process = start(args, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            wait_until(self._started, what="Weston with its test seat")
            self._keys = os.open(self._control, os.O_WRONLY | os.O_NONBLOCK)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        if getattr(self, "_keys", None) is not None:
            os.close(self._keys)
            self._keys = None
        if self.process is not None:
            stop(self.process)
        if self._bus.process is not None:
            self._bus.__exit__()
        self._tmp.cleanup()

    def _log_text(self, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def _started(self):
        if self.process.poll() is not None:
            raise AssertionError(f"weston ended with status {self.process.returncode}:\n"
                                 + self._log_text(self._log)[-3000:])
        if not os.path.exists(os.path.join(self.runtime_dir, SOCKET)):
            return False
        if not self._log_text(self._seat_log).startswith("ready\n"):
            return False
        if self.xwayland:
            found = re.search(r"xserver listening on display (:\d+)", self._log_text(self._log))
            if not found:
                return False
            self.name = found.group(1)
        return True

    def _base_env(self):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_SESSION_TYPE"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        # As on a Display: no settings file but a test's own.
        env["XDG_CONFIG_HOME"] = os.path.join(self._tmp.name, "config")
        return env

    def env(self, **extra):
        """The environment of a client on this desktop: Wayland, and X11 through Xwayland when
        it runs, as in a Wayland session."""
        env = self._base_env()
        env["WAYLAND_DISPLAY"] = SOCKET
        if self.name:
            env["DISPLAY"] = self.name
        if self._bus.address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._bus.address
        env.update(extra)
        return env

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True,
                              text=True, timeout=DEADLINE)

    def screenshot(self):
        """The whole output as the compositor shows it, in output pixels."""
        with tempfile.TemporaryDirectory(prefix="vandrel-shot-") as where:
            subprocess.run(["weston-screenshooter"], env=self.env(), cwd=where, check=True,
                           capture_output=True, timeout=DEADLINE)
            shots = [name for name in os.listdir(where) if name.endswith(".png")]
            if len(shots) != 1:
                raise AssertionError(f"weston-screenshooter left {shots}")
            data = subprocess.run(["convert", os.path.join(where, shots[0]), "-depth", "8",
                                   "ppm:-"], check=True, capture_output=True,
                                  timeout=DEADLINE).stdout
        return Image.from_ppm(data)

    def wait_screen(self, condition, what, timeout=DEADLINE):
        """Takes screenshots until condition(image) is truthy; returns that image."""
        def check():
            image = self.screenshot()
            return image if condition(image) else None
        return wait_until(check, timeout=timeout, interval=0.1, what=what)

    def key(self, *names):
        """Presses and releases each key in turn on the test seat, whose keyboard focus the
        desktop shell gives to the newest window."""
        for name in names:
            os.write(self._keys, f"key {KEY_CODES[name]} 1\nkey {KEY_CODES[name]} 0\n".encode())

    def repaints(self):
        """Monotonic times, in seconds, of every repaint of the output so far."""
        return [int(line.split()[1]) / 1e9 for line in self._log_text(self._seat_log).splitlines()
                if line.startswith("frame ")]
