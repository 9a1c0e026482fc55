"""The built program started headless as the receiver of the batch files,
with a partner beside it that asks through them, for the scripts that
drive the program as a partner would.

A script records what failed with `check`, makes the configuration with
`configure` and runs the program as a `Program`.
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from batch_client import BatchClient, LinkError  # noqa: E402

failures = []


class Stuck(Exception):
    """The program stopped answering: the rest of the run is left out."""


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


def configure(program, run, keys):
    """A configuration made by the program's own first start in `run`, then
    the batch link switched on with its folder "batch" there, and the lines
    of `keys` besides."""
    first = os.path.join(run, "first.mac")
    with open(first, "w") as f:
        f.write('MACRO-FILE 900\n  Startup  Continue\n  @  File  "Quit"\n')
    subprocess.run([program, "--headless", "--directory", run, "--macro", first],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)
    os.remove(first)
    set_keys(os.path.join(run, "Quillbrooke.set"), dict({
        "AskForData": "AskForData  FALSE",
        # The amplifier of the emulated interface: the start waits for no
        # amplifier that is not there.
        "ActiveAmpl": 'ActiveAmpl "YMP16"',
        "BatchCommKind": "BatchCommKind 1",
        "BatchCommPath": 'BatchCommPath "%s/"' % os.path.join(run, "batch"),
        "CRC": "CRC 0",
    }, **keys))


class Program:
    """The program running headless in `run` beside the partner, on the
    emulated hardware, its notebook saved to notebook.txt at the end."""

    def __init__(self, program, run):
        self.run = run
        self.stuck = False
        self.terminated = False
        self.out = open(os.path.join(run, "out.txt"), "wb")
        self.process = subprocess.Popen(
            [program, "--headless", "--real-clock", "--emulate-hardware", "--quit-after", "50", "--directory", run,
             "--save-notebook", os.path.join(run, "notebook.txt")],
            stdout=self.out, stderr=subprocess.STDOUT)
        # A synchronous "ExecuteSequence" answers when its series has run, on
        # the real clock of a sanitized program on a busy machine.
        self.client = BatchClient(os.path.join(run, "batch"), timeout=20.0)
        self.client.start()
        try:
            self.client.wait_for_receiver(30.0)
        except LinkError:
            self.stuck = True
            self.end()
            raise

    def ask(self, line):
        """The reply lines of one command, without the reply prefix."""
        try:
            replies = self.client.exchange([line])
        except LinkError as error:
            self.stuck = True
            raise Stuck("no answer to %r: %s" % (line, error))
        return [r[len("Reply_"):] if r.startswith("Reply_") else r for r in replies]

    def idle(self):
        for _ in range(100):
            if self.ask("Query") == ["Query_Idle"]:
                return True
            time.sleep(0.1)
        return False

    def terminate(self):
        """Asks the program to end, as a partner does when it is done."""
        self.terminated = True
        self.ask("Terminate")

    def end(self):
        """Ends the program; its notebook."""
        if not self.stuck and not self.terminated:
            try:
                self.client.exchange(["Terminate"])
            except LinkError:
                pass
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.out.close()
        path = os.path.join(self.run, "notebook.txt")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1").replace("\r", "\n")


def print_logs(top, runs):
    """The end of the output and the notebook of each run, for a failed
    script's log."""
    for name in runs:
        for log in ("out.txt", "notebook.txt"):
            path = os.path.join(top, name, log)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    print("--- %s/%s\n%s" % (name, log, f.read().decode("latin-1")[-3000:]))
