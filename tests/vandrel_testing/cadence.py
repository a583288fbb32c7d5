"""The ticks' cadence from the probe build's log, judged so that a fault fails and a loaded machine
does not.

A loaded machine delays a tick now and then, anywhere in the run, and stretches the time a tick's
work takes by the share of the processors the game gets: a sanitizer build beside a full test run
once took 139 ms between two of the densest demo's ticks. The faults these tests guard against
held the loop for 147 ms to 1.4 s, once or at each tick they touch, by working too long or by
waiting. So each gap between two ticks is judged three ways: no gap is as long as a stall that
load never made; the processor time the game spent in it, which load does not stretch, fits in
one tick; and of the gaps in which the game did little work, the watched ones come late (past two
periods) hardly more often than the same run's ordinary ones."""

import collections
import os

from vandrel_testing.constants import TICK_PERIOD_MS

LATE_MS = 2 * TICK_PERIOD_MS
# Longer than any load has held a tick, shorter than the faults that hold the loop at once.
STALL_MS = 400
# A tick's work, in processor time, fits in the tick; under the sanitizers, which make the game's
# own code many times slower (the densest demo's tick takes 22 to 41 ms of work there, 1.3 ms
# without), in three.
WORK_MS = TICK_PERIOD_MS * (3 if os.environ.get("VANDREL_SANITIZED") else 1)
# A gap with less work than this that came late waited for something: a processor or a fault.
IDLE_MS = TICK_PERIOD_MS / 4
# The late ticks that load alone may bring into a watched stretch of the run, however the rest
# of the run went: two, or one in twenty of a long stretch.
LOAD_LATE = 2
LOAD_LATE_SHARE = 0.05

Gap = collections.namedtuple("Gap", "wall work")  # ms between two ticks, and processor ms in it


def tick_records(log):
    """(monotonic ns, processor ns) of each tick the probe log at path log holds."""
    with open(log) as f:
        return [tuple(int(word) for word in line.split()[1:3]) for line in f
                if line.startswith("T ")]


def gaps(records):
    return [Gap((b[0] - a[0]) / 1e6, (b[1] - a[1]) / 1e6) for a, b in zip(records, records[1:])]


def describe(gaps):
    walls = sorted(gap.wall for gap in gaps)
    return (f"{len(gaps)} tick gaps, {walls[0]:.1f} to {walls[-1]:.1f} ms, median "
            f"{walls[len(walls) // 2]:.1f} ms, at most {max(gap.work for gap in gaps):.1f} ms "
            "of work")


def cadence_fault(watched, ordinary=()):
    """What is wrong with the watched gaps against the same run's ordinary ones, or None when
    they keep the cadence as well as load lets them."""
    stall = max(gap.wall for gap in watched)
    if stall > STALL_MS:
        return f"a tick stalled for {stall:.0f} ms ({describe(watched)})"
    work = max(gap.work for gap in watched)
    if work > WORK_MS:
        return f"a tick's work took {work:.0f} ms of processor time ({describe(watched)})"

    def late(gaps):
        return sum(gap.wall > LATE_MS and gap.work < IDLE_MS for gap in gaps)

    ordinary_share = late(ordinary) / len(ordinary) if ordinary else 0
    allowed = max(LOAD_LATE, LOAD_LATE_SHARE * len(watched)) + 2 * ordinary_share * len(watched)
    if late(watched) > allowed:
        return (f"{late(watched)} of {len(watched)} ticks came over {LATE_MS:.0f} ms after the "
                f"one before with little work, where the run's ordinary ticks allow "
                f"{allowed:.1f} ({describe(watched)})")
    return None
