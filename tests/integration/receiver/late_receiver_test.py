#!/usr/bin/python3
"""A receiver started after the apps: every simulated app of the registry
runs, with a queue, before the receiver starts; the receiver asks them all
to send again, so every card shows its upcoming track at once. The page of
those fifteen cards, at a phone's width in headless Chromium, stays short.

    late_receiver_test.py --programs BUILD/bin --bus-config FILE --screenshot FILE.png

Exits 0 when every check holds, 1 with what went wrong, 77 (skipped) when
Chromium, its driver or Selenium is not installed (the catching up is
checked before the browser is needed).
"""

import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_chromium  # noqa: E402
from receiver_processes import Failure, Processes, arguments, cards  # noqa: E402

PHONE_WIDTH = 390
# The page of every card, at a phone's width: a person scrolls through it.
PHONE_PAGE_MAX = 5000
# How long the apps that run already take to show once the receiver is up.
CATCH_UP_SECONDS = 5
# Musi's update request sends nothing while its upcoming track is the one it
# sent last, as it did before the receiver started: it shows at its next
# queue change.
SENDS_NOTHING_AGAIN = {"com.feelthemusi.musi"}


def served_apps(p):
    """(bundle, name) of every simulated app, as ondeck-host lists them."""
    code, output = p.run([p.program("ondeck-host"), "--list"])
    if code != 0:
        raise Failure("ondeck-host --list failed: " + output)
    apps = []
    for line in output.splitlines():
        fields = line.split(None, 1)
        if fields:
            apps.append((fields[0], fields[-1]))
    if len(apps) < 15:
        raise Failure("ondeck-host lists %d apps, not fifteen: %s" % (len(apps), output))
    return apps


def catch_up(p):
    """Starts the apps, then the receiver; the receiver and its url."""
    apps = served_apps(p)
    hosts = []
    for bundle, _ in apps:
        host = p.host(bundle)
        for step in ("enqueue Alpha One", "enqueue Beta Two", "play 0"):
            host.write(step)
        hosts.append((bundle, host))
    for bundle, host in hosts:
        for step in ("enqueue Alpha One", "enqueue Beta Two", "play 0"):
            host.wait_for(lambda l, s=step: l == "done " + s, 15, "done line for %r" % step)
    # What the apps sent went to no receiver. Give the last sends time to go.
    time.sleep(0.5)
    receiver = p.receiver(["--http", "0"])
    waiting = {bundle for bundle, _ in apps} - SENDS_NOTHING_AGAIN
    end = time.monotonic() + CATCH_UP_SECONDS
    while waiting:
        left = end - time.monotonic()
        line = receiver.wait_for(lambda l: True, max(left, 0.01),
                                 "track of %s" % sorted(waiting)) if left > 0 else None
        if line is None:
            raise Failure("within %gs of its start the receiver had no track of %s"
                          % (CATCH_UP_SECONDS, sorted(waiting)))
        e = json.loads(line)
        if e.get("event") == "next" and e.get("title") == "Beta":
            waiting.discard(e.get("app"))
    shown = cards(receiver.url)
    missing = [b for b, _ in apps
               if b not in SENDS_NOTHING_AGAIN and shown.get(b, {}).get("title") != "Beta"]
    if missing:
        raise Failure("the API does not show Beta for %s: %s" % (missing, shown))
    print("caught up: %d apps that ran before the receiver show their tracks"
          % (len(apps) - len(SENDS_NOTHING_AGAIN)))
    # The one that does not send again shows once its queue changes.
    for bundle, host in hosts:
        if bundle in SENDS_NOTHING_AGAIN:
            host.step("enqueue Gamma Three")
            host.step("next")
    return receiver, len(apps)


def phone_page(url, count, screenshot, profile):
    missing = headless_chromium.missing()
    if missing:
        return missing
    from selenium.webdriver.support.ui import WebDriverWait
    driver = headless_chromium.browser(
        profile, ["--hide-scrollbars"],
        device={"width": PHONE_WIDTH, "height": 844, "pixelRatio": 1})
    try:
        driver.get(url)
        try:
            WebDriverWait(driver, 20, poll_frequency=0.1).until(
                lambda d: d.execute_script(
                    "return [...document.querySelectorAll('.card .art img')]"
                    ".filter((i) => i.complete && i.naturalWidth > 0).length") == count)
        except Exception:
            raise Failure("the phone page never showed %d cards with their artwork" % count)
        width, height = driver.execute_script(
            "return [document.documentElement.scrollWidth,"
            " document.documentElement.scrollHeight];")
        # A picture of the whole page, as long as it is.
        driver.set_window_size(PHONE_WIDTH, min(height, 8000))
        os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
        driver.save_screenshot(screenshot)
        print("phone page: %d cards, %dx%d px; screenshot: %s" % (count, width, height,
                                                                  screenshot))
        if width > PHONE_WIDTH:
            raise Failure("the page is %d px wide on a %d px phone" % (width, PHONE_WIDTH))
        if height > PHONE_PAGE_MAX:
            raise Failure("the page of %d cards is %d px long on a phone, more than %d"
                          % (count, height, PHONE_PAGE_MAX))
    finally:
        driver.quit()
    return None


def main():
    parser = arguments(__doc__)
    parser.add_argument("--screenshot", required=True, help="where the phone page's picture goes")
    args = parser.parse_args()
    try:
        with Processes(args.programs, args.bus_config) as p, \
                tempfile.TemporaryDirectory() as profile:
            receiver, count = catch_up(p)
            skipped = phone_page(receiver.url, count, args.screenshot, profile)
    except Failure as f:
        print("FAILED: %s" % f)
        return 1
    if skipped:
        print("skipped the phone page: " + skipped + " (scripts/deps.sh installs it)")
        return headless_chromium.SKIPPED
    print("passed: a late receiver catches up, and its page fits a phone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
