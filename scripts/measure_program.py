#!/usr/bin/python3
"""Measures the built program as a user runs it, with a configuration in place
(so the program starts straight into its windows):
- a headless start that quits at once by a macro: wall time from starting the
  process to its end (median of several runs) and its peak resident memory;
- the time from starting the process to its main loop;
- the CPU the program uses while it idles in its main loop (headless on the
  real clock, and on an X display when Xvfb is there), the start-to-quit CPU
  taken off.

usage: scripts/measure_program.py [build/app/quillbrooke] [--quick]
--quick leaves out the idle runs (30 s each). Prints the figures; measures
only, asserts nothing."""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time

ARGS = [a for a in sys.argv[1:] if not a.startswith('--')]
PROGRAM = ARGS[0] if ARGS else 'build/app/quillbrooke'
QUICK = '--quick' in sys.argv[1:]
IDLE_SECONDS = 30


def run(args, env=None, limit=None):
    """Runs the program once; answers its wall time, its own CPU seconds and
    its own peak resident memory in kB (wait4 reports the child alone, where
    RUSAGE_CHILDREN would keep the largest child so far). A run still going
    after `limit` seconds is ended, and answers None."""
    start = time.perf_counter()
    child = subprocess.Popen([PROGRAM] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        pid, status, usage = os.wait4(child.pid, 0 if limit is None else os.WNOHANG)
        if pid != 0:
            break
        if time.perf_counter() - start > limit:
            child.kill()
            os.wait4(child.pid, 0)
            child.returncode = -9
            return None
        time.sleep(0.05)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit('%s %s ended with %d' % (PROGRAM, ' '.join(args), child.returncode))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def write_macro(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        f.write('MACRO-FILE 900\n' + ''.join('  %s\n' % line for line in lines))
    return path


def configure(folder):
    """A first start answered with Continue and Quit stores the configuration."""
    run(['--headless', '--directory', folder, '--macro',
         write_macro(folder, 'first.mac', ['Startup  Continue', '@  File  "Quit"'])])


def without_questions(folder):
    """A copy of the configured folder without the solution base and the
    question for a data file: a headless start passes both over, a start on a
    display asks a person, and the X11 idle run is to reach its main loop."""
    copy = folder + '-x11'
    shutil.copytree(folder, copy)
    path = os.path.join(copy, 'Quillbrooke.set')
    with open(path, 'rb') as f:
        text = f.read()
    for key, line in ((b'SolBaseOn', b'SolBaseOn  FALSE'), (b'AskForData', b'AskForData  FALSE')):
        at = text.find(b'\n' + key + b' ')
        if at < 0:
            sys.exit('%s has no %s line' % (path, key.decode()))
        ends = [e for e in (text.find(b'\r', at + 1), text.find(b'\n', at + 1)) if e >= 0]
        end = min(ends) if ends else len(text)
        text = text[:at + 1] + line + text[end:]
    with open(path, 'wb') as f:
        f.write(text)
    return copy


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def start_to_quit(folder, rounds=9):
    macro = write_macro(folder, 'quit.mac', ['@  File  "Quit"'])
    runs = [run(['--headless', '--directory', folder, '--macro', macro]) for _ in range(rounds)]
    return [r[0] for r in runs], [r[1] for r in runs], [r[2] for r in runs]


def log_time(folder, text):
    with open(os.path.join(folder, 'QB_Log.txt'), encoding='latin-1') as f:
        for line in f:
            if line.rstrip().endswith(' - ' + text):
                stamp = line.split(' - ')[0]
                return datetime.datetime.strptime(stamp, '%d-%b-%Y %H:%M:%S.%f').timestamp()
    return None


def to_main_loop(folder, rounds=9):
    times = []
    for _ in range(rounds):
        os.remove(os.path.join(folder, 'QB_Log.txt'))
        start = time.time()
        run(['--headless', '--directory', folder, '--quit-after', '0'])
        reached = log_time(folder, 'Main loop')
        if reached is not None:
            times.append(reached - start)
    return times


def idle(label, args, quit_cpu, quit_wall, env=None):
    measured = run(args + ['--quit-after', str(IDLE_SECONDS)], env, limit=IDLE_SECONDS + 60)
    if measured is None:
        print('idle, %s: the run did not end within %d s (a question waiting for an answer?)'
              % (label, IDLE_SECONDS + 60))
        return
    wall, cpu, _ = measured
    share = 100.0 * max(cpu - quit_cpu, 0.0) / max(wall - quit_wall, 1e-9)
    print('idle, %s: %.3f s CPU over %.1f s; less the start and quit: %.3f %% of a core'
          % (label, cpu, wall, share))


def main():
    folder = tempfile.mkdtemp(prefix='qb_measure_')
    try:
        configure(folder)
        walls, cpus, peaks = start_to_quit(folder)
        print('start to quit (headless, %d runs): median %.3f s (min %.3f, max %.3f), CPU median %.3f s'
              % (len(walls), median(walls), min(walls), max(walls), median(cpus)))
        # ru_maxrss counts KiB; the figure is given in MiB and in MB of 10^6 bytes.
        print('peak resident memory of a start to quit: median %.1f MiB = %.1f MB (max %.1f MiB)'
              % (median(peaks) / 1024.0, median(peaks) * 1024.0 / 1e6, max(peaks) / 1024.0))
        times = to_main_loop(folder)
        if times:
            print('start-up to the main loop (headless, %d runs): median %.3f s, max %.3f s'
                  % (len(times), median(times), max(times)))
        if QUICK:
            return
        idle('headless', ['--headless', '--real-clock', '--directory', folder], median(cpus), median(walls))
        if shutil.which('Xvfb'):
            display = ':%d' % (90 + os.getpid() % 50)
            xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x1024x24'],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            quiet = without_questions(folder)
            try:
                time.sleep(1.0)
                idle('X11 (Xvfb)', ['--x11', '--directory', quiet], median(cpus), median(walls),
                     dict(os.environ, DISPLAY=display))
            finally:
                xvfb.terminate()
                xvfb.wait()
                shutil.rmtree(quiet)
    finally:
        shutil.rmtree(folder)


if __name__ == '__main__':
    main()
