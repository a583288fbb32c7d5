#!/usr/bin/env python3
"""Writes the sound files the reliability tests play as cues.

cues/ holds files the game must not play: each one would sound (its samples are a loud square
wave) if the loader took it, so silence in the tests means the loader refused it. playable/
holds small valid files in the other formats the loader accepts; they seed the fuzzer too.

Run once after changing it; the outputs are committed. Standard library only. Files named fuzz-*
in cues/ are inputs the fuzzer found, kept as it wrote them; this script leaves them alone.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PCM, ADPCM_MS, IEEE_FLOAT, ALAW, MULAW, IMA_ADPCM, MPEG_LAYER3 = 1, 2, 3, 6, 7, 0x11, 0x55


def square(frames, channels=1, amplitude=20000):
    """16-bit little-endian samples of a 441 Hz square wave at 22,050 Hz."""
    out = bytearray()
    for i in range(frames):
        value = amplitude if (i // 25) % 2 == 0 else -amplitude
        out += struct.pack("<h", value) * channels
    return bytes(out)


def fmt_chunk(tag=PCM, channels=1, rate=22050, bits=16, block=None, extra=b""):
    block = block if block is not None else channels * max(bits, 8) // 8
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * block & 0xFFFFFFFF, block, bits)
    if extra or tag != PCM:
        body += struct.pack("<H", len(extra)) + extra
    return chunk(b"fmt ", body)


def chunk(fourcc, body, declared=None):
    size = len(body) if declared is None else declared
    return fourcc + struct.pack("<I", size) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tiny_png():
    """A real 1x1 PNG, to stand for a picture someone renamed."""
    def png_chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(b"\0\xff\0\0")) + png_chunk(b"IEND", b""))


def broken():
    good = riff(fmt_chunk(), chunk(b"data", square(2205)))
    data = square(2205)
    return {
        "empty.wav": b"",
        # Cut inside the fmt chunk: the format is never complete.
        "truncated-header.wav": good[:30],
        # The data chunk says 0.2 s, the file holds 0.1 s of it.
        "truncated-data.wav": riff(fmt_chunk(), chunk(b"data", data, declared=2 * len(data)))[
            :44 + len(data)],
        # A data size of nearly 4 GiB in a file of a few kilobytes.
        "data-larger-than-file.wav": riff(fmt_chunk(), chunk(b"data", data, declared=0xFFFFFF00)),
        "zero-channels.wav": riff(fmt_chunk(channels=0, block=2), chunk(b"data", data)),
        # Below what SDL itself refuses, far above any real sound card.
        "huge-rate.wav": riff(fmt_chunk(rate=2_000_000_000), chunk(b"data", data)),
        "zero-rate.wav": riff(fmt_chunk(rate=0), chunk(b"data", data)),
        "odd-bit-depth.wav": riff(fmt_chunk(bits=12, block=2), chunk(b"data", data)),
        "zero-bit-depth.wav": riff(fmt_chunk(bits=0, block=2), chunk(b"data", data)),
        # SDL decodes some compressed formats (ADPCM, A-law, mu-law) but no MPEG: an MP3 in a WAV
        # container is the compressed file that must stay silent.
        "mp3-in-wav.wav": riff(fmt_chunk(tag=MPEG_LAYER3, bits=0, block=1, extra=b"\0" * 12),
                               chunk(b"data", data)),
        # A decodable compression whose blocks cannot even hold their own headers.
        "adpcm-bad-block.wav": riff(
            fmt_chunk(tag=ADPCM_MS, bits=4, block=3,
                      extra=struct.pack("<HH", 2, 7) + b"\0" * 28), chunk(b"data", data)),
        "no-data-chunk.wav": riff(fmt_chunk()),
        "data-before-fmt.wav": b"RIFF" + struct.pack("<I", 4 + 8 + len(data) + 24) + b"WAVE"
                               + chunk(b"data", data) + fmt_chunk(),
        "not-a-wav.wav": tiny_png(),
        "text.wav": b"This is not a sound.\n" * 20,
    }


def nibbles(count, seed):
    return bytes((seed * 73 + i * 151) & 0xFF for i in range(count))


def ms_adpcm(channels, blocks, block=256):
    coefficients = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
    per_block = (block - 7 * channels) * 8 // (4 * channels) + 2
    extra = struct.pack("<HH", per_block, len(coefficients)) + b"".join(
        struct.pack("<hh", *pair) for pair in coefficients)
    data = b""
    for n in range(blocks):
        header = (bytes([n % 7] * channels) + struct.pack("<h", 64) * channels
                  + struct.pack("<h", 1000) * channels + struct.pack("<h", -1000) * channels)
        data += header + nibbles(block - len(header), n)
    return riff(fmt_chunk(tag=ADPCM_MS, channels=channels, bits=4, block=block, extra=extra),
                chunk(b"data", data))


def ima_adpcm(channels, blocks, block=512):
    per_block = (block - 4 * channels) * 8 // (4 * channels) + 1
    data = b""
    for n in range(blocks):
        header = struct.pack("<hBB", 500, 20 + n, 0) * channels
        data += header + nibbles(block - len(header), n)
    return riff(fmt_chunk(tag=IMA_ADPCM, channels=channels, bits=4, block=block,
                          extra=struct.pack("<H", per_block)), chunk(b"data", data))


def playable():
    """Valid files in formats other than the game's own: 16-bit stereo PCM at 44,100 Hz."""
    frames = 800

    def tone(i, rate):
        return math.sin(2 * math.pi * 440 * i / rate)

    pcm8 = bytes(int(128 + 100 * tone(i, 8000)) for i in range(frames))
    pcm24 = b"".join(struct.pack("<i", int(4_000_000 * tone(i, 48000)))[:3] * 2
                     for i in range(frames))
    floats = b"".join(struct.pack("<f", 0.5 * tone(i, 44100)) for i in range(frames))
    law = bytes((0x55 ^ (i * 37)) & 0xFF for i in range(frames))
    return {
        # Any nibbles are valid ADPCM; what must be right is the layout of headers and blocks.
        "ms-adpcm-mono-22050.wav": ms_adpcm(channels=1, blocks=4),
        "ima-adpcm-stereo-22050.wav": ima_adpcm(channels=2, blocks=4),
        "pcm8-mono-8000.wav": riff(fmt_chunk(channels=1, rate=8000, bits=8), chunk(b"data", pcm8)),
        "pcm24-stereo-48000.wav": riff(fmt_chunk(channels=2, rate=48000, bits=24),
                                       chunk(b"data", pcm24)),
        "float32-mono-44100.wav": riff(fmt_chunk(tag=IEEE_FLOAT, rate=44100, bits=32),
                                       chunk(b"data", floats)),
        "alaw-mono-8000.wav": riff(fmt_chunk(tag=ALAW, rate=8000, bits=8), chunk(b"data", law)),
        "mulaw-mono-8000.wav": riff(fmt_chunk(tag=MULAW, rate=8000, bits=8), chunk(b"data", law)),
    }


def main():
    for folder, files in (("cues", broken()), ("playable", playable())):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(HERE, folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
