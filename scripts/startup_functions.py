#!/usr/bin/python3
"""Writes app/StartupFunctions.txt: the program's functions that a headless
start to quit runs (with a configuration in place), one symbol a line, which
the optimised tree's link places first so that a start keeps few pages of the
program resident. Runs the program once under valgrind's callgrind.

usage: scripts/startup_functions.py [build/app/quillbrooke]
Run it from the source folder after a change to the start, then rebuild."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build/app/quillbrooke')
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'app', 'StartupFunctions.txt')


def macro(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        f.write('MACRO-FILE 900\n' + ''.join('  %s\n' % line for line in lines))
    return path


def main():
    if not shutil.which('valgrind'):
        sys.exit('valgrind is needed')
    folder = tempfile.mkdtemp(prefix='qb_startup_')
    try:
        first = macro(folder, 'first.mac', ['Startup  Continue', '@  File  "Quit"'])
        subprocess.run([PROGRAM, '--headless', '--directory', folder, '--macro', first], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names = set()
        quit_macro = macro(folder, 'quit.mac', ['@  File  "Quit"'])
        # A start that quits at once, and one that waits in the main loop first.
        for run in (['--macro', quit_macro], ['--quit-after', '5']):
            profile = os.path.join(folder, 'callgrind.out')
            subprocess.run(['valgrind', '--tool=callgrind', '--demangle=no', '--compress-strings=no',
                            '--callgrind-out-file=' + profile, PROGRAM, '--headless', '--directory', folder] + run,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            program_object = False
            with open(profile) as f:
                for line in f:
                    if line.startswith('ob='):
                        program_object = os.path.abspath(line[3:].strip()) == PROGRAM
                    elif line.startswith('fn=') and program_object:
                        # callgrind marks recursion levels with 'N; names it
                        # could not resolve are addresses or in parentheses.
                        name = re.sub(r"'\d+$", '', line[3:].strip())
                        if not name.startswith(('(', '0x')):
                            names.add(name)
    finally:
        shutil.rmtree(folder)
    # The loader runs the resolver of every function built in processor
    # variants before the program starts; callgrind does not see them.
    symbols = subprocess.run(['nm', '--defined-only', PROGRAM], check=True, capture_output=True, text=True).stdout
    names.update(line.split()[-1] for line in symbols.splitlines() if line.endswith('.resolver'))
    with open(OUTPUT, 'w') as f:
        f.writelines(name + '\n' for name in sorted(names))
    print('%d functions written to %s' % (len(names), os.path.normpath(OUTPUT)))


if __name__ == '__main__':
    main()
