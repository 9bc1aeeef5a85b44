#!/usr/bin/python3
"""Every Skip shows its result: for each app that takes skips (as the
registry's facts say), a queue of four, the first playing, one Skip through
the receiver's API, and the card then shows the third track, whether or
not the app sends anything by itself when it skips. A second skip of the
same track while the first waits is answered 409, so a double POST skips
one track.

    skip_result_test.py --programs BUILD/bin --bus-config FILE --facts BUILD/generated/adapters/app_facts.def

Exits 0 when every row holds, 1 with what went wrong.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from receiver_processes import Failure, Processes, arguments, cards, post  # noqa: E402

QUEUE = ("enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three", "enqueue Delta Four",
         "play 0")
# Podcasts lets an episode be skipped only while its up-next list holds some.
QUEUE_OF = {"com.apple.podcasts": ("upnext-size 3",) + QUEUE}


def apps_that_skip(facts):
    """(bundle, name) of every served app whose adapter takes skips."""
    rows = re.findall(r'^ONDECK_SERVED_APP\(\w+, "([^"]*)", "([^"]*)", (true|false)\)$',
                      open(facts).read(), re.M)
    if len(rows) < 15:
        raise Failure("%s lists %d served apps" % (facts, len(rows)))
    return [(bundle, name) for name, bundle, skips in rows if skips == "true"]


def card_shows(url, bundle, title, seconds=10):
    end = time.monotonic() + seconds
    c = None
    while time.monotonic() < end:
        c = cards(url).get(bundle)
        if c and c.get("title") == title and "asked" not in c:
            return c
        time.sleep(0.05)
    raise Failure("the card of %s never showed %r; it is %s" % (bundle, title, c))


def one_skip(p, receiver, bundle, name, double):
    host = p.host(bundle)
    for step in QUEUE_OF.get(bundle, QUEUE):
        host.step(step)
    card_shows(receiver.url, bundle, "Beta")
    skip = receiver.url + "api/apps/" + bundle + "/skip"
    status, body = post(skip)
    if status != 202:
        raise Failure("%s: the skip got %s %s" % (name, status, body))
    if double:
        status, body = post(skip)
        expected = "a skip of 'Beta' is already asked for; waiting for %s to answer" % name
        if status != 409 or body.get("error") != expected:
            raise Failure("%s: a second skip while the first waits got %s %s"
                          % (name, status, body))
    receiver.next_track(bundle, "Gamma")
    card_shows(receiver.url, bundle, "Gamma")
    if double:
        # Time for a second skip to have reached the app, had one gone.
        time.sleep(1)
        shown = host.queue(3)
        if shown != ["> 0. Alpha - One", "  1. Gamma - Three", "  2. Delta - Four"]:
            raise Failure("%s: a double POST took more than one track: %s" % (name, shown))
        card_shows(receiver.url, bundle, "Gamma")
    host.stop()
    p.children.remove(host)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--facts", required=True, help="the registry's facts (app_facts.def)")
    args = parser.parse_args()
    failed = []
    try:
        apps = apps_that_skip(args.facts)
        with Processes(args.programs, args.bus_config) as p:
            receiver = p.receiver(["--http", "0"])
            for i, (bundle, name) in enumerate(apps):
                try:
                    one_skip(p, receiver, bundle, name, double=i == 0)
                    print("%s: Skip shows Gamma" % name)
                except Failure as f:
                    failed.append(str(f))
                    print("FAILED %s: %s" % (name, f))
    except Failure as f:
        failed.append(str(f))
        print("FAILED: %s" % f)
    if failed:
        return 1
    print("passed: Skip shows its result in every app that takes skips")
    return 0


if __name__ == "__main__":
    sys.exit(main())
