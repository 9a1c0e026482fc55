#!/usr/bin/env python3
"""Independent reader of a KYV44 transaction log.

Parses the HTML with the standard library parser (which also proves every
tag is closed in order) and decodes each record from its text alone:
control output words into channel, data and potential, recording control
operation names, settings frame intervals into milliseconds. Prints one
line per record; exits 1 on anything that does not decode.
"""
import re
import sys
from html.parser import HTMLParser

class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []

    def handle_starttag(self, tag, attrs):
        self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unbalanced </%s> with open %s" % (tag, self.stack[-3:]))
            if tag in self.stack:
                while self.stack and self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()


def main(path):
    text = open(path, encoding="latin-1").read()
    checker = Checker()
    checker.feed(text)
    checker.close()
    if checker.errors or checker.stack:
        print("structure:", checker.errors[:5], checker.stack)
        return 1
    if not text.startswith("<html><head><title>Kyv44 data log</title></head><body>\n"):
        print("head missing")
        return 1
    if not text.endswith("</body></html>"):
        print("tail missing")
        return 1
    records = text[:-len("</body></html>")].split("<p>Device ")[1:]
    bad = 0
    for record in records:
        head = re.match(r"(\S*) unit (\d+) (<strong>error (\d+) </strong> )?(.*)", record, re.S)
        if not head:
            print("undecodable record:", record[:60])
            bad += 1
            continue
        body = head.group(5)
        m = re.match(r"Control write: value (\d+)</p><ul>\n<li>Channel (\d+)</li>\n"
                     r"<li>Data (\d+) <em>potential +([0-9.]+)V</em></li></ul>\n$", body)
        if m:
            word, channel, data, volts = int(m[1]), int(m[2]), int(m[3]), float(m[4])
            ok = channel == word >> 12 and data == word & 0xFFF and abs(volts - data / 4096 * 5) < 0.0005
            print("control channel=%d data=%d volts=%.3f %s" % (channel, data, volts, "ok" if ok else "BAD"))
            bad += not ok
            continue
        m = re.match(r"Recording control</p><ul>\n<li>Operation code (\d+) <em>(\w+)</em></li>\n", body)
        if m:
            names = {1: "start", 2: "stop", 0: "reset", 3: "reset"}
            ok = names.get(int(m[1])) == m[2]
            print("control operation=%s %s" % (m[2], "ok" if ok else "BAD"))
            bad += not ok
            continue
        m = re.search(r"<li>Frame interval (\d+) <em>(no delay| *([0-9.]+)ms)</em></li>", body)
        if body.startswith("Recording settings") and m:
            interval = int(m[1])
            ok = (m[2] == "no delay") if interval == 0 else abs(float(m[3]) - (interval - 1) * 0.005) < 0.0005
            entries = re.findall(r"<li>Sequence entry (\d) value", body)
            ok = ok and entries == [str(i) for i in range(1, 9)]
            print("settings interval=%d %s" % (interval, "ok" if ok else "BAD"))
            bad += not ok
            continue
        if body.startswith(("Recording status", "Data transfer size", "Data input", "Data output", "EEPROM ",
                            "Port E ", "Command signature read", "Signature read")):
            print(body.split("<", 1)[0].split(" transfer")[0].strip())
            continue
        print("unknown record:", body[:60])
        bad += 1
    print("records", len(records))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
