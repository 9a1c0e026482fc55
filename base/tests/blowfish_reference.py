"""Independent model of the cipher, written from its description.

Usage: blowfish_reference.py KEYHEX MODE DATAHEX
Prints the enciphered data as hex (whole 8-byte blocks; the rest unchanged).
The initial table is SplitMix64 from the seed 0x51756C6C62726B65, two words
per step (high half first).
"""
import struct
import sys

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


def initial_table():
    state = 0x51756C6C62726B65
    words = []
    while len(words) < 1042:
        state = (state + 0x9E3779B97F4A7C15) & M64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
        z ^= z >> 31
        words += [z >> 32, z & M32]
    return words


def f(k, x):
    s0, s1, s2, s3 = k[18:274], k[274:530], k[530:786], k[786:1042]
    return ((((s0[x >> 24] + s1[(x >> 16) & 255]) & M32) ^ s2[(x >> 8) & 255]) + s3[x & 255]) & M32


def encipher(k, l, r):
    for i in range(16):
        l ^= k[i]
        r ^= f(k, l)
        l, r = r, l
    l, r = r, l
    r ^= k[16]
    l ^= k[17]
    return l, r


def make_key(key, mode):
    used = len(key) - 1 if mode == 0 else len(key)
    cycle = used if mode == 2 else max(used - 1, 1)
    k = initial_table()
    pos = 0
    for i in range(18):
        word = 0
        for b in range(4):
            word |= key[pos] << (8 * b)
            pos = (pos + 1) % cycle
        k[i] ^= word
    l = r = 0
    for i in range(0, 1042, 2):
        l, r = encipher(k, l, r)
        k[i], k[i + 1] = l, r
    return k


def main():
    key = bytes.fromhex(sys.argv[1])
    k = make_key(key, int(sys.argv[2]))
    data = bytearray(bytes.fromhex(sys.argv[3]))
    for b in range(0, len(data) - 7, 8):
        l, r = struct.unpack_from('<II', data, b)
        struct.pack_into('<II', data, b, *encipher(k, l, r))
    print(data.hex())


main()
