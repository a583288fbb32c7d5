#!/usr/bin/python3
"""Builds Vandrel's pictures, icon and sounds from nothing but code.

Run through generate.sh.  Every random choice comes from a fixed seed so
the outputs are identical from one run to the next.
"""

import math
import os
import random
import struct
import sys
import wave

from PIL import Image, ImageDraw, ImageFilter, ImageFont

# Where the outputs go: this folder, unless main() is given another.
OUTPUT = os.path.dirname(os.path.abspath(__file__))

W, H = 434, 386
HORIZON = 190
MOON_X, MOON_Y, MOON_R = 338.0, 64.0, 19.0

WIN_W, WIN_H = 274, 251


def out(name):
    return os.path.join(OUTPUT, name)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return (lerp(c1[0], c2[0], t), lerp(c1[1], c2[1], t), lerp(c1[2], c2[2], t))


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


# ---------------------------------------------------------------- noise

class Noise:
    """Smooth lattice value noise, sampled at any real coordinate so the sea
    ripples can shrink towards the horizon."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.perm = list(range(256))
        rng.shuffle(self.perm)
        self.perm += self.perm
        self.val = [rng.random() for _ in range(256)]

    def at(self, x, y):
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        xi &= 255
        yi &= 255
        p, v = self.perm, self.val
        a = v[p[p[xi] + yi]]
        b = v[p[p[xi + 1] + yi]]
        c = v[p[p[xi] + yi + 1]]
        d = v[p[p[xi + 1] + yi + 1]]
        ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10)
        uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10)
        top = a + (b - a) * ux
        bot = c + (d - c) * ux
        return top + (bot - top) * uy

    def fbm(self, x, y, octaves, gain=0.5):
        total, amp, norm = 0.0, 1.0, 0.0
        for o in range(octaves):
            # Offsetting each octave keeps lattice lines from stacking up.
            total += self.at(x + o * 17.3, y + o * 31.7) * amp
            norm += amp
            amp *= gain
            x *= 2.03
            y *= 2.03
        return total / norm


# ---------------------------------------------------------------- background

SKY_TOP = (11, 10, 34)
SKY_MID = (30, 26, 74)
SKY_LOW = (68, 62, 112)
CLOUD_DARK = (58, 57, 76)
CLOUD_MID = (102, 101, 118)
CLOUD_LIT = (196, 195, 204)
MOON = (242, 238, 216)
SEA_FAR = (114, 126, 146)
SEA_NEAR = (150, 161, 174)
SEA_DEEP = (128, 142, 156)
STREAK = (62, 94, 84)
MOONLIGHT = (236, 236, 224)


def cloud_density(nz, x, y):
    # One broad band under the moon plus a thin streak lower down.
    band = math.exp(-(((y - 112.0) / 27.0) ** 2)) + 0.55 * math.exp(-(((y - 163.0) / 7.0) ** 2))
    return nz.fbm(x / 70.0, y / 22.0, 5) * band


def sky_colour(nz, x, y):
    t = y / HORIZON
    if t < 0.55:
        c = mix(SKY_TOP, SKY_MID, smoothstep(0.0, 0.55, t))
    else:
        c = mix(SKY_MID, SKY_LOW, smoothstep(0.55, 1.0, t))
    dx, dy = x - MOON_X, y - MOON_Y
    d = math.hypot(dx, dy)
    # Soft halo, small enough that the top strip stays dark.
    halo = 0.42 * math.exp(-((d / 44.0) ** 2)) + 0.12 * math.exp(-d / 105.0)
    c = mix(c, (150, 148, 182), clamp(halo))

    dens = cloud_density(nz, x, y)
    a = smoothstep(0.30, 0.56, dens)
    if a > 0.0:
        # Edges facing the moon catch its light, undersides stay dark.
        ux, uy = (-dx / d, -dy / d) if d > 0 else (0.0, 0.0)
        ahead = cloud_density(nz, x + ux * 4.0, y + uy * 4.0)
        rim = clamp((dens - ahead) * 9.0 + 0.35)
        near = math.exp(-((d / 120.0) ** 2))
        body = mix(CLOUD_DARK, CLOUD_MID, clamp(0.35 + 0.9 * near))
        c_cloud = mix(body, CLOUD_LIT, clamp(rim * (0.25 + 0.9 * near)))
        c = mix(c, c_cloud, a * 0.9)

    cover = clamp(MOON_R + 0.5 - d)
    if cover > 0.0:
        # Faint grey patches so it reads as the moon, not a lamp.
        spots = nz.fbm(x / 9.0 + 40.0, y / 9.0 + 40.0, 3)
        shade = 0.97 - 0.09 * smoothstep(0.45, 0.75, spots) - 0.05 * (d / MOON_R) ** 2
        m = (MOON[0] * shade, MOON[1] * shade, MOON[2] * shade)
        c = mix(c, m, cover * (1.0 - 0.75 * a))
    return c


RIPPLE_Z = 38.0


def sea_colour(nz, x, y):
    t = (y - HORIZON) / (H - HORIZON)
    if t < 0.2:
        c = mix(SEA_FAR, SEA_NEAR, smoothstep(0.0, 0.2, t))
    else:
        c = mix(SEA_NEAR, SEA_DEEP, smoothstep(0.2, 1.0, t))

    # Project the pixel onto the water so ripples shrink towards the horizon.
    dy = y - HORIZON + 0.6
    zw = 190.0 / dy
    xw = (x - W / 2.0) / dy
    ripple = nz.fbm(xw * 1.3 + 100.0, zw * RIPPLE_Z, 3, gain=0.6)
    # Where one pixel spans several ripples they blur into an even tone.
    detail = smoothstep(9.0, 1.2, 190.0 / (dy * dy) * RIPPLE_Z)
    s = smoothstep(0.56, 0.66, ripple) * detail
    c = mix(c, STREAK, s * (0.45 + 0.35 * t) + 0.12 * (1.0 - detail))

    # Moonlight: a broken, glittering path straight under the moon.
    width = 7.0 + 44.0 * t
    column = math.exp(-(((x - MOON_X) / width) ** 2))
    sparkle = smoothstep(0.5, 0.7, nz.fbm(xw * 3.0 + 300.0, zw * 45.0, 2))
    sparkle = lerp(0.55, sparkle, detail)
    strength = 0.55 * (1.0 - t) ** 1.2 + 0.2
    g = column * strength * (0.25 + 1.0 * sparkle)
    c = mix(c, MOONLIGHT, clamp(g * (1.0 - 0.5 * s)))
    return c


def add_stars(img, rng):
    px = img.load()
    placed = 0
    while placed < 36:
        x, y = rng.randrange(2, W - 2), rng.randrange(2, HORIZON - 24)
        if math.hypot(x - MOON_X, y - MOON_Y) < 62:
            continue
        under = px[x, y]
        if sum(under) > 190:  # behind a cloud
            continue
        level = rng.uniform(0.22, 0.55) if y > 20 else rng.uniform(0.18, 0.35)
        star = (214, 214, 236)
        px[x, y] = tuple(int(lerp(under[k], star[k], level)) for k in range(3))
        if rng.random() < 0.2:
            for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                b = px[x + ox, y + oy]
                px[x + ox, y + oy] = tuple(int(lerp(b[k], star[k], level * 0.35)) for k in range(3))
        placed += 1


SEA_SAMPLES = ((-0.25, -0.25), (0.25, -0.25), (-0.25, 0.25), (0.25, 0.25))


# Rows above and below the horizon over which sky and sea fade into each other: at night a calm
# sea's horizon is a soft band of mist, not a ruled line.
HORIZON_MIST = (6.0, 6.0)


def sea_pixel(nz, x, y):
    # Four samples a pixel keep the fine far ripples from crawling.
    acc = [0.0, 0.0, 0.0]
    for ox, oy in SEA_SAMPLES:
        s = sea_colour(nz, x + ox, y + oy)
        acc = [acc[k] + s[k] for k in range(3)]
    return [v / len(SEA_SAMPLES) for v in acc]


def render_background():
    nz = Noise(20240611)
    rng = random.Random(1187)
    mist_top, mist_bottom = HORIZON - HORIZON_MIST[0], HORIZON + HORIZON_MIST[1]
    data = []
    for y in range(H):
        for x in range(W):
            if y < mist_top:
                c = sky_colour(nz, x, y)
            elif y >= mist_bottom:
                c = sea_pixel(nz, x, y)
            else:
                # The water nearest the horizon continues its first row upwards into the mist.
                sea = sea_pixel(nz, x, max(y, HORIZON))
                c = mix(sky_colour(nz, x, y), sea, smoothstep(mist_top - 1, mist_bottom, y))
            data.append((int(c[0] + 0.5), int(c[1] + 0.5), int(c[2] + 0.5)))
    img = Image.new("RGB", (W, H))
    img.putdata(data)
    add_stars(img, rng)
    return img


# ---------------------------------------------------------------- win screens

def fit_font(font_path, lines, box_w, box_h):
    """Largest size whose two-line block fits box_w x box_h."""
    best = None
    for size in range(20, 120):
        font = ImageFont.truetype(font_path, size)
        block = layout(font, lines, size)
        bw, bh = block[2] - block[0], block[3] - block[1]
        if bw > box_w or bh > box_h:
            break
        best = (font, size)
    return best


def layout(font, lines, size):
    """Box of the lines centred on each other, the line step and each line's box."""
    scratch = ImageDraw.Draw(Image.new("L", (1, 1)))
    step = int(size * 0.84)
    boxes = []
    for n, text in enumerate(lines):
        bb = scratch.textbbox((0, n * step), text, font=font, anchor="ls")
        boxes.append(bb)
    widest = max(b[2] - b[0] for b in boxes)
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    y1 = max(b[3] for b in boxes)
    return (x0, y0, x0 + widest, y1, step, boxes)


# The shadow falls this far down and right of the words and is blurred by this radius. Its blur
# reaches about three radii beyond the outline, and all of it must fade out inside the picture:
# a shadow cut off at the picture's edge shows as a straight line over the playfield.
SHADOW_OFFSET, SHADOW_BLUR, WORD_OUTLINE = 2, 1.6, 1  # pixels
SHADOW_REACH = SHADOW_OFFSET + WORD_OUTLINE + math.ceil(3 * SHADOW_BLUR)


def render_win(bg, font_path, word, colour, name):
    lines = [word, "Wins"]
    font, size = fit_font(font_path, lines, 107, 86)
    x0, y0, x1, y1, step, boxes = layout(font, lines, size)
    margin_r = margin_b = SHADOW_REACH + 1
    ox = WIN_W - margin_r - (x1 - x0)
    oy = WIN_H - margin_b - (y1 - y0)
    block_w = x1 - x0

    pic = bg.crop((0, 0, WIN_W, WIN_H)).convert("RGBA")

    # Dark blurred copy of the words first, offset down-right, as a shadow.
    shadow = Image.new("L", pic.size, 0)
    sd = ImageDraw.Draw(shadow)
    text = Image.new("RGBA", pic.size, (0, 0, 0, 0))
    td = ImageDraw.Draw(text)
    for n, line in enumerate(lines):
        bb = boxes[n]
        lx = ox + (block_w - (bb[2] - bb[0])) / 2.0 - bb[0]
        ly = oy - y0 + n * step
        sd.text((lx + SHADOW_OFFSET, ly + SHADOW_OFFSET), line, font=font, anchor="ls", fill=255,
                stroke_width=WORD_OUTLINE, stroke_fill=255)
        td.text((lx, ly), line, font=font, anchor="ls", fill=colour + (255,),
                stroke_width=WORD_OUTLINE, stroke_fill=(0, 0, 0, 255))
    shadow = shadow.filter(ImageFilter.GaussianBlur(SHADOW_BLUR)).point(lambda v: v * 190 // 255)
    edges = (shadow.crop((0, WIN_H - 2, WIN_W, WIN_H)), shadow.crop((WIN_W - 2, 0, WIN_W, WIN_H)))
    assert all(edge.getextrema()[1] == 0 for edge in edges), f"{name}: the shadow is cut off"
    dark = Image.new("RGBA", pic.size, (0, 0, 0, 255))
    dark.putalpha(shadow)
    pic = Image.alpha_composite(pic, dark)
    pic = Image.alpha_composite(pic, text)
    pic.convert("RGB").save(out(name), quality=90, subsampling=0, optimize=True)
    return size, (ox, oy, ox + block_w, oy + (y1 - y0))


# ---------------------------------------------------------------- icon

# Black pictogram of a man and a woman, as on a washroom door.  Anything
# but '.' is black; '|' is just the bar between them, easier to spot here.
ICON32 = """
................................
......###......|.......###......
.....#####.....|......#####.....
.....#####.....|......#####.....
.....#####.....|......#####.....
......###......|.......###......
...............|................
...#########...|.....#######....
..###########..|....#########...
.##.#######.##.|...##.#####.##..
.##.#######.##.|...##.#####.##..
.##.#######.##.|...##.#####.##..
.##.#######.##.|...##.#####.##..
.##.#######.##.|...##..###..##..
.##.#######.##.|...##..###..##..
.##.#######.##.|.......###......
.##.#######.##.|......#####.....
.##.#######.##.|......#####.....
.##.#######.##.|.....#######....
....###.###....|.....#######....
....###.###....|....#########...
....###.###....|....#########...
....###.###....|...###########..
....###.###....|...###########..
....###.###....|..#############.
....###.###....|......##.##.....
....###.###....|......##.##.....
....###.###....|......##.##.....
....###.###....|......##.##.....
....###.###....|......##.##.....
....###.###....|......##.##.....
................................
"""

ICON16 = """
................
..###......###..
..###......###..
..###......###..
................
.#####....#####.
#.###.#..#.###.#
#.###.#..#.###.#
#.###.#..#.###.#
#.###.#....###..
..#.#.....#####.
..#.#.....#####.
..#.#....#######
..#.#......#.#..
..#.#......#.#..
................
"""


def parse_icon(art):
    rows = [r for r in art.strip("\n").split("\n")]
    size = len(rows)
    assert all(len(r) == size for r in rows), "icon rows must be square"
    return size, [[ch != "." for ch in r] for r in rows]


# The usual 16-colour Windows palette; only black is drawn with.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def ico_image(size, mask):
    """One 4-bpp DIB with its AND mask, as stored inside an ICO."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE16)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):  # DIBs are stored bottom-up
        # Every pixel uses palette index 0 (black); the mask decides what shows.
        xor_rows.append(bytes(xor_stride))
        bits = bytearray(and_stride)
        for x in range(size):
            if not mask[y][x]:
                bits[x >> 3] |= 0x80 >> (x & 7)
        and_rows.append(bytes(bits))
    pixels = b"".join(xor_rows) + b"".join(and_rows)
    # biSizeImage covers both bitmaps, as Windows' own icons do.
    header = header[:20] + struct.pack("<I", len(pixels)) + header[24:]
    return header + palette + pixels


def write_ico(images):
    count = len(images)
    blobs = [ico_image(size, mask) for size, mask in images]
    head = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    entries = b""
    for (size, _), blob in zip(images, blobs):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(out("vandrel.ico"), "wb") as f:
        f.write(head + entries + b"".join(blobs))


def write_icon_png(size, mask, name):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    px = img.load()
    for y in range(size):
        for x in range(size):
            if mask[y][x]:
                px[x, y] = (0, 0, 0, 255)
    img.save(out(name), optimize=True)


# The menu icons: the 32 x 32 pictogram as one set of rectangles on a 32-unit grid, written as
# SVG and drawn by PIL at each size from the same rectangles. A light band around the black
# (and across the one-unit gaps inside) makes it read on dark panels as well as light ones.
MENU_ICON_SIZES = (48, 64, 128, 256)
OUTLINE_UNITS = 0.5
OUTLINE_COLOUR = (242, 242, 236)
SUPERSAMPLE = 8


def icon_rectangles(mask):
    """(x, y, w, h) in grid units: each row's runs, merged with identical runs below them."""
    open_runs, done = {}, []
    for y, row in enumerate(mask + [[False] * len(mask)]):
        runs, x = [], 0
        while x < len(row):
            if row[x]:
                start = x
                while x < len(row) and row[x]:
                    x += 1
                runs.append((start, x - start))
            x += 1
        still = {}
        for run in runs:
            still[run] = open_runs.pop(run, y)
        done += [(rx, top, w, y - top) for (rx, w), top in open_runs.items()]
        open_runs = still
    return sorted(done, key=lambda r: (r[1], r[0]))


def outline_rectangles(rects):
    o = OUTLINE_UNITS
    return [(x - o, y - o, w + 2 * o, h + 2 * o) for x, y, w, h in rects]


def write_icon_svg(units, rects, name):
    def fmt(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")

    def group(colour, boxes):
        body = "".join('    <rect x="%s" y="%s" width="%s" height="%s"/>\n' % tuple(map(fmt, b))
                       for b in boxes)
        return '  <g fill="#%02x%02x%02x">\n%s  </g>\n' % (colour + (body,))

    with open(out(name), "w", encoding="ascii", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (units, units, units, units))
        f.write("  <title>Vandrel</title>\n")
        f.write(group(OUTLINE_COLOUR, outline_rectangles(rects)))
        f.write(group((0, 0, 0), rects))
        f.write("</svg>\n")


def write_menu_icon(units, rects, size, name):
    # Drawn large and scaled down, so the edges at sizes that are no multiple of 32 are smooth.
    big = size * SUPERSAMPLE
    scale = big / units
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    for colour, boxes in ((OUTLINE_COLOUR, outline_rectangles(rects)), ((0, 0, 0), rects)):
        for x, y, w, h in boxes:
            draw.rectangle((round(x * scale), round(y * scale),
                            round((x + w) * scale) - 1, round((y + h) * scale) - 1),
                           fill=colour + (255,))
    img.resize((size, size), Image.BOX).save(out(name), optimize=True)


# ---------------------------------------------------------------- sounds

# The sound device's own format (44.1 kHz, 16-bit stereo): a cue then needs no conversion, and
# the game reads and queues it in microseconds.
RATE = 44100
PEAK = 10 ** (-3.0 / 20.0)  # -3 dBFS


class OnePole:
    """Cheap low-pass, enough to take the hiss out of noise."""

    def __init__(self, cutoff):
        self.a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
        self.y = 0.0

    def __call__(self, x):
        self.y += self.a * (x - self.y)
        return self.y


def finish(samples, fade_s, name):
    n = len(samples)
    fade = int(fade_s * RATE)
    for k in range(fade):
        # Raised-cosine tail so the last sample lands exactly on zero.
        samples[n - fade + k] *= 0.5 * (1.0 + math.cos(math.pi * (k + 1) / fade))
    peak = max(abs(s) for s in samples)
    gain = PEAK / peak
    data = b"".join(struct.pack("<hh", v, v) for v in (int(round(s * gain * 32767)) for s in samples))
    with wave.open(out(name), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


# A knock of wood on wood: three ringing modes, all where small speakers play, with a short burst
# of band-limited noise as the strike and a soft low thump beneath it for larger ones.
KNOCK_MODES = ((610.0, 1.0, 0.050), (1370.0, 0.55, 0.026), (2480.0, 0.30, 0.014))


def make_hitwall():
    rng = random.Random(7101)
    n = int(0.20 * RATE)
    lp_wide, lp_narrow = OnePole(3500.0), OnePole(350.0)
    phase = 0.0
    s = []
    for i in range(n):
        t = i / RATE
        white = rng.uniform(-1.0, 1.0)
        # The difference of two low-passes passes roughly 350 Hz to 3.5 kHz.
        strike = (lp_wide(white) - lp_narrow(white)) * 2.5 * math.exp(-t / 0.004)
        # Struck wood starts a little flat and settles on its pitch within milliseconds.
        bend = 1.0 - 0.04 * math.exp(-t / 0.01)
        ring = sum(a * math.sin(2.0 * math.pi * f * bend * t) * math.exp(-t / d)
                   for f, a, d in KNOCK_MODES)
        freq = 70.0 + 50.0 * math.exp(-t / 0.02)
        phase += 2.0 * math.pi * freq / RATE
        thump = math.sin(phase) * math.exp(-t / 0.04)
        attack = min(1.0, i / (0.0008 * RATE))
        s.append(attack * (ring * 0.8 + strike * 0.6 + thump * 0.5))
    finish(s, 0.04, "hitwall.wav")


BANG_HITS = ((0.0, 1.0, 0.035), (0.031, 0.45, 0.025), (0.078, 0.28, 0.03))


def make_bang():
    # Two hard blocks meeting: a bright noisy crack, a few clangy partials and a thump.
    rng = random.Random(7202)
    n = int(0.42 * RATE)
    lp_crack, lp_rumble, lp_r2 = OnePole(5200.0), OnePole(420.0), OnePole(420.0)
    partials = [(180.0, 0.35, 0.10), (431.0, 0.25, 0.07), (697.0, 0.18, 0.05), (1173.0, 0.12, 0.035)]
    s = []
    for i in range(n):
        t = i / RATE
        white = rng.uniform(-1.0, 1.0)
        # The first hit, then a couple of smaller ones as the pieces settle.
        hits = sum(a * math.exp(-(t - t0) / d) for t0, a, d in BANG_HITS if t >= t0)
        crack = lp_crack(white) * hits
        rumble = lp_r2(lp_rumble(white)) * 6.0 * math.exp(-t / 0.12)
        ring = sum(a * math.sin(2.0 * math.pi * f * t) * math.exp(-t / d) for f, a, d in partials)
        thump = math.sin(2.0 * math.pi * (55.0 + 60.0 * math.exp(-t / 0.02)) * t) * math.exp(-t / 0.06)
        attack = min(1.0, i / (0.0005 * RATE))
        s.append(attack * (crack * 1.0 + rumble * 0.8 + ring * 0.7 + thump * 0.6))
    finish(s, 0.08, "bang.wav")


# ---------------------------------------------------------------- main

def main():
    global OUTPUT
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: generate.py FONT_FILE [OUTPUT_DIRECTORY]")
    font_path = sys.argv[1]
    if len(sys.argv) == 3:
        OUTPUT = sys.argv[2]

    bg = render_background()
    bg.save(out("background.jpg"), quality=90, subsampling=0, optimize=True)
    for word, colour, name in (("Blue", (40, 110, 255), "bluewins.jpg"),
                               ("Red", (255, 40, 32), "redwins.jpg")):
        size, block = render_win(bg, font_path, word, colour, name)
        print("%s: font %dpx, words at %s" % (name, size, block))

    icons = [parse_icon(ICON32), parse_icon(ICON16)]
    write_ico(icons)
    for size, mask in icons:
        write_icon_png(size, mask, "icon-%d.png" % size)
    units, mask = icons[0]
    rects = icon_rectangles(mask)
    write_icon_svg(units, rects, "icon.svg")
    for size in MENU_ICON_SIZES:
        write_menu_icon(units, rects, size, "icon-%d.png" % size)

    make_hitwall()
    make_bang()


if __name__ == "__main__":
    main()
