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
import os
import select
import subprocess
import sys
import tempfile
import time

from keep_up_shells import WineShell, X11Shell, cpu_ns, key_values, read_counts, watch_busy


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
