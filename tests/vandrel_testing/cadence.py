"""The ticks' cadence from the probe build's log, judged so that a fault fails and a loaded machine
does not. A loaded machine delays a tick now and then, anywhere in the run: a sanitizer build
beside a full test run once took 139 ms between two ticks. The faults these tests guard against
held the loop for 147 ms to 1.4 s, either once or at each tick they touch. So a tick is late past
two periods; a run that is watched for a fault may hold about as many late ticks as the same
run's ordinary ticks do, and a few more; and no tick may stall for longer than load ever held
one."""

from vandrel_testing.constants import TICK_PERIOD_MS

LATE_MS = 2 * TICK_PERIOD_MS
# Longer than any load has delayed a tick, shorter than the faults that hold the loop at once.
STALL_MS = 400
# The late ticks that load alone may bring into a watched stretch of the run, however the rest
# of the run went: two, or one in twenty of a long stretch.
LOAD_LATE = 2
LOAD_LATE_SHARE = 0.05


def tick_times(log):
    """The monotonic nanoseconds of each tick the probe log at path log holds."""
    with open(log) as f:
        return [int(line.split()[1]) for line in f if line.startswith("T ")]


def gaps_ms(ticks):
    return [(b - a) / 1e6 for a, b in zip(ticks, ticks[1:])]


def describe(gaps):
    ordered = sorted(gaps)
    return (f"{len(gaps)} tick gaps, {ordered[0]:.1f} to {ordered[-1]:.1f} ms, "
            f"median {ordered[len(ordered) // 2]:.1f} ms")


def cadence_fault(watched, ordinary=()):
    """What is wrong with the watched tick gaps (ms), against the same run's ordinary ones, or
    None when they keep the cadence as well as load lets them."""
    stalls = [gap for gap in watched if gap > STALL_MS]
    if stalls:
        return f"a tick stalled for {max(stalls):.0f} ms ({describe(watched)})"
    late = sum(gap > LATE_MS for gap in watched)
    ordinary_share = sum(gap > LATE_MS for gap in ordinary) / len(ordinary) if ordinary else 0
    allowed = max(LOAD_LATE, LOAD_LATE_SHARE * len(watched)) + 2 * ordinary_share * len(watched)
    if late > allowed:
        return (f"{late} of {len(watched)} ticks came over {LATE_MS:.0f} ms after the one before, "
                f"where the run's ordinary ticks allow {allowed:.1f} ({describe(watched)})")
    return None
