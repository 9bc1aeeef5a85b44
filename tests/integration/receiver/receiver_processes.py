"""Processes for the receiver's end-to-end tests: a private session bus,
ondeck-receiver and a simulated app, each stopped when the test ends; and
the receiver's web API as those tests call it.

    args = arguments(__doc__).parse_args()      # --programs, --bus-config
    with Processes(args.programs, args.bus_config) as p:
        receiver = p.receiver(["--http", "0"])
        host = p.host("com.spotify.client")
        host.step("enqueue Alpha One")
        card = cards(receiver.url)["com.spotify.client"]

Every wait has a deadline; a test that misses one fails with what it saw.
"""

import argparse
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request


class Failure(Exception):
    """What a test expected and did not see."""


class Child:
    """A program whose standard output is read line by line on a thread."""

    def __init__(self, args, env, stdin=False):
        self.args = args
        self.proc = subprocess.Popen(
            args, env=env, text=True, bufsize=1,
            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, start_new_session=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, accept, seconds, what):
        """The first line for which accept(line) holds."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.01)) if left > 0 else None
            except queue.Empty:
                line = None
            if line is None:
                raise Failure("%s: no %s within %gs; it printed: %s"
                              % (os.path.basename(self.args[0]), what, seconds, self.seen[-10:]))
            self.seen.append(line)
            if accept(line):
                return line

    def write(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self, sig=signal.SIGTERM, seconds=10):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                pass
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            return self.proc.wait()


class Receiver(Child):
    def __init__(self, args, env):
        super().__init__(args, env)
        self.url = None
        line = self.wait_for(lambda l: l in ('{"event":"ready"}',) or '"http"' in l, 15,
                             "ready line")
        if '"http"' in line:
            self.url = json.loads(line)["url"]
            self.wait_for(lambda l: l == '{"event":"ready"}', 15, "ready line")

    def next_track(self, app, title, seconds=15):
        """The next event of that app with that title."""
        def accept(line):
            e = json.loads(line)
            return e.get("event") == "next" and e.get("app") == app and e.get("title") == title
        return json.loads(self.wait_for(accept, seconds, "track %r of %s" % (title, app)))


class Host(Child):
    def __init__(self, args, env, bundle):
        super().__init__(args, env, stdin=True)
        self.wait_for(lambda l: l == "ready " + bundle, 15, "ready line")

    def step(self, line):
        self.write(line)
        self.wait_for(lambda l: l == "done " + line, 15, "done line for %r" % line)

    def queue(self, tracks):
        """The queue as `show` prints it: one line per track."""
        self.write("show")
        shown = [self.wait_for(lambda l: True, 15, "queue line") for _ in range(tracks)]
        self.wait_for(lambda l: l == "done show", 15, "done line for show")
        return shown


class Processes:
    """A private bus and the programs started on it. The bus's configuration
    is the file the C++ tests' private bus is built from
    (support/process/session_bus.conf), whose {listen} is filled in here."""

    def __init__(self, programs, bus_config):
        self.programs = programs
        self.bus_config = bus_config
        self.children = []

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="ondeck-test-")
        config = os.path.join(self.dir, "bus.conf")
        with open(self.bus_config) as template, open(config, "w") as f:
            f.write(template.read().replace("{listen}", "unix:dir=" + self.dir))
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--print-address=1", "--nofork",
             "--nopidfile", "--nosyslog"], stdout=subprocess.PIPE, text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise Failure("dbus-daemon printed no address")
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address,
                        PLATFORM_ROOT=self.dir, XDG_RUNTIME_DIR=self.dir)
        return self

    def __exit__(self, *exc):
        for child in reversed(self.children):
            child.stop()
        self.bus.terminate()
        try:
            self.bus.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.bus.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def program(self, name):
        return os.path.join(self.programs, name)

    def receiver(self, args):
        r = Receiver([self.program("ondeck-receiver")] + args, self.env)
        self.children.append(r)
        return r

    def host(self, bundle, args=()):
        h = Host([self.program("ondeck-host"), "--app", bundle] + list(args), self.env, bundle)
        self.children.append(h)
        return h

    def sender(self, args):
        """A program that runs until the test ends (ondeck-post send --stay)."""
        c = Child(args, self.env)
        self.children.append(c)
        return c

    def run(self, args, seconds=15):
        """Runs a program to its end; its exit status and output."""
        done = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=seconds)
        return done.returncode, done.stdout + done.stderr


def arguments(doc):
    """The command line every one of these tests takes, described by the
    first line of its doc string; a test adds its own to it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--programs", required=True, help="folder of the built programs")
    parser.add_argument("--bus-config", required=True,
                        help="the private session bus's configuration (support/process)")
    return parser


def outcome(check, passed):
    """Runs check(); the test's exit status: 0 when it raised no Failure
    (saying "passed: " and `passed`), else 1 (saying what failed)."""
    try:
        check()
    except Failure as f:
        print("FAILED: %s" % f)
        return 1
    print("passed: " + passed)
    return 0


def get_json(url):
    """The JSON body of a GET; Failure when it is answered with an error."""
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return json.load(r)
    except urllib.error.HTTPError as e:
        raise Failure("GET %s answered %s %s" % (url, e.code, e.read().decode(errors="replace")))


def post(url, origin=None):
    """Status and JSON body of a POST without a body, from `origin` when given."""
    request = urllib.request.Request(url, data=b"", method="POST")
    if origin:
        request.add_header("Origin", origin)
    try:
        with urllib.request.urlopen(request, timeout=10) as r:
            return r.status, json.load(r)
    except urllib.error.HTTPError as e:
        return e.code, json.load(e)


def cards(url):
    """{app: its card} as the web view at `url` shows them."""
    return {c["app"]: c for c in get_json(url + "api/apps")}
