"""Debian's Chromium, headless, driven through Selenium, for the tests that
look at the receiver's web view as a person's browser shows it.

    why = missing()            # None, or what is not installed
    driver = browser(profile, ["--window-size=1000,640"])
    try:
        driver.get(url)
    finally:
        driver.quit()

Tests that cannot run without it exit with SKIPPED (CTest's skip code)
through skip_unless_installed().
"""

import shutil
import sys

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
# Headless, in a container: no sandbox, GPU or shared-memory folder to lean on.
FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--disable-extensions")


def missing():
    """What is not installed of Selenium, Chromium and its driver; None when nothing."""
    try:
        import selenium.webdriver  # noqa: F401
    except ImportError:
        return "python3-selenium is not installed"
    for path, package in ((CHROMIUM, "chromium"), (DRIVER, "chromium-driver")):
        if not shutil.which(path):
            return package + " is not installed"
    return None


def skip(why):
    """Ends the test as skipped, saying why."""
    print("skipped: " + why + " (scripts/deps.sh installs it)")
    sys.exit(SKIPPED)


def skip_unless_installed():
    why = missing()
    if why:
        skip(why)


def browser(profile, flags=(), device=None):
    """A headless Chromium with its profile in the folder `profile`, with
    more command-line flags, emulating a phone of these device metrics
    ({"width", "height", "pixelRatio"}) when given."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in FLAGS + tuple(flags) + ("--user-data-dir=" + profile,):
        options.add_argument(flag)
    if device:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": device})
    driver = webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    return driver
