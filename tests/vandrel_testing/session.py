"""A private desktop for each test: an Xvfb server whose number it picks itself, a session bus,
and on demand a window manager (openbox). Every process the helpers start is kept track of, so
that a run can check at its end that it left nothing running."""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DEADLINE = 30.0  # seconds; generous on purpose


def wait_until(condition, timeout=DEADLINE, interval=0.02, what="condition"):
    """Returns condition()'s first truthy value; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------- processes

_PR_SET_CHILD_SUBREAPER = 36


def _adopt_orphans():
    """Makes this process the one that inherits its descendants' orphans, so that a daemon
    started by something it started still shows up among its children at the end."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


_adopt_orphans()


def start(args, **popen_args):
    """subprocess.Popen with stdin closed, for a process that stop() ends."""
    popen_args.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.Popen(args, **popen_args)


def reap(process, timeout=DEADLINE):
    """Waits up to timeout seconds for process to end; returns its resource usage, or None
    when it is still running (or was reaped elsewhere)."""
    end = time.monotonic() + timeout
    while process.returncode is None:
        try:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        except ChildProcessError:
            process.poll()
            return None
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return usage
        if time.monotonic() > end:
            return None
        time.sleep(0.005)
    return None


def stop(process, sig=signal.SIGTERM, timeout=DEADLINE):
    """Sends sig to process, waits for its end (SIGKILL after timeout seconds) and reaps it.
    Returns its resource usage (None when it had ended and been reaped before)."""
    if process.returncode is not None or process.poll() is not None:
        return None
    process.send_signal(sig)
    usage = reap(process, timeout)
    if process.returncode is None:
        process.kill()
        usage = reap(process)
    return usage


def _children():
    """(pid, state, command) of every child of this process, over all its threads."""
    found = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/children") as f:
                pids = [int(pid) for pid in f.read().split()]
        except OSError:
            continue
        for pid in pids:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
            found.append((pid, state, command))
    return found


def leftovers():
    """What this process started that still runs, each as "pid command", after it ended them:
    every such process is killed and reaped here, so that one run's leftovers do not linger.
    Children that have ended and were not reaped yet are reaped and do not count."""
    left = []
    for pid, state, command in _children():
        if state != "Z":
            left.append(f"{pid} {command}")
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
    return left


def report_leftovers(where):
    """Prints what was left running and returns whether anything was."""
    left = leftovers()
    for entry in left:
        print(f"{where}: left running at the end: {entry}", file=sys.stderr)
    return bool(left)


def _test_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from _test_ids(test)
        else:
            yield test.id().split(".", 1)[1]  # Class.test_method, without the module


def main():
    """unittest.main() for a test file, then the check that the tests left nothing running.
    With --list it prints the file's tests instead, one Class.test_method a line."""
    if sys.argv[1:] == ["--list"]:
        suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])
        print("\n".join(sorted(_test_ids(suite))))
        sys.exit(0)
    program = unittest.main(exit=False)
    failed = not program.result.wasSuccessful()
    left = report_leftovers(os.path.basename(sys.argv[0]))
    sys.exit(1 if failed or left else 0)


def run_checked(function):
    """For a test script without unittest: runs function(), whose result is the exit status,
    then fails the run if it left anything running."""
    status = function() or 0
    return 1 if report_leftovers(os.path.basename(sys.argv[0])) else status


# ---------------------------------------------------------------------------- the desktop


def _start_server(args):
    """Starts a server that writes one line (its address) to the fd named by "{fd}"; returns
    the process and that line."""
    read_end, write_end = os.pipe()
    process = start([a.replace("{fd}", str(write_end)) for a in args], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        line = pipe.readline().strip()
    if not line:
        stop(process, signal.SIGKILL)
        raise RuntimeError(f"{args[0]} did not start")
    return process, line


class SessionBus:
    """A private session bus, as every desktop session has one. Without it the bus library's
    fallback keeps memory to the end, which the sanitizer builds would rightly report."""

    process = None
    address = None

    def __enter__(self):
        self.process, self.address = _start_server(
            ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"])
        return self

    def __exit__(self, *exc):
        stop(self.process)


class Display:
    """A private desktop: an Xvfb server, a session bus, and with window_manager=True (or after
    start_window_manager()) openbox managing its windows. After it ends, rusage holds the X
    server's resource usage."""

    def __init__(self, width=800, height=600, window_manager=False):
        self.width, self.height = width, height
        self.window_manager = window_manager
        self.process = None
        self.name = None
        self.rusage = None
        self._bus = SessionBus()
        self._manager = None
        # The developer's own settings file must not steer the tests: programs on this desktop
        # see an empty settings directory unless a test gives them one.
        self._config_home = tempfile.TemporaryDirectory(prefix="vandrel-config-")

    @property
    def bus_address(self):
        return self._bus.address

    def __enter__(self):
        self.process, number = _start_server(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"])
        self.name = ":" + number
        try:
            self._bus.__enter__()
            if self.window_manager:
                self.start_window_manager()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        if self._manager is not None:
            stop(self._manager)
        if self._bus.process is not None:
            self._bus.__exit__()
        self.rusage = stop(self.process)
        self._config_home.cleanup()

    def start_window_manager(self):
        """Starts openbox on this display and waits until it manages it (it announces itself on
        the root window, as a window manager that follows the desktop conventions does)."""
        if self._manager is not None:
            return
        self._manager = start(["openbox", "--sm-disable"], env=self.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def managed():
            if self._manager.poll() is not None:
                raise AssertionError(f"openbox ended with status {self._manager.returncode}")
            out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
            return "window id #" in out
        wait_until(managed, what="the window manager")

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_CONFIG_HOME"] = self._config_home.name
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def run(self, *args, check=True):
        """Runs a client of this display to its end; returns the CompletedProcess (text)."""
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True,
                              text=True, timeout=DEADLINE)


def run_without_display(executable, display_value=None, extra_env=None, args=()):
    """Runs executable (with args) where no display can be had; returns the CompletedProcess
    (bytes)."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if display_value is not None:
        env["DISPLAY"] = display_value
    with SessionBus() as bus, tempfile.TemporaryDirectory(prefix="vandrel-config-") as config:
        env["XDG_CONFIG_HOME"] = config  # as on Display: no settings file but a test's own
        env.update(extra_env or {})
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        return subprocess.run([executable, *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=DEADLINE)


def dead_display_name():
    """A display number with no server behind it."""
    for number in range(9999, 9000, -1):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    raise RuntimeError("no free display number")
