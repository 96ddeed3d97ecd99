#!/usr/bin/env python3
"""Draws the window icon and the four tab-button images of the configuration tool.

Standard library only: every picture is a list of filled shapes, sampled 4 x 4 times per pixel
for smooth edges, and written as PNG (tab images, desktop icon) or as a multi-size ICO (window icon).

    python3 res/draw_icons.py            # rewrites the six files beside this script
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

# Shapes work in a 100 x 100 design space, whatever the output size.
# Each is a predicate inside(x, y) -> bool.


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_outer, r_inner):
    return lambda x, y: r_inner * r_inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r_outer * r_outer


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        # Rounded corners: outside the corner circles counts as outside.
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def segment(ax, ay, bx, by, width):
    """A stroke from a to b with round caps."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    half = width / 2.0

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= half * half
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def render(layers, size):
    """layers: list of (shape, (r, g, b, a)), painted in order. Returns rows of RGBA bytes."""
    scale = 100.0 / size
    step = 1.0 / SUPERSAMPLE
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (px + (sx + 0.5) * step) * scale
                    y = (py + (sy + 0.5) * step) * scale
                    colour = (0.0, 0.0, 0.0, 0.0)
                    for shape, (r, g, b, a) in layers:
                        if shape(x, y):
                            fa = a / 255.0
                            cr, cg, cb, ca = colour
                            colour = (r * fa + cr * (1 - fa), g * fa + cg * (1 - fa),
                                      b * fa + cb * (1 - fa), fa + ca * (1 - fa))
                    for k in range(4):
                        acc[k] += colour[k]
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(acc[k] / n / alpha)) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (size, rows); each stored as a 32-bit BMP with alpha and an empty AND mask."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytearray()
        for r in reversed(rows):  # BMP rows run bottom-up, pixels as BGRA
            for i in range(0, len(r), 4):
                pixels += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
        mask_stride = ((size + 31) // 32) * 4
        blob = info + bytes(pixels) + bytes(mask_stride * size)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


INK = (32, 48, 72, 255)        # dark outlines, readable on the light tab buttons
BLUE = (0, 109, 240, 255)      # the scroll-bar blue of the window
WHITE = (255, 255, 255, 255)
RED = (210, 30, 30, 255)
GREEN = (30, 160, 60, 255)
YELLOW = (240, 190, 20, 255)


def welcome():
    """A person raising one arm: the greeting of the Welcome tab."""
    head = circle(50, 20, 11)
    body = polygon([(36, 40), (64, 40), (60, 72), (40, 72)])
    arm_up = union(segment(60, 44, 76, 30, 9), segment(76, 30, 80, 10, 9))
    arm_down = union(segment(40, 44, 28, 58, 9), segment(28, 58, 24, 74, 9))
    legs = union(segment(45, 70, 42, 94, 10), segment(55, 70, 58, 94, 10))
    hand = circle(80, 8, 6)
    figure = union(head, body, arm_up, arm_down, legs, hand)
    return [(figure, BLUE)]


def settings():
    """A cog wheel."""
    teeth = []
    for k in range(8):
        a = k * math.pi / 4
        c, s = math.cos(a), math.sin(a)

        def tooth(x, y, c=c, s=s):
            u = (x - 50) * c + (y - 50) * s
            v = -(x - 50) * s + (y - 50) * c
            return 0 <= u <= 46 and -8 <= v <= 8
        teeth.append(tooth)
    wheel = minus(union(circle(50, 50, 35), *teeth), circle(50, 50, 14))
    return [(wheel, INK), (minus(circle(50, 50, 27), circle(50, 50, 14)), (90, 110, 140, 255))]


def clock():
    """A round clock face showing ten past ten."""
    face = circle(50, 50, 44)
    rim = ring(50, 50, 46, 38)
    ticks = []
    for k in range(12):
        a = k * math.pi / 6
        ticks.append(segment(50 + 33 * math.cos(a), 50 + 33 * math.sin(a),
                             50 + 28 * math.cos(a), 50 + 28 * math.sin(a), 4 if k % 3 else 6))
    hour = segment(50, 50, 50 + 18 * math.cos(math.radians(-150)), 50 + 18 * math.sin(math.radians(-150)), 7)
    minute = segment(50, 50, 50 + 27 * math.cos(math.radians(-30)), 50 + 27 * math.sin(math.radians(-30)), 5)
    return [(face, WHITE), (rim, BLUE), (union(*ticks), INK), (union(hour, minute), INK),
            (circle(50, 50, 5), RED)]


def calendar():
    """A calendar sheet with binder rings, a red header and a grid of days, one day marked."""
    sheet = rect(8, 14, 92, 94, 8)
    header = rect(8, 14, 92, 36, 8)
    header_fill = union(rect(8, 24, 92, 36), header)
    rings = union(rect(26, 5, 33, 24, 3), rect(67, 5, 74, 24, 3))
    days = []
    for row in range(3):
        for col in range(4):
            x0 = 16 + col * 18
            y0 = 44 + row * 16
            days.append(rect(x0, y0, x0 + 12, y0 + 10, 2))
    marked = rect(16 + 2 * 18, 44 + 16, 16 + 2 * 18 + 12, 44 + 16 + 10, 2)
    return [(sheet, INK), (rect(12, 18, 88, 90, 6), WHITE), (header_fill, RED),
            (union(*days), (90, 110, 140, 255)), (marked, BLUE), (rings, INK)]


def application():
    """The window icon: three level bars under a red limit line on a dark tile."""
    tile = rect(2, 2, 98, 98, 16)
    bars = [(rect(14, 52, 32, 88), GREEN), (rect(41, 34, 59, 88), YELLOW), (rect(68, 40, 86, 88), GREEN)]
    limit = rect(8, 24, 92, 31)
    return [(tile, INK)] + bars + [(limit, RED)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tabs = {"arm-up.png": welcome, "settings.png": settings, "clock.png": clock, "calendar.png": calendar}
    for name, draw in tabs.items():
        size = 100  # twice the tab buttons' 50 x 50 icon size: sharp when scaled down
        with open(os.path.join(here, name), "wb") as f:
            f.write(png_bytes(render(draw(), size), size))
    icon = application()
    images = [(size, render(icon, size)) for size in (16, 24, 32, 48, 64)]
    with open(os.path.join(here, "ApplicationIcon.ico"), "wb") as f:
        f.write(ico_bytes(images))
    # The same icon for Linux desktops, which take PNG, not ICO.
    with open(os.path.join(here, "limiterconfig.png"), "wb") as f:
        f.write(png_bytes(render(icon, 64), 64))
    return 0


if __name__ == "__main__":
    sys.exit(main())
