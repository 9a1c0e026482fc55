#!/usr/bin/python3
"""Measures the built program as a user runs it: the time from starting the
process to its main loop (headless, with a configuration in place, so the
program starts straight into its windows), and the CPU the program uses while
it idles in its main loop (headless on the real clock, and on an X display
when Xvfb is there).

usage: scripts/measure_program.py [build/app/quillbrooke]
Prints the figures; measures only, asserts nothing."""
import datetime
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else 'build/app/quillbrooke'


def run(args, env=None):
    return subprocess.run([PROGRAM] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def configure(folder):
    """A first start answered with Continue and Quit stores the configuration."""
    with open(os.path.join(folder, 'first.mac'), 'w') as f:
        f.write('MACRO-FILE 900\n  Startup  Continue\n  @  File  "Quit"\n')
    run(['--headless', '--directory', folder, '--macro', os.path.join(folder, 'first.mac')])


def log_time(folder, text):
    with open(os.path.join(folder, 'QB_Log.txt'), encoding='latin-1') as f:
        for line in f:
            if line.rstrip().endswith(' - ' + text):
                stamp = line.split(' - ')[0]
                return datetime.datetime.strptime(stamp, '%d-%b-%Y %H:%M:%S.%f').timestamp()
    return None


def startup(folder, rounds=10):
    times = []
    for _ in range(rounds):
        os.remove(os.path.join(folder, 'QB_Log.txt'))
        start = time.time()
        run(['--headless', '--directory', folder, '--quit-after', '0'])
        reached = log_time(folder, 'Main loop')
        if reached is not None:
            times.append(reached - start)
    return times


def idle(args, seconds, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.time()
    run(args + ['--quit-after', str(seconds)], env=env)
    wall = time.time() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall


def main():
    folder = tempfile.mkdtemp(prefix='qb_measure_')
    try:
        configure(folder)
        times = startup(folder)
        if times:
            times.sort()
            print('start-up to the main loop (headless, %d runs): median %.3f s, max %.3f s'
                  % (len(times), times[len(times) // 2], times[-1]))
        # The whole run, start and end included, bounds the idle use above.
        cpu, wall = idle(['--headless', '--real-clock', '--directory', folder], 30)
        print('idle, headless: %.3f s CPU over %.1f s, start and end included (%.2f %% of a core)'
              % (cpu, wall, 100.0 * cpu / wall))
        if shutil.which('Xvfb'):
            display = ':%d' % (90 + os.getpid() % 50)
            xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x1024x24'],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            env = dict(os.environ, DISPLAY=display)
            cpu, wall = idle(['--x11', '--directory', folder], 30, env)
            xvfb.terminate()
            xvfb.wait()
            print('idle, X11 (Xvfb): %.3f s CPU over %.1f s, start and end included (%.2f %% of a core)'
                  % (cpu, wall, 100.0 * cpu / wall))
    finally:
        shutil.rmtree(folder)


if __name__ == '__main__':
    main()
