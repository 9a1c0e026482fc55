#!/usr/bin/python3
"""The yardstick of bench_datafile_SweepLoads: h5py reading 10,000 sweeps of
1,000 points one row at a time from a chunked dataset (one row a chunk), the
file kept open, as a numpy user replays a stored series.

Usage: datafile_SweepLoads.py FOLDER FORMAT ROUNDS
FORMAT int16: rows stored as int16 and each one scaled into float32 amperes,
as our load delivers them; real32: rows stored as float32 and taken as read.
Writes FOLDER/rows.h5 and prints the seconds of each round of 10,000 row
reads, one a line; writing the file and importing h5py are not timed.
"""
import os
import sys
import time

import h5py
import numpy as np

SWEEPS = 10000
POINTS = 1000
FACTOR = 1e-12  # amperes per stored int16 step


def stored_values(dtype):
    """The stored values of bench_datafile_SweepLoads: sweep s, point i."""
    s = np.arange(SWEEPS, dtype=np.int64)[:, None]
    i = np.arange(POINTS, dtype=np.int64)[None, :]
    values = (s * 7 + i * 13) % 2001 - 1000
    return values.astype(np.int16) if dtype == 'int16' else (values * FACTOR).astype(np.float32)


def main():
    folder, kind, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    path = os.path.join(folder, 'rows.h5')
    with h5py.File(path, 'w') as f:
        f.create_dataset('sweeps', data=stored_values(kind), chunks=(1, POINTS))
    with h5py.File(path, 'r') as f:
        rows = f['sweeps']
        samples = np.empty(POINTS, dtype=np.float32)
        for _ in range(rounds):
            start = time.perf_counter()
            if kind == 'int16':
                for s in range(SWEEPS):
                    np.multiply(rows[s], FACTOR, out=samples, dtype=np.float32)
            else:
                for s in range(SWEEPS):
                    samples = rows[s]
            print(time.perf_counter() - start, flush=True)


if __name__ == '__main__':
    main()
