"""Independent reader for the record layout written by BytesTest: decodes the
file image with struct (little-endian, as the writer's host) and prints the
fields one per line, so the test can compare them with what it wrote."""
import struct
import sys

with open(sys.argv[1], "rb") as f:
    image = f.read()

name = image[0:8].rstrip(b"\0").decode("latin-1")
(time,) = struct.unpack_from("<d", image, 192)
(count,) = struct.unpack_from("<h", image, 224)
(flag,) = struct.unpack_from("<?", image, 230)
(card,) = struct.unpack_from("<I", image, 232)
(single,) = struct.unpack_from("<f", image, 236)
gains = struct.unpack_from("<3f", image, 240)
print(name)
print(repr(time))
print(count)
print(int(flag))
print(card)
print(repr(single))
print(" ".join(repr(g) for g in gains))
