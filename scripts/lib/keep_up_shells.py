"""The test desktops the keep-up benchmark (keep_up.py) drives, one class
per shell: each starts a slow-read label, gives the driver's command line,
reads the driver's results and ends the label; and the helpers they share
with the benchmark."""

import glob
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from e2e_lib import cpu_ns  # noqa: E402  (the harness's, shared)
from e2e_lib import read_counts as e2e_read_counts  # noqa: E402

QUIET_S = 0.5  # a label whose CPU time has not grown for this long is idle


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


def read_counts(path):
    """What a slow-read build wrote as it ended; nothing when it wrote none
    (a label ended while still working)."""
    try:
        return e2e_read_counts(path)
    except (OSError, ValueError):
        return {}


def key_values(text):
    values = {}
    for line in text.splitlines():
        key, sep, value = line.strip().partition("=")
        if sep:
            values[key] = value
    return values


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
