#!/usr/bin/env python3
"""Draws the program's artwork and writes it next to this script:

    logo.bmp      the logo beside the results table: 157 x 76, 8 bits, 38 colours
    vorkanth.ico  the window icon: 16, 32 and 48 pixels, each in 16 and 256 colours

Run it after changing the art: python3 res/make_art.py. Only the standard library is used,
and the output is the same on every run, so the files can be compared with what it makes.
"""
import math
import os
import struct
import sys

# --------------------------------------------------------------------------------------------
# File formats

def bmp_bytes(width, height, palette, pixels):
    """An uncompressed 8-bit device-independent bitmap file; pixels are rows of palette
    indexes, top row first (the file stores them bottom row first)."""
    stride = (width + 3) & ~3
    bits = bytearray()
    for row in reversed(pixels):
        bits += bytes(row) + bytes(stride - width)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(bits),
                       2835, 2835, len(palette), len(palette))
    return header + info + colours + bytes(bits)


def icon_image_bytes(size, depth, palette, pixels):
    """One image of an icon file: header, palette, colour bits and AND mask, bottom row first.
    pixels holds palette indexes, or None where the icon is transparent."""
    def rows_of(bits_per_pixel, values_of_row):
        stride = ((size * bits_per_pixel + 31) // 32) * 4
        data = bytearray()
        for row in reversed(pixels):
            packed = 0
            for value in values_of_row(row):
                packed = (packed << bits_per_pixel) | value
            packed <<= stride * 8 - size * bits_per_pixel
            data += packed.to_bytes(stride, "big")
        return bytes(data)

    colour_bits = rows_of(depth, lambda row: [0 if p is None else p for p in row])
    # The mask's set bits are the transparent ones; the colour there is black, so the
    # screen shows through unchanged.
    mask_bits = rows_of(1, lambda row: [1 if p is None else 0 for p in row])
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0,
                       len(colour_bits) + len(mask_bits), 0, 0, 0, 0)
    return info + colours + colour_bits + mask_bits


def ico_bytes(images):
    """An icon file from (size, depth, image bytes) triples."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, depth, image in images:
        colour_count = 1 << depth if depth < 8 else 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, depth,
                                 len(image), offset + len(data))
        data += image
    return directory + data


# --------------------------------------------------------------------------------------------
# A small canvas of colour names

class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def hline(self, x0, x1, y, colour):
        self.rect(x0, y, x1, y, colour)

    def vline(self, x, y0, y1, colour):
        self.rect(x, y0, x, y1, colour)

    def bevel(self, x0, y0, x1, y1, light, dark):
        """A one-pixel edge: light on the top and left, dark on the bottom and right."""
        self.hline(x0, x1, y0, light)
        self.vline(x0, y0, y1, light)
        self.hline(x0, x1, y1, dark)
        self.vline(x1, y0, y1, dark)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def polygon(self, points, colour):
        """Fills the pixels whose centres lie inside the polygon."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(points, x + 0.5, y + 0.5):
                    self.put(x, y, colour)


def inside(points, px, py):
    result = False
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[i - 1]
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


# --------------------------------------------------------------------------------------------
# The logo

LOGO_WIDTH, LOGO_HEIGHT = 157, 76

# The background: the painting code finds it at pixel (2, 2) and gives it the window's colour,
# so it must be a colour of its own, used nowhere in the picture.
BACKGROUND = (198, 189, 189)

LOGO_PALETTE = {
    "background": BACKGROUND,
    "shadow": (136, 126, 126),
    "black": (0, 0, 0),
    "white": (255, 255, 255),
    "grey": (128, 128, 128),
    "silver": (192, 192, 192),
    "panel": (240, 240, 232),
    "grid": (216, 216, 208), "barshadow": (184, 184, 176), "axis": (64, 64, 80),
    # the product word, dark at the top and lighter below
    "ink0": (0, 0, 96), "ink1": (0, 16, 128), "ink2": (0, 40, 160),
    "ink3": (0, 64, 192), "ink4": (16, 96, 224), "ink5": (48, 128, 255),
    "inklight": (136, 168, 255),
    # the platter
    "rim": (56, 56, 64), "edge": (96, 96, 104),
    "metal0": (136, 136, 148), "metal1": (160, 160, 172), "metal2": (180, 180, 192),
    "metal3": (204, 204, 214), "metal4": (230, 230, 238),
    "hub": (72, 72, 80),
    "arm": (40, 40, 48), "armlight": (150, 150, 160), "head": (216, 168, 0),
    "headlight": (255, 232, 120), "headdark": (128, 88, 0),
    # clusters: used space in blue, the slack of the last cluster in red
    "usedlight": (112, 168, 255), "used": (0, 88, 216), "useddark": (0, 32, 120),
    "slacklight": (255, 144, 128), "slack": (216, 40, 24), "slackdark": (120, 0, 0),
    "led": (0, 200, 0), "ledlight": (160, 255, 160),
}

# The product word's letters, 9 x 12, two-pixel strokes.
GLYPHS = {
    "V": ["##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          ".##...##.",
          ".##...##.",
          ".##...##.",
          "..##.##..",
          "..##.##..",
          "..#####..",
          "...###...",
          "....#...."],
    "O": ["..#####..",
          ".#######.",
          "###...###",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "###...###",
          ".#######.",
          "..#####.."],
    "R": ["#######..",
          "########.",
          "##....###",
          "##.....##",
          "##....###",
          "########.",
          "#######..",
          "##..###..",
          "##...###.",
          "##....##.",
          "##....###",
          "##.....##"],
    "K": ["##....###",
          "##...###.",
          "##..###..",
          "##.###...",
          "#####....",
          "####.....",
          "#####....",
          "##.###...",
          "##..###..",
          "##...###.",
          "##....###",
          "##.....##"],
    "A": ["...###...",
          "..#####..",
          "..##.##..",
          ".###.###.",
          ".##...##.",
          ".##...##.",
          "##.....##",
          "#########",
          "#########",
          "##.....##",
          "##.....##",
          "##.....##"],
    "N": ["##.....##",
          "###....##",
          "####...##",
          "####...##",
          "##.##..##",
          "##.##..##",
          "##..##.##",
          "##..##.##",
          "##...####",
          "##...####",
          "##....###",
          "##.....##"],
    "T": ["#########",
          "#########",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###...",
          "...###..."],
    "H": ["##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "#########",
          "#########",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##",
          "##.....##"],
}
GLYPH_WIDTH, GLYPH_HEIGHT, GLYPH_GAP = 9, 12, 2


def word_cells(word, left, top):
    cells = set()
    for i, letter in enumerate(word):
        for row, text in enumerate(GLYPHS[letter]):
            for column, mark in enumerate(text):
                if mark == "#":
                    cells.add((left + i * (GLYPH_WIDTH + GLYPH_GAP) + column, top + row))
    return cells


def draw_word(canvas, word, left, top):
    """The word in a dark-to-light blue, lit from the top left, casting a shadow."""
    cells = word_cells(word, left, top)
    for x, y in cells:
        canvas.put(x + 2, y + 2, "shadow")
    for x, y in cells:
        canvas.put(x, y, "ink%d" % min(5, (y - top) // 2))
    for x, y in cells:
        if (x, y - 1) not in cells:
            canvas.put(x, y, "inklight")


# Thresholds of a two-by-two ordered dither.
DITHER = ((0.125, 0.625), (0.875, 0.375))


def draw_casing(canvas, x0, y0, x1, y1):
    """The drive's open case: a raised metal tray with a screw in each corner."""
    canvas.rect(x0, y0, x1, y1, "silver")
    canvas.bevel(x0, y0, x1, y1, "white", "black")
    canvas.bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, "metal4", "grey")
    for x, y in ((x0 + 4, y0 + 4), (x1 - 4, y0 + 4), (x0 + 4, y1 - 4), (x1 - 4, y1 - 4)):
        canvas.rect(x - 1, y - 1, x, y, "grey")
        canvas.put(x - 1, y - 1, "white")
        canvas.put(x, y, "hub")
    # the activity light, in a dark socket
    canvas.rect(x0 + 9, y1 - 6, x0 + 13, y1 - 3, "grey")
    canvas.hline(x0 + 10, x0 + 12, y1 - 5, "ledlight")
    canvas.hline(x0 + 10, x0 + 12, y1 - 4, "led")
    canvas.hline(x0 + 9, x0 + 13, y1 - 3, "white")
    canvas.vline(x0 + 13, y1 - 6, y1 - 3, "white")


def draw_platter(canvas, cx, cy, radius):
    """A disk platter seen from above: a metal surface with a sheen, faint tracks, a hub, and
    one sector cut into clusters, most used, two with slack."""
    for y in range(cy - radius - 1, cy + radius + 2):
        for x in range(cx - radius - 1, cx + radius + 2):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            if r > radius:
                continue
            angle = math.degrees(math.atan2(dy, dx)) % 360
            ring = (r - 8) / 3
            groove = ring - math.floor(ring) < 0.3
            if r > radius - 1:
                colour = "rim"
            elif r > radius - 2:
                colour = "edge"
            elif r < 6.5:
                colour = ("metal4" if r < 1.6 else "metal2" if r < 3 else "metal1" if r < 4.4
                          else "hub" if r < 5.5 else "rim")
            elif 276 <= angle < 336 and 8 <= r < radius - 3:
                # tracks 4 pixels apart, clusters of 15 degrees, one-pixel seams
                track, cell = int((r - 8) / 4), int((angle - 276) / 15)
                seam = (r - 8) % 4 < 1 or math.radians((angle - 276) % 15) * r < 1.1
                if seam:
                    colour = "useddark"
                elif (track, cell) in ((1, 3), (3, 2)):
                    colour = "slack"
                elif (track, cell) in ((0, 3), (2, 3), (3, 3)):
                    colour = "metal3"
                elif (track + cell) % 2:
                    colour = "usedlight"
                else:
                    colour = "used"
            else:
                # the sheen of polished metal: light towards the top left and the bottom
                # right, mixed in a fixed pattern between two shades
                sheen = abs(math.cos(math.radians(angle - 225))) * 3
                shade = min(3, int(sheen + DITHER[y % 2][x % 2]))
                if groove and r >= 8 and shade > 0:
                    shade -= 1
                colour = "metal%d" % shade
            canvas.put(x, y, colour)


def draw_arm(canvas, pivot, tip):
    """The head arm: a bar from its pivot in the corner to the head over a track."""
    px, py = pivot
    tx, ty = tip
    for offset in (-1, 0, 1):
        canvas.line(px + offset, py, tx + offset, ty, "armlight" if offset < 0 else "arm")
    canvas.rect(tx - 2, ty - 2, tx + 1, ty + 1, "head")
    canvas.bevel(tx - 2, ty - 2, tx + 1, ty + 1, "headlight", "headdark")
    canvas.hline(tx - 2, tx + 2, ty + 2, "arm")
    canvas.vline(tx + 2, ty - 2, ty + 2, "arm")
    for y in range(py - 5, py + 6):
        for x in range(px - 5, px + 6):
            r = math.hypot(x - px, y - py)
            if r <= 5.3:
                canvas.put(x, y, "arm" if r > 4.2 else "armlight" if x + y < px + py
                           else "edge" if r > 1.5 else "metal4")


def draw_chart(canvas, x0, y0, x1, y1):
    """A sunken field with one bar per cluster size, stacked from clusters: the same files
    take more room the larger the clusters, and the red top of each bar is the slack."""
    canvas.bevel(x0, y0, x1, y1, "grey", "white")
    canvas.bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, "black", "silver")
    canvas.rect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, "panel")
    for y in range(y1 - 4, y0 + 2, -5):
        canvas.hline(x0 + 2, x1 - 2, y, "grid")
    heights = [3, 3, 4, 4, 5, 6, 7, 8]
    bar_width, gap = 8, 3
    left = x0 + 4
    base = y1 - 3
    for i, height in enumerate(heights):
        bx = left + i * (bar_width + gap)
        top = base - height * 4
        canvas.rect(bx + 2, top + 2, bx + bar_width + 1, base - 1, "barshadow")
        for level in range(height):
            block = base - (level + 1) * 4
            slack = level == height - 1
            light, mid, dark = (("slacklight", "slack", "slackdark") if slack
                                else ("usedlight", "used", "useddark"))
            canvas.rect(bx, block, bx + bar_width - 1, block + 3, mid)
            canvas.bevel(bx, block, bx + bar_width - 1, block + 3, light, dark)
    canvas.hline(x0 + 2, x1 - 2, base, "axis")


def draw_logo():
    canvas = Canvas(LOGO_WIDTH, LOGO_HEIGHT, "background")
    draw_casing(canvas, 4, 6, 57, 72)
    draw_platter(canvas, 30, 35, 24)
    draw_arm(canvas, (49, 63), (45, 31))
    draw_word(canvas, "VORKANTH", 64, 6)
    draw_chart(canvas, 62, 26, 153, 70)
    return canvas


def indexed(canvas, names):
    index = {name: i for i, name in enumerate(names)}
    return [[index[name] for name in row] for row in canvas.pixels]


def make_logo():
    names = list(LOGO_PALETTE)
    canvas = draw_logo()
    return bmp_bytes(LOGO_WIDTH, LOGO_HEIGHT, [LOGO_PALETTE[n] for n in names],
                     indexed(canvas, names))


# --------------------------------------------------------------------------------------------
# The icon: a grey drive unit, seen from the front, above and the right, with a green light

# The sixteen colours every display has, in their usual order; black comes first, so the
# transparent pixels, black under a set mask bit, use index 0.
VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# The parts of the drive, in 16 colours (from VGA_PALETTE) and in 256 (a finer shading).
ICON_COLOURS_16 = {
    "outline": (0, 0, 0), "top": (255, 255, 255), "topedge": (192, 192, 192),
    "front0": (192, 192, 192), "front1": (192, 192, 192), "front2": (192, 192, 192),
    "highlight": (255, 255, 255), "shade": (128, 128, 128), "side": (128, 128, 128),
    "slot": (0, 0, 0), "led": (0, 255, 0), "leddark": (0, 128, 0),
}
ICON_COLOURS_256 = {
    "outline": (24, 24, 32), "top": (236, 236, 240), "topedge": (200, 200, 208),
    "front0": (212, 212, 216), "front1": (196, 196, 202), "front2": (180, 180, 188),
    "highlight": (252, 252, 252), "shade": (112, 112, 120), "side": (140, 140, 148),
    "slot": (48, 48, 56), "led": (40, 232, 40), "leddark": (0, 112, 0),
}

# Per size: the front face's corners, the depth of the top and side faces, the drive slot's
# row, and the light's size.
ICON_GEOMETRY = {
    16: dict(front=(1, 7, 10, 14), depth=4, slot=9, light=(2, 1)),
    32: dict(front=(1, 13, 23, 28), depth=7, slot=17, light=(3, 2)),
    48: dict(front=(2, 19, 35, 42), depth=10, slot=25, light=(4, 3)),
}


def draw_icon(size):
    """The drive as colour names; None where the icon is transparent."""
    g = ICON_GEOMETRY[size]
    x0, y0, x1, y1 = g["front"]
    depth = g["depth"]
    canvas = Canvas(size, size, None)
    # the top face, rising to the back right, and the side face
    for k in range(1, depth + 1):
        canvas.hline(x0 + k, x1 + k, y0 - k, "top")
        canvas.vline(x1 + k, y0 - k, y1 - k, "side")
    canvas.hline(x0 + 1, x1, y0 - 1, "topedge")
    # the front, lighter at the top
    for y in range(y0, y1 + 1):
        canvas.hline(x0, x1, y, "front%d" % min(2, 3 * (y - y0) // (y1 - y0 + 1)))
    canvas.bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, "highlight", "shade")
    # the drive slot: a dark groove with a lit lower lip
    slot = g["slot"]
    canvas.hline(x0 + 3, x1 - 3, slot, "slot")
    canvas.hline(x0 + 3, x1 - 3, slot + 1, "highlight")
    if size >= 32:
        canvas.hline(x0 + 3, x1 - 3, slot - 1, "shade")
    # the light, at the front's lower right
    lw, lh = g["light"]
    lx, ly = x1 - 2 - lw, y1 - 2 - lh
    if size >= 32:
        canvas.rect(lx - 1, ly - 1, lx + lw, ly + lh, "leddark")
    canvas.rect(lx, ly, lx + lw - 1, ly + lh - 1, "led")
    # a dark outline around the whole silhouette
    outline = [(x, y) for y in range(size) for x in range(size)
               if canvas.get(x, y) is None and any(
                   0 <= x + dx < size and 0 <= y + dy < size and canvas.get(x + dx, y + dy)
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
    for x, y in outline:
        canvas.put(x, y, "outline")
    return canvas


def make_icon():
    images = []
    for depth in (8, 4):
        for size in (48, 32, 16):
            canvas = draw_icon(size)
            if depth == 4:
                palette = VGA_PALETTE
                index = {name: palette.index(rgb) for name, rgb in ICON_COLOURS_16.items()}
            else:
                # black first, for the transparent pixels; the rest of the 256 unused
                palette = [(0, 0, 0)] + list(ICON_COLOURS_256.values())
                palette += [(0, 0, 0)] * (256 - len(palette))
                index = {name: i + 1 for i, name in enumerate(ICON_COLOURS_256)}
            pixels = [[None if name is None else index[name] for name in row]
                      for row in canvas.pixels]
            images.append((size, depth, icon_image_bytes(size, depth, palette, pixels)))
    return ico_bytes(images)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    outputs = {"logo.bmp": make_logo(), "vorkanth.ico": make_icon()}
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
