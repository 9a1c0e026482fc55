#!/usr/bin/env python3
"""Reads a MAT-file independently of the writer and prints every matrix in
file order as one line: name, rows, columns, then the values column after
column. The reader is scipy.io.loadmat, or GNU Octave's load with "octave"
as second argument."""
import subprocess
import sys

path = sys.argv[1]
if len(sys.argv) > 2 and sys.argv[2] == "octave":
    script = ("s = load('-v6', '%s'); n = fieldnames(s);"
              "for k = 1:numel(n), m = s.(n{k}); printf('%%s %%d %%d', n{k}, rows(m), columns(m));"
              "printf(' %%.17g', m(:)); printf('\\n'); end" % path)
    out = subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script],
                         check=True, capture_output=True, text=True).stdout
    sys.stdout.write(out)
    sys.exit(0)

import scipy.io

mats = scipy.io.loadmat(path)
print("header", mats["__header__"].decode("latin-1"))
for name, m in mats.items():
    if not name.startswith("__"):
        values = " ".join(repr(float(v)) for v in m.flatten(order="F"))
        print(name, m.shape[0], m.shape[1], values)
