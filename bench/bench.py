#!/usr/bin/env python3
"""Measures the game against a bare SDL window and prints one table.

    bench.py BUILD_DIR [--ticks N] [--repeats N] [--cpu-seconds S] [--startups N]
                       [--configs default,dummy-audio,opengl,pads] [--one-at-a-time]

BUILD_DIR is a release build configured with -DVANDREL_BENCH=ON. Every program runs in its own
private Xvfb server. Comparisons are ratios taken side by side in the same run: the game and the
baseline run at the same time, on two servers, and again with the order of their start swapped;
start-ups alternate on one server. Timing figures come from the probe copy of the game
(vandrel-probe); CPU time and memory from the shipped one. Wake-ups are each thread's context
switches, read from /proc, of the shipped game, the baseline and the baseline waiting as a bare
SDL program does, all three at once; where the machine has PulseAudio, also those of the game's
sound thread and of a private PulseAudio server it plays to. The tests' helper package starts
the servers and the programs, and checks at the end that none is left running.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

import ports
from vandrel_testing import constants, session
from vandrel_testing.game import Game
from vandrel_testing.session import Display, wait_until

PERIOD_MS = constants.TICK_PERIOD_MS
FLOOD_RATE = 2500  # key presses per second
TYPING_RATE = 30
WARM_UP_S = 2.0  # from exec, before the steady CPU window opens

# Ways of drawing, as SDL's environment variables set them; "default" is the programs' own
# choice. "software" puts the window's pixels straight on the X server; "software-glfb" is SDL's
# other software path, which hands them to the X server through an OpenGL texture.
CONFIGS = {
    "default": {},
    # Batching is what SDL does for a renderer it picks itself; naming one turns it off.
    "opengl": {"SDL_RENDER_DRIVER": "opengl", "SDL_RENDER_BATCHING": "1"},
    "software": {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"},
    "software-glfb": {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "1"},
    # With an audio device open all the time, as on a machine with sound; the baseline has none.
    "dummy-audio": {"SDL_AUDIODRIVER": "dummy"},
    # Two virtual pads plugged in, one holding a direction: only the probe copy plugs them in.
    "pads": {"VANDREL_PROBE_PADS": "2"},
}
# Configs whose costs are measured on the probe copy, as the shipped game cannot make them.
PROBE_CONFIGS = {"pads"}


# The baseline waiting as a bare SDL program does, in SDL alone, without the game's former last
# stretch of polled sleeps: the reference for wake-ups.
BARE_WAIT = {"VANDREL_BASELINE_WAIT": "plain"}
WAKE_UP_S = 10.0
# The Windows and web builds' runs: long enough for PORTS_PERIODS tick periods.
PORTS_SECONDS = 10.0
PORTS_PERIODS = 240
WAKE_UP_CONFIGS = ("default", "dummy-audio")  # without and with a sound device

# Larger screens: the game's command line, the screen's size and whether a window manager runs
# (fullscreen is the window manager's to give). The baseline takes the same command line.
SCREENS = {
    "--scale 2": (["--scale", "2"], (1920, 1080), False),
    "fullscreen 1920x1080": (["--fullscreen"], (1920, 1080), True),
}

# ----------------------------------------------------------------------------------------------
# Processes


def desktop(screen=None):
    """The private X server a run takes place on: the default one, or screen's."""
    if screen is None:
        return Display()
    _, (width, height), window_manager = SCREENS[screen]
    return Display(width, height, window_manager=window_manager)


def start_program(display, executable, log_path=None, config=None, extra_env=None,
                  screen=None, args=()):
    """One program on a display, timed from just before its exec (its exec_ns)."""
    env = dict(CONFIGS[config or "default"], **(extra_env or {}))
    if log_path:
        env["VANDREL_PROBE_LOG"] = log_path
    args = (tuple(SCREENS[screen][0]) if screen else ()) + tuple(args)
    return Game(display, executable, audio=False, extra_env=env, args=args)


def read_log(path):
    """The probe's records: (kind, ns, a, b), or (kind, text) for names."""
    records = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3 or not line.endswith("\n"):
                continue
            if fields[0] in ("R", "A"):
                records.append((fields[0], " ".join(fields[2:])))
            else:
                records.append((fields[0], int(fields[1]), int(fields[2]), int(fields[3])))
    return records


def sdl_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "sdl2"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def renderer_of(records):
    name = next((r[1] for r in records if r[0] == "R"), "?")
    audio = next((r[1] for r in records if r[0] == "A"), None)
    return name + (f" (audio: {audio})" if audio else "")


# ----------------------------------------------------------------------------------------------
# Statistics


def percentile(values, p):
    """Nearest rank."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, min(len(ordered), int(-(-p * len(ordered) // 100))))
    return ordered[rank - 1]


def spread(values, fmt="{:.2f}"):
    """median (min-max, n runs)."""
    if not values:
        return "n/a"
    med = statistics.median(values)
    if len(values) == 1:
        return fmt.format(med)
    return f"{fmt.format(med)} ({fmt.format(min(values))}-{fmt.format(max(values))}, {len(values)} runs)"


def tick_figures(ticks, count):
    """Period and drift over the first count periods of ticks (CLOCK_MONOTONIC ns)."""
    ticks = ticks[:count + 1]
    if len(ticks) < count + 1:
        return None
    periods = [(b - a) / 1e6 for a, b in zip(ticks, ticks[1:])]
    deviations = [abs(p - PERIOD_MS) for p in periods]
    return {
        "median": statistics.median(periods),
        "p99_dev": percentile(deviations, 99),
        "max_dev": max(deviations),
        "drift": (ticks[-1] - ticks[0]) / 1e6 - count * PERIOD_MS,
    }


def frame_latencies(records):
    """For each key press: ms from its SDL timestamp to the present of the next frame drawn
    after it was handled, in SDL's milliseconds and on the monotonic clock."""
    pending, in_frame = [], None
    sdl_ms, precise_ms = [], []
    for r in records:
        kind = r[0]
        if kind == "K":
            pending.append(r)
        elif kind == "D":
            in_frame, pending = pending, []
        elif kind == "P" and in_frame is not None:
            for k in in_frame:
                sdl_ms.append(r[3] - k[2])
                precise_ms.append((r[1] - k[1]) / 1e6 + (k[3] - k[2]))
            in_frame = None
    return sdl_ms, precise_ms


def frame_times(records):
    """ms from each tick's start to the end of its present."""
    times, start = [], None
    for r in records:
        if r[0] == "T":
            start = r[1]
        elif r[0] == "P" and start is not None:
            times.append((r[1] - start) / 1e6)
            start = None
    return times


# ----------------------------------------------------------------------------------------------
# Runs


def tick_run(exe, ticks, key_rate, config=None, screen=None, trace=None):
    """ticks + 1 ticks of the probe game, with key_rate key presses per second (0: none). With
    trace (vandrel-trace), the game records a demo, which trace then replays."""
    with desktop(screen) as server, tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        demo = os.path.join(tmp, "run.demo")
        with start_program(server, exe, log, config, screen=screen,
                           args=("--record", demo) if trace else ()) as game:
            game.wait_window()
            seconds = (ticks + 1) * PERIOD_MS / 1000 + 1.0
            flood = None
            if key_rate:
                game.focus()
                # A process of its own: the flood shares no interpreter with the other runs.
                sender = subprocess.run(
                    [sys.executable, "-m", "vandrel_testing.keys", str(key_rate), str(seconds),
                     "q", "steady" if key_rate >= 1000 else "random"],
                    env=server.env(), capture_output=True, text=True, timeout=seconds + 60,
                    check=True)
                flood = json.loads(sender.stdout)
                time.sleep(0.5)  # let the last presses reach the game
            else:
                time.sleep(seconds)
            game.stop()
        records = read_log(log)
        recorded = None
        if trace:
            with open(demo, "rb") as f:
                text = f.read()
            replayed = subprocess.run([trace], input=text, capture_output=True, timeout=600)
            recorded = {"keys": sum(1 for line in text.splitlines() if line.startswith(b"key ")),
                        "replays": replayed.returncode == 0 and not replayed.stderr}
    tick_times = [r[1] for r in records if r[0] == "T"]
    if flood:
        tick_times = [t for t in tick_times if flood["start_ns"] <= t <= flood["end_ns"]]
    result = {
        "renderer": renderer_of(records),
        "ticks": tick_figures(tick_times, ticks),
        "tick_count": len(tick_times),
        "frame_ms": frame_times(records),
        "keys_handled": sum(1 for r in records if r[0] == "K"),
        "recorded": recorded,
        "blue_jolts": sum(1 for r in records if r[0] == "J" and r[2]),
    }
    if flood:
        result["keys_sent"] = flood["sent"]
        result["key_rate"] = flood["sent"] / ((flood["end_ns"] - flood["start_ns"]) / 1e9)
        result["latency_sdl"], result["latency_precise"] = frame_latencies(records)
    return result


def task_cpu_ns(pid):
    """CPU time of every live thread of pid so far, in ns, from the scheduler's own account."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def cost_run(exe, seconds, config, screen=None):
    """CPU time of one program over seconds of steady running after start-up, and over its
    whole run from exec; its peak resident memory; its server's CPU time over the same window."""
    with desktop(screen) as server, start_program(server, exe, config=config,
                                                  screen=screen) as program:
        program.wait_window()
        time.sleep(max(0.0, program.exec_ns / 1e9 + WARM_UP_S - time.monotonic()))
        pids = (program.process.pid, server.process.pid)
        before = [task_cpu_ns(p) for p in pids]
        time.sleep(seconds)
        after = [task_cpu_ns(p) for p in pids]
        program.stop()
        usage = program.rusage
    return {
        "cpu": (after[0] - before[0]) / 1e9,
        "server_cpu": (after[1] - before[1]) / 1e9,
        "total_cpu": usage.ru_utime + usage.ru_stime,
        "rss_kib": usage.ru_maxrss,
    }


def thread_switches(pid):
    """{thread id: (name, context switches so far)} of every live thread of pid: each switch
    is a time the thread stopped running, to sleep or pushed off the processor."""
    threads = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/status") as f:
                switches = sum(int(line.split()[1]) for line in f
                               if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        except (FileNotFoundError, ProcessLookupError):
            continue
        threads[int(task)] = (name, switches)
    return threads


def thread_cpu_ns(pid):
    """{thread id: CPU time so far in ns} of every live thread of pid."""
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                times[int(task)] = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return times


def wakeup_run(exe, seconds, config, extra_env=None):
    """Wake-ups per second of a program's main thread, of SDL's sound thread and of the rest,
    over seconds of steady running."""
    with Display() as server, start_program(server, exe, config=config,
                                            extra_env=extra_env) as program:
        program.wait_window()
        time.sleep(max(0.0, program.exec_ns / 1e9 + WARM_UP_S - time.monotonic()))
        pid = program.process.pid
        before = thread_switches(pid)
        time.sleep(seconds)
        after = thread_switches(pid)
        program.stop()
    rates = {"main": 0.0, "sound": 0.0, "other": 0.0}
    for tid, (name, switches) in after.items():
        kind = "main" if tid == pid else "sound" if name.startswith("SDLAudio") else "other"
        rates[kind] += (switches - before.get(tid, (name, 0))[1]) / seconds
    return rates


class PrivatePulse:
    """A PulseAudio server of the bench's own, playing into a null sink and suspending it when
    idle, as a desktop's does: what a sound server costs beside the game. Only where the
    machine has the program (Debian: pulseaudio); nothing else of the bench needs it."""

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="vandrel-pulse-")
        socket = os.path.join(self.dir.name, "native")
        self.process = session.start(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=bench",
             "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
             "-L", "module-suspend-on-idle"],
            env=dict(os.environ, HOME=self.dir.name, XDG_RUNTIME_DIR=self.dir.name),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(socket) or self.process.poll() is not None,
                   what="the sound server")
        self.env = {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": f"unix:{socket}"}
        return self if self.process.returncode is None else None

    def __exit__(self, *exc):
        session.stop(self.process)
        self.dir.cleanup()


def pulse_runs(game, seconds, repeats):
    """The game's sound thread and the server's threads, wake-ups and CPU, over seconds; the
    server alone first. None where the machine has no PulseAudio."""
    if shutil.which("pulseaudio") is None:
        return None

    def totals(pid):
        """(context switches, CPU ns) of all threads of pid so far."""
        return sum(c for _, c in thread_switches(pid).values()), task_cpu_ns(pid)

    with PrivatePulse() as pulse:
        if pulse is None:
            return None
        server = pulse.process.pid
        before = totals(server)
        time.sleep(seconds)
        after = totals(server)
        runs = [{"server_idle": (after[0] - before[0]) / seconds,
                 "server_idle_cpu": (after[1] - before[1]) / seconds}]
        for _ in range(repeats):
            with Display() as display, start_program(display, game,
                                                     extra_env=pulse.env) as program:
                program.wait_window()
                time.sleep(max(0.0, program.exec_ns / 1e9 + WARM_UP_S - time.monotonic()))
                pid = program.process.pid
                before = thread_switches(pid), thread_cpu_ns(pid), totals(server)
                time.sleep(seconds)
                after = thread_switches(pid), thread_cpu_ns(pid), totals(server)
                program.stop()
            sound = [t for t, (name, _) in after[0].items() if name.startswith("SDLAudio")]
            runs.append({
                "sound": sum(after[0][t][1] - before[0].get(t, ("", 0))[1] for t in sound)
                / seconds,
                "sound_cpu": sum(after[1][t] - before[1].get(t, 0) for t in sound) / seconds,
                "server": (after[2][0] - before[2][0]) / seconds,
                "server_cpu": (after[2][1] - before[2][1]) / seconds,
            })
    return runs


def wakeup_sets(game, baseline, seconds, repeats, config):
    """The game, the bare window and the baseline as it is, side by side, repeats times."""
    sets = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for _ in range(repeats):
            futures = [pool.submit(wakeup_run, game, seconds, config),
                       pool.submit(wakeup_run, baseline, seconds, config, BARE_WAIT),
                       pool.submit(wakeup_run, baseline, seconds, config)]
            sets.append(tuple(f.result() for f in futures))
    return sets


def cost_pairs(game, baseline, seconds, repeats, config, screen=None):
    """The game and the baseline side by side, repeats times, the start order swapped each time."""
    pairs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for i in range(repeats):
            order = [game, baseline] if i % 2 == 0 else [baseline, game]
            futures = {exe: pool.submit(cost_run, exe, seconds, config, screen) for exe in order}
            pairs.append((futures[game].result(), futures[baseline].result()))
    return pairs


def startup_run(server, exe, config):
    with tempfile.TemporaryDirectory(prefix="vandrel-bench-") as tmp:
        log = os.path.join(tmp, "probe.log")
        with start_program(server, exe, log, config) as program:
            def first_frame():
                if program.process.poll() is not None:
                    raise RuntimeError(f"{exe} ended early: {program.stderr()}")
                try:
                    records = read_log(log)
                except FileNotFoundError:
                    return None
                frame = next((r for r in records if r[0] == "P" and r[2] == 1), None)
                return (frame, renderer_of(records)) if frame else None
            frame, used = wait_until(first_frame, interval=0.002, what="the first frame")
            program.stop()
    return (frame[1] - program.exec_ns) / 1e6, used


def startups(game, baseline, count, config):
    """Alternating starts of the two programs on one server; returns per-pair figures."""
    pairs = []
    with Display() as server:
        startup_run(server, game, config)  # the first start of all pays for cold caches
        startup_run(server, baseline, config)
        for i in range(count):
            if i % 2 == 0:
                g = startup_run(server, game, config)
                b = startup_run(server, baseline, config)
            else:
                b = startup_run(server, baseline, config)
                g = startup_run(server, game, config)
            pairs.append((g, b))
    return pairs


def micro(exe, repeats):
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_repetitions={repeats}",
                          "--benchmark_min_time=0.2"], capture_output=True, text=True,
                         check=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    return runs


def cue_costs(exe, calls, repeats):
    results = {}
    for _ in range(repeats):
        out = subprocess.run([exe, str(calls)], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            entry = json.loads(line)
            results.setdefault((entry["cue"], entry["what"]), []).append(
                [ns / 1e3 for ns in entry["ns"]])
    return results


# ----------------------------------------------------------------------------------------------
# The table


@dataclass(frozen=True)
class Target:
    """A figure's target: at most `most` (in unit), or within `most` of `around`. `part` names
    the figure of the row it judges, where a row judges several; `says`, when given, is the
    target's text in place of the bound."""
    most: float
    unit: str = ""
    around: float = None
    part: str = ""
    says: str = ""

    def met(self, value):
        return abs(value - self.around) <= self.most if self.around is not None else (
            value <= self.most)

    def __str__(self):
        if self.says:
            return self.says
        bound = (f"{self.around:.2f} +- {self.most:g}" if self.around is not None
                 else f"<= {self.most:g}")
        return " ".join(w for w in (self.part, bound, self.unit) if w)


# Every target of the table, from which both its text and its verdict come.
TARGETS = {
    "tick median": Target(0.05, "ms", around=PERIOD_MS),
    # Windows under wine and the page in a browser: a steady 25 ticks a second, give or take one.
    "ports tick median": Target(1.6, "ms", around=PERIOD_MS),
    "tick p99 deviation": Target(0.5, "ms"),
    "baseline p99 deviation": Target(2, "ms"),  # the machine's own, with the former wait
    "tick drift": Target(2, "ms"),  # judged on its size, either way
    "keys lost": Target(0, says="all"),  # judged on sent - handled
    "latency median": Target(21, part="median"),
    "latency max": Target(41, "ms", part="max"),
    "wake-up ratio": Target(1.3),
    "CPU ratio": Target(1.25),
    "memory ratio": Target(1.15),
    "start-up ratio": Target(1.2),
    "cue max": Target(1000, "us", part="max"),
}


class Table:
    def __init__(self):
        self.rows = []
        self.missed = 0

    def add(self, figure, how, measured, *judged):
        """One row; judged holds (target name, value) pairs, each checked against TARGETS."""
        targets = [(TARGETS[name], value) for name, value in judged]
        verdict = ""
        if targets:
            ok = all(target.met(value) for target, value in targets)
            verdict = "ok" if ok else "MISSED"
            self.missed += not ok
        self.rows.append((figure, how, measured, ", ".join(str(t) for t, _ in targets), verdict))

    def print(self):
        header = ("figure", "how", "measured", "target", "")
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(5)]
        line = "| " + " | ".join(f"{{:<{w}}}" for w in widths) + " |"
        print(line.format(*header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in self.rows:
            print(line.format(*row))


def tick_rows(table, ticks, quiet, flood, typing, pads, reference, recording):
    for label, run, how, p99_target in (
            ("tick period", quiet, "probe game, no keys", "tick p99 deviation"),
            ("tick period, pads", pads, "probe game, two virtual pads, one held",
             "tick p99 deviation"),
            ("tick period, key flood", flood,
             f"probe game, {flood.get('key_rate', 0):.0f} presses/s by XTEST",
             "tick p99 deviation"),
            ("tick period, typing", typing,
             f"probe game, {TYPING_RATE} presses/s at random moments", "tick p99 deviation"),
            ("tick period, key flood, recording", recording,
             f"probe game with --record, {recording.get('key_rate', 0):.0f} presses/s by XTEST",
             "tick p99 deviation"),
            ("tick period, baseline", reference,
             "the bare window, the game's former wait: the machine's own",
             "baseline p99 deviation")):
        t = run["ticks"]
        if t is None:
            table.add(label, how, f"only {run['tick_count']} ticks seen", ("tick drift", float("inf")))
            continue
        table.add(label + ": median", how, f"{t['median']:.3f} ms", ("tick median", t["median"]))
        table.add(label + f": p99 |period-{PERIOD_MS:g}|", how,
                  f"{t['p99_dev']:.3f} ms (max {t['max_dev']:.3f})",
                  (p99_target, t["p99_dev"]))
        table.add(label + ": drift", f"tick {ticks} vs {ticks} x {PERIOD_MS:g} ms",
                  f"{t['drift']:+.3f} ms", ("tick drift", abs(t["drift"])))
    table.add("held pad steering", f"wall hits felt by Blue's pad in {pads['tick_count']} ticks",
              str(pads["blue_jolts"]))
    table.add("keys handled, flood", "KEYDOWN handled / presses sent",
              f"{flood['keys_handled']} / {flood['keys_sent']}",
              ("keys lost", flood["keys_sent"] - flood["keys_handled"]))
    recorded = recording["recorded"]
    table.add("keys recorded, flood", "key lines in the demo / KEYDOWN handled; replayed by "
              "vandrel-trace", f"{recorded['keys']} / {recording['keys_handled']}, every expect "
              + ("holds" if recorded["replays"] else "DOES NOT HOLD"),
              ("keys lost", recording["keys_handled"] - recorded["keys"]
               + (0 if recorded["replays"] else 1)))
    for label, run in (("flood", flood), ("typing", typing)):
        sdl, precise = run["latency_sdl"], run["latency_precise"]
        if sdl:
            table.add(f"key-to-frame latency, {label}",
                      f"SDL timestamp to present, {len(sdl)} keys: SDL ms (monotonic ms)",
                      f"median {statistics.median(sdl):g} ({statistics.median(precise):.2f}), "
                      f"p99 {percentile(sdl, 99)} ({percentile(precise, 99):.2f}), "
                      f"p99.9 {percentile(sdl, 99.9)}, max {max(sdl)} ({max(precise):.2f})",
                      ("latency median", statistics.median(sdl)), ("latency max", max(sdl)))
    for label, run in (("quiet", quiet), ("flood", flood), ("flood while recording", recording)):
        frames = run["frame_ms"]
        table.add(f"tick start to frame presented, {label}", "probe game",
                  f"median {statistics.median(frames):.3f} ms, p99 {percentile(frames, 99):.3f}")


def wakeup_rows(table, seconds, config, sets):
    game, bare, former = ([s[i] for s in sets] for i in range(3))

    def rates(runs, kind):
        return spread([r[kind] for r in runs], "{:.1f}")
    table.add(f"main-thread wake-ups/s, {config}",
              f"context switches over {seconds:.0f} s: game / bare window / baseline as is",
              f"{rates(game, 'main')} / {rates(bare, 'main')} / {rates(former, 'main')}")
    ratio = [g["main"] / b["main"] for g, b in zip(game, bare)]
    table.add(f"wake-up ratio, {config}", "game / bare window, main threads side by side",
              spread(ratio), ("wake-up ratio", statistics.median(ratio)))
    table.add(f"other wake-ups/s, {config}", "the game's sound thread; its other threads",
              f"{rates(game, 'sound')}; {rates(game, 'other')}")


def pulse_rows(table, seconds, runs):
    if runs is None:
        table.add("sound path, pulseaudio", "a private PulseAudio server", "not measured: none here")
        return
    idle, runs = runs[0], runs[1:]

    def figure(key, fmt, scale=1):
        return spread([r[key] / scale for r in runs], fmt)
    table.add("sound wake-ups/s, pulseaudio",
              f"over {seconds:.0f} s: the game's sound thread / the server's threads "
              "(the server idle before)",
              f"{figure('sound', '{:.0f}')} / {figure('server', '{:.0f}')} "
              f"({idle['server_idle']:.1f})")
    table.add("sound CPU, pulseaudio", "% of a core: the game's sound thread / the server",
              f"{figure('sound_cpu', '{:.2f}', 1e7)} / {figure('server_cpu', '{:.2f}', 1e7)} "
              f"({idle['server_idle_cpu'] / 1e7:.2f})")


def cost_rows(table, cpu_seconds, config, pairs):
    game, base = [g for g, _ in pairs], [b for _, b in pairs]

    def both(key, fmt, unit, scale=1):
        return (f"{spread([g[key] / scale for g in game], fmt)} {unit} / "
                f"{spread([b[key] / scale for b in base], fmt)} {unit}")

    def ratio(key):
        return [g[key] / b[key] for g, b in pairs]
    table.add(f"CPU time, {config}", f"{cpu_seconds:.0f} s after start-up, game / baseline",
              both("cpu", "{:.3f}", "s"))
    if config == "dummy-audio":
        # The baseline opens no sound device, so this ratio includes the device's own thread
        # (about 86 buffers a second): reported for what sound costs, not judged.
        table.add(f"CPU ratio, {config}", "game with a sound device / baseline without",
                  spread(ratio("cpu")))
    else:
        table.add(f"CPU ratio, {config}", "game / baseline, side by side", spread(ratio("cpu")),
                  ("CPU ratio", statistics.median(ratio("cpu"))))
    table.add(f"CPU ratio from exec, {config}", "the same runs, start-up included",
              spread(ratio("total_cpu")))
    table.add(f"Xvfb CPU time, {config}", "each one's server, same window",
              both("server_cpu", "{:.3f}", "s"))
    table.add(f"peak memory, {config}", "max RSS, game / baseline",
              both("rss_kib", "{:.1f}", "MiB", 1024))
    table.add(f"peak memory ratio, {config}", "game / baseline, side by side",
              spread(ratio("rss_kib")), ("memory ratio", statistics.median(ratio("rss_kib"))))


def screen_rows(table, ticks, cpu_seconds, costs):
    """The game on larger screens: its ticks, and its costs against the baseline showing the same
    picture at the same size the same way."""
    for name, run in ticks.items():
        how = f"probe game {' '.join(SCREENS[name][0])}, no keys"
        t = run["ticks"]
        if t is None:
            table.add(f"tick period, {name}", how, f"only {run['tick_count']} ticks seen",
                      ("tick drift", float("inf")))
            continue
        table.add(f"tick period, {name}: median", how, f"{t['median']:.3f} ms",
                  ("tick median", t["median"]))
        table.add(f"tick period, {name}: p99 |period-{PERIOD_MS:g}|", how,
                  f"{t['p99_dev']:.3f} ms (max {t['max_dev']:.3f})",
                  ("tick p99 deviation", t["p99_dev"]))
    for name, pairs in costs.items():
        cost_rows(table, cpu_seconds, name, pairs)


def startup_rows(table, config, pairs):
    g_ms = [g[0] for g, _ in pairs]
    b_ms = [b[0] for _, b in pairs]
    ratio = [g[0] / b[0] for g, b in pairs]
    table.add(f"start-up, {config}", "exec to first frame shown, game / baseline",
              f"{spread(g_ms, '{:.1f}')} ms / {spread(b_ms, '{:.1f}')} ms")
    table.add(f"start-up ratio, {config}", "game / baseline, alternating", spread(ratio),
              ("start-up ratio", statistics.median(ratio)))


def micro_rows(table, micro_runs, cues):
    for run_name, label, unit, scale in (
            ("BM_TickAtRest", "one tick of rules, blocks at rest", "ns", 1),
            ("BM_TickWallAndCrash", "one tick of rules, wall + crash", "ns", 1),
            ("BM_DrawFrame", "one DrawFrame, software renderer", "us", 1e3),
            ("BM_DrawFrameScaledByRenderer/868/772",
             "one frame at 2x, renderer's viewport and scale", "us", 1e3),
            ("BM_DrawFrameAt1xThenScaled/868/772", "one frame at 2x, drawn at 1x, scaled once",
             "us", 1e3),
            ("BM_DrawFrameScaledByRenderer/1920/1080",
             "one fullscreen frame at 1920x1080, renderer's viewport and scale", "us", 1e3),
            ("BM_DrawFrameAt1xThenScaled/1920/1080",
             "one fullscreen frame at 1920x1080, drawn at 1x, scaled once", "us", 1e3),
            ("BM_RecordFloodTick", "recording one tick with 100 presses", "us", 1e3)):
        values = [v / scale for v in micro_runs.get(run_name, [])]
        table.add(label, "Google Benchmark, 5 repetitions", spread(values, "{:.1f}") + f" {unit}")
    for (cue, what), runs in cues.items():
        medians = [statistics.median(r) for r in runs]
        worst = max(max(r) for r in runs)
        p99 = [percentile(r, 99) for r in runs]
        measured = (f"median {spread(medians, '{:.0f}')} us, p99 {max(p99):.0f}, "
                    f"max {worst:.0f} us")
        if what == "play":
            table.add(f"one cue, {cue}", f"PlayCue: read+decode+queue, {len(runs[0])} calls a run",
                      measured, ("cue max", worst))
        else:
            table.add(f"  of which decoding, {cue}", "DecodeCue alone, same calls", measured)


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--ticks", type=int, default=1500)
    parser.add_argument("--windows-build", help="the Windows build (default: build-windows "
                        "beside BUILD), for its rows under wine")
    parser.add_argument("--web-build", help="the web build (default: build-web beside BUILD), "
                        "for its rows in Chromium")
    parser.add_argument("--repeats", type=int, default=3, help="side-by-side cost runs")
    parser.add_argument("--cpu-seconds", type=float, default=30.0)
    parser.add_argument("--startups", type=int, default=8)
    parser.add_argument("--one-at-a-time", action="store_true",
                        help="run the tick runs one after another (two at a time below 4 cores)")
    parser.add_argument("--configs", default="default,dummy-audio,opengl,pads",
                        help="ways of drawing for the costs, from: " + ", ".join(CONFIGS))
    args = parser.parse_args()
    args.configs = [c for c in args.configs.split(",") if c]
    for c in args.configs:
        if c not in CONFIGS:
            sys.exit(f"bench: unknown config {c}")
    return args


def main():
    args = arguments()
    configs = args.configs
    build = os.path.abspath(args.build)
    game = os.path.join(build, "shell", "vandrel")
    probe = os.path.join(build, "shell", "vandrel-probe")
    baseline = os.path.join(build, "bench", "vandrel-baseline")
    trace_exe = os.path.join(build, "tools", "vandrel-trace", "vandrel-trace")
    for exe in (game, probe, baseline, trace_exe):
        if not os.access(exe, os.X_OK):
            sys.exit(f"bench: {exe} is missing; build with -DVANDREL_BENCH=ON first")

    started = time.monotonic()
    load_before = os.getloadavg()[0]
    cores = len(os.sched_getaffinity(0))
    print(f"bench: {cores} cores; {args.ticks} ticks quiet, typing, under a key flood and under "
          "a key flood while recording, side by side", file=sys.stderr)
    # Each run has its own server, so they can share the time; on a small machine they would
    # share the cores too, and there they take turns.
    at_once = 1 if args.one_at_a_time else (4 if cores >= 4 else 2)
    with concurrent.futures.ThreadPoolExecutor(max_workers=at_once) as pool:
        tick_futures = [pool.submit(tick_run, exe, args.ticks, rate, config, trace=trace)
                        for exe, rate, config, trace in (
                            (probe, 0, None, None), (probe, FLOOD_RATE, None, None),
                            (probe, TYPING_RATE, None, None), (probe, 0, "pads", None),
                            (baseline, 0, None, None), (probe, FLOOD_RATE, None, trace_exe))]
        screen_tick_futures = {name: pool.submit(tick_run, probe, args.ticks, 0, screen=name)
                               for name in SCREENS}
        quiet, flood, typing, pads, reference, recording = [f.result() for f in tick_futures]
        screen_ticks = {name: f.result() for name, f in screen_tick_futures.items()}
    load_after_ticks = os.getloadavg()[0]

    print(f"bench: CPU and memory, {args.repeats} x {args.cpu_seconds:.0f} s side by side, "
          f"for {', '.join(configs)}", file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(configs) + len(SCREENS)) as pool:
        cost_futures = [pool.submit(cost_pairs, probe if c in PROBE_CONFIGS else game, baseline,
                                    args.cpu_seconds, args.repeats, c)
                        for c in configs]
        screen_cost_futures = {
            name: pool.submit(cost_pairs, game, baseline, args.cpu_seconds, args.repeats,
                              "default", name) for name in SCREENS}
        costs = [f.result() for f in cost_futures]
        screen_costs = {name: f.result() for name, f in screen_cost_futures.items()}

    wakeup_configs = [c for c in WAKE_UP_CONFIGS if c in configs]
    print(f"bench: wake-ups, {args.repeats} x {WAKE_UP_S:.0f} s side by side, for "
          f"{', '.join(wakeup_configs)}", file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(wakeup_configs) or 1) as pool:
        wakeup_futures = [pool.submit(wakeup_sets, game, baseline, WAKE_UP_S, args.repeats, c)
                          for c in wakeup_configs]
        wakeups = [f.result() for f in wakeup_futures]
    pulse = pulse_runs(game, WAKE_UP_S, args.repeats)

    print(f"bench: the Windows build under wine and the page in Chromium, {PORTS_SECONDS:.0f} s "
          "each", file=sys.stderr)
    beside = os.path.dirname(build)
    wine_ticks = ports.wine_tick_times(
        os.path.abspath(args.windows_build or os.path.join(beside, "build-windows")),
        PORTS_SECONDS)
    page = ports.page_run(os.path.abspath(args.web_build or os.path.join(beside, "build-web")),
                          PORTS_SECONDS)

    print("bench: start-up, micro-benchmarks and cues", file=sys.stderr)
    starts = [startups(probe, baseline, args.startups, c) for c in configs]
    micro_runs = micro(os.path.join(build, "bench", "vandrel-bench"), 5)
    cues = cue_costs(os.path.join(build, "bench", "vandrel-bench-cues"), 1000, 3)

    table = Table()
    tick_rows(table, args.ticks, quiet, flood, typing, pads, reference, recording)
    for config, sets in zip(wakeup_configs, wakeups):
        wakeup_rows(table, WAKE_UP_S, config, sets)
    pulse_rows(table, WAKE_UP_S, pulse)
    for config, pairs in zip(configs, costs):
        cost_rows(table, args.cpu_seconds, config, pairs)
    screen_rows(table, screen_ticks, args.cpu_seconds, screen_costs)
    ports.ports_rows(table, tick_figures, quiet["ticks"], wine_ticks, page, PORTS_PERIODS)
    for config, pairs in zip(configs, starts):
        startup_rows(table, config, pairs)
    micro_rows(table, micro_runs, cues)
    renderers = {config: sorted({g[1] for g, _ in pairs} | {b[1] for _, b in pairs})
                 for config, pairs in zip(configs, starts)}

    print()
    print(f"Cores: {cores}; load average {load_before:.1f} before, {load_after_ticks:.1f} after "
          f"the tick runs, {os.getloadavg()[0]:.1f} at the end. Wall time: "
          f"{time.monotonic() - started:.0f} s.")
    print(f"Renderer: {quiet['renderer']} in the tick runs; per config: "
          + "; ".join(f"{c}: {', '.join(r)}" for c, r in renderers.items()) + ".")
    print(f"SDL {sdl_version()}. Tick runs: {at_once} at a time, each on its own Xvfb. Costs: "
          "game and baseline at once, one Xvfb each, every config at once. Wake-ups: game, bare "
          "window and baseline at once, every config at once.")
    print()
    table.print()
    print()
    print(f"{table.missed} target(s) missed" if table.missed else "every target met")
    if session.report_leftovers("bench"):
        sys.exit(1)


if __name__ == "__main__":
    main()
