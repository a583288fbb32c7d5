"""Headless sides of an online match: vandrel-trace's scripts of presses, and the key codes and
exit statuses its online peer knows."""

import random

STATUS_PLAYED, STATUS_REFUSED, STATUS_LOST = 0, 3, 4
ARROWS_AND_ENTER = (37, 38, 39, 40, 13)  # Blue's keys, which a host presses
LETTERS_AND_ENTER = (65, 87, 68, 83, 13)  # Red's, which a joiner presses


def script(keys, ticks, seed):
    """A player's script: a press now and then, `ticks` ticks in all."""
    rng = random.Random(seed)
    lines, tick = [], 0
    while tick < ticks:
        step = min(rng.randint(1, 8), ticks - tick)
        lines.append(f"tick {step}")
        tick += step
        lines.append(f"key {rng.choice(keys)}")
    return "\n".join(lines) + "\n"
