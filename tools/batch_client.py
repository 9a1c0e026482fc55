#!/usr/bin/python3
"""An outside client of the batch file link: it controls a program that runs
as the link's receiver in polling mode, one connection.

The two files lie in one folder. The client writes its command blocks into
"Y5Batch.In" and reads the replies from "Y5Batch.Out". A block is a
signature line (the state character "-" while it is written, "+" once it is
complete, then an 8-digit block number) followed by text lines; a single
connection's file ends after the last line. The client numbers its next block
as the receiver's last block number plus 2 (plus 2 more when that equals its
own last block); the receiver answers a block in a reply block of the same
number, one reply line per command that has one.

Usage:
    batch_client.py FOLDER [options] COMMAND ...

Every COMMAND is sent in a block of its own and its reply lines are printed
as "> command" followed by "< reply" lines. A COMMAND of the form
"wait:COMMAND=REPLY" repeats COMMAND until one of its replies equals REPLY;
"block:A|B" sends the lines A and B in one block; "watch:TEXT" sends
heartbeats until a line of the receiver begins with TEXT and prints it;
"seqblock:TARGET" fetches a record of the stimulus pool with "GetSeqBlock "
and sends it back unchanged with "SetSeqBlock ".
Options: --timeout S (the longest wait for one reply, default 10),
--start-timeout S (for the receiver's first block, default 30), --stats
(prints the round-trip times of the exchanges at the end).
"""

import argparse
import os
import re
import sys
import time

IN_NAME = "Y5Batch.In"     # the receiver reads it: the client's commands
OUT_NAME = "Y5Batch.Out"   # the receiver writes it: the replies
MAX_NUMBER = 99999996
SIGNATURE = re.compile(rb"^\s*([+-]?)(\d+)(?: |$)")


class LinkError(Exception):
    pass


def _next_number(number):
    return 0 if number < 0 or number > MAX_NUMBER else number


def _split_lines(data):
    """Lines ended by CR, LF, CR LF or a zero byte; a zero byte ends the block."""
    lines = []
    current = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c in (0x0D, 0x0A, 0x00):
            lines.append(bytes(current))
            current = bytearray()
            if c == 0x00:
                return lines, True
            if c == 0x0D and i + 1 < len(data) and data[i + 1] == 0x0A:
                i += 1
        else:
            current.append(c)
        i += 1
    if current:
        lines.append(bytes(current))
    return lines, False


class BatchClient:
    def __init__(self, folder, timeout=10.0, poll=0.001):
        self.folder = folder
        self.timeout = timeout
        self.poll = poll
        self.out_path = os.path.join(folder, IN_NAME)
        self.in_path = os.path.join(folder, OUT_NAME)
        self.last_out = 0
        self.last_in = -1
        self.partner_number = None
        self.partner_lines = []
        self.round_trips = []

    # --- files ---
    def _write_block(self, number, lines):
        body = b"".join(line.encode("latin-1") + b"\n" for line in lines)
        sig = b"-%08d\n" % number
        fd = os.open(self.out_path, os.O_RDWR | os.O_CREAT, 0o644)
        try:
            os.pwrite(fd, sig + body, 0)
            os.ftruncate(fd, len(sig) + len(body))
            os.fsync(fd)
            os.pwrite(fd, b"+", 0)
            os.fsync(fd)
        finally:
            os.close(fd)
        self.last_out = number

    def _read_signature(self):
        try:
            with open(self.in_path, "rb") as f:
                head = f.read(64)
        except FileNotFoundError:
            return None
        line = head.split(b"\n", 1)[0].split(b"\r", 1)[0].split(b"\0", 1)[0]
        if not line or line.startswith(b"-") or line == b"+":
            return None
        m = SIGNATURE.match(line)
        if not m or m.group(1) == b"-":
            return None
        return int(m.group(2))

    def _read_block(self):
        """The receiver's complete block: its number and lines. The signature is
        read again after the lines: a block rewritten meanwhile is read anew."""
        while True:
            number = self._read_signature()
            if number is None:
                return None, []
            with open(self.in_path, "rb") as f:
                data = f.read()
            lines, _ = _split_lines(data)
            if self._read_signature() == number and lines:
                return number, [line.decode("latin-1") for line in lines[1:]]

    def _wait_for(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            number, lines = self._read_block()
            if number is not None and (wanted is None or number == wanted):
                return number, lines
            time.sleep(self.poll)
        raise LinkError("no reply block %s within %.1f s" % (wanted, timeout))

    # --- the link ---
    def start(self):
        """Both files created empty, block 0 "Started" into the command file."""
        os.makedirs(self.folder, exist_ok=True)
        for path in (self.in_path, self.out_path):
            with open(path, "wb"):
                pass
        self._write_block(0, ["Started"])

    def wait_for_receiver(self, timeout=30.0):
        """The receiver's own block 0 "Started"."""
        number, lines = self._wait_for(None, timeout)
        self.partner_number = number
        self.partner_lines = lines
        return lines

    def exchange(self, commands):
        """One block of commands; the reply lines without the heartbeat's."""
        number = _next_number(self.partner_number + 2)
        if number == self.last_out:
            number = _next_number(number + 2)
        lines = []
        if self.partner_number != self.last_in:
            # The receiver's own lines are answered as the sender answers them.
            if any(line == "Started" for line in self.partner_lines):
                lines.append("acknowledged")
            self.last_in = self.partner_number
        lines += list(commands)
        lines.append("Heartbeat")
        began = time.monotonic()
        self._write_block(number, lines)
        got, replies = self._wait_for(number, self.timeout)
        self.round_trips.append(time.monotonic() - began)
        self.partner_number = got
        self.partner_lines = replies
        self.last_in = got
        return [r for r in replies if not r.startswith("Heartbeat ")]

    def command(self, text):
        return self.exchange([text])

    def seq_block(self, target):
        """A pool record fetched and sent back as it came: both replies."""
        got = self.command("GetSeqBlock " + target)
        head = "GetSeqBlock   "
        block = [r for r in got if r.split(head, 1)[0] in ("", "Reply_") and head in r]
        if not block:
            return got
        return got + self.command("SetSeqBlock %s %s" % (target, block[0].split(head, 1)[1]))

    def watch(self, prefix, timeout):
        """The first line beginning with prefix among the receiver's lines. A
        polling receiver sends its own lines with its next reply, so the
        client polls with blocks that hold only the heartbeat."""
        deadline = time.monotonic() + timeout
        replies = self.partner_lines
        while True:
            for line in replies:
                if line.startswith(prefix):
                    return line
            if time.monotonic() > deadline:
                raise LinkError("no line %r within %.1f s" % (prefix, timeout))
            time.sleep(0.05)
            replies = self.exchange([])


def run_command(client, command, timeout):
    """One COMMAND of the usage (wait:, seqblock:, watch:, block: or plain):
    the command as printed and its replies."""
    if command.startswith("wait:"):
        text, wanted = command[5:].rsplit("=", 1)
        deadline = time.monotonic() + timeout
        while True:
            replies = client.command(text)
            if wanted in replies:
                return text, replies
            if time.monotonic() > deadline:
                raise LinkError("%s never answered %s (last %s)" % (text, wanted, replies))
            time.sleep(0.05)
    if command.startswith("seqblock:"):
        return command, client.seq_block(command[9:])
    if command.startswith("watch:"):
        return command, [client.watch(command[6:], timeout)]
    if command.startswith("block:"):
        return command, client.exchange(command[6:].split("|"))
    return command, client.command(command)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("commands", nargs="*")
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--start-timeout", type=float, default=30.0)
    parser.add_argument("--no-start", action="store_true", help="the files exist already")
    parser.add_argument("--stats", action="store_true")
    args = parser.parse_intermixed_args(argv)
    client = BatchClient(args.folder, args.timeout)
    if not args.no_start:
        client.start()
    try:
        for line in client.wait_for_receiver(args.start_timeout):
            print("< " + line)
        for command in args.commands:
            command, replies = run_command(client, command, args.timeout)
            print("> " + command)
            for reply in replies:
                print("< " + reply)
            sys.stdout.flush()
    except LinkError as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    if args.stats and client.round_trips:
        trips = sorted(client.round_trips)
        p95 = trips[min(len(trips) - 1, int(round(0.95 * (len(trips) - 1))))]
        print("round trips: %d, median %.4f s, p95 %.4f s" % (len(trips), trips[len(trips) // 2], p95))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
