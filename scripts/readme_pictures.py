#!/usr/bin/python3
"""Makes the README's two pictures from its examples, and reads them back.

  readme_pictures.py PROGRAM SOURCE_DIR
      runs docs/examples/emulated-run.mac and docs/examples/first-run.mac
      headless with PROGRAM, keeps the emulated run's screen half-way
      through its ten sweeps as docs/emulated-run.png and the Oscilloscope
      of the first run as docs/step-family.png.

The emulated run plays an event script of screenshots ("shot"), one every
MIDWAY_EVERY milliseconds of the run's clock; the emulated board runs on
real time, so which shot falls half-way is not known beforehand: the one
kept is the first whose Oscilloscope shows MIDWAY_SWEEPS step levels.

As a module: read_png, write_png, oscilloscope (the plot's frame in a
screen) and ink_rows (the rows of trace ink in a column of the plot), which
the README examples' test uses to probe the pictures.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG: ' + path)
    pos, idat, width, height, ctype = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
            if depth != 8 or ctype not in (2, 6):
                raise ValueError('only 8-bit RGB or RGBA')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def write_png(path, rows):
    width, height = len(rows[0]), len(rows)
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


# The Oscilloscope's window on the 1280 x 1024 screen of a fresh start, and
# in it (picture coordinates) the rows of its plot, a column inside the
# holding before the step, one in the middle of the step and the columns
# where the step begins.
OSCILLOSCOPE = (213, 25, 638, 352)
PLOT_ROWS = range(44, 302)
HOLDING_X, STEP_X, ONSET_X = 27, 167, range(49, 60)
MIDWAY_SWEEPS, MIDWAY_EVERY, MIDWAY_SHOTS = 5, 100, 300
WHITE, GRID = (255, 255, 255), (0, 159, 159)


def crop(rows, box=OSCILLOSCOPE):
    x0, y0, x1, y1 = box
    return [row[x0:x1] for row in rows[y0:y1]]


def ink_rows(rows, x):
    """The trace ink in column x of an Oscilloscope picture (neither paper
    nor grid, inside the plot): each run of rows as its middle row."""
    ink = [y for y in PLOT_ROWS if rows[y][x] not in (WHITE, GRID)]
    runs, start = [], None
    for i, y in enumerate(ink):
        if start is None:
            start = y
        if i + 1 == len(ink) or ink[i + 1] != y + 1:
            runs.append((start + y) / 2)
            start = None
    return runs


def run(program, source, macro, folder, emulated, script=None):
    os.makedirs(folder)
    command = [program, '--headless', '--directory', folder, '--macro', os.path.join(source, 'docs', 'examples', macro),
               '--save-notebook', os.path.join(folder, 'notebook.txt'), '--screenshot', os.path.join(folder, 'screen.png')]
    if emulated:
        command.insert(2, '--emulate-hardware')
    if script:
        command += ['--script', script]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, 'screen.png')


def midway(program, source, folder):
    """The emulated run's screen when its Oscilloscope shows MIDWAY_SWEEPS sweeps."""
    shots = os.path.join(folder, 'shots')
    os.makedirs(shots)
    script = os.path.join(folder, 'shots.txt')
    with open(script, 'w') as f:
        for n in range(MIDWAY_SHOTS):
            f.write('wait %d\nshot %s\n' % (MIDWAY_EVERY, os.path.join(shots, '%03d.png' % n)))
    run(program, source, 'emulated-run.mac', os.path.join(folder, 'run'), True, script)
    paths = [os.path.join(shots, name) for name in sorted(os.listdir(shots))]
    seen = {}

    def levels(i):
        if i not in seen:
            seen[i] = len(ink_rows(crop(read_png(paths[i])[2]), STEP_X))
        return seen[i]

    # The sweeps only add up, so the first shot with enough is found by
    # halving (reading a screen takes seconds).
    low, high = 0, len(paths)
    while low < high:
        mid = (low + high) // 2
        if levels(mid) < MIDWAY_SWEEPS:
            low = mid + 1
        else:
            high = mid
    if low < len(paths) and levels(low) == MIDWAY_SWEEPS:
        return paths[low]
    raise SystemExit('no shot of the emulated run shows %d sweeps; step levels by shot: %s' %
                     (MIDWAY_SWEEPS, sorted(seen.items())))


def main():
    program, source = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix='qb_pictures_')
    try:
        shutil.copyfile(midway(program, source, os.path.join(work, 'emulated')),
                        os.path.join(source, 'docs', 'emulated-run.png'))
        first = run(program, source, 'first-run.mac', os.path.join(work, 'first'), False)
        write_png(os.path.join(source, 'docs', 'step-family.png'), crop(read_png(first)[2]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
