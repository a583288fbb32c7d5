"""Screenshots read pixel by pixel: the blocks, the health bars, the strip, the pictures."""

import os
import subprocess
import time

from .constants import ASSETS, BLOCK, PLAYFIELD, STRIP
from .session import DEADLINE

# Colours as a screenshot shows them.
BLUE = (0, 0, 255)
RED = (255, 0, 0)
BLACK = (0, 0, 0)
BAR_ROW = STRIP // 2  # a row of the strip that crosses both bars' insides
BLOCK_INSIDE = BLOCK - 2  # a block's pure colour, inside its one-pixel outline


class Image:
    """A screenshot, read back pixel by pixel."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields = []
        pos = 0
        while len(fields) < 4:  # magic, width, height, maxval; comments skipped
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[pos + 1:pos + 1 + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, colour, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.pixel(x, y) == colour)

    def save_png(self, path):
        header = f"P6 {self.width} {self.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", path], input=header + self.rgb, check=True)


def screenshot(display, window):
    """What window shows now, through ImageMagick's import."""
    data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                          env=display.env(), check=True, capture_output=True,
                          timeout=DEADLINE).stdout
    return Image.from_ppm(data)


def load_picture(name):
    """One of the game's own pictures from assets/, decoded by ImageMagick."""
    data = subprocess.run(["convert", os.path.join(ASSETS, name), "-depth", "8", "ppm:-"],
                          check=True, capture_output=True, timeout=DEADLINE).stdout
    return Image.from_ppm(data)


def keep_image(image, name):
    """Saves a screenshot for a failure's post-mortem when VANDREL_E2E_KEEP names a directory."""
    where = os.environ.get("VANDREL_E2E_KEEP")
    if image is not None and where:
        image.save_png(os.path.join(where, f"{name}-{os.getpid()}-{time.monotonic_ns()}.png"))


def unscaled(image, scale, box=None):
    """The picture inside box (x0, y0, x1, y1, end exclusive; all of image by default) shrunk by
    the whole number scale, when every scale x scale square of it is of one colour, as a picture
    enlarged pixel by pixel is; None when one is not (a blurred, stretched or shifted picture)."""
    x0, y0, x1, y1 = box or (0, 0, image.width, image.height)
    width, height = (x1 - x0) // scale, (y1 - y0) // scale
    stride, step = image.width * 3, 3 * scale

    def row_at(y):
        start = y * stride + x0 * 3
        return image.rgb[start:start + width * step]
    rows = []
    for y in range(y0, y0 + height * scale, scale):
        row = row_at(y)
        if any(row_at(y + i) != row for i in range(1, scale)):
            return None
        pixels = [row[i:i + 3] for i in range(0, len(row), step)]
        if b"".join(p * scale for p in pixels) != row:
            return None
        rows.append(b"".join(pixels))
    return Image(width, height, b"".join(rows))


def find_frame(image, scale=1):
    """Box (x0, y0, x1, y1, end exclusive) of the playfield shown at scale within a larger
    picture, such as a whole screen, found by Blue's health bar along its top edge; None when
    none shows."""
    needle = bytes(BLUE) * (40 * scale)  # longer than a block: only a bar has such a run
    stride = image.width * 3
    for y in range(image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        pos = row.find(needle)
        while pos >= 0 and pos % 3:
            pos = row.find(needle, pos + 1)
        if pos >= 0:
            x0 = pos // 3 - scale  # the bar's outline is the playfield's first column
            box = (x0, y, x0 + PLAYFIELD[0] * scale, y + PLAYFIELD[1] * scale)
            inside = x0 >= 0 and box[2] <= image.width and box[3] <= image.height
            return box if inside else None
    return None


def black_outside(image, box):
    """Whether every pixel of image outside box (x0, y0, x1, y1, end exclusive) is black."""
    x0, y0, x1, y1 = box
    stride = image.width * 3
    for y in range(image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        outside = row if not y0 <= y < y1 else row[:x0 * 3] + row[x1 * 3:]
        if outside.count(0) != len(outside):
            return False
    return True


# ---------------------------------------------------------------------------- blocks


def _equal_table(value):
    return bytes(1 if i == value else 0 for i in range(256))


def _mask(image, colour):
    """One byte per pixel, 1 where the pixel is exactly colour; done with whole-buffer ops."""
    n = image.width * image.height
    bits = (1 << (8 * n)) - 1
    for channel in range(3):
        plane = image.rgb[channel::3].translate(_equal_table(colour[channel]))
        bits &= int.from_bytes(plane, "big")
    return bits.to_bytes(n, "big")


def find_block(image, colour, ignore=None):
    """(x, y) of the top-left outline pixel of the one clean block of colour below the strip.

    Clean: a 16x16 inside of exactly colour within a black 18x18 outline, and no other pixel of
    that colour below the strip (outside ignore, a box x0, y0, x1, y1). None when the block is
    covered, clipped, touched by the other block or the picture is ambiguous.
    """
    mask = _mask(image, colour)
    w = image.width
    run = b"\x01" * BLOCK_INSIDE
    rows = []
    for y in range(STRIP + 1, image.height):
        row = mask[y * w:(y + 1) * w]
        if ignore and ignore[1] <= y < ignore[3]:
            row = row[:ignore[0]] + bytes(ignore[2] - ignore[0]) + row[ignore[2]:]
        count = row.count(1)
        if count:
            rows.append((y, count, row.find(run)))
    if len(rows) != BLOCK_INSIDE or any(count != BLOCK_INSIDE or x < 0 for _, count, x in rows):
        return None
    x0, y0 = rows[0][2] - 1, rows[0][0] - 1
    if any(x - 1 != x0 or y - 1 != y0 + i for i, (y, _, x) in enumerate(rows)):
        return None
    if x0 < 0 or x0 + BLOCK > image.width or y0 + BLOCK > image.height:
        return None
    ring = [(x0 + i, y0) for i in range(BLOCK)] + [(x0 + i, y0 + BLOCK - 1) for i in range(BLOCK)]
    ring += [(x0, y0 + i) for i in range(BLOCK)] + [(x0 + BLOCK - 1, y0 + i) for i in range(BLOCK)]
    if any(image.pixel(x, y) != BLACK for x, y in ring):
        return None
    return x0, y0


def colour_box(image, colour):
    """Bounding box (x0, y0, x1, y1), end exclusive, of every pixel of colour below the strip,
    or None: what shows of a block, even one partly under the other."""
    needle = bytes(colour)
    box = None
    stride = image.width * 3
    for y in range(STRIP + 1, image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        pos = row.find(needle)
        while pos >= 0 and pos % 3:
            pos = row.find(needle, pos + 1)
        if pos < 0:
            continue
        last = row.rfind(needle)
        while last % 3:
            last = row.rfind(needle, 0, last)
        x0, x1 = pos // 3, last // 3 + 1
        if box is None:
            box = (x0, y, x1, y + 1)
        else:
            box = (min(box[0], x0), box[1], max(box[2], x1), y + 1)
    return box


# ---------------------------------------------------------------------------- the strip


def bar_length(image, colour):
    """Length in pixels of the health bar of colour's player (Blue's from the left edge, Red's
    from the right) as drawn, outline included, so a full bar is as long as full health; 0 when
    none shows; None when the strip does not show a well-formed bar there."""
    w = image.width
    blue = colour == BLUE
    xs = range(w) if blue else range(w - 1, -1, -1)
    inner = 0
    for x in list(xs)[1:]:
        if image.pixel(x, BAR_ROW) != colour:
            break
        inner += 1
    if inner == 0:
        return 0 if image.pixel(0 if blue else w - 1, BAR_ROW) != colour else None
    length = inner + 2
    left = 0 if blue else w - length
    right = left + length - 1
    for y in range(0, STRIP):
        for x in range(left, right + 1):
            edge = x in (left, right) or y == STRIP - 1
            if image.pixel(x, y) != (BLACK if edge else colour):
                return None
    # the background, not more bar, just beyond the bar's inner end
    beyond = right + 1 if blue else left - 1
    if image.pixel(beyond, BAR_ROW) in (colour, BLACK):
        return None
    return length


def strip_line_ok(image):
    """The strip's lower line: row STRIP black across the whole width."""
    return all(image.pixel(x, STRIP) == BLACK for x in range(image.width))


def shows_frame(image):
    """Both bars and both blocks drawn: a frame of the game, not a background, another
    window or a stale picture. A block partly under the other still counts."""
    return (bool(bar_length(image, BLUE)) and bool(bar_length(image, RED))
            and colour_box(image, BLUE) is not None and colour_box(image, RED) is not None)


# ---------------------------------------------------------------------------- pictures


def mean_difference(image, reference, points):
    """Mean absolute channel difference between two images over the given pixels."""
    total = 0
    for x, y in points:
        a, b = image.pixel(x, y), reference.pixel(x, y)
        total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
    return total / (3 * max(1, len(points)))


def background_points(blocks):
    """The pixels below the strip that none of the blocks (top-left corners) covers."""
    covered = set()
    for x, y in blocks:
        covered |= {(x + i, y + j) for i in range(BLOCK) for j in range(BLOCK)}
    return [(x, y) for y in range(STRIP + 1, PLAYFIELD[1]) for x in range(PLAYFIELD[0])
            if (x, y) not in covered]


def shows_picture(image, picture, background, points):
    """Whether image shows picture rather than background at the given pixels, the ones where the
    two differ clearly."""
    to_picture = mean_difference(image, picture, points)
    to_background = mean_difference(image, background, points)
    return to_picture < 12 and to_picture * 3 < to_background


def differing_points(first, second, box, threshold=60):
    """The pixels in box where two images differ by more than threshold, summed over channels."""
    x0, y0, x1, y1 = box
    points = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            a, b = first.pixel(x, y), second.pixel(x, y)
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > threshold:
                points.append((x, y))
    return points


# ---------------------------------------------------------------------------- the banner

# The banner's text is white over a playfield dimmed to well under half its brightness: only
# its letters are this bright.
TEXT_LEVEL = 200


def text_pixels(image, box=None):
    """The (x, y) of the banner's letters within box (all of image by default)."""
    x0, y0, x1, y1 = box or (0, 0, image.width, image.height)
    stride = image.width * 3
    found = set()
    for y in range(y0, y1):
        row = image.rgb[y * stride + x0 * 3:y * stride + x1 * 3]
        for i in range(0, len(row), 3):
            if min(row[i], row[i + 1], row[i + 2]) >= TEXT_LEVEL:
                found.add((x0 + i // 3, y))
    return found


def text_lines(pixels):
    """The banner's lines, top to bottom, each the frozenset of its letters' pixels: runs of
    rows with letters, parted by rows without."""
    lines, current, last_row = [], set(), None
    for x, y in sorted(pixels, key=lambda p: (p[1], p[0])):
        if last_row is not None and y > last_row + 1:
            lines.append(frozenset(current))
            current = set()
        current.add((x, y))
        last_row = y
    if current:
        lines.append(frozenset(current))
    return lines
