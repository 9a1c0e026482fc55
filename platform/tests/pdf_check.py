#!/usr/bin/python3
"""Independent structural check of a printed PDF, standard library only.

Usage: pdf_check.py FILE [X,Y ...]
Checks the header, that startxref points at the xref table and every xref
offset at its "N 0 obj", that /Count equals the page objects, and decompresses
each page's image. Prints one line per page: "page W H r,g,b ..." with the
pixels at the given points, after a first line "pages N". Exit 1 on a fault.
"""
import re
import sys
import zlib


def fail(why):
    print("FAIL " + why)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[2:]]
    if not data.startswith(b"%PDF-1."):
        fail("header")
    if not data.rstrip().endswith(b"%%EOF"):
        fail("trailer end")
    m = re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", data)
    if not m:
        fail("startxref")
    xref = int(m.group(1))
    if data[xref:xref + 4] != b"xref":
        fail("xref offset")
    lines = data[xref:].split(b"\n")
    first, count = (int(v) for v in lines[1].split())
    offsets = {}
    for k in range(count):
        entry = lines[2 + k]
        if len(entry) != 19:  # 20 bytes with the newline
            fail("xref entry length")
        off, gen, kind = entry.split()
        if kind == b"n":
            offsets[first + k] = int(off)
    objects = {}
    for num, off in offsets.items():
        head = ("%d 0 obj" % num).encode()
        if data[off:off + len(head)] != head:
            fail("object %d not at its offset" % num)
        end = data.index(b"endobj", off)
        objects[num] = data[off:end]
    root = re.search(rb"/Root (\d+) 0 R", data[xref:]).group(1)
    pages_ref = re.search(rb"/Pages (\d+) 0 R", objects[int(root)]).group(1)
    tree = objects[int(pages_ref)]
    kids = [int(k) for k in re.findall(rb"(\d+) 0 R", tree.split(b"/Kids")[1].split(b"]")[0])]
    declared = int(re.search(rb"/Count (\d+)", tree).group(1))
    if declared != len(kids):
        fail("page count")
    print("pages %d" % len(kids))
    for kid in kids:
        page = objects[kid]
        if b"/Type /Page" not in page:
            fail("kid is not a page")
        image_num = int(re.search(rb"/Im0 (\d+) 0 R", page).group(1))
        image = objects[image_num]
        w = int(re.search(rb"/Width (\d+)", image).group(1))
        h = int(re.search(rb"/Height (\d+)", image).group(1))
        length = int(re.search(rb"/Length (\d+)", image).group(1))
        start = image.index(b"stream\n") + len(b"stream\n")
        pixels = zlib.decompress(image[start:start + length])
        if len(pixels) != w * h * 3:
            fail("image size")
        samples = []
        for x, y in points:
            i = (y * w + x) * 3
            samples.append("%d,%d,%d" % (pixels[i], pixels[i + 1], pixels[i + 2]))
        print("page %d %d %s" % (w, h, " ".join(samples)))


main()
