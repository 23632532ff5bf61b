#!/usr/bin/env python3
"""The keep-up benchmark's runs on one test desktop (scripts/keep-up.sh starts
the desktop and calls this): a label program under a stream of pointer
reports at a given rate, with every screen read made slower by a given cost
(tintora-slowread, TINTORA_SCREEN_READ_DELAY_MS), then a stop.

For each label program, rate and added cost, two runs, each of a fresh label:
  stop  the stream, then one move onto a marker colour: how long after that
        last report the label is still busy (its CPU time still growing),
        how long until it shows the marker colour, its CPU per second of
        motion, and the reports it read (TINTORA_READ_COUNTS_FILE, written
        as it ends) beside the reports sent;
  menu  the stream with a right-click on the label half-way through: how
        long until its menu is on the screen.
Figures are printed, never judged.

  keep_up.py x11 --driver x11_keep_up LABEL...
  keep_up.py wine --inject tintora-inject.exe --patches tintora-patches.exe
                  --probe e2e_probe.exe --sink tintora-rawsink.exe LABEL...
  LABEL is NAME=PROGRAM (the slow-read build of each label to compare).
"""

import argparse
import glob
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

QUIET_S = 0.5  # a label whose CPU time has not grown for this long is idle


def cpu_ns(pid):
    """Time on the CPU of every thread of a process, in nanoseconds."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(path) as handle:
                total += int(handle.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def watch_busy(pids, since, cap):
    """Polls the processes' CPU times until none has grown for QUIET_S, or
    `cap` seconds have passed since `since`. Returns for each the
    milliseconds from `since` to its last growth (None: still busy at the
    cap)."""
    last = [cpu_ns(pid) for pid in pids]
    changed = [since] * len(pids)
    while True:
        time.sleep(0.001)
        now = time.monotonic()
        for i, pid in enumerate(pids):
            value = cpu_ns(pid)
            if value != last[i]:
                last[i] = value
                changed[i] = now
        if all(now - c >= QUIET_S for c in changed):
            return [max(0.0, (c - since) * 1000.0) for c in changed]
        if now - since >= cap:
            return [max(0.0, (c - since) * 1000.0) if now - c >= QUIET_S else None for c in changed]


def load():
    with open("/proc/loadavg") as handle:
        return handle.read().split()[0]


class CpuShare:
    """A CPU cgroup that holds its processes to a share of one core (cgroup
    v1's cpu controller, else v2's cpu.max)."""

    PERIOD_US = 100000

    def __init__(self, share):
        quota = int(share * self.PERIOD_US)
        name = "tintora-keep-up-%d" % os.getpid()
        if os.path.exists("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"):
            self.path = os.path.join("/sys/fs/cgroup/cpu", name)
            os.makedirs(self.path, exist_ok=True)
            self._write("cpu.cfs_period_us", self.PERIOD_US)
            self._write("cpu.cfs_quota_us", quota)
        else:
            self.path = os.path.join("/sys/fs/cgroup", name)
            os.makedirs(self.path, exist_ok=True)
            self._write("cpu.max", "%d %d" % (quota, self.PERIOD_US))

    def _write(self, name, value):
        with open(os.path.join(self.path, name), "w") as handle:
            handle.write(str(value))

    def enter(self):
        """Run in a child before it starts the program (preexec_fn)."""
        self._write("cgroup.procs", os.getpid())

    def remove(self):
        for _ in range(50):
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.1)


def read_counts(path):
    counts = {}
    try:
        with open(path) as handle:
            for line in handle:
                key, _, value = line.strip().partition("=")
                counts[key] = int(value)
    except (OSError, ValueError):
        pass
    return counts


def key_values(text):
    values = {}
    for line in text.splitlines():
        key, sep, value = line.strip().partition("=")
        if sep:
            values[key] = value
    return values


def drive(command, env, label_pid, cap, others=()):
    """Runs a driver that prints "stopped" the moment the last report is
    sent; meanwhile watches the label (and the other processes given).
    Returns the driver's key=value output, the busy times after the stop
    (the label's first) and the label's CPU time meanwhile."""
    before = cpu_ns(label_pid)
    driver = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lines = []
    stopped = None
    while stopped is None:
        ready, _, _ = select.select([driver.stdout], [], [], cap + 60)
        line = driver.stdout.readline() if ready else ""
        if not line:
            break
        if line.strip() == "stopped":
            stopped = time.monotonic()
        lines.append(line)
    pids = [label_pid] + list(others)
    busy = watch_busy(pids, stopped, cap) if stopped is not None else [None] * len(pids)
    used = cpu_ns(label_pid) - before
    try:
        rest, _ = driver.communicate(timeout=cap + 60)
    except subprocess.TimeoutExpired:
        driver.kill()
        rest, _ = driver.communicate()
    values = key_values("".join(lines) + rest)
    values["stopped"] = stopped is not None
    return values, busy, used


class X11Shell:
    """The X11 label on the display in $DISPLAY (Xvfb + openbox): one-pixel
    stripes of two colours on the left half (every move is a new colour),
    grey on the right with the marker patch; the label at 0,0."""

    FROM = (256, 400)
    MARKER = (800, 600)
    CLICK = (7, 5)
    MAX_RATE = 8000
    others = []  # no other process makes reports after the driver's last
    other_names = []

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.env = dict(os.environ)
        self.home = os.path.join(work, "home")
        os.makedirs(os.path.join(self.home, ".config", "tintora"), exist_ok=True)
        desktop = os.path.join(work, "desktop.ppm")
        # The marker patch is drawn in the right half's own coordinates.
        subprocess.run(
            ["convert", "-size", "512x768", "pattern:vertical2", "-fill", "#ff8000", "-opaque", "black"]
            + ["-fill", "#3050c0", "-opaque", "white", "(", "-size", "512x768", "xc:#808080"]
            + ["-fill", "#28b43c", "-draw", "rectangle 188,500 388,700", ")", "+append", desktop],
            check=True,
        )
        subprocess.run(["display", "-window", "root", desktop], check=False)

    def rate_of(self, rate):
        return self.MAX_RATE if rate == "max" else int(rate)

    def start(self, program, cost, counts, share):
        with open(os.path.join(self.home, ".config", "tintora", "tintora.conf"), "w") as handle:
            handle.write("[Label]\nX=0\nY=0\n")
        env = dict(self.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"), NO_AT_BRIDGE="1")
        env.update(TINTORA_SCREEN_READ_DELAY_MS=str(cost), TINTORA_READ_COUNTS_FILE=counts)
        label = subprocess.Popen(
            [program],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=share.enter if share else None,
        )
        for _ in range(200):
            tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
            if '"Tintora": ("tintora" "Tintora")' in tree:
                return label
            time.sleep(0.05)
        label.kill()
        raise RuntimeError("the label %s did not appear" % program)

    def driver(self, rate, click):
        command = [self.args.driver, "--rate", str(self.rate_of(rate)), "--seconds", str(self.args.seconds)]
        command += ["--from", "%d,%d" % self.FROM, "--marker", "%d,%d" % self.MARKER, "--label-pixel", "1,1"]
        command += ["--timeout", str(self.args.cap)]
        if click:
            command += ["--click-after-ms", str(self.args.seconds * 500), "--click", "%d,%d" % self.CLICK]
            command += ["--menu-pixel", "%d,%d" % (self.CLICK[0] + 30, self.CLICK[1] + 40)]
        return command

    def results(self, values):
        """Reports sent, seconds of motion, rate achieved, ms to the colour, ms to the menu."""
        return (
            int(values.get("reports", 0)),
            float(values.get("motion_s", 0)),
            float(values.get("rate", 0)),
            float(values.get("colour_ms", -1)),
            float(values.get("menu_ms", -1)),
        )

    def end(self, label, menu_open):
        if menu_open:
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            time.sleep(0.2)
        label.send_signal(signal.SIGTERM)
        try:
            label.wait(timeout=5)
        except subprocess.TimeoutExpired:  # still working off old reports
            label.kill()
            label.wait()
            return False
        return True

    def finish(self):
        pass


class WineShell:
    """tintora.exe's slow-read builds on the Wine test desktop: the patch
    window (left and right patches, the marker strip along the bottom), the
    label at 0,0, SendInput moves between the patches (tintora-inject.exe)."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.wine = os.environ.get("WINE", "wine")
        self.env = dict(os.environ, WINEDEBUG="-all")
        self.patches = subprocess.Popen(
            [self.wine, args.patches], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
        )
        ready, _, _ = select.select([self.patches.stdout], [], [], 60)
        if not ready or not self.patches.stdout.readline().startswith("ready"):
            raise RuntimeError("the patch window did not start")
        # Wine's desktop (explorer.exe /desktop) turns the X pointer events
        # into input, the echoes of SendInput's pointer warps among them: the
        # reports it still makes after the last SendInput reach the label too.
        self.others = [self.desktop_pid()]
        self.other_names = ["desktop ms"]

    @staticmethod
    def desktop_pid():
        prefix = "WINEPREFIX=" + os.environ["WINEPREFIX"]
        for path in glob.glob("/proc/[0-9]*"):
            try:
                with open(path + "/cmdline", "rb") as handle:
                    words = handle.read().split(b"\0")
                with open(path + "/environ", "rb") as handle:
                    ours = prefix.encode() in handle.read().split(b"\0")
            except OSError:
                continue
            if ours and words[0].lower().endswith(b"explorer.exe") and b"/desktop" in words[1:]:
                return int(os.path.basename(path))
        raise RuntimeError("no Wine desktop process for " + prefix)

    @staticmethod
    def windows_path(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def probe(self, *words):
        return subprocess.run(
            [self.wine, self.args.probe] + [str(w) for w in words], env=self.env, capture_output=True, timeout=60
        )

    def rate_of(self, rate):
        return 0 if rate == "max" else int(rate)

    def start(self, program, cost, counts, share):
        self.probe("reg", "set-pos", 0, 0)
        env = dict(self.env, TINTORA_SCREEN_READ_DELAY_MS=str(cost), TINTORA_READ_COUNTS_FILE=self.windows_path(counts))
        label = subprocess.Popen(
            [self.wine, program],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=share.enter if share else None,
        )
        if b'"found":1' not in self.probe("window", "--wait", 30000).stdout.replace(b" ", b""):
            label.kill()
            raise RuntimeError("the label %s did not appear" % program)
        return label

    def driver(self, rate, click, sink=False):
        per_second = self.rate_of(rate)
        events = int(per_second * self.args.seconds) if per_second else 10**6
        command = [self.wine, self.args.inject, "--events", str(events), "--rate", str(per_second)]
        command += ["--seconds", str(self.args.seconds), "--sync-every", "0", "--ping-every", "0"]
        command += ["--mode", "change", "--announce-stop", "--sync-timeout-ms", str(int(self.args.cap * 1000))]
        if click:
            command += ["--click-after-ms", str(self.args.seconds * 500)]
        if sink:
            command.append("--sink")
        return command

    def results(self, values):
        motion = float(values.get("motion_ms", 0)) / 1000.0
        moves = int(values.get("events", 0))
        return (
            int(values.get("events_sent", 0)),
            motion,
            moves / motion if motion > 0 else 0.0,
            float(values.get("final_sync_ms", -1)),
            float(values.get("menu_ms", -1)),
        )

    def end(self, label, menu_open):
        if menu_open:
            self.probe("menu", "--dismiss")
        self.probe("close")
        try:
            label.wait(timeout=20)
        except subprocess.TimeoutExpired:
            label.kill()
            label.wait()
            return False
        return True

    def count_check(self, program, cost, rate, counts):
        """The reports the label read beside those the raw-input sink was
        given, in one stream: under Wine a SendInput move comes as one or more
        raw reports (the move and the echo of the pointer warp it causes)."""
        sink = subprocess.Popen(
            [self.wine, self.args.sink], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
        )
        try:
            select.select([sink.stdout], [], [], 60)
            sink.stdout.readline()
            label = self.start(program, cost, counts, None)
            result = subprocess.run(
                self.driver(rate, False, sink=True), env=self.env, capture_output=True, text=True, timeout=600
            )
            # Closed only once it has worked off what it was given, or at the cap.
            busy = watch_busy([label.pid], time.monotonic(), self.args.cap)[0]
            self.end(label, False)
            given = int(key_values(result.stdout).get("sink_count", -1))
            return given, read_counts(counts).get("reports_read"), busy is None
        finally:
            subprocess.run([self.wine, self.args.probe, "close"], env=self.env, capture_output=True, timeout=60)
            sink.terminate()
            try:
                sink.wait(timeout=10)
            except subprocess.TimeoutExpired:
                sink.kill()
                sink.wait()

    def finish(self):
        self.patches.terminate()
        try:
            self.patches.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.patches.kill()


def figure(value, digits=0, cap=None):
    """A figure as printed: "-" when there is none, ">CAP" when the wait for
    it reached the cap."""
    if value is None:
        return ">%d" % (cap * 1000) if cap else "-"
    return "%.*f" % (digits, value)


def fresh_label(shell, program, cost, counts, share):
    """A label started afresh and settled (its first paint done)."""
    if os.path.exists(counts):
        os.remove(counts)
    label = shell.start(program, cost, counts, share)
    time.sleep(0.5)
    watch_busy([label.pid], time.monotonic(), 10)
    return label


def measure(shell, args, name, program, rate, cost, share):
    """The stop run and the menu run of one label, rate and cost."""
    counts = os.path.join(shell.work, "counts-%s-%s-%d.txt" % (name, rate, cost))
    row = {"label": name, "rate": rate, "cost": cost, "load": load()}

    label = fresh_label(shell, program, cost, counts, share)
    values, busy, used = drive(shell.driver(rate, False), shell.env, label.pid, args.cap, shell.others)
    sent, motion, achieved, colour_ms, _ = shell.results(values)
    got = read_counts(counts) if shell.end(label, False) else {}
    row.update(
        achieved=achieved,
        busy=busy[0],
        others=busy[1:],
        colour=colour_ms if colour_ms >= 0 else None,
        cpu=used / 1e6 / motion if motion > 0 and busy[0] is not None else None,
        sent=sent,
        read=got.get("reports_read"),
        samples=got.get("screen_reads"),
    )

    label = fresh_label(shell, program, cost, counts, share)
    values, _, _ = drive(shell.driver(rate, True), shell.env, label.pid, args.cap)
    menu_ms = shell.results(values)[4]
    shell.end(label, True)
    row["menu"] = menu_ms if menu_ms >= 0 else None
    return row


def print_header(shell):
    other = "".join(" %12s" % name for name in shell.other_names)
    words = ("label", "rate", "cost", "reached", "busy ms", other, "colour ms", "menu ms", "CPU ms/s")
    print("%-8s %5s %4s %7s | %9s%s %9s %9s %9s | %7s %7s %7s | %s" % (words + ("sent", "read", "samples", "load")))


def print_row(row, cap):
    other = "".join(" %12s" % figure(value, 1, cap) for value in row["others"])
    print(
        "%-8s %5s %4d %7.0f | %9s%s %9s %9s %9s | %7d %7s %7s | %s"
        % (
            row["label"],
            row["rate"],
            row["cost"],
            row["achieved"],
            figure(row["busy"], 1, cap),
            other,
            figure(row["colour"], 1),
            figure(row["menu"], 1, cap),
            figure(row["cpu"]),
            row["sent"],
            figure(row["read"]) + ("*" if row["busy"] is None and row["read"] is not None else ""),
            figure(row["samples"]),
            row["load"],
        )
    )
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shell", choices=["x11", "wine"])
    parser.add_argument("labels", nargs="+", help="NAME=PROGRAM, a slow-read build of the label")
    parser.add_argument("--rates", default="125,1000,max")
    parser.add_argument("--costs", default="0,1,4,16")
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--cpu-share", type=float, default=0.0, help="hold the label to this share of a core")
    parser.add_argument("--cap", type=float, default=20.0, help="the longest wait for the label, in seconds")
    parser.add_argument("--count-cost", type=int, default=4, help="Wine: the cost of the count check's runs")
    parser.add_argument("--work", default=None)
    for name in ("driver", "inject", "patches", "probe", "sink"):
        parser.add_argument("--" + name)
    args = parser.parse_args()
    labels = [item.split("=", 1) for item in args.labels]
    work = args.work or tempfile.mkdtemp(prefix="tintora-keep-up-")
    os.makedirs(work, exist_ok=True)
    share = CpuShare(args.cpu_share) if args.cpu_share > 0 else None
    shell = X11Shell(args, work) if args.shell == "x11" else WineShell(args, work)
    rates = args.rates.split(",")
    costs = [int(c) for c in args.costs.split(",")]
    print(
        "# %s: %s s of motion per run; busy = the label's CPU time still growing after the last report; "
        "colour = the last report to the label showing the colour under the stopped pointer; menu = a right-click "
        "on the label half-way through the stream to its menu on the screen; CPU per second of motion%s"
        % (args.shell, args.seconds, "; the label held to %.0f%% of a core" % (args.cpu_share * 100) if share else "")
    )
    print_header(shell)
    try:
        for rate in rates:
            for cost in costs:
                for name, program in labels:
                    print_row(measure(shell, args, name, program, rate, cost, share), args.cap)
        print("# >N: still so at the cap; *: the label was ended while still working off reports, read so far")
        if args.shell == "wine":
            print(
                "# reports read by the label beside those the raw-input sink was given (cost %d ms)" % args.count_cost
            )
            for rate in rates:
                for name, program in labels:
                    counts = os.path.join(work, "count-check-%s-%s.txt" % (name, rate))
                    given, read, busy = shell.count_check(program, args.count_cost, rate, counts)
                    print("%-8s %5s  sink %7d  label %7s%s" % (name, rate, given, figure(read), "*" if busy else ""))
    finally:
        shell.finish()
        if share:
            share.remove()


if __name__ == "__main__":
    main()
