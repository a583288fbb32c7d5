"""The game's own numbers, read from the C++ headers that name them, so that a test cannot
disagree with the game about them; and where the source tree and its assets lie."""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")


def _read(header):
    """{name: number} of the `inline constexpr` numbers a header defines."""
    with open(os.path.join(ROOT, header), encoding="utf-8") as f:
        text = f.read()
    pattern = r"inline constexpr [\w:]+ (\w+) = (-?[0-9.]+)F?;"
    return {name: float(value) if "." in value else int(value)
            for name, value in re.findall(pattern, text)}


_engine = _read("engine/constants.h")
_sound = _read("shell/audio/sound_format.h")

# The design size: the playfield's inner size in pixels, the size the window opens at.
PLAYFIELD = (_engine["DesignWidth"], _engine["DesignHeight"])
BLOCK = _engine["BlockSize"]  # side of a block, outline included
STRIP = _engine["StripHeight"]  # the status strip; its lower line, row STRIP, is the top wall
FULL_HEALTH = _engine["StartHealth"]  # also a full bar's length in pixels
WALL_DAMAGE = _engine["WallDamage"]
TICK_RATE = _engine["TickRate"]  # ticks a second
TICK_PERIOD_MS = 1000 / TICK_RATE  # 40 ms between ticks
KEY_IMPULSE = _engine["KeyImpulse"]  # pixels a tick one press adds to a block's speed
FRICTION = _engine["Friction"]  # pixels a tick friction takes off it, each tick
SPEED_LIMIT = _engine["SpeedLimit"]

# The sound device's format: what SDL's disk driver writes.
SOUND_RATE = _sound["SoundRate"]  # frames a second
FRAME_BYTES = _sound["SoundChannels"] * _sound["SoundSampleBytes"]
BYTES_PER_SECOND = SOUND_RATE * FRAME_BYTES


def _project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(vandrel VERSION ([0-9.]+)", f.read()).group(1)


VERSION = _project_version()  # what `vandrel --version` prints after the name
