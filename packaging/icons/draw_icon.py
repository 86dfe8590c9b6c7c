#!/usr/bin/env python3
"""Draws the program's icon: a parabola of white trail dots over the two axes, with the
light-red marker in flight, on the black screen, in the colours of the program's 16-colour
palette. Writes trajectory.svg (scalable) and trajectory-48.png (48 x 48, the desktop's menu)
into the folder given as argument (default: this script's folder), and trajectory-192.png and
trajectory-512.png (the page's web app manifest) beside them, all from the one list of shapes
below, drawn on a 48-unit grid and scaled.

The committed files are what ships; tests/packaging checks that they are this script's output.
Needs only Python's standard library."""

import os
import struct
import sys
import zlib

SIZE = 48  # the grid the shapes are drawn on, in units
PNG_SIZES = (48, 192, 512)  # pixels

# Palette entries of the 16-colour screen (0xRRGGBB).
BLACK = 0x000000  # colour 0, the screen
DARK_GREY = 0x555555  # colour 8, the tile's edge, so the icon shows on a black panel
LIGHT_RED = 0xFF5555  # colour 12, the marker
WHITE = 0xFFFFFF  # colour 15, the axes and the trail

ORIGIN_X, ORIGIN_Y = 10, 38  # where the body starts: the inner corner of the two axes
RANGE_PX, HEIGHT_PX = 32, 26  # how far the flight goes and how high it rises
DOT_SPACING_PX = 4  # along the curve, centre to centre
MARKER_X = 35  # where the marker flies now; the trail stops before it


def flight_y(x):
    s = (x - ORIGIN_X) / RANGE_PX
    return ORIGIN_Y - 4 * HEIGHT_PX * s * (1 - s)


def trail_dots():
    """Dot centres on whole pixels, about DOT_SPACING_PX apart along the curve."""
    dots = []
    x, y = float(ORIGIN_X), float(ORIGIN_Y)
    travelled = -2.0  # the first dot keeps clear of the axes
    step = 0.01
    while x + step < MARKER_X - 3:
        next_y = flight_y(x + step)
        travelled += ((step) ** 2 + (next_y - y) ** 2) ** 0.5
        x, y = x + step, next_y
        if travelled >= DOT_SPACING_PX:
            dots.append((round(x), round(y)))
            travelled = 0.0
    return dots


def shapes():
    """("rect", x, y, w, h, rx, colour) and ("circle", cx, cy, r, colour), drawn in order."""
    out = [
        ("rect", 2, 2, 44, 44, 6, DARK_GREY),
        ("rect", 3, 3, 42, 42, 5, BLACK),
        ("rect", 8, 7, 2, 33, 0, WHITE),  # the y axis
        ("rect", 8, 38, 34, 2, 0, WHITE),  # the x axis
    ]
    for x, y in trail_dots():
        out.append(("rect", x - 1, y - 1, 2, 2, 0, WHITE))
    out.append(("circle", MARKER_X, round(flight_y(MARKER_X)), 3, LIGHT_RED))
    return out


def svg():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">',
        "  <title>Trajectory</title>",
    ]
    for shape in shapes():
        if shape[0] == "rect":
            _, x, y, w, h, rx, colour = shape
            rounding = f' rx="{rx}"' if rx else ""
            lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{rounding} '
                         f'fill="#{colour:06x}"/>')
        else:
            _, cx, cy, r, colour = shape
            lines.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="#{colour:06x}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def inside(shape, px, py):
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    _, x, y, w, h, rx, _ = shape
    if not (x <= px <= x + w and y <= py <= y + h):
        return False
    # Distance from the nearest corner's centre when the point lies in a corner square.
    nx = min(max(px, x + rx), x + w - rx)
    ny = min(max(py, y + rx), y + h - rx)
    return (px - nx) ** 2 + (py - ny) ** 2 <= rx * rx


def extent(shape):
    """(left, top, right, bottom) of a shape, in units."""
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return cx - r, cy - r, cx + r, cy + r
    _, x, y, w, h, _, _ = shape
    return x, y, x + w, y + h


def reaches(shape, top, bottom):
    _, shape_top, _, shape_bottom = extent(shape)
    return shape_top <= bottom and top <= shape_bottom


def reaches_x(shape, left, right):
    shape_left, _, shape_right, _ = extent(shape)
    return shape_left <= right and left <= shape_right


def covers(shape, left, top, right, bottom):
    """Whether the area lies inside a rectangle and clear of its rounded corners."""
    if shape[0] != "rect":
        return False
    _, x, y, w, h, rx, _ = shape
    if not (x <= left and right <= x + w and y <= top and bottom <= y + h):
        return False
    return (x + rx <= left and right <= x + w - rx) or (y + rx <= top and bottom <= y + h - rx)


def png(size, samples=4):
    """RGBA pixels, size x size, each the average of samples x samples points, as an SVG
    renderer would."""
    drawn = shapes()
    scale = SIZE / size  # units per pixel
    rows = []
    for row in range(size):
        line = bytearray([0])  # PNG filter type: none
        top, bottom = row * scale, (row + 1) * scale
        # Only the shapes that reach this row can colour it.
        on_row = [s for s in drawn if reaches(s, top, bottom)]
        for column in range(size):
            left, right = column * scale, (column + 1) * scale
            here = [s for s in on_row if reaches_x(s, left, right)]
            # A pixel wholly inside the topmost shape that reaches it has that shape's colour:
            # every sample would say so, and sampling it would take most of the time at 512.
            if here and covers(here[-1], left, top, right, bottom):
                colour = here[-1][-1]
                line += bytes([colour >> 16, colour >> 8 & 0xFF, colour & 0xFF, 255])
                continue
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    px = (column + (sx + 0.5) / samples) * scale
                    py = (row + (sy + 0.5) / samples) * scale
                    colour = None
                    for shape in here:
                        if inside(shape, px, py):
                            colour = shape[-1]
                    if colour is not None:
                        total[0] += colour >> 16
                        total[1] += colour >> 8 & 0xFF
                        total[2] += colour & 0xFF
                        total[3] += 255
            count = samples * samples
            alpha = total[3] / count
            if alpha == 0:
                line += b"\0\0\0\0"
                continue
            covered = total[3] / 255
            line += bytes(round(c / covered) for c in total[:3]) + bytes([round(alpha)])
        rows.append(bytes(line))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "trajectory.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in PNG_SIZES:
        with open(os.path.join(folder, f"trajectory-{size}.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
