"""The assets as a player meets them: cues that read on small speakers and start and end in
silence, winner pictures whose shadow fades out inside them, a soft horizon, menu icons that are
the window's pictogram at every size; and the generator makes all of them again byte for byte.
"""

import argparse
import os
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
MENU_ICON_SIZES = (48, 64, 128, 256)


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


def svg_rectangles(root):
    """{fill: [(x, y, w, h)]} of the scalable icon's groups."""
    ns = {"svg": "http://www.w3.org/2000/svg"}
    return {group.get("fill"): [tuple(float(r.get(k)) for k in ("x", "y", "width", "height"))
                                for r in group.findall("svg:rect", ns)]
            for group in root.findall("svg:g", ns)}


def covered(rects, x, y, margin):
    """Whether point (x, y) lies at least margin inside one of rects."""
    return any(rx + margin <= x <= rx + w - margin and ry + margin <= y <= ry + h - margin
               for rx, ry, w, h in rects)


def near(rects, x, y, margin):
    return any(rx - margin <= x <= rx + w + margin and ry - margin <= y <= ry + h + margin
               for rx, ry, w, h in rects)


class IconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        root = ElementTree.parse(path("icon.svg")).getroot()
        cls.units = float(root.get("viewBox").split()[2])
        groups = svg_rectangles(root)
        cls.black = groups.pop("#000000")
        (cls.outline_colour, cls.outline), = groups.items()

    def test_the_scalable_icon_is_the_window_pictogram(self):
        window = picture("icon-32.png", "RGBA")
        self.assertEqual(self.units, 32)
        for y in range(32):
            for x in range(32):
                self.assertEqual(covered(self.black, x + 0.5, y + 0.5, 0), window[y, x, 3] == 255,
                                 (x, y))

    def test_each_menu_icon_is_the_scalable_one_drawn_black_with_a_light_outline(self):
        light = [int(self.outline_colour[i:i + 2], 16) for i in (1, 3, 5)]
        self.assertGreater(min(light), 200, self.outline_colour)
        for size in MENU_ICON_SIZES:
            with self.subTest(size=size):
                icon = picture(f"icon-{size}.png", "RGBA")
                self.assertEqual(icon.shape, (size, size, 4))
                unit = size / self.units
                # Pixel centres a pixel or more away from every edge have one clear colour.
                wrong = 0
                for py in range(size):
                    for px in range(size):
                        x, y, m = (px + 0.5) / unit, (py + 0.5) / unit, 1.0 / unit
                        pixel = icon[py, px]
                        if covered(self.black, x, y, m):
                            wrong += not (pixel[3] == 255 and pixel[:3].max() < 30)
                        elif covered(self.outline, x, y, m) and not near(self.black, x, y, m):
                            wrong += not (pixel[3] == 255 and (pixel[:3] - light).max() < 30)
                        elif not near(self.outline, x, y, m):
                            wrong += pixel[3] != 0
                self.assertEqual(wrong, 0, f"{wrong} pixels unlike the scalable icon")


class GeneratorTest(unittest.TestCase):
    def test_running_it_again_gives_the_committed_files(self):
        with tempfile.TemporaryDirectory(prefix="vandrel-assets-") as out:
            result = subprocess.run([path("generate.sh"), out], capture_output=True, text=True,
                                    timeout=240)
            self.assertEqual(result.returncode, 0, result.stderr)
            made = sorted(os.listdir(out))
            committed = sorted(n for n in os.listdir(ASSETS) if not n.startswith("generate."))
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
