"""The assets as a player meets them: cues that read on small speakers and start and end in
silence, winner pictures whose shadow fades out inside them, a soft horizon, an icon drawn in
smooth shapes whose blocks and moon stand out at every size down to 16 x 16; and the generator
makes all of them again byte for byte.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import xml.etree.ElementTree as ElementTree

import numpy as np
from PIL import Image
from vandrel_testing import session

ASSETS = None  # set from --source

RATE, CHANNELS, SAMPLE_BYTES = 44100, 2, 2  # the sound device's own format
FULL_SCALE = 32768
PICTURE = (274, 251)  # a winner picture, laid over the playfield's top-left corner
HORIZON_BAND = (175, 210)  # rows where the sky meets the sea


def path(name):
    return os.path.join(ASSETS, name)


def cue(name):
    """The samples of a cue file, frames x channels, after checking its format."""
    with wave.open(path(name)) as w:
        layout = (w.getframerate(), w.getnchannels(), w.getsampwidth())
        assert layout == (RATE, CHANNELS, SAMPLE_BYTES), f"{name}: {layout}"
        raw = w.readframes(w.getnframes())
    return np.frombuffer(raw, "<i2").reshape(-1, CHANNELS).astype(float)


def decibels(ratio):
    return 20.0 * np.log10(ratio)


def rms(samples):
    return np.sqrt(np.mean(samples ** 2))


def band_share(mono, low, high):
    """The share of the cue's energy between low and high Hz."""
    power = np.abs(np.fft.rfft(mono)) ** 2
    frequency = np.fft.rfftfreq(len(mono), 1.0 / RATE)
    return power[(frequency >= low) & (frequency <= high)].sum() / power.sum()


def picture(name, mode="RGB"):
    with Image.open(path(name)) as image:
        return np.asarray(image.convert(mode)).astype(float)


class CueTest(unittest.TestCase):
    def test_both_cues_start_and_end_at_zero_and_peak_near_minus_3_dbfs(self):
        for name in ("hitwall.wav", "bang.wav"):
            with self.subTest(name):
                samples = cue(name)
                # A cue that starts or stops away from zero clicks on its own.
                self.assertEqual(samples[0].tolist(), [0, 0])
                self.assertEqual(samples[-1].tolist(), [0, 0])
                peak = np.abs(samples).max()
                self.assertLess(peak, FULL_SCALE - 1, "clipped")
                self.assertAlmostEqual(decibels(peak / FULL_SCALE), -3.0, delta=0.5)

    def test_the_wall_knock_reads_on_small_speakers_and_is_as_loud_as_the_crash(self):
        wall, crash = cue("hitwall.wav"), cue("bang.wav")
        self.assertAlmostEqual(len(wall) / RATE, 0.2, delta=0.05)
        # Laptop and phone speakers give little below a few hundred hertz.
        share = band_share(wall.mean(axis=1), 300.0, 4000.0)
        self.assertGreaterEqual(share, 0.5, f"{share:.0%} of the energy in 300 Hz to 4 kHz")
        difference = decibels(rms(wall) / rms(crash))
        self.assertLessEqual(abs(difference), 3.0, f"{difference:+.1f} dB against bang.wav")


class PictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.background = picture("background.jpg")

    def test_the_winner_words_sit_at_the_lower_right_and_their_shadow_fades_out_inside(self):
        width, height = PICTURE
        under = self.background[:height, :width]
        for name in ("bluewins.jpg", "redwins.jpg"):
            with self.subTest(name):
                words = picture(name)
                self.assertEqual(words.shape[:2], (height, width))
                # Where the words and their shadow are: clearly unlike the background.
                ys, xs = np.nonzero(np.abs(words - under).sum(axis=2) > 60)
                box = (xs.max() - xs.min() + 1, ys.max() - ys.min() + 1)
                self.assertTrue(95 <= box[0] <= 115 and 75 <= box[1] <= 95, box)
                self.assertLessEqual(width - 1 - xs.max(), 12, "words away from the right edge")
                self.assertLessEqual(height - 1 - ys.max(), 12, "words away from the bottom")
                # The last two rows and columns darken the background no more than JPEG's own
                # noise: no line where the picture ends over the playfield.
                darker = under.mean(axis=2) - words.mean(axis=2)
                for edge, strip in (("bottom", darker[-2:, :]), ("right", darker[:, -2:])):
                    self.assertLessEqual(strip.max(), 10, f"the shadow is cut at the {edge}")
                    self.assertLessEqual(abs(strip.mean()), 2, f"the shadow reaches the {edge}")

    def test_the_horizon_is_soft_with_no_light_line_on_it(self):
        top, bottom = HORIZON_BAND
        grey = picture("background.jpg", "L")
        # In strips across the picture, so that an edge in one place is not averaged away.
        for left in range(0, grey.shape[1], 62):
            with self.subTest(columns=left):
                rows = grey[top:bottom, left:left + 62].mean(axis=1)
                steps = np.diff(rows)
                # Sky to sea is about 45 levels: spread over several rows, never one step.
                self.assertGreater(rows[-1] - rows[0], 30)
                self.assertLessEqual(steps.max(), 12, f"a hard edge of {steps.max():.0f} levels")
                # Going down, a row is never lighter than the rows just below it.
                above = max(rows[y] - rows[y + 1:y + 4].max() for y in range(len(rows) - 3))
                self.assertLessEqual(above, 1.5, "a light line along the horizon")


SVG = "{http://www.w3.org/2000/svg}"
ICON_UNITS = 256
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# The window's own icon first (SDL's loader takes the first image of the most colours), then the
# title bar's sizes, then Explorer's large one as PNG.
ICO_SIZES = (48, 32, 16, 256)
ICO_AS_PNG = 256
BLOCK_COLOURS = {"blue": (0, 0, 255), "red": (255, 0, 0)}
# WCAG's least contrast for a graphic that must be made out; the moon against the sky beside it
# and each block's rim against the sea around it must have at least this.
LEAST_CONTRAST = 3.0


def luminance(rgb):
    """Relative luminance of sRGB colours (last axis R, G, B in 0 to 255)."""
    c = np.asarray(rgb, float) / 255.0
    linear = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return linear @ np.array([0.2126, 0.7152, 0.0722])


def contrast(a, b):
    light, dark = max(a, b), min(a, b)
    return (light + 0.05) / (dark + 0.05)


def within(box, size, grow=0):
    """Which pixels lie wholly inside box (x0, y0, x1, y1 in icon units) at size pixels, the box
    grown by grow pixels each way."""
    scale = size / ICON_UNITS
    x0, y0 = (np.ceil(v * scale - 1e-9) - grow for v in box[:2])
    x1, y1 = (np.floor(v * scale + 1e-9) + grow for v in box[2:])
    ys, xs = np.mgrid[0:size, 0:size]
    return (xs >= x0) & (xs < x1) & (ys >= y0) & (ys < y1)


def ring(box, size):
    """The pixels just outside box, one pixel wide."""
    return within(box, size, grow=1) & ~within(box, size)


class IconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svg = ElementTree.parse(path("icon.svg")).getroot()
        cls.parts = {e.get("id"): e for e in cls.svg.iter() if e.get("id")}
        cls.icons = {size: picture(f"icon-{size}.png", "RGBA") for size in ICON_SIZES}

    def block(self, name):
        """(outer box, inner box, fill) of a block: the black rim and the colour inside it."""
        rim, inside = self.parts[name].findall(f"{SVG}rect")
        boxes = [tuple(float(r.get(k)) for k in ("x", "y")) for r in (rim, inside)]
        boxes = [(x, y, x + float(r.get("width")), y + float(r.get("height")))
                 for (x, y), r in zip(boxes, (rim, inside))]
        self.assertEqual(rim.get("fill"), "#000000", name)
        return boxes[0], boxes[1], inside.get("fill")

    def test_the_scalable_icon_is_drawn_in_smooth_shapes(self):
        self.assertEqual(self.svg.get("viewBox"), f"0 0 {ICON_UNITS} {ICON_UNITS}")
        tags = [e.tag.replace(SVG, "") for e in self.svg.iter()]
        self.assertNotIn("image", tags, "a picture inside the drawing")
        self.assertEqual(self.parts["moon"].tag, f"{SVG}circle")
        curves = [e for e in self.svg.iter(f"{SVG}path") if set("cqtsaCQTSA") & set(e.get("d"))]
        self.assertTrue(curves, "no curved path")
        # Not pixel art: the whole drawing is a few dozen shapes, and the moon's edge at 256
        # pixels shades from the moon into the sky.
        self.assertLess(sum(t in ("rect", "circle", "path") for t in tags), 50, tags)
        icon, moon = self.icons[256], self.parts["moon"]
        cx, cy, r = (float(moon.get(k)) for k in ("cx", "cy", "r"))
        ys, xs = np.mgrid[0:256, 0:256] + 0.5
        edge = np.abs(np.hypot(xs - cx, ys - cy) - r) < 0.5
        lum = luminance(icon[..., :3])
        inside = lum[np.hypot(xs - cx, ys - cy) < r - 2].min()
        outside = lum[(np.hypot(xs - cx, ys - cy) > r + 2) & (np.hypot(xs - cx, ys - cy) < r + 4)]
        between = (lum[edge] > outside.max()) & (lum[edge] < inside)
        self.assertGreater(between.mean(), 0.5, "the moon's edge is not smooth")

    def test_every_size_is_a_tile_with_round_corners(self):
        for size, icon in self.icons.items():
            with self.subTest(size=size):
                self.assertEqual(icon.shape, (size, size, 4))
                alpha = icon[..., 3]
                # A corner pixel is mostly outside the rounding even at 16 x 16.
                corners = [alpha[0, 0], alpha[0, -1], alpha[-1, 0], alpha[-1, -1]]
                self.assertLess(max(corners), 64, corners)
                middle = slice(size // 4, size - size // 4)
                self.assertTrue((alpha[middle, :] == 255).all() and (alpha[:, middle] == 255).all())

    def test_the_two_blocks_and_the_moon_stand_out_at_every_size_down_to_16(self):
        moon = self.parts["moon"]
        cx, cy, r = (float(moon.get(k)) for k in ("cx", "cy", "r"))
        # The square inside the moon's circle, which every pixel of it at any size is within.
        moon_core = (cx - r / 2 ** 0.5, cy - r / 2 ** 0.5, cx + r / 2 ** 0.5, cy + r / 2 ** 0.5)
        blocks = {name: self.block(name) for name in BLOCK_COLOURS}
        self.assertLess(blocks["blue"][0][2], blocks["red"][0][0], "Blue is not left of Red")
        for size, icon in self.icons.items():
            rgb = icon[..., :3]
            lum = luminance(rgb)
            for name, colour in BLOCK_COLOURS.items():
                outer, inner, fill = blocks[name]
                self.assertEqual(fill, "#%02x%02x%02x" % colour, name)
                with self.subTest(size=size, block=name):
                    # The block's own colour, undimmed, over three pixels square at 16 x 16.
                    core = within(inner, size)
                    side = min(core.any(axis=0).sum(), core.any(axis=1).sum())
                    self.assertGreaterEqual(side, 3 * size // 16)
                    self.assertLessEqual(np.abs(rgb[core] - colour).max(), 2)
                    # Its rim, however thin at this size, darker than the sea around it.
                    rim = np.median(lum[within(outer, size) & ~core])
                    around = np.median(lum[ring(outer, size)])
                    self.assertGreaterEqual(contrast(rim, around), LEAST_CONTRAST)
            with self.subTest(size=size, part="the sea between the blocks"):
                gap = within((blocks["blue"][0][2], blocks["red"][0][1], blocks["red"][0][0],
                              blocks["blue"][0][3]), size)
                self.assertGreaterEqual(gap.any(axis=0).sum(), size // 16, "the blocks touch")
                for colour in BLOCK_COLOURS.values():
                    self.assertGreater(np.abs(rgb[gap] - colour).sum(axis=-1).min(), 150)
            with self.subTest(size=size, part="moon"):
                core = within(moon_core, size)
                self.assertGreaterEqual(core.sum(), 4)
                sky = ring((cx - r, cy - r, cx + r, cy + r), size)
                self.assertGreaterEqual(contrast(lum[core].min(), np.median(lum[sky])),
                                        LEAST_CONTRAST)

    def test_the_ico_holds_the_window_icon_first_and_each_small_size(self):
        with open(path("vandrel.ico"), "rb") as f:
            data = f.read()
        reserved, kind, count = struct.unpack_from("<HHH", data)
        self.assertEqual((reserved, kind), (0, 1))
        entries = [struct.unpack_from("<BBBBHHII", data, 6 + 16 * n) for n in range(count)]
        self.assertEqual([e[0] or 256 for e in entries], list(ICO_SIZES))
        for (width, height, colours, _, planes, bits, length, offset), size in zip(entries,
                                                                                 ICO_SIZES):
            with self.subTest(size=size):
                self.assertEqual((width, height, colours, planes, bits),
                                 (size % 256, size % 256, 0, 1, 32))
                blob = data[offset:offset + length]
                if size == ICO_AS_PNG:
                    with open(path(f"icon-{size}.png"), "rb") as f:
                        self.assertTrue(blob == f.read(), "not the PNG of that size")
                    continue
                header = struct.unpack_from("<IiiHHI", blob)
                self.assertEqual(header, (40, size, 2 * size, 1, 32, 0))
                colour_bytes = size * size * 4
                bgra = np.frombuffer(blob, np.uint8, colour_bytes, 40).reshape(size, size, 4)
                rgba = bgra[::-1][..., [2, 1, 0, 3]]
                self.assertTrue((rgba == self.icons[size]).all(), "not the PNG of that size")
                # Where the mask lets the picture through, SDL takes the pixel as opaque.
                stride = ((size + 31) // 32) * 4
                mask = np.unpackbits(np.frombuffer(blob, np.uint8, stride * size,
                                                   40 + colour_bytes).reshape(size, stride),
                                     axis=1)[::-1, :size]
                self.assertTrue(((mask == 1) == (rgba[..., 3] < 255)).all())


class GeneratorTest(unittest.TestCase):
    def test_running_it_again_gives_the_committed_files(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-assets-") as out:
            result = subprocess.run([path("generate.sh"), out], capture_output=True, text=True,
                                    timeout=240)
            self.assertEqual(result.returncode, 0, result.stderr)
            made = sorted(os.listdir(out))
            # Everything in the folder but the generator itself and its README.
            committed = sorted(n for n in os.listdir(ASSETS)
                               if not n.startswith("generate.") and n != "README.md")
            self.assertEqual(made, committed)
            for name in made:
                with open(os.path.join(out, name), "rb") as a, open(path(name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f"{name} differs from the committed one")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    ASSETS = os.path.join(args.source, "assets")
    sys.argv[1:] = rest
    session.main()
