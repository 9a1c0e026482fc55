#!/usr/bin/python3
"""A careless or hostile partner against the built program, through the batch
files alone, and what the program must do about it:

- four connections share the two files; one partner switches its link to
  bidirectional: every connection keeps its region, the shared reply file
  keeps its size, and the receiver keeps answering its own region only;
- a bidirectional partner locks the user interface and vanishes: once its
  time-out has passed the program is usable again (on the virtual clock, so
  the half minute takes no real time);
- a command block of 1 MiB: the lines within the block limit are answered,
  the rest gets one clear error, the block is done in moments, the next
  command is answered at once, and the notebook keeps its history;
- a block numbered 99999999 is answered with its own number (a reply copies
  the number of the block it answers), one whose number does not fit the
  8-digit field is refused, and the link goes on.

Usage: partner_link_attack.py PROGRAM

Each start of the program runs headless in a folder of its own inside one
temporary folder, which is removed at the end.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import batch_client  # noqa: E402

REGION = 1048576
BLOCK_LIMIT = 65536
LOCK_LINE = "User actions disabled by the batch partner: Control-Shift-U enables them again."
UNLOCK_LINE = "Batch partner not answering: user actions enabled again."


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.005)
    raise Failed("%s: not within %.0f s" % (what, timeout))


def set_key(text, key, line):
    at = text.find("\n" + key + " ")
    check(at >= 0, "the configuration has no key " + key)
    end = text.find("\n", at + 1)
    if text[end - 1] == "\r":
        end -= 1
    return text[:at + 1] + line + text[end:]


def make_settings(root, program):
    """The program's own configuration after a first start, with the start-up
    file question off."""
    first = os.path.join(root, "first")
    os.makedirs(first)
    macro = os.path.join(first, "first-start.mac")
    with open(macro, "w") as f:
        f.write('MACRO-FILE 900\n  Startup  Continue\n  @  File  "Quit"\n')
    with open(os.path.join(first, "out.txt"), "wb") as out:
        subprocess.run([program, "--headless", "--directory", first, "--macro", macro], stdout=out,
                       stderr=subprocess.STDOUT, cwd=first, timeout=120, check=True)
    with open(os.path.join(first, "Quillbrooke.set"), "rb") as f:
        text = f.read().decode("latin-1")
    text = set_key(text, "AskForData", "AskForData  FALSE")
    return set_key(text, "CRC", "CRC 0")


class Run:
    """One start of the program as the receiver of the batch files in the
    folder "batch" of its own folder."""

    def __init__(self, root, name, program, settings, keys):
        self.dir = os.path.join(root, name)
        self.batch = os.path.join(self.dir, "batch")
        os.makedirs(self.batch)
        self.program = program
        self.notebook = os.path.join(self.dir, "notebook.txt")
        self.process = None
        text = settings
        keys = dict(keys, BatchCommKind="1", BatchCommPath='"%s/"' % self.batch)
        for key, value in keys.items():
            text = set_key(text, key, "%s %s" % (key, value))
        with open(os.path.join(self.dir, "Quillbrooke.set"), "wb") as f:
            f.write(text.encode("latin-1"))

    def path(self, name):
        return os.path.join(self.batch, name)

    def start(self, virtual_clock=False):
        # On the virtual clock the program's time runs ahead whenever it
        # waits; the limit only keeps a forgotten run from living for ever.
        args = [self.program, "--headless", "--quit-after", "10000000" if virtual_clock else "120",
                "--directory", self.dir, "--save-notebook", self.notebook]
        if not virtual_clock:
            args.append("--real-clock")
        self.out = open(os.path.join(self.dir, "out.txt"), "wb")
        self.process = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT, cwd=self.dir)

    def stop(self):
        """Ends the program as a termination signal does; its notebook lines."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failed("the program did not end on a termination signal")
        self.out.close()
        check(os.path.exists(self.notebook), "no notebook was stored")
        with open(self.notebook, "rb") as f:
            return f.read().decode("latin-1").splitlines()

    def running(self):
        check(self.process.poll() is None, "the program ended early")
        return True


def read_at(path, at, count):
    with open(path, "rb") as f:
        f.seek(at)
        return f.read(count)


def write_region_block(path, at, number, lines):
    """A partner's complete block in a region of a multi-connection file."""
    body = b"-%08d\n" % number + b"".join(line.encode("latin-1") + b"\n" for line in lines) + b"\0" * 4
    fd = os.open(path, os.O_RDWR)
    try:
        os.pwrite(fd, body, at)
        os.fsync(fd)
        os.pwrite(fd, b"+", at)
        os.fsync(fd)
    finally:
        os.close(fd)


def four_connections(root, program, settings):
    run = Run(root, "four", program, settings,
              {"BatchCommPolling": "TRUE", "BatchCommAddresses": "3", "BatchCommTarget": "3"})
    own = 2
    started = b"+00000000\nStarted\n" + b"\0" * 4
    other = b"+00000006\nQuery_Idle\n" + b"\0" * 4
    command_file, reply_file = run.path("Y5Batch.In"), run.path("Y5Batch.Out")
    with open(command_file, "wb") as f:
        f.write(b"".join(started + b"\0" * (REGION - len(started)) for _ in range(4)))
    with open(reply_file, "wb") as f:
        for i in range(4):
            head = b"" if i == own else other
            f.write(head + b"\0" * (REGION - len(head)))
    others = {i: read_at(reply_file, i * REGION, REGION) for i in range(4) if i != own}
    run.start()
    try:
        def region():
            return read_at(reply_file, own * REGION, 64)

        wait_until(lambda: run.running() and region().startswith(started), 60, "the receiver's start")
        line = b"SetSleep 0.1 BIDIRECTIONAL"
        write_region_block(command_file, own * REGION, 2, [line.decode()])
        wait_until(lambda: run.running() and region().startswith(b"+00000002\n"), 10, "the answer to SetSleep")
        check(region().startswith(b"+00000002\n" + line + b"\n\0\0\0\0"), "the switch echoed: %r" % region())
        write_region_block(command_file, 0, 4, ["GetTime"])
        write_region_block(command_file, own * REGION, 4, ["Query"])
        wait_until(lambda: run.running() and region().startswith(b"+00000004\n"), 10, "the answer to Query")
        check(region().startswith(b"+00000004\nQuery_Idle\n\0\0\0\0"), "its own region answered: %r" % region())
        # A few more polls, in which another region must stay untouched.
        time.sleep(0.5)
        size = os.path.getsize(reply_file)
        check(size == 4 * REGION, "the shared reply file was cut to %d bytes" % size)
        for i, bytes_before in others.items():
            check(read_at(reply_file, i * REGION, REGION) == bytes_before, "region %d of the reply file changed" % i)
    finally:
        run.stop()


def vanished_partner(root, program, settings):
    run = Run(root, "vanish", program, settings,
              {"BatchCommPolling": "FALSE", "BatchCommAddresses": "0", "BatchCommTarget": "0"})
    client = batch_client.BatchClient(run.batch, timeout=20.0)
    client.start()
    run.start(virtual_clock=True)
    try:
        client.wait_for_receiver(60.0)
        client._write_block(2, ["DisableUserActions"])
        client._wait_for(2, 20.0)
        # The partner is gone. The program's clock runs ahead by a poll
        # period at each wait, so its half minute of silence passes within
        # a few hundred of its polls, well inside these seconds.
        time.sleep(5.0)
        run.running()
    finally:
        notebook = run.stop()
    check(LOCK_LINE in notebook, "the lock is not told with its key")
    check(UNLOCK_LINE in notebook, "the program stayed locked after the partner had gone")
    check(notebook.index(UNLOCK_LINE) > notebook.index(LOCK_LINE), "unlocked before the lock")


def long_block_and_numbers(root, program, settings):
    run = Run(root, "long", program, settings,
              {"BatchCommPolling": "TRUE", "BatchCommAddresses": "0", "BatchCommTarget": "0"})
    client = batch_client.BatchClient(run.batch, timeout=60.0)
    client.start()
    run.start()
    try:
        client.wait_for_receiver(60.0)
        check(client.command("Query") == ["Query_Idle"], "the first Query")

        # A block of 1 MiB: the client's signature line, then "Query" lines.
        lines = ["Query"] * (REGION // 6)
        began = time.monotonic()
        replies = client.exchange(lines)
        took = time.monotonic() - began
        within = BLOCK_LIMIT // 6
        check(len(replies) == within + 1, "%d replies to the long block" % len(replies))
        check(replies[:within] == ["Query_Idle"] * within, "the lines within the limit are answered")
        check(replies[-1] == 'error_range: "block longer than 65536 bytes"', "the last reply: " + replies[-1])
        check(took < 10.0, "the long block took %.1f s" % took)
        began = time.monotonic()
        check(client.command("Query") == ["Query_Idle"], "the Query after the long block")
        took = time.monotonic() - began
        check(took < 2.0, "the next command took %.2f s" % took)

        # The largest number: answered with its own, and the partner's next
        # number, 0, follows.
        client._write_block(99999999, ["Query", "Heartbeat"])
        number, lines = client._wait_for(99999999, 10.0)
        check("Query_Idle" in lines, "block 99999999 answered: %r" % lines)
        client.partner_number = client.last_in = number
        client.partner_lines = lines
        check(client.command("Query") == ["Query_Idle"], "block 0 after block 99999999")
        check(client.last_out == 0, "the client went on with %d" % client.last_out)
        # A number that the 8-digit field cannot hold is no block.
        with open(run.path("Y5Batch.In"), "wb") as f:
            f.write(b"+100000000\nQuery\n")
        time.sleep(1.0)
        check(read_at(run.path("Y5Batch.Out"), 0, 10) == b"+00000000\n", "a 9-digit block number was answered")
        check(client.command("Terminate") == ["Reply_Terminated"], "the link ends as asked")
    finally:
        notebook = run.stop()
    check("Batch processing started as receiver, polling." in notebook, "the notebook lost its history")
    check("Batch block 4 is longer than 65536 bytes: the lines beyond were not run." in notebook,
          "the refused rest of the block is not told")
    traced = sum(1 for line in notebook if line.startswith(("received [", "answer   [")))
    check(traced < 200, "%d trace lines in the notebook" % traced)
    check(any("syntax error in command header!" in line for line in notebook), "the refused number is not told")


def main(argv):
    if len(argv) < 1:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[0])
    root = tempfile.mkdtemp(prefix="partner-link-")
    failures = 0
    try:
        settings = make_settings(root, program)
        for attack in (four_connections, vanished_partner, long_block_and_numbers):
            began = time.monotonic()
            try:
                attack(root, program, settings)
                print("ok      %s (%.1f s)" % (attack.__name__, time.monotonic() - began))
            except (Failed, batch_client.LinkError) as error:
                failures += 1
                print("FAILED  %s: %s" % (attack.__name__, error))
            sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
