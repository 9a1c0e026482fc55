#!/usr/bin/python3
"""Reads samples of one channel out of a gap-free stream's block file, written
from the documented layout alone: 16-bit samples in the host's byte order, no
header; the file is a sequence of blocks, block b holds the channel areas of
all C channels, B samples each, one after the other, so stream sample s of
channel c lies at byte 2 * (B * (b * C + c) + r) with b = s div B and
r = s mod B.

usage: gapfree_stream.py FILE CHANNELS BLOCK CHANNEL FIRST COUNT
prints the COUNT samples from stream index FIRST on, one line."""
import sys

import numpy as np


def main():
    path = sys.argv[1]
    channels, block, channel, first, count = (int(x) for x in sys.argv[2:7])
    data = np.fromfile(path, dtype='=i2')
    blocks = (len(data) + channels * block - 1) // (channels * block)
    data = np.pad(data, (0, blocks * channels * block - len(data)))
    # blocks x channels x samples, then each channel's areas back to back.
    stream = data.reshape(blocks, channels, block)[:, channel, :].reshape(-1)
    print(' '.join(str(int(v)) for v in stream[first:first + count]))


main()
