#!/usr/bin/env python3
"""The page's figures: what a browser loads for each program (index.html, the program's .js and
.wasm, the font), raw and gzipped, and the time from the start of the page's load to the card's
first frame on the canvas, in headless chromium from a local static server. Prints one Markdown
table; builds nothing.

    bench/web_page_bench.py [SITE_DIR]      (default: build-web/site)

PAGE_LOADS (default 15) sets how often each page is loaded; the figure is the median, with the
slowest beside it. The first load of each program is left out: it fills the browser's caches.
Targets: at most 150 KB gzipped for one program with the font; the first frame within 100 ms.
"""
import gzip
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser  # noqa: E402

PROGRAMS = ("egamirv", "cgamirv", "monomirv")


def page_files(program):
    files = ["index.html", program + ".js", program + ".wasm"]
    return files if program == "monomirv" else files + ["MIRVAL3.PCX"]


def sizes(site, program):
    raw = packed = 0
    for name in page_files(program):
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        raw += len(data)
        packed += len(gzip.compress(data, compresslevel=9))
    return raw, packed


def first_frames(page, url, program, loads):
    """Milliseconds from the start of each load to the first frame."""
    times = []
    for _ in range(loads + 1):
        page.navigate(url + "?program=" + program)
        page.wait_for(lambda: page.evaluate("window.mirvalPage.firstFrameMs") is not None, 10,
                      "the first frame")
        times.append(page.evaluate("window.mirvalPage.firstFrameMs"))
        time.sleep(0.05)
    return times[1:]


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web",
                                                                               "site"))
    if not os.path.exists(os.path.join(site, "egamirv.wasm")):
        print("no page in %s: cmake --preset web && cmake --build --preset web" % site,
              file=sys.stderr)
        return 1
    if not browser.chromium_path():
        print("chromium is missing (package chromium)", file=sys.stderr)
        return 1
    loads = int(os.environ.get("PAGE_LOADS", "15"))
    server, url = browser.serve(site)
    print("| program | page raw | page gzipped (target ≤ 150 KB) | first frame, median / slowest "
          "of %d (target ≤ 100 ms) |" % loads)
    print("| --- | --- | --- | --- |")
    try:
        with browser.Browser() as page:
            for program in PROGRAMS:
                raw, packed = sizes(site, program)
                times = first_frames(page, url, program, loads)
                print("| `%s` | %.1f KB | %.1f KB | %.0f / %.0f ms |"
                      % (program, raw / 1000, packed / 1000, statistics.median(times),
                         max(times)), flush=True)
    finally:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
