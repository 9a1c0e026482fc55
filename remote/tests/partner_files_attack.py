#!/usr/bin/python3
"""A hostile batch partner against the built program.

The program runs headless as the receiver of the batch files. The partner may
write into the folder the program's files live in (the batch folder lies
inside it), so it plants pipes and links there and hands over a protocol of
its own. Each attack must be answered with an error while the program goes on
answering, nothing may appear or change outside that folder, no program may
be launched and no command outside the allowed ones played.

Usage: partner_files_attack.py PROGRAM SOURCE_DIR
Everything is written into a temporary folder of its own, removed at the end.
"""

import os
import shutil
import sys
import tempfile
import time

from partner_run import LinkError, Program, Stuck, check, configure, failures, print_logs

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "protocol", "tests"))
from pro_file import event_line  # noqa: E402


def configure_export(run, export_target):
    """The configuration with the batch folder inside the program's folder
    and the export target `export_target`."""
    configure(PROGRAM, run, {"ExportTarget": "ExportTarget %d" % export_target, "IgorMode": "IgorMode 1"})


def starts(replies, text):
    return replies is not None and len(replies) == 1 and replies[0].startswith(text)


def hostile_protocols(marker):
    """One protocol that launches a program making the marker file, one that
    plays a macro line no partner is allowed."""
    return "\n".join(["PROTOCOL-FILE 9", "", 'PROTOCOL "HostileLaunch"',
                      event_line(0, 0, "Launch", 0, ': "/usr/bin/touch", "%s"' % marker), "",
                      'PROTOCOL "HostileCommand"', event_line(0, 0, "Command", 0, ': "O  Wipe"'), ""])


def attack_files_and_protocols(top):
    run, outside = os.path.join(top, "run"), os.path.join(top, "outside")
    os.makedirs(os.path.join(run, "batch"))
    os.makedirs(os.path.join(outside, "waves"))
    configure_export(run, 1)  # Igor Pro with binary waves
    victim = os.path.join(outside, "victim.txt")
    with open(victim, "w") as f:
        f.write("precious")
    launched = os.path.join(outside, "launched")
    program = Program(PROGRAM, run)
    try:
        # Planted while the program runs, in the folder it may use.
        os.mkfifo(os.path.join(run, "Pipe.pro"))
        os.mkfifo(os.path.join(run, "Pipe.dat"))
        os.symlink(os.path.join(outside, "made.dat"), os.path.join(run, "Planted.dat"))
        os.symlink(victim, os.path.join(run, "Planted.itx.part"))
        os.symlink(os.path.join(outside, "waves"), os.path.join(run, "Linked_Waves"))
        with open(os.path.join(run, "Hostile.pro"), "w") as f:
            f.write(hostile_protocols(launched))

        check(program.ask("OpenFile NEW Planted.dat") == ["error_open_denied"], "OpenFile NEW Planted.dat refused")
        check(not os.path.lexists(os.path.join(outside, "made.dat")), "no data file made through the link")

        check(program.ask("OpenProtFile Hostile.pro") == [], "the partner's protocol file loads")
        check(program.ask("ListProtocols") == ['ListProtocols  "HostileLaunch","HostileCommand"'],
              "the partner's protocols are there")
        for name in ("HostileLaunch", "HostileCommand"):
            check(program.ask("ExecuteProtocol " + name) == ["ExecuteProtocol  Done"], name + " started")
            check(program.idle(), name + " ended")
        time.sleep(0.3)
        check(not os.path.exists(launched), "nothing launched")

        # A series to export, recorded on the emulated hardware.
        check(program.ask("OpenFile NEW Attack.dat") == [], "a data file of the partner's")
        # Planted under the names of the files the recording stores its
        # trees in first: the recording, no command of the partner's, writes
        # them, and never through a link.
        tree_victims = []
        for extension in (".pul", ".pgf", ".amp"):
            target = os.path.join(outside, "tree" + extension)
            with open(target, "w") as f:
                f.write("precious")
            os.symlink(target, os.path.join(run, "Attack" + extension + ".new"))
            tree_victims.append(target)
        sequences = program.ask("ListSequences")
        check(sequences is not None and '"' in sequences[0], "the pool lists sequences")
        if sequences and '"' in sequences[0]:
            first = sequences[0].split('"')[1]
            check(program.ask("ExecuteSequence " + first) == ["ExecuteSequence  Done"], "a series started")
            check(program.idle(), "the series ended")
        for target in tree_victims:
            with open(target) as f:
                check(f.read() == "precious", "the recording wrote nothing through " + os.path.basename(target))
        for name in ("Planted.itx", "Linked.itx"):
            reply = program.ask("Export OVERWRITE " + name)
            check(starts(reply, "Export  error: "), "Export %s refused: %r" % (name, reply))
        with open(victim) as f:
            check(f.read() == "precious", "the file behind the planted link is unchanged")
        check(os.listdir(os.path.join(outside, "waves")) == [], "no waves outside")
        check(program.ask("Export OVERWRITE Fine.itx") == ["Export  Done"], "an export inside is written")
        check(os.path.exists(os.path.join(run, "Fine.itx")), "the export inside is there")
        # A file with a second name outside: not written, and what the file
        # layer would have asked in an alert is in the reply.
        with open(os.path.join(run, "Twice.dat"), "wb") as f:
            f.write(b"x" * 600)
        os.link(os.path.join(run, "Twice.dat"), os.path.join(outside, "second.dat"))
        reply = program.ask("OpenFile MODIFY Twice.dat")
        check(starts(reply, "error_open_failed: Error opening file (read-write): "), "a second name refused: %r" % reply)
        with open(os.path.join(outside, "second.dat"), "rb") as f:
            check(f.read() == b"x" * 600, "the file with a second name is unchanged")

        # Last: a program that waits in a pipe answers nothing more.
        for line in ("OpenProtFile Pipe.pro", "OpenFile READ Pipe.dat"):
            check(program.ask(line) == ["error_open_denied"], line + " refused")
        check(program.ask("Query") == ["Query_Idle"], "the program still answers")
    finally:
        notebook = program.end()
    check("Launch refused" in notebook, "the notebook tells of the refused launch")
    check('Command refused: the remote partner\'s protocol may not play "O  Wipe"' in notebook,
          "the notebook tells of the refused command")
    check(sorted(os.listdir(outside)) == ["second.dat", "tree.amp", "tree.pgf", "tree.pul", "victim.txt", "waves"],
          "nothing else outside: %r" % os.listdir(outside))


def attack_version_eight_export(top):
    run = os.path.join(top, "run8")
    os.makedirs(os.path.join(run, "batch"))
    configure_export(run, 5)  # the version-8 data set
    with open(os.path.join(run, "Earlier.dat"), "w") as f:
        f.write("earlier set")
    program = Program(PROGRAM, run)
    try:
        check(program.ask("OpenFile NEW Data8.dat") == [], "a data file of the partner's")
        sequences = program.ask("ListSequences")
        if sequences and '"' in sequences[0]:
            check(program.ask("ExecuteSequence " + sequences[0].split('"')[1]) == ["ExecuteSequence  Done"],
                  "a series started")
            check(program.idle(), "the series ended")
        reply = program.ask("Export NOOVERWRITE Earlier.dat")
        check(reply == ["Export  error: TARVO v8.6 Export: file exists: Earlier.dat"],
              "NOOVERWRITE keeps an existing set: %r" % reply)
        with open(os.path.join(run, "Earlier.dat")) as f:
            check(f.read() == "earlier set", "the existing set is unchanged")
        reply = program.ask("Export NOOVERWRITE Named.dat")
        check(reply == ["Export  Done"], "the version-8 export under the partner's name: %r" % reply)
        for extension in (".dat", ".pul", ".pgf"):
            check(os.path.exists(os.path.join(run, "Named" + extension)), "Named" + extension + " written")
        check(program.ask("Query") == ["Query_Idle"], "the program still answers: no dialog waits")
    finally:
        program.end()


def main():
    top = tempfile.mkdtemp(prefix="qb-partner-attack-")
    started = time.monotonic()
    try:
        for attack in (attack_files_and_protocols, attack_version_eight_export):
            try:
                attack(top)
            except (Stuck, LinkError) as error:
                check(False, "%s: %s" % (attack.__name__, error))
    finally:
        if failures:
            print_logs(top, ["run", "run8"])
        shutil.rmtree(top, ignore_errors=True)
    print("%d failures in %.1f s" % (len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
