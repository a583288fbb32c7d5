"""Sound as the game plays it, captured through SDL's disk audio driver: a file that grows by
the device's samples in real time, silence included."""

import array
import sys

from .constants import BYTES_PER_SECOND, FRAME_BYTES, SOUND_RATE

LOUD = 1000  # far above rounding noise; the cues peak near full scale
# hitwall.wav lasts 0.2 s; the crash cue, bang.wav, twice as long.
WALL_CUE_SECONDS = (0.15, 0.3)


def disk_driver(path):
    """The environment that sends a program's sound to the file at path."""
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}


def read_capture(path):
    """The samples written to path so far (none before the device opens)."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def audible(audio, start=0):
    """Whether any sample from byte start on is other than silence."""
    return any(audio[start:])


def loud(audio):
    """Whether some sample reaches LOUD: a cue, not noise."""
    samples = array.array("h")
    samples.frombytes(audio[:len(audio) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return any(abs(s) > LOUD for s in samples)


def sound_span(audio):
    """(first, end) byte offsets of the sound in audio, from its first non-silent byte to just
    after its last; None for silence."""
    first = len(audio) - len(audio.lstrip(b"\0"))
    if first == len(audio):
        return None
    return first, len(audio.rstrip(b"\0"))


def seconds(byte_count):
    return byte_count / FRAME_BYTES / SOUND_RATE


__all__ = ["BYTES_PER_SECOND", "FRAME_BYTES", "SOUND_RATE", "audible", "disk_driver", "loud",
           "read_capture", "seconds", "sound_span"]


def finished_cue(sound):
    """(first, end) byte span of the sound in a capture once half a second of silence or more
    has followed its start, so that the cue cannot still be playing; None before."""
    span = sound_span(sound)
    if span is None or len(sound) < span[0] + BYTES_PER_SECOND // 2:
        return None
    return span
