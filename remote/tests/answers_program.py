#!/usr/bin/python3
"""The built program's answers to a partner's queries, read through the
batch files as a partner reads them.

The program runs headless on the emulated interface with a YMP16 rack as
the receiver of the batch files. The partner asks for the version, the
amplifier's description, the board settings of the amplifier and the name
of the target sweep before a data file exists, after a series was recorded
into one and after the file was closed again.

Usage: answers_program.py PROGRAM SOURCE_DIR
Everything is written into a temporary folder of its own, removed at the end.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from batch_client import BatchClient, LinkError  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def set_keys(path, keys):
    """Replaces whole lines of the configuration file by key; the check line
    0 makes the program take the edited file."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    for key, line in keys.items():
        for i, old in enumerate(lines):
            if old.startswith(key + " "):
                lines[i] = line
                break
        else:
            raise SystemExit("no key %s in the configuration" % key)
    with open(path, "wb") as f:
        f.write("\n".join(lines).encode("latin-1"))


def configure(run):
    """A configuration made by the program's own first start, then the batch
    link switched on, following the partner's data files: the partner's
    "FileClosed" closes the open one."""
    first = os.path.join(run, "first.mac")
    with open(first, "w") as f:
        f.write('MACRO-FILE 900\n  Startup  Continue\n  @  File  "Quit"\n')
    subprocess.run([PROGRAM, "--headless", "--directory", run, "--macro", first],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)
    os.remove(first)
    set_keys(os.path.join(run, "Quillbrooke.set"), {
        "AskForData": "AskForData  FALSE",
        "ActiveAmpl": 'ActiveAmpl "YMP16"',
        "BatchCommKind": "BatchCommKind 1",
        "BatchCommPath": 'BatchCommPath "%s/"' % os.path.join(run, "batch"),
        "BatchCommSync": "BatchCommSync TRUE",
        "CRC": "CRC 0",
    })


def main():
    top = tempfile.mkdtemp(prefix="qb-answers-")
    started = time.monotonic()
    run = os.path.join(top, "run")
    os.makedirs(os.path.join(run, "batch"))
    out = None
    process = None
    try:
        configure(run)
        out = open(os.path.join(run, "out.txt"), "wb")
        process = subprocess.Popen(
            [PROGRAM, "--headless", "--real-clock", "--emulate-hardware", "--quit-after", "50", "--directory", run],
            stdout=out, stderr=subprocess.STDOUT)
        client = BatchClient(os.path.join(run, "batch"), timeout=8.0)
        client.start()
        client.wait_for_receiver(30.0)

        def ask(line):
            replies = client.exchange([line])
            return [r[len("Reply_"):] if r.startswith("Reply_") else r for r in replies]

        def one(line):
            replies = ask(line)
            check(len(replies) == 1, "one reply to %r: %r" % (line, replies))
            return replies[0] if replies else ""

        def idle():
            for _ in range(100):
                if ask("Query") == ["Query_Idle"]:
                    return True
                time.sleep(0.1)
            return False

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
            check(idle(), "the series ended")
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
        client.exchange(["Terminate"])
    except LinkError as error:
        check(False, "the link: %s" % error)
    finally:
        if process is not None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if out is not None:
            out.close()
        if failures:
            path = os.path.join(run, "out.txt")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    print("--- out.txt\n%s" % f.read().decode("latin-1")[-3000:])
        shutil.rmtree(top, ignore_errors=True)
    print("%d passed, %d failed in %.1f s" % (0 if failures else 1, len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
