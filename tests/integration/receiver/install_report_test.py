#!/usr/bin/python3
"""The install report end to end: a Saavn build that renamed a hooked method
tells the receiver what the library could not install there, in the JSON
lines, in the API and on the web view's card (in a real headless Chromium),
beside an app where everything installed; a receiver started after the apps
learns both.

    install_report_test.py --programs BUILD/bin

Exits 0 when every check holds, 1 with what went wrong, 77 (skipped) when
Chromium, its driver or Selenium is not installed.
"""

import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_chromium  # noqa: E402
from receiver_processes import Failure, Processes, arguments, get_json, outcome  # noqa: E402

RENAMED = "com.Saavn.Saavn"   # run as its "renamed" variant: shuffleTapped: is gone
COMPLETE = "com.spotify.client"
MISSING = "not installed: method missing"


headless_chromium.skip_unless_installed()
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def report_events(receiver, apps, seconds=15):
    """{app: its install report event} once each of the apps reported, in any order."""
    got = {}

    def accept(line):
        e = json.loads(line)
        if e.get("event") == "report" and e.get("app") in apps:
            got[e["app"]] = e
        return len(got) == len(apps)
    receiver.wait_for(accept, seconds, "install reports of " + " and ".join(apps))
    return got


def report_event(receiver, app, seconds=15):
    return report_events(receiver, [app], seconds)[app]


def steps_by_selector(report):
    return {s["selector"]: s for s in report["steps"]}


def check_renamed(report, where):
    steps = steps_by_selector(report)
    shuffle = steps.get("shuffleTapped:")
    if not shuffle or shuffle["class"] != "PlayerVC" or shuffle["outcome"] != MISSING:
        raise Failure("%s: shuffleTapped: is %s, not PlayerVC's %r" % (where, shuffle, MISSING))
    refresh = steps.get("refreshQueueAtCurrentSong:", {})
    if refresh.get("outcome") != "installed" or "v@:c accepted" not in refresh.get("detail", ""):
        raise Failure("%s: refreshQueueAtCurrentSong: is %s, not installed as the app's v@:c"
                      % (where, refresh))
    others = [s for s in report["steps"] if s["selector"] != "shuffleTapped:"]
    if any(s["outcome"] != "installed" for s in others) or report["installed"] != len(others):
        raise Failure("%s: more than shuffleTapped: did not install: %s" % (where, report))


def check_complete(report, where):
    if not report["steps"] or report["installed"] != len(report["steps"]):
        raise Failure("%s: not every step installed: %s" % (where, report))


def card_reports(driver):
    """{app: [report line text, whether it is marked incomplete]} of every card."""
    return driver.execute_script(
        """const out = {};
           for (const c of document.querySelectorAll('.card')) {
             const r = c.querySelector('.report');
             out[c.dataset.app] = r && !r.hidden ? [r.textContent,
                                                    r.classList.contains('incomplete')] : null;
           }
           return out;""")


def run(programs, bus_config):
    with Processes(programs, bus_config) as p, tempfile.TemporaryDirectory() as profile:
        receiver = p.receiver(["--http", "0"])
        renamed = p.host(RENAMED, ["--variant", "renamed"])
        report = report_event(receiver, RENAMED)
        check_renamed(report, "the JSON-lines event")
        shuffle = steps_by_selector(report)["shuffleTapped:"]
        for step in ("enqueue Alpha One", "enqueue Beta Two", "play 0"):
            renamed.step(step)
        receiver.next_track(RENAMED, "Beta")
        complete = p.host(COMPLETE)
        total = len(report_event(receiver, COMPLETE)["steps"])

        api = get_json(receiver.url + "api/apps/" + RENAMED + "/report")
        check_renamed(api, "GET /api/apps/%s/report" % RENAMED)
        check_complete(get_json(receiver.url + "api/apps/" + COMPLETE + "/report"),
                       "GET /api/apps/%s/report" % COMPLETE)

        expected = {
            RENAMED: ["%d of %d steps installed; %s PlayerVC shuffleTapped: %s"
                      % (report["installed"], len(report["steps"]), shuffle["kind"], MISSING),
                      True],
            COMPLETE: ["all %d steps installed" % total, False],
        }
        driver = headless_chromium.browser(profile)
        try:
            driver.get(receiver.url)
            seen = []

            def shown(d):
                seen[:] = [card_reports(d)]
                return seen[0] == expected
            try:
                WebDriverWait(driver, 20, poll_frequency=0.1).until(shown)
            except Exception:
                raise Failure("the cards' report lines are %s, not %s" % (seen, expected))
        finally:
            driver.quit()

        # A receiver started after the apps asks them, and learns both.
        late = p.receiver([])
        reports = report_events(late, [RENAMED, COMPLETE])
        check_renamed(reports[RENAMED], "the late receiver's event")
        check_complete(reports[COMPLETE], "the late receiver's event")


def main():
    args = arguments(__doc__).parse_args()
    return outcome(lambda: run(args.programs, args.bus_config),
                   "the install report in the JSON lines, the API and the web view")


if __name__ == "__main__":
    sys.exit(main())
