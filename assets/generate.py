#!/usr/bin/python3
"""Builds Vandrel's pictures, icon and sounds from nothing but code.

Run through generate.sh.  Every random choice comes from a fixed seed so
the outputs are identical from one run to the next.
"""

import io
import math
import os
import random
import struct
import subprocess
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
HALO = (150, 148, 182)
STAR = (214, 214, 236)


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
    c = mix(c, HALO, clamp(halo))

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
        px[x, y] = tuple(int(lerp(under[k], STAR[k], level)) for k in range(3))
        if rng.random() < 0.2:
            for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                b = px[x + ox, y + oy]
                px[x + ox, y + oy] = tuple(int(lerp(b[k], STAR[k], level * 0.35)) for k in range(3))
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

# The icon is the game in small: Blue's and Red's blocks on the night sea under the moon. It is
# drawn once, as an SVG of smooth shapes on a 256-unit square, and every PNG size and the .ico
# are that drawing rendered by librsvg. The blocks and the horizon lie on a grid of 16 units, so
# at 16, 32, 48 ... pixels their edges fall on pixel edges: even at 16 x 16 each block shows
# three pixels square of its pure colour inside a dark rim.
ICON_UNITS = 256
ICON_GRID = ICON_UNITS // 16
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# The .ico holds the window's own icon first, since SDL's loader takes the first image of the
# most colours, then the title bar's sizes and Explorer's large one, stored as PNG as Windows
# keeps icons that large.
ICO_SIZES = (48, 32, 16, 256)
ICO_AS_PNG = 256

ICON_CORNER = 40
ICON_HORIZON = 7 * ICON_GRID
ICON_BLOCK = 5 * ICON_GRID
# A black outline like the blocks' in play, thick enough that the rim pixels at 16 x 16 are dark.
ICON_RIM = 12
ICON_BLOCKS = (("blue", (0, 0, 255), (2 * ICON_GRID, 9 * ICON_GRID)),
               ("red", (255, 0, 0), (9 * ICON_GRID, 8 * ICON_GRID)))
ICON_MOON_X, ICON_MOON_Y, ICON_MOON_R = 196, 60, 30
ICON_HALO_R = 76
# (x, y, radius) of the grey patches that make it the moon, not a lamp.
ICON_CRATERS = ((-9, -8, 7), (10, 6, 5), (-3, 13, 4))
ICON_STARS = ((26, 26), (66, 52), (116, 18), (92, 86), (30, 88), (140, 62), (150, 94))
ICON_STAR_R = 2.5
# The sea darkens towards the viewer; its waves are drawn in that darkest tone.
ICON_SEA_DEEP = (92, 106, 130)
ICON_WAVES = ("M14 140q14-6 28 0t28 0", "M96 120q12-5 24 0t24 0", "M20 244q16-6 32 0t32 0",
              "M118 178q10-4 20 0")
# Glints of moonlight on the water under the moon, above and below the red block: (x from the
# moon's, y, half width, height).
ICON_GLINTS = ((0, 118, 14, 4), (-4, 124, 22, 5), (-6, 240, 40, 7), (4, 250, 48, 8))
# Each block's broken reflection: strokes under it, each narrower and fainter than the last.
ICON_REFLECTION = ((6, 0.5), (14, 0.35), (22, 0.2))  # (inset, opacity)


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def svg_number(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def svg_element(tag, indent, **attributes):
    # Python names stand for the SVG attributes with a hyphen: stop_color for stop-color.
    text = " ".join('%s="%s"' % (name.rstrip("_").replace("_", "-"),
                                 svg_number(value) if isinstance(value, (int, float)) else value)
                    for name, value in attributes.items())
    return "%s<%s %s/>\n" % ("  " * indent, tag, text)


def svg_gradient(tag, ident, stops, **geometry):
    body = "".join(svg_element("stop", 3, offset=offset, stop_color=hex_colour(colour),
                               **({} if opacity == 1 else {"stop_opacity": opacity}))
                   for offset, colour, opacity in stops)
    opening = svg_element(tag, 2, id=ident, gradientUnits="userSpaceOnUse", **geometry)
    return opening.replace("/>", ">") + body + "    </%s>\n" % tag


def svg_group(indent, children, **attributes):
    opening = svg_element("g", indent, **attributes).replace("/>", ">")
    return opening + "".join(children) + "  " * indent + "</g>\n"


def icon_block(ident, colour, x, y):
    s, r = ICON_BLOCK, ICON_RIM
    reflection = [svg_element("rect", 3, x=x + inset, y=y + s + 4 + 8 * n, width=s - 2 * inset,
                              height=4, rx=2, opacity=opacity)
                  for n, (inset, opacity) in enumerate(ICON_REFLECTION)]
    return (svg_group(2, reflection, fill=hex_colour(colour))
            + svg_group(2, [svg_element("rect", 3, x=x, y=y, width=s, height=s, rx=6,
                                        fill="#000000"),
                            svg_element("rect", 3, x=x + r, y=y + r, width=s - 2 * r,
                                        height=s - 2 * r, fill=hex_colour(colour))],
                        id=ident))


def icon_svg():
    u, h = ICON_UNITS, ICON_HORIZON
    mx, my = ICON_MOON_X, ICON_MOON_Y
    defs = (svg_gradient("linearGradient", "sky-fade", ((0, SKY_TOP, 1), (0.55, SKY_MID, 1),
                                                   (1, SKY_LOW, 1)), x1=0, y1=0, x2=0, y2=h)
            + svg_gradient("linearGradient", "sea-fade", ((0, SEA_FAR, 1), (0.2, SEA_NEAR, 1),
                                                     (1, ICON_SEA_DEEP, 1)),
                           x1=0, y1=h, x2=0, y2=u)
            + svg_gradient("radialGradient", "halo", ((0.35, HALO, 0.6), (1, HALO, 0)),
                           cx=mx, cy=my, r=ICON_HALO_R)
            + svg_gradient("linearGradient", "moonlight", ((0, MOONLIGHT, 0.55),
                                                           (1, MOONLIGHT, 0.1)),
                           x1=0, y1=h, x2=0, y2=u)
            + '    <clipPath id="tile">\n'
            + svg_element("rect", 3, width=u, height=u, rx=ICON_CORNER)
            + "    </clipPath>\n")
    moon_patch = tuple(int(v * 0.9) for v in MOON)
    scene = [
        svg_element("rect", 2, id="sky", width=u, height=h, fill="url(#sky-fade)"),
        svg_element("rect", 2, id="sea", y=h, width=u, height=u - h, fill="url(#sea-fade)"),
        # The moon's light on the water, widening towards the viewer.
        svg_element("path", 2, d="M%d %dh20l34 %dh-88z" % (mx - 10, h, u - h),
                    fill="url(#moonlight)"),
        svg_element("circle", 2, cx=mx, cy=my, r=ICON_HALO_R, fill="url(#halo)"),
        svg_group(2, [svg_element("circle", 3, cx=x, cy=y, r=ICON_STAR_R)
                      for x, y in ICON_STARS], fill=hex_colour(STAR)),
        svg_element("circle", 2, id="moon", cx=mx, cy=my, r=ICON_MOON_R, fill=hex_colour(MOON)),
        svg_group(2, [svg_element("circle", 3, cx=mx + dx, cy=my + dy, r=r)
                      for dx, dy, r in ICON_CRATERS], fill=hex_colour(moon_patch)),
        svg_group(2, [svg_element("path", 3, d="M%d %dq%d -%d %d 0q-%d %d -%d 0z"
                                  % (mx + dx - w, y, w, t, 2 * w, w, t, 2 * w))
                      for dx, y, w, t in ICON_GLINTS], fill=hex_colour(MOONLIGHT), opacity=0.9),
        svg_group(2, [svg_element("path", 3, d=d) for d in ICON_WAVES], fill="none",
                  stroke=hex_colour(ICON_SEA_DEEP), stroke_width=3, stroke_linecap="round",
                  opacity=0.6),
    ] + [icon_block(ident, colour, x, y) for ident, colour, (x, y) in ICON_BLOCKS]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            % (u, u, u, u)
            + "  <title>Vandrel</title>\n"
            + "  <defs>\n" + defs + "  </defs>\n"
            + svg_group(1, scene, clip_path="url(#tile)")
            + "</svg>\n")


def render_icon(svg_path, size):
    png = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), svg_path],
                         check=True, capture_output=True).stdout
    with Image.open(io.BytesIO(png)) as image:
        return image.convert("RGBA")


def ico_dib(image):
    """One 32-bit DIB with its AND mask, as an ICO stores it. The mask marks every pixel short of
    opaque, so a loader that goes by the mask, as SDL's does, keeps the soft edges."""
    size = image.width
    xor_rows = image.tobytes("raw", "BGRA")
    stride = size * 4
    and_stride = ((size + 31) // 32) * 4
    alpha = image.getchannel("A").tobytes()
    and_rows = []
    for y in range(size):
        bits = bytearray(and_stride)
        for x in range(size):
            if alpha[y * size + x] < 255:
                bits[x >> 3] |= 0x80 >> (x & 7)
        and_rows.append(bytes(bits))
    # DIBs are stored bottom-up; biSizeImage covers both bitmaps, as Windows' own icons do.
    pixels = (b"".join(xor_rows[y * stride:(y + 1) * stride] for y in reversed(range(size)))
              + b"".join(reversed(and_rows)))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return header + pixels


def write_ico(images):
    blobs = []
    for size in ICO_SIZES:
        if size == ICO_AS_PNG:
            with open(out("icon-%d.png" % size), "rb") as f:
                blobs.append(f.read())
        else:
            blobs.append(ico_dib(images[size]))
    offset = 6 + 16 * len(blobs)
    entries = b""
    for size, blob in zip(ICO_SIZES, blobs):
        side = size % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(out("vandrel.ico"), "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(blobs)) + entries + b"".join(blobs))


def make_icons():
    svg = out("icon.svg")
    with open(svg, "w", encoding="ascii", newline="\n") as f:
        f.write(icon_svg())
    images = {}
    for size in ICON_SIZES:
        images[size] = render_icon(svg, size)
        images[size].save(out("icon-%d.png" % size), optimize=True)
    write_ico(images)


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

    make_icons()

    make_hitwall()
    make_bang()


if __name__ == "__main__":
    main()
