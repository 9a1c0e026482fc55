#!/usr/bin/python3
"""An emulated imaging partner on the batch file link, grown from
batch_client.py: it sends the ROI values and histograms a camera program
would send, and answers the program's requests for them.

Values travel as the remote layer takes them: the numbers of the command,
then the length of the binhex text, a comma and the text (each byte as two
characters, low nibble first, each nibble plus 32). The byte order of a
transfer is chosen per action; 1 announces little-endian values, 0
big-endian ones.

Usage:
    imaging_partner.py FOLDER [options] ACTION ...

ACTION is one of
  roi:G,S,OFFLINE,R,COUNT,ORDER[,FIRST]
                                  one transfer of COUNT values FIRST (0 by
                                  default), FIRST + 1, ... for group count G,
                                  series count S, R ROIs, in batches of at
                                  most --batch values; ORDER "little" or "big"
  histo:G,S,TOTAL,PERSWEEP,BINS,ORDER
                                  TOTAL histograms of BINS counts (histogram h
                                  holds h*BINS, h*BINS+1, ...) in blocks
  serve:COUNT,SECONDS             answers COUNT requests within SECONDS:
                                  "ImagingRecompute" with an offline transfer
                                  of --rois ROIs for the frames asked,
                                  "ImagingComputeHisto" with histograms
                                  (--rois a frame, --bins bins)
  startseq:SECONDS[,live]         waits up to SECONDS for the program's
                                  "ImagingStartSeq" line and starts the
                                  sequence it names ("ExecuteSequence");
                                  with live, then sends the values of all
                                  its frames for --rois ROIs (0, 1, ...)
  silent:SECONDS                  polls with heartbeats only, answering nothing;
                                  with --receiver (the program sends, as it
                                  does to an imaging partner) it answers the
                                  program's first block, then nothing
  anything else                   a COMMAND of batch_client.py (wait:, block:, ...)
Every reply line is printed as "< reply", every request seen as "? line".
"""

import argparse
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_client import BatchClient, LinkError, run_command  # noqa: E402

START = re.compile(r'^ImagingStartSeq "([^"]*)", (\d+), (\d+), (\d+), ')
REQUEST = re.compile(r'^(ImagingRecompute|ImagingComputeHisto) "([^"]*)", (\d+), (\d+), (\d+), "([^"]*)"')


def binhex(data):
    return "".join(chr((b & 0x0F) + 32) + chr((b >> 4) + 32) for b in data)


def packed(kind, values, order):
    return struct.pack(("<" if order == "little" else ">") + kind * len(values), *values)


def roi_lines(group, series, offline, rois, values, order, batch):
    lines = []
    for offset in range(0, len(values), batch):
        part = values[offset:offset + batch]
        text = binhex(packed("f", part, order))
        lines.append("ImagingSetSeriesROI %d %d %d %d %d %d %d %d,%s" % (
            group, series, offline, rois, offset, len(part), 1 if order == "little" else 0, len(text), text))
    return lines


def histo_lines(group, series, total, per_sweep, bins, order, y_range=4096.0, bin_width=16):
    lines = []
    per_block = max(1, 1200 // bins)
    for first in range(0, total, per_block):
        count = min(per_block, total - first)
        counts = [h * bins + b for h in range(first, first + count) for b in range(bins)]
        text = binhex(packed("i", counts, order))
        lines.append("ImagingSetHisto %d %d %d %d %d %d %d %d %g %d %d,%s" % (
            group, series, total, first, per_sweep, count, bin_width, bins, y_range,
            1 if order == "little" else 0, len(text), text))
    return lines


def send_all(client, lines):
    replies = []
    for line in lines:
        replies += client.command(line)
    return replies


def serve(client, count, seconds, args):
    """Answers up to count requests of the program within seconds: the
    replies to what was sent; each request seen is printed."""
    replies = []
    pending = [line for line in client.partner_lines if REQUEST.match(line)]
    deadline = time.monotonic() + seconds
    while count > 0 and time.monotonic() < deadline:
        if not pending:
            time.sleep(0.05)
            pending = [line for line in client.exchange([]) if REQUEST.match(line)]
            continue
        line = pending.pop(0)
        count -= 1
        print("? " + line)
        m = REQUEST.match(line)
        frames, group, series = int(m.group(3)), int(m.group(4)), int(m.group(5))
        if m.group(1) == "ImagingRecompute":
            values = [float(v) for v in range(frames * args.rois)]
            lines = roi_lines(group, series, 1, args.rois, values, args.order, args.batch)
        else:
            lines = histo_lines(group, series, frames * args.rois, args.rois, args.bins, args.order)
        for sent in lines:
            got = client.command(sent)
            replies += [r for r in got if not REQUEST.match(r)]
            pending += [r for r in got if REQUEST.match(r)]
    return replies


def start_sequence(client, seconds, live, args):
    """Starts the sequence the program waits with, as a camera program does
    once it is ready: the replies to what was sent."""
    line = client.watch("ImagingStartSeq ", seconds)
    print("? " + line)
    m = START.match(line)
    if not m:
        raise LinkError("not a start line: %r" % line)
    replies = client.command("ExecuteSequence " + m.group(1))
    if live:
        frames, group, series = int(m.group(2)), int(m.group(3)), int(m.group(4))
        values = [float(v) for v in range(frames * args.rois)]
        replies += send_all(client, roi_lines(group, series, 0, args.rois, values, args.order, args.batch))
    return replies


def silent_receiver(folder, seconds, start_timeout):
    """The receiving side of a program that sends: its first block is
    answered as a partner that started answers it, then the partner falls
    silent, as a camera program that hangs does."""
    client = BatchClient(folder)
    client.in_path, client.out_path = client.out_path, client.in_path
    number, lines = client._wait_for(None, start_timeout)
    client._write_block(number, ["Started"] if "Started" in lines else [])
    print("> answered block %d, then silent" % number)
    sys.stdout.flush()
    time.sleep(seconds)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("actions", nargs="*")
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--start-timeout", type=float, default=30.0)
    parser.add_argument("--batch", type=int, default=60, help="values per ROI batch (at most 255 wait)")
    parser.add_argument("--rois", type=int, default=2)
    parser.add_argument("--bins", type=int, default=4)
    parser.add_argument("--order", default="little", choices=["little", "big"])
    parser.add_argument("--receiver", action="store_true", help="stand on the receiving side (silent: only)")
    args = parser.parse_intermixed_args(argv)
    if args.receiver:
        if len(args.actions) != 1 or not args.actions[0].startswith("silent:"):
            print("error: --receiver takes one silent: action", file=sys.stderr)
            return 2
        try:
            silent_receiver(args.folder, float(args.actions[0][7:]), args.start_timeout)
        except LinkError as error:
            print("error: %s" % error, file=sys.stderr)
            return 1
        return 0
    client = BatchClient(args.folder, args.timeout)
    client.start()
    try:
        for line in client.wait_for_receiver(args.start_timeout):
            print("< " + line)
        for action in args.actions:
            kind, _, rest = action.partition(":")
            fields = rest.split(",")
            if kind == "roi":
                g, s, offline, rois, count = (int(f) for f in fields[:5])
                first = float(fields[6]) if len(fields) > 6 else 0.0
                replies = send_all(client, roi_lines(g, s, offline, rois, [first + v for v in range(count)],
                                                     fields[5], args.batch))
            elif kind == "histo":
                g, s, total, per_sweep, bins = (int(f) for f in fields[:5])
                replies = send_all(client, histo_lines(g, s, total, per_sweep, bins, fields[5]))
            elif kind == "serve":
                replies = serve(client, int(fields[0]), float(fields[1]), args)
            elif kind == "startseq":
                replies = start_sequence(client, float(fields[0]), fields[1:] == ["live"], args)
            elif kind == "silent":
                deadline = time.monotonic() + float(rest)
                replies = []
                while time.monotonic() < deadline:
                    replies += client.exchange([])
                    time.sleep(0.05)
            else:
                action, replies = run_command(client, action, args.timeout)
            print("> " + action)
            for reply in replies:
                print("< " + reply)
            sys.stdout.flush()
    except LinkError as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
