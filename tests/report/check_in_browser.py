#!/usr/bin/python3
"""Opens HTML reports in a real browser (Chromium, headless, driven over the
DevTools protocol on a pipe) and requires of each: no console error or
uncaught exception, every chart drawn (the page's own summary in
#report-status names the charts left blank), a zoom by script that changes
the time span shown, and hostile names shown as text, never run.

The page draws what is out of sight as it comes into view; the checks
have it draw everything first.

The reports: kelvor-export of data files of 1, 12, 4,000 and 40,000
datasets (the last of ten data files, so ten series), and of three data
files of which one has a hostile name; kelvor --html of a simulated
VASK-KORA whose identification reply holds markup, and kelvor-export of its
archive with a hostile identification reply written in by hand. Exit status 0 when all
pass, 1 when one does not, 77 (skipped) without Chromium.

Usage: check_in_browser.py KELVOR_EXPORT KELVOR KELVOR_SIM [--screenshots DIR]
       check_in_browser.py --bench KELVOR_EXPORT [KELVOR_TEST_ARCHIVE]
  --bench prints the size of the 40,000-dataset report (and, given the
  test tool that writes simulated archives, of an archive of ten units) and
  the time until its first screen has drawn, and checks nothing else.
"""
import base64
import json
import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HOSTILE = "</script><img src=x onerror=alert(1)>"
# The instrument's identification reply is five bytes: what of it fits.
SHORT_HOSTILE = "D<i>&"
# A field sheet's cell, with an entity that must show as written.
HOSTILE_CELL = "<img src=x onerror=alert(3)>&amp;"
# A file name cannot hold '/': the same attack without it.
HOSTILE_FILE = "<img src=x onerror=alert(2)>.kora"
BROWSERS = ["chromium", "chromium-browser", "google-chrome"]
DAY = 86400


def browser_path():
    for name in BROWSERS:
        found = shutil.which(name)
        if found:
            return found
    return None


# --- Data files -------------------------------------------------------------


def clock_text(seconds):
    t = time.gmtime(seconds)
    return time.strftime("%Y-%m-%d", t), time.strftime("%H:%M:%S", t) + ".000"


def data_file(rows, model="SOLA-KORA"):
    """A data file as kelvor writes it: rows of (seconds, number, F, Fm', PAR, temp)."""
    device = "c0e0;Device: SOLA-KORA" if model == "SOLA-KORA" else "c4e0;Device: VASK-KORA"
    date, clock = clock_text(rows[0][0])
    lines = [
        f"{date};{clock};V;TQ1179;Tessaron (rev 1179) data file",
        f"{date};{clock};D;1;{device};\"\";",
        f"{date};{clock};SCHS;\"Chart start\"",
    ]
    for seconds, number, f, fm, par, temperature in rows:
        date, clock = clock_text(seconds)
        lines.append(f"{date};{clock};F;{number};1;A;{f};{fm};{par};-;-;{temperature};0.84;-")
    return ("\r\n".join(lines) + "\r\n").encode()


def leaf_rows(count, start, seed):
    """`count` datasets from `start`, every 10 minutes by day, with a light
    curve of 8 steps each morning and a few doubtful datasets."""
    rows = []
    seconds = start
    number = 1
    while len(rows) < count:
        hour = (seconds % DAY) / 3600
        if seconds % DAY == 11 * 3600 and len(rows) + 8 <= count:
            for step, par in enumerate([0, 50, 120, 250, 450, 700, 1000, 1400]):
                etr = 110 * math.tanh(0.3 * par / 110)
                y = 0.78 if par == 0 else min(0.8, etr / (par * 0.42))
                fm = 2000
                rows.append((seconds + 10 * step, number, round(fm * (1 - y)), fm, par, 21.5))
                number += 1
            seconds += 600
            continue
        light = max(0, math.sin((hour - 6) / 12 * math.pi)) * (900 + 40 * seed)
        par = int(light)
        fm = 1800 + (number * 37 + seed * 101) % 400
        y = 0.8 - par / 3000 - ((number * 7919) % 100) / 1000
        f = round(fm * (1 - y))
        if number % 997 == 0:
            f = fm + 5  # fm_not_above_f
        rows.append((seconds, number, f, fm, par, round(18 + 6 * light / 900, 1)))
        number += 1
        seconds += 600
    return rows


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def export_report(kelvor_export, inputs, out, options=()):
    run = subprocess.run([kelvor_export, "--html", out, *options] + inputs, capture_output=True)
    if run.returncode not in (0, 3):
        raise RuntimeError(f"kelvor-export --html failed ({run.returncode}): {run.stderr!r}")


def simulated_download(kelvor, kelvor_sim, folder, out):
    """kelvor --html of a simulated VASK-KORA; returns its archive."""
    sim = subprocess.Popen([kelvor_sim, "--model", "vask", "--count", "12", "--light-curves",
                            "--ident", SHORT_HOSTILE], stdout=subprocess.PIPE, text=True)
    try:
        device = sim.stdout.readline().strip()
        run = subprocess.run([kelvor, "--no-progress", "--archive-dir", folder, "--html", out,
                              "-o", os.path.join(folder, "out.kora"), device],
                             capture_output=True, timeout=120)
        if run.returncode != 0:
            raise RuntimeError(f"kelvor --html failed ({run.returncode}): {run.stderr!r}")
    finally:
        sim.terminate()
        sim.wait()
    return os.path.join(folder, "VASK-KORA-1.kelvor-archive")


def with_hostile_version(archive, out):
    """A copy of `archive` whose identification reply is HOSTILE, as a file
    made by hand may hold."""
    with open(archive, "rb") as file:
        lines = file.read().split(b"\n")
    header = lines[0].rsplit(b" ~", 1)[0]
    escaped = "".join(c if "!" <= c <= "~" and c not in "\\~" else f"\\x{ord(c):02x}"
                      for c in HOSTILE).encode()
    start = header.index(b" version=") + len(b" version=")
    header = header[:start] + escaped + header[header.index(b" created="):]
    lines[0] = header + b" ~%08x" % zlib.crc32(header)
    write(out, b"\n".join(lines))


# --- The browser ------------------------------------------------------------


class Browser:
    """Chromium with the DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, path, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def wire():
            # Copies first: either end may already be numbered 3 or 4.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [path, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--window-size=1280,900", "about:blank"],
            close_fds=False, preexec_fn=wire,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Runtime.enable", "Page.enable", "Log.enable"):
            self.call(domain, session=True)

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("the browser did not answer in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self.receive(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session=True,
                           timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def problems(self):
        """Console errors, uncaught exceptions and dialogs since the last call."""
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params["exceptionDetails"])[:400])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console error: " + json.dumps(params.get("args"))[:400])
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append("log error: " + params["entry"].get("text", "")[:400])
            elif method == "Page.javascriptDialogOpening":
                found.append("a dialog opened: " + params.get("message", ""))
        self.events = []
        return found

    def open_report(self, path, width=1280):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False},
                  session=True)
        started = time.monotonic()
        self.call("Page.navigate", {"url": "file://" + path}, session=True)
        status = self.evaluate(
            "new Promise((done) => { const look = () => { const s = document.getElementById("
            "'report-status'); if (s && s.dataset.done) done(s.textContent); "
            "else setTimeout(look, 20); }; look(); })", timeout=120)
        return json.loads(status), time.monotonic() - started

    def screenshot(self, path):
        # Everything drawn and painted, as a reader scrolling down sees it.
        self.evaluate("kelvorReport.drawAll()", timeout=300)
        self.evaluate("document.head.appendChild(Object.assign(document.createElement('style'), "
                      "{textContent: 'figure.curve { content-visibility: visible; }'})) && 1")
        height = min(self.evaluate("document.documentElement.scrollHeight"), 5000)
        width = self.evaluate("document.documentElement.clientWidth")
        shot = self.call("Page.captureScreenshot",
                         {"captureBeyondViewport": True,
                          "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}},
                         session=True)
        write(path, base64.b64decode(shot["data"]))


# --- The checks -------------------------------------------------------------


def check_report(browser, name, path, failures, hostile, time_charts):
    def fail(text):
        failures.append(f"{name}: {text}")

    status, _ = browser.open_report(path)
    for problem in browser.problems():
        fail(problem)
    # Charts out of sight are drawn as they come into view: all of them now.
    drawn = browser.evaluate("kelvorReport.drawAll()", timeout=300)
    status.update(drawn)
    if drawn["blank"]:
        fail(f"charts left blank: {drawn['blank']}")
    if drawn["curvesDrawn"] != status["curves"]:
        fail(f"{drawn['curvesDrawn']} of {status['curves']} light curves drawn")
    shown = browser.evaluate("document.querySelectorAll('#time-charts .chart').length")
    if shown != time_charts:
        fail(f"{shown} charts over time, expected {time_charts}")
    # The scales change on the next frame; every time chart follows the first.
    before = browser.evaluate("kelvorReport.timeRanges()")
    zoomed = browser.evaluate(
        "new Promise((done) => { const [a, b] = kelvorReport.timeRanges()[0]; "
        "kelvorReport.setTimeRange(a + (b - a) / 4, b - (b - a) / 4); "
        "requestAnimationFrame(() => done(kelvorReport.timeRanges())); })")
    wanted = [before[0][0] + (before[0][1] - before[0][0]) / 4,
              before[0][1] - (before[0][1] - before[0][0]) / 4]
    if any(abs(low - wanted[0]) > 1 or abs(high - wanted[1]) > 1 for low, high in zoomed):
        fail(f"a zoom by script to {wanted} left the time charts at {zoomed}")
    if hostile:
        shown = browser.evaluate("document.body.innerText")
        for text in hostile:
            if text not in shown:
                fail(f"the hostile text {text!r} is not shown as text")
        if browser.evaluate("document.querySelectorAll('img, i').length") != 0:
            fail("a hostile name made an element")
    for problem in browser.problems():
        fail(problem)
    return status


def main():
    args = sys.argv[1:]
    browser_binary = browser_path()
    if browser_binary is None:
        print("Chromium is missing: the report is not checked in a browser")
        return 77
    bench = args[:1] == ["--bench"]
    if bench:
        args = args[1:]
    screenshots = None
    if "--screenshots" in args:
        at = args.index("--screenshots")
        screenshots = args[at + 1]
        del args[at:at + 2]
        os.makedirs(screenshots, exist_ok=True)
    kelvor_export = args[0]
    work = tempfile.mkdtemp(prefix="kelvor-report-")
    browser = Browser(browser_binary, os.path.join(work, "profile"))
    failures = []
    try:
        start = 1_623_628_800  # 2021-06-14, a Monday
        big = []
        for unit in range(10):
            path = os.path.join(work, f"unit{unit}.kora")
            write(path, data_file(leaf_rows(4000, start + unit * 30 * DAY, unit)))
            big.append(path)
        big_report = os.path.join(work, "40000.html")
        export_report(kelvor_export, big, big_report)
        if bench:
            benched = [("40,000 datasets in ten data files", big_report)]
            if len(args) > 1:
                # Ten units of one model whose clocks agree: every unit's
                # points at the same times, the hardest case to tell apart.
                folder = os.path.join(work, "archive")
                for seed in range(10):
                    subprocess.run([args[1], folder, "--count", "4000", "--seed", str(seed),
                                    "--light-curves"], check=True, capture_output=True)
                archived = os.path.join(work, "archive.html")
                export_report(kelvor_export, ["--archive-dir", folder], archived)
                benched.append(("40,000 datasets in an archive of ten units", archived))
            for at, (name, path) in enumerate(benched):
                # A browser of its own, as a double-click opens a report: a
                # page left behind would still be drawing its other charts.
                fresh = Browser(browser_binary, os.path.join(work, f"profile-{at}"))
                try:
                    status, seconds = fresh.open_report(path)
                finally:
                    fresh.close()
                print(f"{name}: report {os.path.getsize(path)} bytes, drawn in {seconds:.2f} s "
                      f"(the page's own count: {status['milliseconds']} ms, "
                      f"{status['charts']} charts)")
            return 0

        reports = []
        for count in (1, 12, 4000):
            source = os.path.join(work, f"{count}.kora")
            write(source, data_file(leaf_rows(count, start + 10 * 3600, 0)))
            out = os.path.join(work, f"{count}.html")
            export_report(kelvor_export, [source], out)
            reports.append((f"{count} datasets", out, ()))
        reports.append(("40,000 datasets", big_report, ()))
        if os.path.getsize(big_report) > 2_000_000:
            failures.append(f"the 40,000-dataset report is {os.path.getsize(big_report)} bytes")
        hostile_file = os.path.join(work, HOSTILE_FILE)
        write(hostile_file, data_file(leaf_rows(40, start + 40 * DAY, 3)))
        several = os.path.join(work, "several.html")
        export_report(kelvor_export, [big[0], os.path.join(work, "12.kora"), hostile_file],
                      several)
        reports.append(("three data files", several, (HOSTILE_FILE,)))
        downloaded = os.path.join(work, "download.html")
        archive = simulated_download(args[1], args[2], work, downloaded)
        reports.append(("kelvor --html of a VASK-KORA", downloaded, (SHORT_HOSTILE,)))
        hostile_archive = os.path.join(work, "hostile.kelvor-archive")
        with_hostile_version(archive, hostile_archive)
        archived = os.path.join(work, "archive.html")
        # A sheet row claiming every dataset: its cell is in the daily table.
        sheet = os.path.join(work, "sheet.csv")
        cell = HOSTILE_CELL.replace('"', '""')
        write(sheet, f'from,to,sample,note\n2000-01-01 00:00,2035-12-31 23:59,S1,"{cell}"\n'
              .encode())
        export_report(kelvor_export, [hostile_archive], archived,
                      ["--sheet", sheet, "--daily", os.path.join(work, "daily.csv")])
        reports.append(("an archive with a hostile version", archived, (HOSTILE, HOSTILE_CELL)))

        for name, path, hostile in reports:
            # The VASK-KORA's depth is a fifth time chart.
            time_charts = 5 if name in ("kelvor --html of a VASK-KORA",
                                        "an archive with a hostile version") else 4
            status = check_report(browser, name, path, failures, hostile, time_charts)
            print(f"{name}: {os.path.getsize(path)} bytes, {json.dumps(status)}")
        if screenshots:
            for name, path in (("4000", reports[2][1]), ("several", several),
                               ("download", downloaded), ("archive", archived)):
                for width in (1280, 400):
                    browser.open_report(path, width)
                    browser.screenshot(os.path.join(screenshots, f"{name}-{width}.png"))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
