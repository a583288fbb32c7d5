#!/usr/bin/env python3
"""Measures the game against a bare SDL window and prints one table.

    bench.py BUILD_DIR [--ticks N] [--repeats N] [--cpu-seconds S] [--startups N]
                       [--configs default,dummy-audio,opengl,pads] [--one-at-a-time]
                       [--only online|memory|meet|page]

BUILD_DIR is a release build configured with -DVANDREL_BENCH=ON. Every program runs in its own
private Xvfb server. Comparisons are ratios taken side by side in the same run: the game and the
baseline run at the same time, on two servers, and again with the order of their start swapped;
start-ups alternate on one server. Timing figures come from the probe copy of the game
(vandrel-probe); CPU time and memory from the shipped one, but with pads, which only the probe
copy plugs in. Memory is read from /proc for both programs at the same moment, one pair at a
time: the peak of their resident memory so far, and their private memory. Wake-ups are each
thread's context switches, read from /proc, of the shipped game, the baseline and the baseline
waiting as a bare SDL program does, all three at once; where the machine has PulseAudio, also
those of the game's sound thread and of a private PulseAudio server it plays to. The tests'
helper package starts the servers and the programs, and checks at the end that none is left
running.

This file holds the order of the runs; runs.py the runs themselves, procfs.py what they read from
/proc, stats.py the figures drawn from them and report.py the table; online.py, webrtc.py,
meet.py and meetings.py the online play's, the WebRTC link's, the meeting service's and the
meetings by a code's rows, runs and all.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import time

import meet
import meetings
import online
import page_online
import ports
import report
import stats
import runs
import webrtc
from runs import CONFIGS, SCREENS
from vandrel_testing import session

# Configs whose costs are measured on the probe copy, as the shipped game cannot make them.
PROBE_CONFIGS = {"pads"}
WAKE_UP_S = 10.0
# The Windows and web builds' runs: long enough for PORTS_PERIODS tick periods.
PORTS_SECONDS = 10.0
PORTS_PERIODS = 240
# The online game's CPU against offline: more runs than the rest, as its share is small and
# the median of few runs swings.
ONLINE_COST_REPEATS = 5
PRESS_FRAME_S = 20.0
LINK_COST_S = 15.0  # the online game on each link
WAKE_UP_CONFIGS = ("default", "dummy-audio")  # without and with a sound device


def sdl_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "sdl2"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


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
    parser.add_argument("--only", choices=("online", "memory", "meet", "page"),
                        help="only these rows: online, the online game's; memory, the game's "
                        "memory beside the bare window's; meet, the meeting service's, matches "
                        "met by a code through NATs and the game's cost on each link; page, the "
                        "page's in Chromium, offline and online (BUILD_DIR then needs only "
                        "vandrel-trace and vandrel-meet, and names where the web build is "
                        "beside)")
    parser.add_argument("--configs", default="default,dummy-audio,opengl,pads",
                        help="ways of drawing for the costs, from: " + ", ".join(CONFIGS))
    args = parser.parse_args()
    args.configs = [c for c in args.configs.split(",") if c]
    for c in args.configs:
        if c not in CONFIGS:
            sys.exit(f"bench: unknown config {c}")
    return args


def web_build(args, build):
    return os.path.abspath(args.web_build or os.path.join(os.path.dirname(build), "build-web"))


def online_rows(table, build, game, probe, args):
    """The online game's rows: matches between headless peers, its CPU and memory against
    offline, and press to frame."""
    print("bench: online matches between two processes in network namespaces", file=sys.stderr)
    online_figures = online.run(build)
    repeats = max(args.repeats, ONLINE_COST_REPEATS)
    print(f"bench: online against offline, {repeats} x {args.cpu_seconds:.0f} s idle and "
          f"{args.repeats} x {PRESS_FRAME_S:.0f} s of presses", file=sys.stderr)
    online_costs = runs.online_cost_pairs(game, args.cpu_seconds, repeats)
    press_frames = runs.press_frame_sets(probe, game, PRESS_FRAME_S, args.repeats)
    online.rows(table, online_figures)
    print("bench: the WebRTC link, connected and idle", file=sys.stderr)
    webrtc.rows(table, webrtc.run(build))
    report.online_cost_rows(table, args.cpu_seconds, online_costs)
    report.press_frame_rows(table, PRESS_FRAME_S, press_frames)


def meet_rows(table, build, game, trace, args):
    """The meeting service's rows, matches met by a code through NATs, and the online game's
    cost on each link."""
    print(f"bench: the meeting service, {meet.MEETINGS} meetings and {meet.WAITING_HOSTS} "
          "hosts waiting", file=sys.stderr)
    meet.rows(table, meet.run(build))
    print(f"bench: {meetings.MEETINGS} meetings by a code for each of "
          f"{', '.join(meetings.TOPOLOGIES)} on the NAT rig, and one match on ENet and WebRTC",
          file=sys.stderr)
    meetings.rows(table, meetings.run(build))
    if meetings.missing(build):
        table.add("online game, by link", "offline, ENet and WebRTC", meetings.missing(build))
        return
    print(f"bench: the online game on each link, {args.repeats} x {LINK_COST_S:.0f} s",
          file=sys.stderr)
    report.link_cost_rows(table, LINK_COST_S, runs.link_cost_sets(
        game, trace, meetings.meet_program(build), LINK_COST_S, args.repeats))


def page_online_rows(table, build, args):
    print(f"bench: the page online across routers, {page_online.COST_REPEATS} x "
          f"{PORTS_SECONDS:.0f} s against offline and {page_online.JOINS} joins a topology",
          file=sys.stderr)
    page_online.rows(table, page_online.run(build, web_build(args, build), PORTS_SECONDS),
                     PORTS_SECONDS)


def memory_runs(game, probe, baseline, args):
    """{name: pairs} of every MemoryRun. One pair at a time: a page that two copies of the game
    map is private to neither."""
    print(f"bench: memory, {args.repeats} x {runs.WARM_UP_S + runs.MEMORY_S:g} s side by side, "
          f"one pair at a time, for {', '.join(runs.MEMORY_RUNS)}", file=sys.stderr)
    return {name: runs.memory_pairs(probe if run.config in PROBE_CONFIGS else game, baseline,
                                    args.repeats, run)
            for name, run in runs.MEMORY_RUNS.items()}


def memory_rows(table, memory):
    for name, pairs in memory.items():
        report.memory_rows(table, name, runs.MEMORY_RUNS[name], pairs)


def finish(table):
    print()
    table.print()
    print()
    print(f"{table.missed} target(s) missed" if table.missed else "every target met")
    if session.report_leftovers("bench"):
        sys.exit(1)


def main():
    args = arguments()
    configs = args.configs
    build = os.path.abspath(args.build)
    if args.only == "page":
        table = report.Table()
        page = ports.page_run(web_build(args, build), PORTS_SECONDS)
        ports.page_rows(table, stats.tick_figures, page, PORTS_PERIODS)
        page_online_rows(table, build, args)
        finish(table)
        return
    game = os.path.join(build, "shell", "vandrel")
    probe = os.path.join(build, "shell", "vandrel-probe")
    baseline = os.path.join(build, "bench", "vandrel-baseline")
    trace_exe = os.path.join(build, "tools", "vandrel-trace", "vandrel-trace")
    for exe in (game, probe, baseline, trace_exe):
        if not os.access(exe, os.X_OK):
            sys.exit(f"bench: {exe} is missing; build with -DVANDREL_BENCH=ON first")

    if args.only:
        table = report.Table()
        if args.only == "online":
            online_rows(table, build, game, probe, args)
        elif args.only == "memory":
            memory_rows(table, memory_runs(game, probe, baseline, args))
        else:
            meet_rows(table, build, game, trace_exe, args)
        finish(table)
        return

    started = time.monotonic()
    load_before = os.getloadavg()[0]
    cores = len(os.sched_getaffinity(0))
    print(f"bench: {cores} cores; {args.ticks} ticks quiet, typing, under a key flood and under "
          "a key flood while recording, side by side", file=sys.stderr)
    # Each run has its own server, so they can share the time; on a small machine they would
    # share the cores too, and there they take turns.
    at_once = 1 if args.one_at_a_time else (4 if cores >= 4 else 2)
    with concurrent.futures.ThreadPoolExecutor(max_workers=at_once) as pool:
        tick_futures = [pool.submit(runs.tick_run, exe, args.ticks, rate, config, trace=trace)
                        for exe, rate, config, trace in (
                            (probe, 0, None, None), (probe, runs.FLOOD_RATE, None, None),
                            (probe, runs.TYPING_RATE, None, None), (probe, 0, "pads", None),
                            (baseline, 0, None, None), (probe, runs.FLOOD_RATE, None, trace_exe))]
        screen_tick_futures = {
            name: pool.submit(runs.tick_run, probe, args.ticks, 0, screen=name)
            for name in SCREENS}
        quiet, flood, typing, pads, reference, recording = [f.result() for f in tick_futures]
        screen_ticks = {name: f.result() for name, f in screen_tick_futures.items()}
    load_after_ticks = os.getloadavg()[0]

    print(f"bench: CPU, {args.repeats} x {args.cpu_seconds:.0f} s side by side, "
          f"for {', '.join(configs)}", file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(configs) + len(SCREENS)) as pool:
        cost_futures = [pool.submit(runs.cost_pairs, probe if c in PROBE_CONFIGS else game,
                                    baseline, args.cpu_seconds, args.repeats, c)
                        for c in configs]
        screen_cost_futures = {
            name: pool.submit(runs.cost_pairs, game, baseline, args.cpu_seconds, args.repeats,
                              "default", name) for name in SCREENS}
        costs = [f.result() for f in cost_futures]
        screen_costs = {name: f.result() for name, f in screen_cost_futures.items()}

    memory = memory_runs(game, probe, baseline, args)

    wakeup_configs = [c for c in WAKE_UP_CONFIGS if c in configs]
    print(f"bench: wake-ups, {args.repeats} x {WAKE_UP_S:.0f} s side by side, for "
          f"{', '.join(wakeup_configs)}", file=sys.stderr)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(wakeup_configs) or 1) as pool:
        wakeup_futures = [pool.submit(runs.wakeup_sets, game, baseline, WAKE_UP_S,
                                      args.repeats, c) for c in wakeup_configs]
        wakeups = [f.result() for f in wakeup_futures]
    pulse = runs.pulse_runs(game, WAKE_UP_S, args.repeats)

    print(f"bench: the Windows build under wine and the page in Chromium, {PORTS_SECONDS:.0f} s "
          "each", file=sys.stderr)
    wine_ticks = ports.wine_tick_times(
        os.path.abspath(args.windows_build or os.path.join(os.path.dirname(build),
                                                           "build-windows")),
        PORTS_SECONDS)
    page = ports.page_run(web_build(args, build), PORTS_SECONDS)

    print("bench: start-up, micro-benchmarks and cues", file=sys.stderr)
    starts = [runs.startups(probe, baseline, args.startups, c) for c in configs]
    micro_runs = runs.micro(os.path.join(build, "bench", "vandrel-bench"), 5)
    cues = runs.cue_costs(os.path.join(build, "bench", "vandrel-bench-cues"), 1000, 3)

    table = report.Table()
    report.tick_rows(table, args.ticks, quiet, flood, typing, pads, reference, recording)
    for config, sets in zip(wakeup_configs, wakeups):
        report.wakeup_rows(table, WAKE_UP_S, config, sets)
    report.pulse_rows(table, WAKE_UP_S, pulse)
    for config, pairs in zip(configs, costs):
        report.cost_rows(table, args.cpu_seconds, config, pairs)
    report.screen_rows(table, screen_ticks, args.cpu_seconds, screen_costs)
    ports.ports_rows(table, stats.tick_figures, quiet["ticks"], wine_ticks, page, PORTS_PERIODS)
    memory_rows(table, memory)
    for config, pairs in zip(configs, starts):
        report.startup_rows(table, config, pairs)
    report.micro_rows(table, micro_runs, cues)
    online_rows(table, build, game, probe, args)
    meet_rows(table, build, game, trace_exe, args)
    page_online_rows(table, build, args)
    renderers = {config: sorted({g[1] for g, _ in pairs} | {b[1] for _, b in pairs})
                 for config, pairs in zip(configs, starts)}

    print()
    print(f"Cores: {cores}; load average {load_before:.1f} before, {load_after_ticks:.1f} after "
          f"the tick runs, {os.getloadavg()[0]:.1f} at the end. Wall time: "
          f"{time.monotonic() - started:.0f} s.")
    print(f"Renderer: {quiet['renderer']} in the tick runs; per config: "
          + "; ".join(f"{c}: {', '.join(r)}" for c, r in renderers.items()) + ".")
    print(f"SDL {sdl_version()}. Tick runs: {at_once} at a time, each on its own Xvfb. Costs: "
          "game and baseline at once, one Xvfb each, every config at once; memory likewise, one pair "
          "at a time. Wake-ups: game, bare "
          "window and baseline at once, every config at once.")
    finish(table)


if __name__ == "__main__":
    main()
