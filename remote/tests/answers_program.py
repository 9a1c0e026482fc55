#!/usr/bin/python3
"""The built program's answers to a partner's queries, read through the
batch files as a partner reads them.

The program runs headless on the emulated interface with a YMP16 rack as
the receiver of the batch files. The partner asks for the version, the
amplifier's description, the board settings of the amplifier and the name
of the target sweep before a data file exists, after a series was recorded
into one and after the file was closed again.

Usage: answers_program.py PROGRAM
Everything is written into a temporary folder of its own, removed at the end.
"""

import os
import re
import shutil
import sys
import tempfile
import time

from partner_run import LinkError, Program, Stuck, check, configure, failures, print_logs

PROGRAM = sys.argv[1]


def main():
    top = tempfile.mkdtemp(prefix="qb-answers-")
    started = time.monotonic()
    run = os.path.join(top, "run")
    os.makedirs(os.path.join(run, "batch"))
    program = None
    try:
        # The partner's "FileClosed" closes the open data file.
        configure(PROGRAM, run, {"BatchCommSync": "BatchCommSync TRUE"})
        program = Program(PROGRAM, run)
        ask = program.ask

        def one(line):
            replies = ask(line)
            check(len(replies) == 1, "one reply to %r: %r" % (line, replies))
            return replies[0] if replies else ""

        # The logo's line: the program's name, its version number and date.
        version = one("GetVersion")
        check(re.match(r"^Version [^,]*, \S.* v[0-9.]+, \S+$", version) is not None,
              "the version carries the logo's line: %r" % version)
        amplifier = one("GetParameters Amplifier")
        check(re.match(r'^GetParameters "[^"]+"$', amplifier) is not None,
              "the amplifier is described: %r" % amplifier)

        board = one("GetYmpParams-1 Gain,mode,VHold")
        check(re.match(r"^GetYmpParams-1 [0-9.]+mV/pA,(VC|CC),-?[0-9]+\.[0-9]mV$", board) is not None,
              "board 1 answers gain, mode and holding: %r" % board)
        check(one("GetYmpParams-9 Gain").startswith("error_range"), "board 9 is out of range")

        check(one("GetParameters SweepName") == "GetParameters 0_0_0", "no file: no sweep")
        check(ask("OpenFile NEW Answers.dat") == [], "a data file of the partner's")
        sequences = one("ListSequences")
        check('"' in sequences, "the pool lists sequences: %r" % sequences)
        if '"' in sequences:
            check(one("ExecuteSequence " + sequences.split('"')[1]) == "ExecuteSequence  Done", "a series started")
            check(program.idle(), "the series ended")
        recorded = one("GetParameters SweepName")
        check(re.match(r"^GetParameters 1_1_[1-9][0-9]*$", recorded) is not None,
              "the recorded sweep is named: %r" % recorded)
        check(ask("FileClosed") == [], "the partner closed its file")
        closed = ""
        for _ in range(50):
            closed = one("GetParameters SweepName")
            if closed == "GetParameters 0_0_0":
                break
            time.sleep(0.1)
        check(closed == "GetParameters 0_0_0", "a closed file leaves no sweep: %r" % closed)
        program.terminate()
    except (Stuck, LinkError) as error:
        check(False, "the link: %s" % error)
    finally:
        if program is not None:
            program.end()
        if failures:
            print_logs(top, ["run"])
        shutil.rmtree(top, ignore_errors=True)
    print("%d passed, %d failed in %.1f s" % (0 if failures else 1, len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
