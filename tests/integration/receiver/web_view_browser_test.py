#!/usr/bin/python3
"""The receiver's web view in a real headless Chromium: a simulated app's
card appears with its artwork, a double click on Skip brings the next
track and skips no other, Send again refreshes the card, a POST from
another site is refused, the page follows a receiver that restarts, and a
card says when its app has quit.

    web_view_browser_test.py --programs BUILD/bin --screenshot FILE.png

Exits 0 when every check holds, 1 with what went wrong, 77 (skipped) when
Chromium, its driver or Selenium is not installed.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_chromium  # noqa: E402
from receiver_processes import Failure, Processes, arguments, outcome, post  # noqa: E402

APP = "com.spotify.client"
OTHER = "com.soundcloud.TouchApp"  # its tracks may not be skipped
EMPTY = "com.deezer.Deezer"        # has nothing upcoming


headless_chromium.skip_unless_installed()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def card_state(driver):
    """(title, sequence, image natural width) of the app's card, or None."""
    return driver.execute_script(
        """const card = document.querySelector('.card[data-app="' + arguments[0] + '"]');
           if (!card) return null;
           const img = card.querySelector('.art img');
           return [card.querySelector('.title').textContent, card.dataset.sequence,
                   img && img.complete ? img.naturalWidth : 0];""", APP)


def wait_for_card(driver, what, accept, seconds=20):
    seen = []

    def check(d):
        state = card_state(d)
        seen[:] = [state]
        return state if state and accept(state) else False
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.1).until(check)
    except Exception:
        raise Failure("the page never showed %s; the card was %s" % (what, seen))


def press(driver, button):
    driver.find_element(By.CSS_SELECTOR, '.card[data-app="%s"] button.%s' % (APP, button)).click()


def run(programs, bus_config, screenshot, after_skip):
    with Processes(programs, bus_config) as p, tempfile.TemporaryDirectory() as profile:
        receiver = p.receiver(["--http", "0"])
        host = p.host(APP)
        for step in ("enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three",
                     "enqueue Delta Four", "play 0"):
            host.step(step)
        receiver.next_track(APP, "Beta")
        # Two more apps: one whose track may not be skipped, one with nothing.
        # They stay on the bus, as apps that go on running do.
        post_tool = p.program("ondeck-post")
        for args in (["send", "--app", OTHER, "--title", "Late Night Set", "--subtitle",
                      "DJ Koze", "--skipable", "no"],
                     ["send", "--app", EMPTY, "--empty"]):
            p.sender([post_tool] + args + ["--stay", "120"])
        # The two senders run at once, so their lines come in either order.
        waiting = {OTHER: "track of " + OTHER, EMPTY: "empty send of " + EMPTY}
        while waiting:
            line = receiver.wait_for(lambda l: any('"app":"%s"' % a in l for a in waiting), 15,
                                     " and ".join(waiting.values()))
            waiting = {a: w for a, w in waiting.items() if '"app":"%s"' % a not in line}

        driver = headless_chromium.browser(profile, ["--window-size=1000,640"])
        try:
            driver.get(receiver.url)
            title, sequence, width = wait_for_card(
                driver, "Beta with its artwork loaded", lambda s: s[0] == "Beta" and s[2] > 0)
            subtitle = driver.find_element(
                By.CSS_SELECTOR, '.card[data-app="%s"] .subtitle' % APP).text
            if subtitle != "Two":
                raise Failure("the card's subtitle is %r, not 'Two'" % subtitle)
            shown = driver.execute_script(
                """return [...document.querySelectorAll('.card')].map((c) => [c.dataset.app,
                     c.querySelector('.title').textContent, !!c.querySelector('button.skip'),
                     !!c.querySelector('button.update'), !!c.querySelector('.art img')]);""")
            expected = [[EMPTY, "nothing upcoming", False, True, False],
                        [OTHER, "Late Night Set", False, True, False],
                        [APP, "Beta", True, True, True]]
            if shown != expected:
                raise Failure("the cards, in the registry's order, are %s, not %s" % (shown, expected))
            os.makedirs(os.path.dirname(screenshot), exist_ok=True)
            if not driver.save_screenshot(screenshot):
                raise Failure("no screenshot written to " + screenshot)
            print("screenshot: " + screenshot)

            # A double click on Skip skips one track: the buttons are
            # disabled from the first click until the card changes.
            skip_button = driver.find_element(
                By.CSS_SELECTOR, '.card[data-app="%s"] button.skip' % APP)
            driver.execute_script(
                """window.skipsAsked = 0;
                   const fetchNow = window.fetch;
                   window.fetch = (url, init) => {
                     if (String(url).endsWith("/skip")) window.skipsAsked++;
                     return fetchNow(url, init);
                   };""")
            ActionChains(driver).double_click(skip_button).perform()
            receiver.next_track(APP, "Gamma")
            _, sequence, _ = wait_for_card(driver, "Gamma after Skip", lambda s: s[0] == "Gamma")
            marked = driver.execute_script(
                "return document.querySelector('.card[data-app=\"' + arguments[0] + '\"]')"
                ".classList.contains('changed');", APP)
            if not marked:
                raise Failure("the card whose track changed is not marked")
            if not driver.save_screenshot(after_skip):
                raise Failure("no screenshot written to " + after_skip)
            print("screenshot after Skip: " + after_skip)
            asked = driver.execute_script("return window.skipsAsked;")
            if asked != 1:
                raise Failure("a double click on Skip sent %s skip requests, not one" % asked)
            time.sleep(1)  # time for a second skip to reach the app, had one gone
            queue = host.queue(3)
            if queue != ["> 0. Alpha - One", "  1. Gamma - Three", "  2. Delta - Four"]:
                raise Failure("a double click on Skip took more than one track: %s" % queue)
            result = driver.find_element(
                By.CSS_SELECTOR, '.card[data-app="%s"] .result' % APP).text
            if result:
                raise Failure("after the double click the card says %r" % result)

            press(driver, "update")
            receiver.next_track(APP, "Gamma")
            _, sequence, _ = wait_for_card(
                driver, "a refreshed card after Send again",
                lambda s: s[0] == "Gamma" and s[1] != sequence)

            api = receiver.url + "api/apps/" + APP + "/skip"
            status, body = post(api, origin="http://elsewhere.example")
            if status != 403 or "another site" not in body.get("error", ""):
                raise Failure("a skip from another site got %s %s" % (status, body))
            # Fence: an update asked for afterwards arrives with the same
            # track, so the refused skip was never passed on.
            status, body = post(receiver.url + "api/apps/" + APP + "/update",
                                origin=receiver.url.rstrip("/"))
            if status != 202:
                raise Failure("a same-origin update got %s %s" % (status, body))
            receiver.next_track(APP, "Gamma")
            queue = host.queue(3)
            if queue != ["> 0. Alpha - One", "  1. Gamma - Three", "  2. Delta - Four"]:
                raise Failure("the refused skip changed the queue: %s" % queue)

            # A receiver that restarts on the same address: the page
            # reconnects and shows what the new one gets.
            port = receiver.url.rsplit(":", 1)[1].strip("/")
            receiver.stop()
            p.children.remove(receiver)
            receiver = p.receiver(["--http", "127.0.0.1:" + port])
            code, output = p.run([p.program("ondeck-post"), "update", APP])
            if code != 0:
                raise Failure("ondeck-post update failed: " + output)
            receiver.next_track(APP, "Gamma")
            # The new receiver's first messages: the app's install report (asked
            # for as it started) and the track, in either order.
            wait_for_card(driver, "the card again after the receiver restarted",
                          lambda s: s[0] == "Gamma" and int(s[1]) <= 4 and s[2] > 0)

            # The app quits: its card says so instead of a track that will
            # not change, and offers no Skip.
            host.stop()
            wait_for_card(driver, "the card of an app that has quit",
                          lambda s: s[0] == "app closed" and s[2] == 0)
            if driver.find_elements(By.CSS_SELECTOR, '.card[data-app="%s"] button.skip' % APP):
                raise Failure("the card of an app that has quit offers Skip")
        finally:
            driver.quit()


def main():
    parser = arguments(__doc__)
    parser.add_argument("--screenshot", required=True, help="where the page's picture goes")
    parser.add_argument("--after-skip", help="where the picture after a Skip goes "
                        "(default: beside --screenshot)")
    args = parser.parse_args()
    after_skip = args.after_skip or os.path.join(os.path.dirname(args.screenshot),
                                                 "web-view-after-skip.png")
    return outcome(lambda: run(args.programs, args.bus_config, args.screenshot, after_skip),
                   "the web view in Chromium")


if __name__ == "__main__":
    sys.exit(main())
