"""Figures from what the runs saw: percentiles, spreads over runs, and the tick periods, key
latencies and frame times in a probe log's records."""

import statistics

from vandrel_testing.constants import TICK_PERIOD_MS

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
    deviations = [abs(p - TICK_PERIOD_MS) for p in periods]
    return {
        "median": statistics.median(periods),
        "p99_dev": percentile(deviations, 99),
        "max_dev": max(deviations),
        "drift": (ticks[-1] - ticks[0]) / 1e6 - count * TICK_PERIOD_MS,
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
