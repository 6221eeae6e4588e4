#!/usr/bin/env python3
"""Renders the HTML reports in headless Chromium and checks them as a reader would see them.

Usage: check_reports.py <make_report_pages> <screenshot folder>

make_report_pages writes a single-slot report and a comparison report into a fresh folder; each
page is opened from its file, and must load every image at its natural size (the size written in
the page), declare UTF-8, show the slot names intact and log no console error. A full-page
screenshot of each goes into the screenshot folder. Exit 77 (skipped) only when the browser
cannot be started.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIP = 77


def find_browser():
    for name in ("chromium", "chromium-browser", "chromium-headless-shell", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def start_browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError as error:
        return None, "python3-selenium is not installed (%s)" % error
    browser = find_browser()
    driver_path = shutil.which("chromedriver")
    if browser is None or driver_path is None:
        return None, "chromium or chromedriver is not installed"
    options = Options()
    options.binary_location = browser
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1000,1000", "--hide-scrollbars"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options), None
    except Exception as error:  # any failure to start is a skip, with its reason
        return None, "the browser cannot start: %s" % str(error).splitlines()[0]


IMAGES = """return Array.from(document.images).map(i => ({
    src: i.getAttribute('src'), complete: i.complete,
    naturalWidth: i.naturalWidth, naturalHeight: i.naturalHeight,
    width: parseInt(i.getAttribute('width')), height: parseInt(i.getAttribute('height'))}));"""


def check_page(driver, path, expected_texts, shot):
    failures = []
    driver.get("file://" + urllib.parse.quote(path))
    state = driver.execute_script("return document.readyState")
    if state != "complete":
        failures.append("%s: page not loaded (%s)" % (path, state))
    if driver.execute_script("return document.characterSet") != "UTF-8":
        failures.append("%s: not read as UTF-8" % path)
    images = driver.execute_script(IMAGES)
    if not images:
        failures.append("%s: no images" % path)
    for image in images:
        if not image["complete"] or image["naturalWidth"] == 0:
            failures.append("%s: image %s did not load" % (path, image["src"]))
        elif (image["naturalWidth"], image["naturalHeight"]) != (image["width"], image["height"]):
            failures.append("%s: image %s is %dx%d, the page says %dx%d" % (
                path, image["src"], image["naturalWidth"], image["naturalHeight"], image["width"], image["height"]))
    text = driver.execute_script("return document.body.innerText")
    for expected in expected_texts:
        if expected not in text:
            failures.append("%s: the text %r is not shown" % (path, expected))
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE":
            failures.append("%s: console error: %s" % (path, entry.get("message")))
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(1000, min(max(height, 600), 16000))
    driver.save_screenshot(shot)
    print("%s: %d images, screenshot %s" % (os.path.basename(path), len(images), shot))
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    maker, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    driver, reason = start_browser()
    if driver is None:
        print("SKIPPED: " + reason)
        return SKIP
    with tempfile.TemporaryDirectory() as work:
        try:
            made = subprocess.run([maker, work], check=True, timeout=300, capture_output=True, text=True)
            single, comparison = made.stdout.split("\n")[:2]
            failures = check_page(driver, single, ["<Карта> & Co", "General performance", "Excellent"],
                                  os.path.join(shots, "report_single_slot.png"))
            failures += check_page(driver, comparison,
                                   ["<Карта> & Co", "Noisy card", "Partial", "Три карты <сравнение>", "N/A",
                                    "Loop & back"],
                                   os.path.join(shots, "report_comparison.png"))
        finally:
            driver.quit()
    for failure in failures:
        print("FAILED: " + failure)
    failed_pages = len({failure.split(": ")[0] for failure in failures})
    print("%d passed, %d failed" % (2 - failed_pages, failed_pages))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
