"""The bench's rows for the Windows and web builds, beside the Linux build's in the same run: the
probe game's tick period as vandrel-probe.exe under wine on a private Xvfb, and the page's in
headless Chromium, with the page's CPU beside an empty page's. A missing build gives a row that
says so; ./dev.sh bench makes both."""

import os
import tempfile
import time

from vandrel_testing import session
from vandrel_testing.constants import TICK_PERIOD_MS
from vandrel_testing.game import Game
from vandrel_testing.page import Page
from vandrel_testing.wine import Wine

EMPTY_PAGE = "empty.html"


def _descendants(pid):
    """pid and every process below it, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(
                        int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(parents.get(current, []))
    return found


def _tree_cpu_ns(pid):
    """User and system CPU of a process tree, in ns."""
    ticks = 0
    for each in _descendants(pid):
        try:
            with open(f"/proc/{each}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks * 1e9 / os.sysconf("SC_CLK_TCK")


def wine_tick_times(windows_build, seconds):
    """Tick times (ns) of vandrel-probe.exe under wine, or None without a Windows build."""
    exe = os.path.join(windows_build, "shell", "vandrel-probe.exe")
    if not os.path.exists(exe):
        return None
    prefix = os.path.join(windows_build, "wine-desktop")
    with session.Display() as display, Wine(display.env(), prefix) as wine, \
            tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        with Game(display, exe, audio=False, extra_env={"VANDREL_PROBE_LOG": wine.path(log)},
                  wine=wine) as game:
            game.wait_window()
            time.sleep(seconds)
            game.request_close()  # an orderly end, which writes the log out
            game.wait()
        with open(log) as f:
            return [int(line.split()[1]) for line in f if line.startswith("T ")]


def page_run(web_build, seconds):
    """The page's tick times (converted to ns) and its CPU beside an empty page's, in ms per
    second, or None without a web build."""
    folder = os.path.join(web_build, "vandrel-web")
    if not os.path.exists(os.path.join(folder, "index.html")):
        return None
    # playwright-core, as the web build's tests installed it.
    os.environ.setdefault("NODE_PATH", os.path.join(web_build, "page-test", "node_modules"))
    with tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        # The game's folder with an empty page beside it, served as one.
        for name in os.listdir(folder):
            os.symlink(os.path.join(folder, name), os.path.join(tmp, name))
        with open(os.path.join(tmp, EMPTY_PAGE), "w") as f:
            f.write("<!doctype html><title>empty</title>\n")
        with Page(tmp) as page:
            def cpu_ms_per_s(measure):
                before, start = _tree_cpu_ns(page.driver_pid), time.monotonic()
                result = measure()
                spent = (_tree_cpu_ns(page.driver_pid) - before) / 1e6
                return spent / (time.monotonic() - start), result

            page.open_other(EMPTY_PAGE)
            empty, _ = cpu_ms_per_s(lambda: time.sleep(seconds))
            page.open()
            game, times = cpu_ms_per_s(lambda: page.tick_times(seconds))
    return {"ticks": [int(t * 1e6) for t in times], "cpu": {"game": game, "empty": empty}}


def ports_rows(table, tick_figures, linux_ticks, wine_ticks, page, count):
    """Rows beside the Linux probe game's quiet run of the same bench (linux_ticks, its
    figures); tick_figures is the bench's own."""
    how = f"{count} periods; Linux probe game, quiet run: median {{:.3f}} ms, p99 {{:.3f}}"
    reference = how.format(linux_ticks["median"], linux_ticks["p99_dev"]) if linux_ticks else ""
    for label, times in (("tick period, Windows .exe under wine", wine_ticks),
                         ("tick period, page in Chromium", page and page["ticks"])):
        if times is None:
            table.add(label, "no build: ./dev.sh windows, ./dev.sh web", "n/a")
            continue
        figures = tick_figures(times, min(count, len(times) - 1))
        if figures is None:
            table.add(label, reference, f"only {len(times)} ticks seen")
            continue
        table.add(label + ": median", reference, f"{figures['median']:.3f} ms",
                  ("ports tick median", figures["median"]))
        table.add(label + f": p99 |period-{TICK_PERIOD_MS:g}|", reference,
                  f"{figures['p99_dev']:.3f} ms (max {figures['max_dev']:.3f})")
    if page:
        cpu = page["cpu"]
        table.add("CPU, page in Chromium", "the browser's processes: game page vs empty page",
                  f"{cpu['game']:.1f} vs {cpu['empty']:.1f} ms CPU per s")
