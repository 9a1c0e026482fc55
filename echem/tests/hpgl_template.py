#!/usr/bin/env python3
"""Writes template fixtures in the HPGL plotter language and, beside each,
the point list a template parser must make of it, computed here from the
drawing rule alone.

Usage: hpgl_template.py FOLDER

For every fixture NAME it writes NAME.plt and NAME.txt. The first line of
NAME.txt is the step length in plotter units; each further line is one
point: X and Y of the pen in plotter units and 1 when the point opens a
stroke (the pen was up before it), else 0.

The rule: a drawn segment yields the pen's places one step apart from where
the pen stands, up to the first within 0.8 steps of the segment's end; the
pen is not put onto the end, the next segment starts where it stands. A step
of 0 yields each segment's end. A move with the pen up puts the pen onto its
end and yields nothing. Rectangles ("EA", "ER") are drawn with the pen down
from the current point along X, then Y, then back.
"""
import math
import os
import sys


class Plotter:
    def __init__(self, step):
        self.step = step
        self.pen = (0.0, 0.0)
        self.current = (0.0, 0.0)
        self.points = []
        self.was_up = True

    def draw_to(self, target):
        m = self.step
        first = True
        while True:
            d = math.hypot(target[0] - self.pen[0], target[1] - self.pen[1])
            if d <= 0.8 * m:
                break
            if m <= 0.0:
                self.pen = target
            else:
                self.pen = (self.pen[0] + (target[0] - self.pen[0]) * m / d,
                            self.pen[1] + (target[1] - self.pen[1]) * m / d)
            self.points.append((self.pen[0], self.pen[1], 1 if self.was_up and first else 0))
            self.was_up = False
            first = False
        self.current = target

    def move_to(self, target):
        self.pen = target
        self.current = target
        self.was_up = True

    def rectangle(self, corner):
        sx, sy = self.current
        x, y = corner
        for target in ((x, sy), (x, y), (sx, y), (sx, sy)):
            self.draw_to(target)


def fixture(folder, name, step, lines, draw):
    """lines: the file's text lines; draw(plotter) makes the points."""
    with open(os.path.join(folder, name + ".plt"), "wb") as f:
        f.write(b"\r\n".join(line.encode("ascii") for line in lines) + b"\r\n")
    plotter = Plotter(step)
    draw(plotter)
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        f.write(repr(step) + "\n")
        for x, y, travel in plotter.points:
            f.write("%r %r %d\n" % (x, y, travel))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    # A zigzag polyline far longer than the input buffer, broken over lines
    # inside its numbers' pairs, then relative strokes and rectangles.
    zig = [(40.0 * i + 0.25, 300.0 if i % 2 else -125.5) for i in range(1, 41)]
    lines = ["IN;SP1;PU0,0;"]
    polyline = "PD"
    for i, p in enumerate(zig):
        polyline += ("%.2f,%.2f" % p) + ("," if i + 1 < len(zig) else ";")
        if len(polyline) > 60 and i + 1 < len(zig):
            lines.append(polyline.rstrip(","))
            polyline = ""
    lines.append(polyline)
    lines += ["PU;PR100,50;PD;PR0,60,-30.5,0,0,-60;", "LT;PA;PU500,500;EA700,650;ER-50,-80;"]

    def draw_zigzag(p):
        p.move_to((0.0, 0.0))
        for pt in zig:
            p.draw_to(pt)
        x, y = p.current
        p.move_to((x + 100, y + 50))
        for dx, dy in ((0, 60), (-30.5, 0), (0, -60)):
            x, y = p.current
            p.draw_to((x + dx, y + dy))
        p.move_to((500.0, 500.0))
        p.rectangle((700.0, 650.0))
        x, y = p.current
        p.rectangle((x - 50, y - 80))

    fixture(folder, "zigzag", 7.3, lines, draw_zigzag)

    def draw_ends(p):
        p.move_to((0.0, 0.0))
        for pt in ((10.0, 0.0), (10.0, 10.0), (0.0, 10.0)):
            p.draw_to(pt)
        p.move_to((20.0, 20.0))
        p.rectangle((25.0, 30.0))

    fixture(folder, "ends", 0.0, ["PU0,0;PD10,0,", "10,10,0,10;PU20,20;EA25,30;"], draw_ends)


if __name__ == "__main__":
    main()
