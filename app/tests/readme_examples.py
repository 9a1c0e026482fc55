#!/usr/bin/python3
"""Runs every example of the README's "## Examples" section as the README
writes it and checks what the README says it does.

  readme_examples.py SOURCE_DIR PROGRAM

An example is an indented block whose lines run `./run.sh`; the block runs in
bash from a folder of the test's own that sees the repository's docs/, with
TMPDIR pointing there and `./run.sh` standing for PROGRAM (the only change:
run.sh itself would build the program first). Every example must leave one
data file, read with the independent readers (tree/tests/data_file.py for the
item table and the samples, stimulus/tests/pgf_file.py for the template):
one series of 10 sweeps, run from the amplifier's holding of -70 mV. The
simulated acquisition answers with the stimulus, so each sweep's current (its
stored trace plus its leak trace, as the program adds them back for the
screen) follows its template; the emulated board has a pipette on a cell of
500 Mohm, so each sweep's steady current is V / 500 Mohm within 2 %, after a
capacitive transient, and before the step the current is the holding's (no
charging at a sweep's start: on average within 2 %, each sample within 10 %).

The screens probe the Oscilloscope: a column before the step holds one
line, the holding's, and a column in the step one line per sweep, each where
the sweep's stored samples put it (the rows per ampere fitted to the two
outermost sweeps, the holding's row at the holding's current); the emulated
cell's steps also begin with a transient far from the holding. The README's
pictures in docs/ must probe as the screens made now do
(scripts/readme-pictures.sh makes them): step-family.png as the first
example's Oscilloscope, emulated-run.png as the emulated example's screen
half-way through its series, its first sweeps drawn and the others not yet.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE, PROGRAM = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, 'scripts'))
import readme_pictures as pictures  # noqa: E402

CELL_OHM = 500e6
HOLDING_V = -0.07
failures = []


def fail(example, text):
    failures.append('%s: %s' % (example, text))


def examples(readme):
    """The indented blocks of the Examples section that run ./run.sh."""
    section = re.search(r'^## Examples\n(.*?)(?=^## |\Z)', readme, re.S | re.M)
    if not section:
        return []
    blocks, block = [], []
    for line in section.group(1).split('\n') + ['']:
        if line.startswith('    '):
            block.append(line[4:])
        elif line.strip() == '' and block and not block[-1].endswith('\\'):
            if any(b.lstrip().startswith('./run.sh') for b in block):
                blocks.append('\n'.join(block))
            block = []
        elif line.strip() != '':
            block = []
    return blocks


def items(data):
    order = '<' if data[52] == 1 else '>'
    count = struct.unpack_from(order + 'i', data, 48)[0]
    table = {}
    for i in range(count):
        start, length = struct.unpack_from(order + 'ii', data, 64 + 16 * i)
        ext = data[72 + 16 * i:80 + 16 * i].rstrip(b'\0').decode('latin-1')
        table[ext] = (start, length)
    return table


def samples(path, specs):
    """The samples of traces as the independent reader reads them."""
    out = subprocess.run(['/usr/bin/python3', os.path.join(SOURCE, 'tree', 'tests', 'data_file.py'), path] + specs,
                         capture_output=True, text=True, check=True).stdout.split('\n')
    return [[float(v) for v in line.split()] for line in out[1:1 + len(specs)]]


def pulsed_tree(data, path):
    """Nested (label, children) records of the ".pul" tree; a trace is a dict."""
    start, length = items(data)['.pul']
    tree = data[start:start + length]
    order = '<' if struct.unpack_from('<i', tree, 0)[0] == 0x54726565 else '>'
    levels = struct.unpack_from(order + 'i', tree, 4)[0]
    sizes = struct.unpack_from(order + '%di' % levels, tree, 8)

    def node(level, pos):
        record = tree[pos:pos + sizes[level]]
        pos += sizes[level]
        count = struct.unpack_from(order + 'i', tree, pos)[0]
        pos += 4
        children = []
        for _ in range(count):
            child, pos = node(level + 1, pos)
            children.append(child)
        if level == 4:
            offset, points = struct.unpack_from(order + 'ii', record, 40)
            kind = struct.unpack_from(order + 'H', record, 64)[0]
            spec = '%d,%d,%d,%d,%r,%r,%d,%d' % (
                offset, points, record[70], kind, struct.unpack_from(order + 'd', record, 72)[0],
                struct.unpack_from(order + 'd', record, 504)[0], *struct.unpack_from(order + 'ii', record, 292))
            specs.append(spec)
            return {'leak': bool(kind & 2), 'spec': len(specs) - 1}, pos
        return children, pos

    specs = []
    root = node(0, 8 + 4 * levels)[0]
    values = samples(path, specs)
    for group in root:
        for series in group:
            for sweep in series:
                for trace in sweep:
                    trace['values'] = values[trace['spec']]
    return root


def template(data, folder):
    """The series' first sequence: its sample interval, the holding it ran
    from, and per sweep [(volts, seconds)]."""
    start, length = items(data)['.pgf']
    path = os.path.join(folder, 'series.pgf')
    with open(path, 'wb') as f:
        f.write(data[start:start + length])
    dump = subprocess.run(['/usr/bin/python3', os.path.join(SOURCE, 'stimulus', 'tests', 'pgf_file.py'), 'dump', path],
                          capture_output=True, text=True).stdout

    def real(text):
        return struct.unpack('>d', bytes.fromhex(text))[0]

    interval = real(re.search(r'^seq 1 SampleInterval (\w+)$', dump, re.M).group(1))
    holding = real(re.search(r'^chan 1\.1 Holding (\w+)$', dump, re.M).group(1))
    sweeps = int(re.search(r'^seq 1 NumberSweeps (\d+)$', dump, re.M).group(1))
    segments = {}
    for k, name, value in re.findall(r'^seg 1\.1\.(\d+) (Voltage|VoltageIncrement|Duration) (\w+)$', dump, re.M):
        segments.setdefault(int(k), {})[name] = real(value)
    shapes = [[(s['Voltage'] + n * s['VoltageIncrement'], s['Duration']) for _, s in sorted(segments.items())]
              for n in range(sweeps)]
    return interval, holding, shapes


def levels(shape, interval, points):
    """The template's volts at every sample."""
    out = []
    for volts, seconds in shape:
        out += [volts] * int(round(seconds / interval))
    return (out + [shape[-1][0]] * points)[:points]


def probe(rows, emulated):
    """The holding's row and the step levels' rows of an Oscilloscope
    picture, or a text saying what is wrong."""
    step = pictures.ink_rows(rows, pictures.STEP_X)
    holding = pictures.ink_rows(rows, pictures.HOLDING_X)
    if len(holding) != 1:
        return 'one holding line expected, ink at rows %s' % holding
    if emulated:
        onset = max(abs(y - holding[0]) for x in pictures.ONSET_X for y in pictures.ink_rows(rows, x))
        if onset < 20:
            return 'no transient at the step (%g rows from the holding)' % onset
    return (holding[0], step)


def drawn_where_stored(shown, holding, currents, per_amp):
    """A text when the step levels `shown` are not the rows the stored
    currents (the holding's, and the steady one of each sweep drawn) give."""
    expected = sorted(holding + (c - currents[0]) * per_amp for c in currents[1:])
    if len(shown) != len(expected) or any(abs(a - b) > 1.5 for a, b in zip(shown, expected)):
        return 'the step levels at rows %s are not where the samples put them: %s' % (
            shown, ['%.1f' % y for y in expected])
    return None


def check_pictures(name, screen, emulated, currents):
    """`currents`: the holding's current and each sweep's steady current, as stored."""
    committed = os.path.join(SOURCE, 'docs', 'emulated-run.png' if emulated else 'step-family.png')
    fresh = probe(pictures.crop(pictures.read_png(screen)[2]), emulated)
    rows = pictures.read_png(committed)[2]
    kept = probe(pictures.crop(rows) if emulated else rows, emulated)
    for what, result in (('the screen', fresh), (committed, kept)):
        if isinstance(result, str):
            fail(name, '%s: %s' % (what, result))
    if isinstance(fresh, str) or isinstance(kept, str):
        return
    holding, step = fresh
    steady = currents[1:]
    if len(step) != len(steady) or max(steady) == min(steady):
        return fail(name, 'the screen: %d step levels expected, ink at rows %s' % (len(steady), step))
    per_amp = (step[0] - step[-1]) / (max(steady) - min(steady))
    wrong = drawn_where_stored(step, holding, currents, per_amp)
    if wrong:
        fail(name, 'the screen: ' + wrong)
    # Half-way through the series only its first sweeps are drawn.
    drawn = pictures.MIDWAY_SWEEPS if emulated else len(steady)
    wrong = drawn_where_stored(kept[1], holding, currents[:1 + drawn], per_amp)
    if kept[0] != holding or wrong:
        fail(name, '%s is stale (holding at row %s, the example now %s; %s): run scripts/readme-pictures.sh' %
             (committed, kept[0], holding, wrong or 'the step levels shown are right'))


def check(name, folder, emulated):
    dats = glob.glob(os.path.join(folder, '**', '*.dat'), recursive=True)
    if len(dats) != 1:
        return fail(name, 'one data file expected, found %s' % dats)
    notebook_path = os.path.join(os.path.dirname(dats[0]), 'notebook.txt')
    notebook = open(notebook_path, 'rb').read().decode('latin-1').replace('\r', '\n')
    if 'NOT responding' in notebook or 'running without the amplifier' in notebook:
        fail(name, 'the amplifier did not answer:\n' + notebook)
    rows = re.findall(r'^ +(\d+), +(-?[\d.]+E[-+]\d+)$', notebook, re.M)
    if [int(r[0]) for r in rows] != list(range(1, 11)):
        fail(name, 'the notebook lists the analysis of sweeps %s:\n%s' % ([r[0] for r in rows], notebook))
    data = open(dats[0], 'rb').read()
    root = pulsed_tree(data, dats[0])
    if len(root) != 1 or len(root[0]) != 1:
        return fail(name, 'one group with one series expected')
    series = root[0][0]
    if len(series) != 10:
        return fail(name, '10 sweeps expected, found %d' % len(series))
    interval, holding, shapes = template(data, folder)
    # A run starts from the holding the amplifier puts out, not from the
    # sequence's own field: the example must set the amplifier's.
    if abs(holding - HOLDING_V) > 1e-9:
        fail(name, 'the series ran from a holding of %g V, not %g V' % (holding, HOLDING_V))
    currents = []
    for n, (sweep, shape) in enumerate(zip(series, shapes)):
        main = [t for t in sweep if not t['leak']]
        leak = [t for t in sweep if t['leak']]
        if not main or len(leak) != 1:
            fail(name, 'sweep %d: a trace and its leak trace expected' % (n + 1))
            continue
        current = [a + b for a, b in zip(main[0]['values'], leak[0]['values'])]
        volts = levels(shape, interval, len(current))
        step = shape[1][0]
        first = int(round(shape[0][1] / interval))
        last = first + int(round(shape[1][1] / interval))
        if not currents:
            currents.append(sum(current[1:first]) / (first - 1))
        currents.append(sum(current[last - 100:last]) / 100)
        if emulated:
            steady = currents[-1]
            expected = step / CELL_OHM
            # A step to 0 V is held to 2 % of the holding's current: 2 % of
            # nothing would ask the monitor's last bit for an exact zero.
            if abs(steady - expected) > 0.02 * max(abs(expected), abs(holding / CELL_OHM)):
                fail(name, 'sweep %d: steady current %g A at %g V, expected %g A' % (n + 1, steady, step, expected))
            # The first sample is the monitor's mean since its last reading,
            # between the sweeps; from the next on the cell sits at the holding:
            # on average within 2 %, each sample within a few steps of the
            # monitor's resolution (a charging from 0 V would be nanoamperes).
            rest = current[1:first]
            resting = abs(sum(rest) / len(rest) - holding / CELL_OHM)
            if resting > 0.02 * abs(holding / CELL_OHM):
                fail(name, 'sweep %d: the current before the step is %g A off the holding\'s %g A' %
                     (n + 1, resting, holding / CELL_OHM))
            farthest = max(abs(c - holding / CELL_OHM) for c in rest)
            if farthest > 0.1 * abs(holding / CELL_OHM):
                fail(name, 'sweep %d: a sample before the step is %g A off the holding\'s %g A' %
                     (n + 1, farthest, holding / CELL_OHM))
            peak = max(abs(c - steady) for c in current[first:first + 20])
            if step != holding and peak < 5 * abs((step - holding) / CELL_OHM):
                fail(name, 'sweep %d: no capacitive transient at the step' % (n + 1))
        else:
            scale = current[0] / volts[0]
            worst = max(abs(c - scale * v) for c, v in zip(current, volts))
            if scale == 0 or worst > 1e-3 * abs(scale * 0.08):
                fail(name, 'sweep %d: the trace is not the template (worst %g)' % (n + 1, worst))
    steps = sorted(round(s[1][0] * 1000) for s in shapes)
    if steps != list(range(-80, 11, 10)):
        fail(name, 'the steps are %s mV' % steps)
    if len(currents) == 11:
        check_pictures(name, os.path.join(os.path.dirname(dats[0]), 'screen.png'), emulated, currents)


def main():
    readme = open(os.path.join(SOURCE, 'README.md'), encoding='utf-8').read()
    blocks = examples(readme)
    if len(blocks) < 2:
        print('the README has %d examples that run ./run.sh' % len(blocks))
        return 1
    for block in blocks:
        macro = re.search(r'--macro (\S+)', block)
        name = macro.group(1) if macro else block.split('\n')[0]
        folder = tempfile.mkdtemp(prefix='qb_readme_')
        try:
            os.symlink(os.path.join(SOURCE, 'docs'), os.path.join(folder, 'docs'))
            script = re.sub(r'(^|\s)\./run\.sh(?=\s)', lambda m: m.group(1) + PROGRAM, block)
            env = dict(os.environ, TMPDIR=folder)
            run = subprocess.run(['bash', '-e', '-c', script], cwd=folder, env=env, capture_output=True, text=True,
                                 timeout=300)
            if run.returncode != 0:
                fail(name, 'exit %d\n%s%s' % (run.returncode, run.stdout, run.stderr))
                continue
            check(name, folder, '--emulate-hardware' in block)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print('FAILED ' + f)
    if not failures:
        print('%d README examples ran as written and did what the README says' % len(blocks))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
